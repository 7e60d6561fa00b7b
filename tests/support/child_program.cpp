// child_program: what tests of starting programs start, the same on every system.
//   child_program exit CODE          ends with CODE
//   child_program write FILE TEXT    writes TEXT to FILE (in the working folder when relative)
//   child_program sleep SECONDS      waits that long, then ends with 0

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.h"
#include "platform/system_paths.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = voxmire::platform::CommandLineArguments(argc, argv);
    const std::string command = arguments.empty() ? std::string() : arguments[0];
    if (command == "exit" && arguments.size() == 2) return std::stoi(arguments[1]);
    if (command == "write" && arguments.size() == 3) {
        std::ofstream out(voxmire::platform::Utf8Path(arguments[1]), std::ios::binary);
        out << arguments[2];
        return out.flush() ? 0 : 1;
    }
    if (command == "sleep" && arguments.size() == 2) {
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(arguments[1])));
        return 0;
    }
    std::cerr << "usage: child_program exit CODE | write FILE TEXT | sleep SECONDS\n";
    return 2;
}
