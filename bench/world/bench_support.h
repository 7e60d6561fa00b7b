#pragma once
// What the world benchmarks share: timing, and a generated world whose
// records all lie in the database.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <chrono>
#include <ctime>
#include <cstddef>
#include <functional>
#include <vector>

#include "../bench_figures.h"
#include "tools/world_generator.h"

namespace voxmire::bench {

inline double Ms(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The process's CPU time spent on `work`, in milliseconds: other programs on
// the machine do not change it, as they change the time on the clock.
inline double CpuMs(const std::function<void()>& work) {
    const auto now = [] {
        timespec time{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_nsec) / 1e6;
    };
    const double start = now();
    work();
    return now() - start;
}

// Keeps results alive so the work measured is not optimised away.
inline std::size_t sink = 0;

// A world of the given radius and seed under a fresh folder of the system's
// temporary folder; nothing (after a message) when it cannot be made.
inline std::optional<tools::GeneratedWorld> GenerateBenchWorld(const std::string& name, int radius,
                                                               std::uint32_t seed) {
    tools::WorldGenOptions options;
    options.saveDir = std::filesystem::temp_directory_path() /
                      (name + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    options.radius = radius;
    options.seed = seed;
    options.fileOnlyEvery = 0;  // every record in the database
    std::string error;
    auto world = tools::GenerateWorld(options, error);
    if (!world) std::fprintf(stderr, "cannot generate the world: %s\n", error.c_str());
    return world;
}

}  // namespace voxmire::bench
