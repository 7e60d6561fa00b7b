/*
 * Reads a regular file, whole or just its start, into memory under a size limit, and reports
 * folders, devices and pipes as not being files. Each system has its own Read with the same steps:
 * open, check the type and size on the open handle, then read in a loop. Checking the handle and
 * not the path means the file examined is the one read, even if the path is replaced in between.
 */
#include "platform/file_read.h"
#include "platform/path_text.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <algorithm>

#include "platform/windows_text.h"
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
    result.error = PathUtf8(file) + ": " + why;
    return result;
}

#ifdef _WIN32

// Closes the handle on every return path of Read.
struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

FileReadResult Read(const fs::path& file, std::uint64_t maxBytes, bool wholeOnly) {
    // Backup semantics open a folder too, so that it is told apart from a file that cannot be opened;
    // sharing every access lets the game go on writing its files meanwhile.
    Handle in{CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (in.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return Failure(missing ? FileReadStatus::Missing : FileReadStatus::Failed, file, SystemErrorText(error));
    }
    // Turns away pipes and consoles before their size is asked for; folders pass this test and are
    // caught by the attributes below.
    if (GetFileType(in.handle) != FILE_TYPE_DISK) return Failure(FileReadStatus::NotAFile, file, "not a regular file");
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(in.handle, &info))
        return Failure(FileReadStatus::Failed, file, SystemErrorText(GetLastError()));
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return Failure(FileReadStatus::NotAFile, file, "not a regular file");
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301 bytes.
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (wholeOnly && size > maxBytes) return Failure(FileReadStatus::TooLarge, file, "too large");

    FileReadResult result;
    // The buffer never exceeds maxBytes. When only the start is wanted, a 10-byte file with a
    // limit of 4 gives 4 bytes.
    result.bytes.resize(static_cast<std::size_t>(size < maxBytes ? size : maxBytes));
    std::size_t done = 0;
    // A file cut short meanwhile ends the read early; a file grown meanwhile is read to its old size.
    while (done < result.bytes.size()) {
        // ReadFile takes a 32-bit count, so large files are read in parts of at most 1 GiB; 2.5
        // GiB takes at least three calls.
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(result.bytes.size() - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(in.handle, result.bytes.data() + done, part, &got, nullptr))
            return Failure(FileReadStatus::Failed, file, SystemErrorText(GetLastError()));
        if (got == 0) break;
        done += got;
    }
    // Drops the zero-filled tail left when the file turned out shorter than its reported size.
    result.bytes.resize(done);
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
        // Saved at once, because later library calls may change errno.
        const int error = errno;
        return Failure(error == ENOENT ? FileReadStatus::Missing : FileReadStatus::Failed, file, std::strerror(error));
    }
    struct stat info {};
    if (fstat(in.fd, &info) != 0) return Failure(FileReadStatus::Failed, file, std::strerror(errno));
    // Opening a folder read-only succeeds on POSIX, so this is where folders are rejected, along
    // with pipes and devices. Symbolic links were followed by open, so a link to a regular file
    // passes.
    if (!S_ISREG(info.st_mode)) return Failure(FileReadStatus::NotAFile, file, "not a regular file");
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // A file of exactly maxBytes is still accepted.
    if (wholeOnly && size > maxBytes) return Failure(FileReadStatus::TooLarge, file, "too large");

    FileReadResult result;
    result.bytes.resize(static_cast<std::size_t>(size < maxBytes ? size : maxBytes));
    std::size_t done = 0;
    // A file cut short meanwhile ends the read early; a file grown meanwhile is read to its old size.
    while (done < result.bytes.size()) {
        const ssize_t got = read(in.fd, result.bytes.data() + done, result.bytes.size() - done);
        // A signal interrupted the call before any data arrived, so it is tried again; `done` has
        // not moved.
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

// A file over the limit gives TooLarge and no bytes, never a part of it.
FileReadResult ReadRegularFile(const fs::path& file, std::uint64_t maxBytes) { return Read(file, maxBytes, true); }

// A file over the limit is cut to its first maxBytes bytes and still has the status Read, so the
// status does not tell the caller that more follows.
FileReadResult ReadRegularFileStart(const fs::path& file, std::uint64_t maxBytes) {
    return Read(file, maxBytes, false);
}

}  // namespace voxmire::platform
