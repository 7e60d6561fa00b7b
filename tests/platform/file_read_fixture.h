/*
 * Supplies file-reading tests with a private folder and a way to fill it.
 */
#pragma once
// A fresh folder under the temporary directory for each file-reading test, removed afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

class FileReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("voxmire-read-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    // The unnamed stream closes at the end of its statement, so the bytes are on file before the
    // path is returned.
    fs::path Write(const std::string& name, const std::string& text) const {
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }
    fs::path folder;
};
