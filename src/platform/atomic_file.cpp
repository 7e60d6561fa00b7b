#include "platform/atomic_file.h"
#include "platform/path_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/windows_text.h"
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
    const unsigned long pid = static_cast<unsigned long>(GetCurrentProcessId());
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

#ifdef _WIN32

// Another program that holds the old file open (the game keeps its files open, a
// virus scanner looks into new ones) makes Windows refuse the replacement while
// it does; the replacement is tried again for about this long.
constexpr int kReplaceAttempts = 20;
constexpr auto kReplaceRetryPause = std::chrono::milliseconds(50);

bool HeldByAnotherProgram(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Writes all bytes and flushes them to the disk; 0 on success, else the system's error code.
DWORD WriteAndFlush(HANDLE out, std::span<const uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(out, bytes.data() + done, part, &put, nullptr)) return GetLastError();
        if (put == 0) return ERROR_WRITE_FAULT;
        done += put;
    }
    return FlushFileBuffers(out) ? 0 : GetLastError();
}

}  // namespace

FileWriteResult WriteFileAtomically(const fs::path& file, std::span<const uint8_t> bytes) {
    const fs::path temporary = TemporaryNameFor(file);
    HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return {false, "cannot create " + PathUtf8(temporary) + ": " + SystemErrorText(GetLastError())};
    DWORD error = WriteAndFlush(out, bytes);
    if (!CloseHandle(out) && error == 0) error = GetLastError();
    if (error != 0) return Failed(temporary, "cannot write " + PathUtf8(file) + ": " + SystemErrorText(error));
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {true, {}};
        error = GetLastError();
        if (!HeldByAnotherProgram(error) || attempt == kReplaceAttempts) break;
        std::this_thread::sleep_for(kReplaceRetryPause);
    }
    std::string why = SystemErrorText(error);
    if (HeldByAnotherProgram(error)) why += " (is it open in another program, such as the game?)";
    return Failed(temporary, "cannot replace " + PathUtf8(file) + ": " + why);
}

#else

bool WriteAndFlush(std::FILE* out, std::span<const uint8_t> bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) return false;
    if (std::fflush(out) != 0) return false;
    return fsync(fileno(out)) == 0;
}

}  // namespace

FileWriteResult WriteFileAtomically(const fs::path& file, std::span<const uint8_t> bytes) {
    const fs::path temporary = TemporaryNameFor(file);
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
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

#endif

}  // namespace voxmire::platform
