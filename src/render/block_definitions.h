#pragma once
// The look of the standard block types comes from "demo.xml": one child
// element of the root per block type. Reading the file is separate from
// applying it, so the rules that fill the block-type table can run against any
// engine through a few plain callbacks.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/block_types.h"
#include "render/mesh_geometry.h"
#include "world/streaming_state.h"

namespace voxmire::render {

inline constexpr const char* kBlockDefinitionFile = "demo.xml";
inline constexpr const char* kAlphaBlockText = "AlphaBlock";

struct DefinitionTexture {
    int slot = 0;  // face material k of texturek
    std::string fileName;
};

// One definition element. id and layout are already carried over from the
// definition before when the element does not give them.
struct BlockDefinition {
    std::string name;
    int id = 0;
    int layout = 0;
    std::vector<DefinitionTexture> textures;  // in attribute order
    std::optional<std::string> mesh;
    bool alphaBlock = false;
};

struct BlockDefinitionsRead {
    std::vector<BlockDefinition> definitions;  // document order, ids 0-255 only
    std::optional<std::string> error;          // message text for an "Error" box
};

inline constexpr const char* kDefinitionsNotLoaded = "Sorry, the block definition XML could not be loaded.";
inline constexpr const char* kDefinitionsNoRoot = "No Main XML note present in block definition file.";
// Followed by the mesh file's name.
inline constexpr const char* kMeshWithoutTexture = "Mesh block without texture0, not drawn: ";

// Parses the document. Elements whose id is outside 0-255 are left out.
BlockDefinitionsRead ParseBlockDefinitions(std::span<const std::uint8_t> xml);
// Reads and parses the file; a missing or unreadable file is an error.
BlockDefinitionsRead ReadBlockDefinitionFile(const std::filesystem::path& file);

// The engine operations the definitions need. Numbers are engine-chosen.
struct MissingTexture {
    int texture = 0;
    bool drawn = false;  // false when drawing on it could not start
};
struct BlockLookOps {
    std::function<int(const std::string& fileName)> loadTexture;  // 0 when it cannot be loaded
    // A 128 x 128 texture showing MissingTextureLines(fileName) from (1, 1).
    std::function<MissingTexture(const std::string& fileName)> makeMissingTexture;
    std::function<int(int texture)> makeMaterial;
    std::function<void(int material)> setAlphaBlending;
    std::function<int(const std::string& fileName)> loadMesh;  // 0 when it cannot be loaded
    std::function<void(int mesh, Vector3f offset, float scale, Vector3f rotationDegrees)> transformMesh;
    std::function<int(int mesh, int material)> createEntity;  // 0 when it cannot be made
    std::function<void(const std::string& title, const std::string& text)> showMessage;
};

// How an own-mesh block's mesh file is fitted into a block of edge 0.5.
inline constexpr Vector3f kOwnMeshOffset{0.03f, -0.36f, 0.0f};
inline constexpr float kOwnMeshScale = 0.02f;
inline constexpr Vector3f kOwnMeshRotation{-90.0f, 90.0f, 0.0f};

// The kind a definition gives its type: cross-shaped, see-through or
// invisible for an AlphaBlock (by layout and whether it has a first texture),
// its own mesh when the mesh loaded, else an opaque cube.
std::uint8_t DefinitionKind(const BlockDefinition& definition, bool hasFirstMaterial, bool meshLoaded);

// The render class of every type as the definitions give it when their
// textures and meshes load; for code that draws nothing (voxmire-tool).
world::RenderClassTable RenderClassesOf(const std::vector<BlockDefinition>& definitions);

// Fills the table entries of the definitions, later ones over earlier ones.
void ApplyBlockDefinitions(const std::vector<BlockDefinition>& definitions, const BlockLookOps& ops,
                           BlockTypeTable& table);

// The whole start-up step: reset the table, read the file, report a failure
// in an "Error" box (the table then keeps its placeholders) or apply it.
void LoadBlockDefinitions(const std::filesystem::path& file, const BlockLookOps& ops, BlockTypeTable& table);

// Text lines as the wrapped-text drawing lays them out: broken at every
// "\r\n", then every 14 characters; empty lines take no room.
std::vector<std::string> WrappedTextLines(const std::string& text);
// What the substitute for a missing texture says.
std::vector<std::string> MissingTextureLines(const std::string& fileName);

}  // namespace voxmire::render
