#pragma once
// When the view has filled: every position the loaders can claim at the view
// distance has been built, no slot holds a result and no taken one waits for
// its build. Benchmark runs time the fill from the first frame and split the
// frame times at that moment.

#include <cstdint>

namespace voxmire::shell {

// The distinct positions the loaders can claim around a camera that stands
// still: the camera chunk and the spiral offsets of the indices i with
// i + 8 below the view distance (ChunkStreaming's claimable positions).
std::int64_t ClaimablePositions(std::int64_t viewDistance);

struct FillFacts {
    std::int64_t claimable = 0;   // ClaimablePositions of the view distance in use
    std::int64_t loaded = 0;      // keys of the loaded-chunk map
    std::int64_t slotsTaken = 0;  // results the frame loop has taken from the slots so far
    bool anySlotReady = false;
    bool anyChunkWaiting = false;  // taken from its slot, not built yet
};

bool ViewFilled(const FillFacts& facts);

}  // namespace voxmire::shell
