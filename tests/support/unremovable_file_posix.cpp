#include "support/unremovable_file.h"

#include <cstdlib>
#include <string>

namespace voxmire::testing {

// An immutable file: even its owner cannot remove it.
UnremovableFile::UnremovableFile(const std::filesystem::path& file) : file_(file) {
    made_ = std::system(("chattr +i '" + file_.string() + "' 2>/dev/null").c_str()) == 0;
}

UnremovableFile::~UnremovableFile() {
    if (made_) std::system(("chattr -i '" + file_.string() + "'").c_str());
}

}  // namespace voxmire::testing
