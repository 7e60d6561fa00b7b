// The block definition file "demo.xml", parsed and applied to a block-type
// table through stand-in engine operations that hand out numbers.
#include <cstddef>
#include <cstdint>

#include "render/block_definitions.h"

using namespace voxmire::render;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const BlockDefinitionsRead read = ParseBlockDefinitions(std::span<const uint8_t>(data, size));
    if (read.error) return 0;
    int next = 1;
    BlockLookOps ops;
    ops.loadTexture = [&](const std::string& name) { return name.empty() ? 0 : next++; };
    ops.makeMissingTexture = [&](const std::string&) { return MissingTexture{next++, true}; };
    ops.makeMaterial = [&](int) { return next++; };
    ops.setAlphaBlending = [](int) {};
    ops.loadMesh = [&](const std::string& name) { return name.size() % 2 == 0 ? 0 : next++; };
    ops.transformMesh = [](int, Vector3f, float, Vector3f) {};
    ops.createEntity = [&](int, int material) {
        if (material == 0) __builtin_trap();  // entity 0 would be copied
        return next++;
    };
    ops.showMessage = [](const std::string&, const std::string&) {};
    static BlockTypeTable table;
    ResetBlockTypes(table);
    ApplyBlockDefinitions(read.definitions, ops, table);
    return 0;
}
