#include "support/unremovable_file.h"

namespace voxmire::testing {

// The C runtime opens files without sharing their deletion, so Windows refuses
// to remove one while it is open here.
UnremovableFile::UnremovableFile(const std::filesystem::path& file) : file_(file), held_(file, std::ios::binary) {
    made_ = held_.is_open();
}

UnremovableFile::~UnremovableFile() = default;

}  // namespace voxmire::testing
