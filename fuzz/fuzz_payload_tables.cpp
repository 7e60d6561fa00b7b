// The variable tables behind a payload's fixed part: located, turned into
// maps, written back and located again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/chunk_payload.h"

using namespace voxmire::world;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> payload;
    payload.assign(kFixedPayloadLength, 0);
    payload.insert(payload.end(), data, data + size);

    const PayloadTables tables = LocatePayloadTables(payload);
    if (!tables.hasRotationTable) return 0;
    const RotationMap rotations = MakeRotationMap(tables.rotations);
    const CustomBlockMap customBlocks = MakeCustomBlockMap(tables.customBlocks);
    PayloadTableLayout layout = LayoutOf(tables);
    if (!WriteBackTables(payload, layout, EntriesOf(rotations), EntriesOf(customBlocks), tables.lowest, tables.highest))
        return 0;
    // What was written is read back as tables again.
    const PayloadTables again = LocatePayloadTables(payload);
    if (!again.hasRotationTable || again.rotations.size() != rotations.size()) __builtin_trap();
    return 0;
}
