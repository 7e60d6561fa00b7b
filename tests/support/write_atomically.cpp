// write_atomically FILE SIZE: replaces FILE with SIZE bytes through the file
// layer, so that a test can cut the write short from outside (a file-size
// limit standing for a full disk). Prints the writer's error and exits with 1
// when the write fails.

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/path_text.h"
#include "platform/system_paths.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = voxmire::platform::CommandLineArguments(argc, argv);
    if (arguments.size() != 2) {
        std::cerr << "usage: write_atomically FILE SIZE\n";
        return 2;
    }
    voxmire::platform::ReportOversizedWritesAsErrors();
    std::vector<std::uint8_t> bytes(std::stoul(arguments[1]));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
    const auto written = voxmire::platform::WriteFileAtomically(voxmire::platform::Utf8Path(arguments[0]), bytes);
    if (!written) {
        std::cerr << written.error << "\n";
        return 1;
    }
    return 0;
}
