#include "platform/atomic_file.h"

#include "platform/child_process.h"
#include "platform/path_text.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <optional>
#include <string_view>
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

constexpr std::string_view kTemporaryMarker = ".tmp";

// A name beside the target that no other writer in this process or another
// uses: "<name>.tmp<process id>-<counter>".
fs::path TemporaryNameFor(const fs::path& file) {
    static std::atomic<unsigned> counter{0};
    fs::path temporary = file;
    temporary += std::string(kTemporaryMarker) + std::to_string(CurrentProcessId()) + "-" + std::to_string(counter++);
    return temporary;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer's process id when `name` is a temporary name of ours.
std::optional<unsigned long> WriterOf(const std::string& name) {
    const size_t marker = name.rfind(kTemporaryMarker);
    if (marker == std::string::npos || marker == 0) return std::nullopt;
    const std::string_view suffix = std::string_view(name).substr(marker + kTemporaryMarker.size());
    const size_t dash = suffix.find('-');
    if (dash == std::string_view::npos || !AllDigits(suffix.substr(0, dash)) || !AllDigits(suffix.substr(dash + 1)) ||
        dash > 9)
        return std::nullopt;
    return std::stoul(std::string(suffix.substr(0, dash)));
}

FileWriteResult Failed(const fs::path& temporary, const std::string& what) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return {false, what};
}

std::string NotAFileText(const fs::path& file) {
    return "cannot write " + PathUtf8(file) + ": it is not a regular file (a device, FIFO or folder is never replaced)";
}

// Only a regular file (a link to one included) or a new name is replaced: the
// rename would put a regular file in place of a device, FIFO or folder.
std::string NotAFileProblem(const fs::path& file) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular) return {};
    if (error) return "cannot write " + PathUtf8(file) + ": " + error.message();
    return NotAFileText(file);
}

}  // namespace

#ifdef _WIN32

namespace {

// Another program that holds the old file open (the game keeps its files open, a
// virus scanner looks into new ones) makes Windows refuse the replacement while
// it does; the replacement is tried again for about this long.
constexpr int kReplaceAttempts = 20;
constexpr auto kReplaceRetryPause = std::chrono::milliseconds(50);

// Devices and pipes have paths ("NUL", "\\.\pipe\name") whose file-system status
// cannot be told from a missing file's; the type of an opened handle tells them apart.
bool IsDeviceOrPipe(const fs::path& file) {
    HANDLE handle = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    return !onDisk;
}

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
    if (std::string problem = NotAFileProblem(file); !problem.empty()) return {false, std::move(problem)};
    if (IsDeviceOrPipe(file)) return {false, NotAFileText(file)};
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

namespace {

bool WriteAndFlush(std::FILE* out, std::span<const uint8_t> bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) return false;
    if (std::fflush(out) != 0) return false;
    return fsync(fileno(out)) == 0;
}

}  // namespace

FileWriteResult WriteFileAtomically(const fs::path& file, std::span<const uint8_t> bytes) {
    if (std::string problem = NotAFileProblem(file); !problem.empty()) return {false, std::move(problem)};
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

void RemoveStaleTemporaryFiles(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::error_code status;
        if (!entry.is_regular_file(status)) continue;
        const std::u8string name = entry.path().filename().u8string();
        const std::optional<unsigned long> writer = WriterOf(std::string(name.begin(), name.end()));
        if (writer && !ProcessRuns(*writer)) fs::remove(entry.path(), status);
    }
}

void ReportOversizedWritesAsErrors() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace voxmire::platform
