#include "render/chunk_geometry.h"

#include "platform/painter.h"
#include "render/block_look.h"

#include <algorithm>
#include <utility>

namespace voxmire::render {

namespace {

constexpr int kChunkEdgeBlock = 31;
constexpr float kBlockSize = 0.5f;
// A block on the chunk's +X or +Z edge is narrowed by a tenth; a slab a tenth
// wide fills the gap, its edges drawn in the plain border material.
constexpr float kNarrowedScale = 0.9f;
// Half the width lost, 0.5 * 0.1 / 2, so the inner face stays put: the narrowed block runs from
// -0.25 to +0.2 around the old centre.
constexpr float kNarrowShift = 0.025f;
// Counted from the shifted centre: the slab's middle lies 0.225 from the old one and, 0.05 wide,
// it fills +0.2 to +0.25.
constexpr float kSlabOffset = 0.25f;
constexpr float kSlabScale = 0.1f;

// Face bits in the order the copies are added: top, bottom, -X, +X, +Z, -Z.
constexpr std::array<std::uint8_t, 6> kFaceBits = {world::kFaceTop,   world::kFaceBottom, world::kFaceMinusX,
                                                   world::kFacePlusX, world::kFacePlusZ,  world::kFaceMinusZ};
// Runs parallel to kFaceBits and to both slab tables: one index i picks the bit and its entity, so
// all four must keep the same order.
constexpr std::array<int, 6> kFaceEntities = {kTopFaceEntity,   kBottomFaceEntity, kMinusXFaceEntity,
                                              kPlusXFaceEntity, kPlusZFaceEntity,  kMinusZFaceEntity};
// Slab sides: the border stripes (entities 0-5) except the outer and inner
// faces across the edge, which keep the block's look.
constexpr std::array<int, 6> kPlusXSlabEntities = {kBorderStripeEntities[0], kBorderStripeEntities[1],
                                                   kMinusXFaceEntity,        kPlusXFaceEntity,
                                                   kBorderStripeEntities[4], kBorderStripeEntities[5]};
constexpr std::array<int, 6> kPlusZSlabEntities = {kBorderStripeEntities[0], kBorderStripeEntities[1],
                                                   kBorderStripeEntities[2], kBorderStripeEntities[3],
                                                   kPlusZFaceEntity,         kMinusZFaceEntity};

struct MeshPlacement {
    Vector3f offset;
    Vector3f scale;
    Vector3f rotation;
};

// Values 0 to 3 only turn the mesh about the vertical axis. 4 and the default also move it and
// stretch it to 1.4 times its height; the default takes 5 and every other value, negative ones
// included.
MeshPlacement MeshBlockPlacement(std::int32_t rotation) {
    switch (rotation) {
        case 0: return {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}};
        case 1: return {{0, 0, 0}, {1, 1, 1}, {0, 180, 0}};
        case 2: return {{0, 0, 0}, {1, 1, 1}, {0, 90, 0}};
        case 3: return {{0, 0, 0}, {1, 1, 1}, {0, -90, 0}};
        case 4: return {{0, -0.36f, -0.12f}, {1, 1.4f, 1}, {0, -90, 0}};
        default: return {{0, 0.36f, 0.12f}, {1, 1.4f, 1}, {180, 0, 0}};
    }
}

// Nearest-pixel scaling, enough for a preview shown at half a texture's size.
platform::Rgba8Image ScaledPicture(const platform::Rgba8Image& picture, int width, int height) {
    platform::Rgba8Image scaled(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Multiplying before dividing keeps the fraction: from 256 to 128 pixels, x = 5 reads
            // column 10 and x = 127 column 254. The picture must not be empty, as there would be
            // no pixel to read.
            const std::uint8_t* from = picture.at(x * picture.width / width, y * picture.height / height);
            std::copy(from, from + 4, scaled.at(x, y));
        }
    return scaled;
}

// Gives the face templates the entry's materials, unless they already have them.
void ApplyEntryMaterials(ChunkGeometryState& state, const ChunkBuildContext& context, const world::BlockEntry& entry) {
    // All custom blocks share one type number, so they are told apart by the id in entry.extra,
    // not by type.
    if (entry.type == kCustomBlockType) {
        if (entry.extra == state.lastCustomId) return;
        state.lastCustomId = entry.extra;
        const CustomBlock& record = CustomBlockFor(context, entry.extra);
        ApplyCustomBlock(context.engine, record.mode, record.materials);
        state.lastBlockType = kCustomBlockType;
    } else if (entry.type != state.lastBlockType) {
        // Forgetting the id matters for a sequence such as custom 12, type 3, custom 12: otherwise
        // the second 12 would count as already applied and be drawn with type 3's materials.
        state.lastCustomId = -1;
        ApplyBlockType(context.engine, context.blockTypes.types[entry.type]);
        state.lastBlockType = entry.type;
    }
}

}  // namespace

