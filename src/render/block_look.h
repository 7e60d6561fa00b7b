#pragma once
// The block look on the engine: the numbered placeholder and marker textures,
// the fixed materials, the template meshes and entities, the block
// definitions' textures, materials and meshes, the culling switch, and the
// DDS textures of custom blocks.

#include "render/block_definitions.h"
#include "render/block_types.h"
#include "render/custom_block_map.h"
#include "render/engine.h"

#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace voxmire::render {

// Textures and materials 0-255 (except 66) showing their number in red,
// texture 1010 (translucent green with an outline), texture 999 (1 x 1), and
// textures 1001/1002 from "Toolblock.png" and "Toolblock_act.png".
void CreatePlaceholderTextures(Engine& engine);

// Materials 1001, 1002 and 1010: see-through and drawn from both sides.
void CreateMarkerMaterials(Engine& engine);

// Meshes 16, 306, 10-15, material 999, then entities 0-5, 16, 10-15 and 306.
void BuildTemplates(Engine& engine, const BlockTypeTable& blockTypes);

// Gives the face templates (entities 10-16) the materials of a block type or
// of a custom block (mode 1-4, read like layouts 1-4).
void ApplyBlockType(Engine& engine, const BlockType& type);
void ApplyCustomBlock(Engine& engine, int mode, const FaceMaterials& materials);

// The engine operations the block definitions need; messages go to showMessage.
BlockLookOps EngineBlockLookOps(Engine& engine,
                                std::function<void(const std::string& title, const std::string& text)> showMessage);

// Every block material drawn from both sides (drawBothNormals) or with back
// faces culled, except cross-shaped types, which stay two-sided; the custom
// blocks' materials too, and those made later (customBlocks.faceCulling).
// Shadows are switched off meanwhile, then their type is restored to `shadows`.
void ApplyCulling(Engine& engine, bool drawBothNormals, std::int64_t shadows, const BlockTypeTable& blockTypes,
                  CustomBlockMap& customBlocks);

// The least anisotropy the block types' face materials are filtered with
// (0 when one is not filtered anisotropically with mipmaps).
int LowestBlockAnisotropy(const Engine& engine, const BlockTypeTable& blockTypes);

// A 512 x 512 texture filled from a DDS file at a quarter of its size;
// `progress` gets 0 before and 100 after, `afterRow` runs after each block
// row. 0 only when the texture cannot be made; an unreadable file leaves it blank.
int LoadDdsTexture(Engine& engine, const std::filesystem::path& file, const std::function<void(int)>& progress,
                   const std::function<void()>& afterRow);

}  // namespace voxmire::render
