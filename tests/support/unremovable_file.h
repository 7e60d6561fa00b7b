#pragma once
// A file this process cannot remove while the object lives: on Windows it is
// held open, as the game holds its files; on Linux it is made immutable, which
// needs the right to do so (made() says whether it could be done).

#include <filesystem>
#include <fstream>

namespace voxmire::testing {

class UnremovableFile {
public:
    explicit UnremovableFile(const std::filesystem::path& file);
    ~UnremovableFile();
    UnremovableFile(const UnremovableFile&) = delete;
    UnremovableFile& operator=(const UnremovableFile&) = delete;

    bool made() const { return made_; }

private:
    std::filesystem::path file_;
    std::ifstream held_;
    bool made_ = false;
};

}  // namespace voxmire::testing