// Returns the record for the id, making one on a miss, so callers need no case for unknown blocks.
// The map is keyed by the id in decimal text.
const CustomBlock& CustomBlockFor(const ChunkBuildContext& context, std::int32_t id) {
    const std::string key = std::to_string(id);
    CustomBlockMap& map = context.customBlocks;
    if (auto found = map.blocks.find(key); found != map.blocks.end()) {
        CustomBlock& installed = found->second;
        // Looks are loaded at the first use of the block. With no loader set the record stays
        // pending and is tried again at the next use.
        if (installed.looksPending && map.loadLooks) {
            map.loadLooks(installed);
            installed.looksPending = false;
            // Materials made just now missed any earlier culling switch, so they take the map's
            // current setting; 0 marks a slot without a material.
            for (const int material : installed.materials)
                if (material != 0) context.engine.SetMaterialCulling(material, map.faceCulling);
        }
        return installed;
    }

    Engine& engine = context.engine;
    CustomBlock record;
    record.id = id;
    // Mode 1 puts materials[0] on all six faces, so the notice needs just one material.
    record.mode = 1;
    record.name = kUnknownCustomBlockName;
    record.noticeTexture = engine.CreateTexture(-1, kCustomNoticeSize, kCustomNoticeSize);
    if (record.noticeTexture != 0) engine.UploadTexture(record.noticeTexture, DrawCustomBlockNotice(record));
    record.materials[0] = engine.CreateMaterial(-1, engine.TextureHandle(record.noticeTexture));
    if (record.materials[0] != 0) engine.SetMaterialCulling(record.materials[0], map.faceCulling);
    // The record is stored before the request goes out, so an answer finds it, and further blocks
    // with this id take the branch above without asking again.
    const CustomBlock& made = map.blocks.emplace(key, std::move(record)).first->second;
    if (context.notice.request) context.notice.request(id);
    return made;
}

// Redraws into the texture the record already has, so no new texture or material is made. An
// answer for an id without a record or notice texture is dropped.
void UpdateCustomBlockNotice(Engine& engine, CustomBlockMap& customBlocks, std::int32_t id, CustomBlockInfo info) {
    const auto found = customBlocks.blocks.find(std::to_string(id));
    if (found == customBlocks.blocks.end() || found->second.noticeTexture == 0) return;
    CustomBlock& record = found->second;
    record.name = std::move(info.name);
    record.preview = std::move(info.preview);
    engine.UploadTexture(record.noticeTexture, DrawCustomBlockNotice(record));
}

void AddBlockToGeometry(ChunkGeometryState& state, const ChunkBuildContext& context, int geometry,
                        const world::BlockEntry& entry, Vector3f centre) {
    const BlockType& type = context.blockTypes.types[entry.type];
    // Blocks with their own mesh use no face template, so the materials and what the state
    // remembers of them stay as they were.
    if (type.kind != kKindOwnMesh) ApplyEntryMaterials(state, context, entry);
    const BlockCopies plan = PlanBlockCopies(entry, type.kind, type.meshEntity, centre, false);
    for (int i = 0; i < plan.count; ++i) {
        const StaticCopy& copy = plan.copies[i];
        context.engine.AddStaticCopy(geometry, copy.entity, copy.position, copy.scale, copy.rotation);
    }
}

// The entry's z is its height and its y runs along scene Z: entry (3, 5, 10) in a chunk at x0 =
// 16, z0 = 32 has its centre at (17.5, 5, 34.5).
Vector3f BlockCentre(const world::BlockEntry& entry, float x0, float z0) {
    return {x0 + kBlockSize * entry.x, kBlockSize * entry.z, z0 + kBlockSize * entry.y};
}

