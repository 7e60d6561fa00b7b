// Peak memory of looking up 30 custom ids that are not installed, whose rows
// hold small preview pictures, against 30 whose rows hold a few kilobytes that
// declare 4096 x 4096 pixels (anyone with the shared account can write such
// rows), each set in a child process of its own that keeps what the notices
// keep. Run against the test server: scripts/with-test-database.sh <dir>/bin/notice_memory_bench

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "customblocks/import.h"
#include "platform/png_codec.h"
#include "support/test_database.h"

namespace {

using namespace voxmire;

constexpr int kRows = 30;
constexpr std::int32_t kSmallIds = 910000, kHostileIds = 920000;

// The peak resident memory, in MiB, of a child that looks the ids up and keeps the answers.
double PeakOfLookUps(std::int32_t firstId, int count) {
    const pid_t child = fork();
    if (child == 0) {
        std::string error;
        auto database = customblocks::CustomBlockDatabase::Connect(testing::TestDatabaseSettings(), error);
        if (!database) _exit(2);
        std::vector<render::CustomBlockInfo> kept;
        for (int i = 0; i < count; ++i) {
            auto info = customblocks::LookUpNotInstalledBlock(database.get(), {}, firstId + i);
            if (!info) _exit(3);
            kept.push_back(std::move(*info));
        }
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main() {
    const customblocks::DatabaseSettings settings = testing::TestDatabaseSettings();
    if (settings.host.empty()) {
        std::fprintf(stderr,
                     "notice_memory_bench needs the test server: run it through scripts/with-test-database.sh\n");
        return 1;
    }
    std::string error;
    auto database = customblocks::CustomBlockDatabase::Connect(settings, error);
    if (!database) {
        std::fprintf(stderr, "no connection: %s\n", error.c_str());
        return 1;
    }
    const auto small = platform::EncodePngWithTransparentColour(platform::Rgba8Image(8, 8), 255, 255, 255);
    const auto hostile = platform::EncodePngWithTransparentColour(platform::Rgba8Image(4096, 4096), 255, 255, 255);
    for (int i = 0; i < kRows; ++i) {
        if (!database->UploadBlock(kSmallIds + i, 1, "Small " + std::to_string(i), "Bench", &small) ||
            !database->UploadBlock(kHostileIds + i, 1, "Hostile " + std::to_string(i), "Bench", &hostile)) {
            std::fprintf(stderr, "upload failed: %s\n", database->lastError().c_str());
            return 1;
        }
    }
    const double none = PeakOfLookUps(kSmallIds, 0), smallPeak = PeakOfLookUps(kSmallIds, kRows),
                 hostilePeak = PeakOfLookUps(kHostileIds, kRows);
    if (none < 0 || smallPeak < 0 || hostilePeak < 0) {
        std::fprintf(stderr, "a look-up failed\n");
        return 1;
    }
    std::printf(
        "peak memory of %d notice look-ups (preview rows: small %zu bytes, hostile %zu bytes declaring 4096 x 4096)\n",
        kRows, small.size(), hostile.size());
    std::printf("  connection only:  %8.1f MiB\n", none);
    std::printf("  small pictures:   %8.1f MiB\n", smallPeak);
    std::printf("  hostile pictures: %8.1f MiB\n", hostilePeak);
    std::printf("  hostile / small:  %8.2fx (goal about 1x)\n", hostilePeak / smallPeak);
    return 0;
}
