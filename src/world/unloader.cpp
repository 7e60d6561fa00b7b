/*
 * Decides from the straight-line horizontal distance between camera and chunk corner whether a
 * chunk is far enough away to drop.
 */
#include "world/unloader.h"

#include <algorithm>
#include <cmath>

namespace voxmire::world {

double UnloadDistanceLimit(int64_t viewDistance) {
    const double distance = static_cast<double>(viewDistance);
    return std::sqrt(distance * 2 * 16 * 16) - distance / 4;
}

int64_t WorkingViewDistance(int64_t viewDistance) { return std::min(viewDistance, kLargestViewDistance); }

bool BeyondUnloadLimit(int32_t cornerX, int32_t cornerZ, float cameraX, float cameraZ, int64_t viewDistance) {
    const double dx = static_cast<double>(cornerX) - cameraX;
    const double dz = static_cast<double>(cornerZ) - cameraZ;
    // A negative viewDistance makes the limit NaN, and no distance compares greater than NaN, so
    // nothing is dropped.
    return std::sqrt(dx * dx + dz * dz) > UnloadDistanceLimit(viewDistance);
}

}  // namespace voxmire::world