// Only plans, without touching the engine. The longest plan has 18 copies: a corner block with all
// six faces and visible borders gets six for each slab and six of its own. The add helper checks
// no bound, so the plan must have room for them.
BlockCopies PlanBlockCopies(const world::BlockEntry& entry, std::uint8_t kind, int meshEntity, Vector3f centre,
                            bool visibleChunkBorders) {
    BlockCopies plan;
    auto add = [&plan](bool crossAndMesh, int entity, Vector3f position, Vector3f scale, Vector3f rotation = {}) {
        plan.copies[plan.count++] = {crossAndMesh, entity, position, scale, rotation};
    };
    // Returns before the face bits are looked at: such a block is one copy, and entry.extra holds
    // its rotation here rather than a custom id.
    if (kind == kKindOwnMesh) {
        const MeshPlacement placement = MeshBlockPlacement(entry.extra);
        add(true, meshEntity,
            {centre.x + placement.offset.x, centre.y + placement.offset.y, centre.z + placement.offset.z},
            placement.scale, placement.rotation);
        return plan;
    }

    const bool cross = (entry.faces & world::kFaceCross) != 0;
    Vector3f at = centre;
    float sx = 1, sz = 1;
    // Crosses are left out, so they keep full scale even on a chunk edge.
    if (visibleChunkBorders && !cross) {
        if (entry.x == kChunkEdgeBlock) {
            sx = kNarrowedScale;
            at.x -= kNarrowShift;
            for (int i = 0; i < 6; ++i)
                if (entry.faces & kFaceBits[i])
                    add(false, kPlusXSlabEntities[i], {at.x + kSlabOffset, at.y, at.z}, {kSlabScale, 1, 1});
        }
        // Not an else: a block at the corner of both edges is narrowed along both axes and gets
        // both slabs.
        if (entry.y == kChunkEdgeBlock) {
            sz = kNarrowedScale;
            at.z -= kNarrowShift;
            for (int i = 0; i < 6; ++i)
                if (entry.faces & kFaceBits[i])
                    add(false, kPlusZSlabEntities[i], {at.x, at.y, at.z + kSlabOffset}, {1, 1, kSlabScale});
        }
    }
    if (cross) {
        add(true, kCrossEntity, at, {sx, 1, sz});
        return plan;
    }
    // Faces without their bit get no copy; those drawn share the shifted centre and narrowed scale
    // worked out above.
    for (int i = 0; i < 6; ++i)
        if (entry.faces & kFaceBits[i]) add(false, kFaceEntities[i], at, {sx, 1, sz});
    return plan;
}

// Does nothing for a chunk without an entry. The entry is erased last because the handles to free
// are read from it.
void FreeChunkGeometry(GeometryRegistry& registry, Engine& engine, std::int32_t chunkId) {
    const auto found = registry.find(std::to_string(chunkId));
    if (found == registry.end()) return;
    if (engine.StaticGeometryExists(found->second.ownMeshGeometry))
        engine.FreeStaticGeometry(found->second.ownMeshGeometry);
    for (const std::int32_t mesh : found->second.chunkMeshes)
        if (mesh != 0) engine.FreeChunkMesh(mesh);
    registry.erase(found);
}

// The remembered block type and custom id are left alone: they describe the face templates, not
// the geometry freed here.
void FreeAllChunkGeometry(ChunkGeometryState& state, Engine& engine) {
    engine.FreeStaticGeometry(-1);
    engine.FreeChunkMesh(-1);
    state.registry.clear();
}

platform::Rgba8Image DrawCustomBlockNotice(const CustomBlock& record) {
    constexpr int kPreviewAt = 64;
    constexpr int kPreviewSize = 128;
    constexpr int kUpperLines = 4;
    constexpr int kLowerLines = 193;
    constexpr platform::Rgba kWhite{255, 255, 255, 255};
    constexpr platform::Rgba kRed{255, 0, 0, 255};
    constexpr platform::Rgba kBlack{0, 0, 0, 255};
    // The drawing layer's default font.
    const platform::FontSpec font;
    // Both text groups are spaced by the font's height. At 20 pixels the upper lines start at 4,
    // 24 and 44 and end at 64, just where the preview begins; a taller font would run into it.
    const int lineHeight = platform::Painter::LineHeight(font);

    platform::Rgba8Image picture(kCustomNoticeSize, kCustomNoticeSize);
    {
        // The inner block ends the painter's life before the picture it draws on is returned.
        platform::Painter painter(picture);
        painter.FillBox(0, 0, kCustomNoticeSize, kCustomNoticeSize, kWhite);
        // Until a preview has arrived its size is 0 and the middle stays white; scaling an empty
        // picture would read pixels it does not have.
        if (record.preview.width > 0 && record.preview.height > 0)
            painter.DrawPicture(kPreviewAt, kPreviewAt, ScaledPicture(record.preview, kPreviewSize, kPreviewSize));
        const struct {
            int y;
            std::string text;
            platform::Rgba colour;
        } lines[] = {
            {kUpperLines, "Unknown Block!", kRed},
            {lineHeight + kUpperLines, "Please Install", kBlack},
            {2 * lineHeight + kUpperLines, record.name, kBlack},
            {kLowerLines, "(Block ID: " + std::to_string(record.id) + ")", kBlack},
            {lineHeight + kLowerLines, "or CyubeVR won't", kBlack},
            {2 * lineHeight + kLowerLines, "show it correctly.", kBlack},
        };
        // Centres each line by its measured width. A name wider than the picture gets a negative x
        // and sticks out equally on both sides.
        for (const auto& line : lines)
            painter.DrawText((kCustomNoticeSize - platform::Painter::TextWidth(line.text, font)) / 2, line.y, line.text,
                             font, line.colour);
    }
    return picture;
}

}  // namespace voxmire::render
