/*
 * Gives each test of a derived fixture its own directory under the system's temporary folder:
 * SetUp names and creates it before the test body runs, folder() hands out the path, and TearDown
 * deletes the whole tree with whatever the test left in it.
 */
#pragma once
// A fresh folder per test, removed afterwards, plus small file helpers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace voxmire::world::testing {

class TestFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests of several runs may share the temporary folder: clock and counter keep names apart.
        static std::atomic<int> counter{0};
        std::string name =
            "voxmire-world-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
            std::to_string(counter++) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test's name holds slashes, which would turn one folder into nested ones,
        // and TearDown would then remove only the innermost.
        for (char& c : name)
            if (c == '/') c = '_';
        folder_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

inline void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty vector, just like an empty file.
inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace voxmire::world::testing
