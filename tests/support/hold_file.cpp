// hold_file FILE SECONDS: keeps FILE open for reading for SECONDS, as the game
// keeps its world files open, so that a test can try to replace it meanwhile.
// Prints "holding" once the file is open.

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "platform/path_text.h"
#include "platform/system_paths.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = voxmire::platform::CommandLineArguments(argc, argv);
    if (arguments.size() != 2) {
        std::cerr << "usage: hold_file FILE SECONDS\n";
        return 2;
    }
    std::ifstream held(voxmire::platform::Utf8Path(arguments[0]), std::ios::binary);
    if (!held) {
        std::cerr << "hold_file: cannot open " << arguments[0] << "\n";
        return 1;
    }
    std::cout << "holding" << std::endl;
    std::this_thread::sleep_for(std::chrono::seconds(std::stoi(arguments[1])));
    return 0;
}
