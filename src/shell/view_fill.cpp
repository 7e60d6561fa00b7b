#include "shell/view_fill.h"

#include "world/loader_slots.h"

#include <set>
#include <utility>

namespace voxmire::shell {

std::int64_t ClaimablePositions(std::int64_t viewDistance) {
    // The spiral passes some offsets twice (index 0 comes back in the first ring).
    std::set<std::pair<std::int32_t, std::int32_t>> positions{{0, 0}};
    for (std::int64_t i = 0; i + world::kLoaderSlotCount < viewDistance; ++i)
        positions.emplace(world::SpiralOffsetX(i), world::SpiralOffsetZ(i));
    return static_cast<std::int64_t>(positions.size());
}

bool ViewFilled(const FillFacts& facts) {
    return !facts.anySlotReady && !facts.anyChunkWaiting && facts.loaded >= facts.claimable &&
           facts.slotsTaken >= facts.claimable;
}

}  // namespace voxmire::shell
