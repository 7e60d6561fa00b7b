// A chunk record (LZ4 block + payload length) as it comes from the database or
// a chunk file: decoded by both capacity rules, then its tables located.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/chunk_payload.h"
#include "world/chunk_store.h"

using namespace voxmire::world;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Lz4Library lz4 = LoadLz4();
    if (!lz4.loaded()) __builtin_trap();
    const std::span<const uint8_t> record(data, size);

    // Kept from run to run, as a loader keeps its buffers.
    static std::vector<uint8_t> payload;
    payload.assign(kBlockTypeArrayEnd, kEmptyBlockType);
    const int decoded = DecodeChunkRecord(lz4, record, payload, CapacityRule::StoredLength);
    if (decoded > 0 && payload.size() > kLargestPayloadLength) __builtin_trap();
    if (decoded != 0) LocatePayloadTables(payload);

    // A neighbour read: a fixed buffer, filled no further than its capacity.
    static std::vector<uint8_t> neighbour;
    neighbour.assign(4096, 0);
    const int partial = DecodeChunkRecord(lz4, record, neighbour, CapacityRule::FixedCapacity);
    if (partial > static_cast<int>(neighbour.size()) || neighbour.size() != 4096) __builtin_trap();
    return 0;
}
