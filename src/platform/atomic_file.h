#pragma once
// Replacing a whole file without ever leaving it half written: the new bytes go
// to a temporary file in the same folder, are flushed to the disk, and the
// temporary file is renamed over the old one. A failure at any point leaves the
// old file exactly as it was and removes the temporary file.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace voxmire::platform {

struct FileWriteResult {
    bool ok = false;
    std::string error;  // what failed, for a message; empty on success
    explicit operator bool() const { return ok; }
};

// `file` must be a regular file or a new name; a device, FIFO or folder there
// is refused and left as it is.
FileWriteResult WriteFileAtomically(const std::filesystem::path& file, std::span<const uint8_t> bytes);

// A write past the process's file-size limit raises a signal that ends the
// process by default; ignored, the write fails (EFBIG) and is reported like
// any other failed write. Called first thing by each program.
void ReportOversizedWritesAsErrors();

inline FileWriteResult WriteFileAtomically(const std::filesystem::path& file, const std::string& text) {
    return WriteFileAtomically(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Removes the temporary files in `folder` that a writer killed mid-write left
// behind: those of our own naming whose process is gone.
void RemoveStaleTemporaryFiles(const std::filesystem::path& folder);

}  // namespace voxmire::platform
