// Start-up to first frame of the whole program without a custom-block
// database, against the same start-up when the database server refuses the
// connection and when it accepts it but never answers (the connect timeout
// then ends the wait). All three are measured in the same run; the figures
// show what an unreachable server costs a user. Needs a display (xvfb-run).

#include "../bench_figures.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using voxmire::bench::Median;

constexpr int kRuns = 5;

// A loopback port that takes connections into its queue and never says a word.
int SilentServer(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return fd;
}

// Median start-up of the program with these settings lines; -1 when a run failed.
double MedianStartup(const fs::path& work, const std::string& settings) {
    std::ofstream(work / "program" / "voxmire.settings", std::ios::trunc) << settings;
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        const fs::path stats = work / "stats.json";
        const std::string command = "cd '" + (work / "program").string() + "' && HOME='" + (work / "home").string() +
                                    "' '" + VOXMIRE_BINARY + "' --frames 1 --stats '" + stats.string() +
                                    "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) return -1;
        const std::string json = voxmire::bench::ReadWholeFile(stats);
        const auto key = json.find("\"startup_to_first_frame_ms\": ");
        if (key == std::string::npos) return -1;
        runs.push_back(std::stod(json.substr(key + 29)));
    }
    return Median(runs);
}

}  // namespace

int main() {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "database_startup_bench needs a display: run it under xvfb-run\n");
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / "voxmire-database-startup-bench";
    fs::remove_all(work);
    fs::create_directories(work / "program" / "Textures");
    fs::create_directories(work / "home");
    int silentPort = 0;
    const int silent = SilentServer(silentPort);
    if (silent < 0) return 1;

    const std::string account = "DatabaseName = blocks\nDatabaseUser = voxmire\n";
    const double none = MedianStartup(work, "");
    const double refused = MedianStartup(work, account + "DatabaseHost = 127.0.0.1\nDatabasePort = 1\n");
    const double unanswered =
        MedianStartup(work, account + "DatabaseHost = 127.0.0.1\nDatabasePort = " + std::to_string(silentPort) + "\n");
    close(silent);
    fs::remove_all(work);
    if (none < 0 || refused < 0 || unanswered < 0) {
        std::fprintf(stderr, "the program failed\n");
        return 1;
    }
    std::printf("start-up to first frame, median of %d runs\n", kRuns);
    std::printf("  no database host:        %8.1f ms\n", none);
    std::printf("  server refuses:          %8.1f ms  (%+.1f ms, %.2fx)\n", refused, refused - none, refused / none);
    std::printf("  server never answers:    %8.1f ms  (%+.1f ms, %.2fx)\n", unanswered, unanswered - none,
                unanswered / none);
    return 0;
}
