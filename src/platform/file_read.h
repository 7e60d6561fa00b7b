#pragma once
// Reading a file the program did not write: only regular files are opened (a
// folder, a pipe or a device never hangs or floods a reader), the size is
// checked before anything is allocated, and a read error is a result, never an
// exception.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace voxmire::platform {

enum class FileReadStatus {
    Read,
    Missing,   // no such file
    NotAFile,  // a folder, pipe, device or socket
    TooLarge,  // larger than the reader accepts
    Failed,    // could not be opened or read
};

struct FileReadResult {
    FileReadStatus status = FileReadStatus::Failed;
    std::vector<std::uint8_t> bytes;
    std::string error;  // what went wrong, for a message; empty when read
    bool ok() const { return status == FileReadStatus::Read; }
};

// The whole file; TooLarge (nothing read) when it holds more than `maxBytes`.
FileReadResult ReadRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes);

// The first `maxBytes` bytes at most; a longer file is not an error.
FileReadResult ReadRegularFileStart(const std::filesystem::path& file, std::uint64_t maxBytes);

}  // namespace voxmire::platform
