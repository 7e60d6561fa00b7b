#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace voxmire::platform {

namespace fs = std::filesystem;

namespace {

// A name beside the target that no other writer in this process or another uses.
fs::path TemporaryNameFor(const fs::path& file) {
    static std::atomic<unsigned> counter{0};
    fs::path temporary = file;
#ifdef _WIN32
    const unsigned long pid = static_cast<unsigned long>(_getpid());
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    temporary += ".tmp" + std::to_string(pid) + "-" + std::to_string(counter++);
    return temporary;
}

FileWriteResult Failed(const fs::path& temporary, const std::string& what) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return {false, what};
}

bool WriteAndFlush(std::FILE* out, std::span<const uint8_t> bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) return false;
    if (std::fflush(out) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(out)) == 0;
#else
    return fsync(fileno(out)) == 0;
#endif
}

}  // namespace

FileWriteResult WriteFileAtomically(const fs::path& file, std::span<const uint8_t> bytes) {
    const fs::path temporary = TemporaryNameFor(file);
    std::FILE* out = nullptr;
#ifdef _WIN32
    out = _wfopen(temporary.c_str(), L"wb");
#else
    out = std::fopen(temporary.c_str(), "wb");
#endif
    if (!out) return {false, "cannot create " + temporary.string() + ": " + std::strerror(errno)};
    const bool written = WriteAndFlush(out, bytes);
    const int writeError = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed)
        return Failed(temporary, "cannot write " + file.string() + ": " + std::strerror(written ? errno : writeError));
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error) return Failed(temporary, "cannot replace " + file.string() + ": " + error.message());
    return {true, {}};
}

}  // namespace voxmire::platform
