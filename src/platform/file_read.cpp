#include "platform/file_read.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fstream>
#include <system_error>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace voxmire::platform {

namespace fs = std::filesystem;

namespace {

FileReadResult Failure(FileReadStatus status, const fs::path& file, const std::string& why) {
    FileReadResult result;
    result.status = status;
    result.error = file.string() + ": " + why;
    return result;
}

#ifdef _WIN32

FileReadResult Read(const fs::path& file, std::uint64_t maxBytes, bool wholeOnly) {
    std::error_code error;
    const fs::file_status kind = fs::status(file, error);
    if (kind.type() == fs::file_type::not_found) return Failure(FileReadStatus::Missing, file, "no such file");
    if (error) return Failure(FileReadStatus::Failed, file, error.message());
    if (kind.type() != fs::file_type::regular) return Failure(FileReadStatus::NotAFile, file, "not a file");
    const std::uint64_t size = fs::file_size(file, error);
    if (error) return Failure(FileReadStatus::Failed, file, error.message());
    if (wholeOnly && size > maxBytes) return Failure(FileReadStatus::TooLarge, file, "too large");
    std::ifstream in(file, std::ios::binary);
    if (!in) return Failure(FileReadStatus::Failed, file, "cannot be opened");
    FileReadResult result;
    result.bytes.resize(static_cast<std::size_t>(size < maxBytes ? size : maxBytes));
    in.read(reinterpret_cast<char*>(result.bytes.data()), static_cast<std::streamsize>(result.bytes.size()));
    if (in.bad()) return Failure(FileReadStatus::Failed, file, "read error");
    result.bytes.resize(static_cast<std::size_t>(in.gcount()));
    result.status = FileReadStatus::Read;
    return result;
}

#else

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

FileReadResult Read(const fs::path& file, std::uint64_t maxBytes, bool wholeOnly) {
    // Non-blocking, so that opening a pipe without a writer returns at once.
    Descriptor in{open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (in.fd < 0) {
        const int error = errno;
        return Failure(error == ENOENT ? FileReadStatus::Missing : FileReadStatus::Failed, file, std::strerror(error));
    }
    struct stat info {};
    if (fstat(in.fd, &info) != 0) return Failure(FileReadStatus::Failed, file, std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return Failure(FileReadStatus::NotAFile, file, "not a regular file");
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (wholeOnly && size > maxBytes) return Failure(FileReadStatus::TooLarge, file, "too large");

    FileReadResult result;
    result.bytes.resize(static_cast<std::size_t>(size < maxBytes ? size : maxBytes));
    std::size_t done = 0;
    // A file cut short meanwhile ends the read early; a file grown meanwhile is read to its old size.
    while (done < result.bytes.size()) {
        const ssize_t got = read(in.fd, result.bytes.data() + done, result.bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Failure(FileReadStatus::Failed, file, std::strerror(errno));
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    result.bytes.resize(done);
    result.status = FileReadStatus::Read;
    return result;
}

#endif

}  // namespace

FileReadResult ReadRegularFile(const fs::path& file, std::uint64_t maxBytes) { return Read(file, maxBytes, true); }

FileReadResult ReadRegularFileStart(const fs::path& file, std::uint64_t maxBytes) {
    return Read(file, maxBytes, false);
}

}  // namespace voxmire::platform
