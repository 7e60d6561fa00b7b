// The chunk mesher against the per-block copies it replaces: small chunks
// whose quads are known, generated chunks whose every unit face must come out
// exactly once with the same look, position, winding and texture, and the
// limits of the arrays it hands to the engine.

#include "render/chunk_mesher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "render/chunk_geometry.h"
#include "render/template_meshes.h"

namespace voxmire::render {
namespace {

using world::BlockEntry;
using world::ChunkMesh;
using world::ChunkMeshPart;
using world::MeshFace;
using world::MeshLook;
using world::PackedVertex;

// Builds small and generated chunks as layer lists, runs them through MeshChunk and compares the
// result in one of two reduced forms. Quads boils a mesh down to look and bounds, for cases whose
// answer is written by hand. ExpectSamePicture instead turns both paths into unit faces, the old
// one through PlanOld and AddOldCopy, the new one through CutMesh and CutQuad, and sorts both
// lists before comparing, since merging changes the order. The helper Mesh keeps one scratch for
// all its calls, while the tests about reusing or bounding the scratch own theirs.
constexpr std::uint8_t kStone = 1;
constexpr std::uint8_t kDirt = 2;
constexpr std::uint8_t kGrass = 9;   // cross-shaped
constexpr std::uint8_t kTorch = 15;  // own mesh
// The low six bits, one for each side of a cube.
constexpr std::uint8_t kAllFaces = 63;

// Types not set here keep the table's zero value, and the tests expect those to be meshed as
// ordinary cubes with faces taken from the entry's mask.
BlockKindTable Kinds() {
    BlockKindTable kinds{};
    kinds[kGrass] = kKindCross;
    kinds[kTorch] = kKindOwnMesh;
    return kinds;
}

// Lists each entry in the layer of its height.
world::LayerLists Lists(const std::vector<BlockEntry>& entries) {
    // The layer is the height divided by kLayerHeight, so with 50 blocks to a layer height 49 goes
    // to list 0 and height 50 to list 1. The height is not range-checked, so entries must lie
    // within the layers. Within a layer the order of the input is kept.
    world::LayerLists lists;
    for (const BlockEntry& e : entries) lists[static_cast<std::size_t>(e.z / world::kLayerHeight)].push_back(e);
    return lists;
}

ChunkMesh Mesh(const world::LayerLists& lists, bool borders) {
    // The scratch outlives the call, so later calls mesh with arrays that earlier chunks have
    // already used, and the result must not depend on what those left behind.
    static ChunkMesherScratch scratch;
    ChunkMesh mesh;
    MeshChunk(lists, Kinds(), borders, scratch, mesh);
    return mesh;
}

// --- Unit faces: the common ground of the old copies and the merged quads ---

struct Corner {
    std::array<int, 3> position;
    std::array<int, 3> normal;
    std::array<int, 2> uv;
    auto operator<=>(const Corner&) const = default;
};

// The defaulted comparison takes the corners in order, so a face with the right four points but
// another starting corner, or wound the other way, counts as a different face. It also gives the
// ordering that the sorts in ExpectSamePicture need.
struct UnitFace {
    int section;
    MeshLook look;
    std::array<Corner, 4> corners;  // in template order
    auto operator<=>(const UnitFace&) const = default;
};

// Rounds rather than truncates: a float product that lands just under 10 must still become 10, or
// equal positions would compare as different.
int Units(float scene) { return static_cast<int>(std::lround(scene * kMeshUnitsPerSceneUnit)); }

// What a copy of the old path draws, as unit faces (the cross gives two).
void AddOldCopy(std::vector<UnitFace>& faces, const StaticCopy& copy, int section, const BlockEntry& entry) {
    // Entities 0 to 5 are the border stripes, which borrow the template of the matching face
    // direction. For other copies the entity is itself the template's number.
    const int mesh = copy.entity < 6 ? kTopFaceMesh + copy.entity : copy.entity;
    const TemplateMesh& t = *FindTemplateMesh(mesh);
    // The face comes from the template's distance to kTopFaceMesh, so MeshFace must stay in the
    // order of the template numbers. The extra value enters the look only for custom blocks; for
    // other types it must not keep two faces apart.
    MeshLook look{entry.type, static_cast<MeshFace>(mesh - kTopFaceMesh),
                  entry.type == kCustomBlockType ? entry.extra : 0};
    // A stripe drops the type and extra of its block, so the stripes of all blocks share one look.
    if (copy.entity < 6) look = {0, MeshFace::BorderStripe, 0};
    std::array<int, 3> normal{};
    // Scales a unit normal to the packed range, so straight up becomes 0, 127, 0. A template
    // without a normal leaves zeros, and the mesher's vertices must then hold zeros too.
    if (t.normal)
        normal = {static_cast<int>(t.normal->x * 127), static_cast<int>(t.normal->y * 127),
                  static_cast<int>(t.normal->z * 127)};
    for (std::size_t first = 0; first < t.vertices.size(); first += 4) {
        // Copies flagged crossAndMesh are expected in the no-shadow section whatever their height;
        // the others stay in the section of their list.
        UnitFace face{copy.crossAndMesh ? world::kNoShadowSection : section, look, {}};
        for (std::size_t k = 0; k < 4; ++k) {
            const TemplateVertex& v = t.vertices[first + k];
            face.corners[k] = {{Units(copy.position.x + v.position.x * copy.scale.x),
                                Units(copy.position.y + v.position.y * copy.scale.y),
                                Units(copy.position.z + v.position.z * copy.scale.z)},
                               normal,
                               {static_cast<int>(v.u), static_cast<int>(v.v)}};
        }
        faces.push_back(face);
    }
}

struct OldPlan {
    std::vector<UnitFace> faces;
    std::vector<BlockEntry> ownMesh;
};

// Runs the block-by-block planner over the same lists, with the chunk corner at 0, 0 so that
// positions come out relative to the chunk as the mesher's do. Sections are walked in ascending
// order and each list from front to back, which fixes the order expected of the own-mesh blocks.
OldPlan PlanOld(const world::LayerLists& lists, bool borders) {
    constexpr int kMeshEntity = 777;
    const BlockKindTable kinds = Kinds();
    OldPlan plan;
    for (int section = 0; section < world::kLayerCount; ++section)
        for (const BlockEntry& entry : lists[section]) {
            const BlockCopies copies =
                PlanBlockCopies(entry, kinds[entry.type], kMeshEntity, BlockCentre(entry, 0, 0), borders);
            // An own-mesh block contributes only its entry; the copies planned for it are dropped
            // and no unit face is expected.
            if (kinds[entry.type] == kKindOwnMesh) {
                plan.ownMesh.push_back(entry);
                continue;
            }
            for (int i = 0; i < copies.count; ++i) AddOldCopy(plan.faces, copies.copies[i], section, entry);
        }
    return plan;
}

// A merged quad cut back into the unit faces it stands for: one per block
// along each axis it spans whole blocks of, with the texture coordinates each
// block shows (the repeat taken off).
void CutQuad(std::vector<UnitFace>& faces, int section, const MeshLook& look, const PackedVertex* v) {
    std::array<int, 3> low{}, high{};
    for (int a = 0; a < 3; ++a) {
        low[a] = high[a] = (&v[0].x)[a];
        for (int k = 1; k < 4; ++k) {
            low[a] = std::min(low[a], int{(&v[k].x)[a]});
            high[a] = std::max(high[a], int{(&v[k].x)[a]});
        }
    }
    // An axis is cut only if its extent is a positive multiple of a block's 20 units. A top from
    // -10 to 50 by -10 to 30 gives 3 x 1 x 2 cells, six unit faces. A flat axis and a narrowed
    // block of 18 units stay one cell. A quad that joined a narrowed block to a full one would
    // span 38 units, stay uncut and so fail the comparison.
    std::array<int, 3> cells{1, 1, 1};
    for (int a = 0; a < 3; ++a)
        if ((high[a] - low[a]) % world::kMeshUnitsPerBlock == 0 && high[a] > low[a])
            cells[a] = (high[a] - low[a]) / world::kMeshUnitsPerBlock;
    auto uvAt = [&](int c, const std::array<int, 3>& at) {
        // Texture coordinates are linear in position: find the axis each follows.
        const int u0 = c == 0 ? v[0].u : v[0].v;
        // An axis is accepted only if all four corners agree: those at the first corner's position
        // have its coordinate, the others have the second value. The value is then interpolated
        // along that axis. For a row of three blocks from x -10 to 50 with v falling from 3 to 0,
        // x 10 gives 3 + 20 * -3 / 60 = 2. The integer division is exact there because cuts fall
        // on whole blocks.
        for (int a = 0; a < 3; ++a)
            for (int k = 1; k < 4; ++k) {
                const int uk = c == 0 ? v[k].u : v[k].v;
                const int pa = (&v[0].x)[a], pk = (&v[k].x)[a];
                if (uk != u0 && pa != pk && std::all_of(v, v + 4, [&](const PackedVertex& w) {
                        return (&w.x)[a] == pa ? (c == 0 ? w.u : w.v) == u0 : (c == 0 ? w.u : w.v) == uk;
                    }))
                    return u0 + (at[a] - pa) * (uk - u0) / (pk - pa);
            }
        // No axis explains a change, so the coordinate is taken as the same over the whole quad.
        return u0;
    };
    for (int i = 0; i < cells[0]; ++i)
        for (int j = 0; j < cells[1]; ++j)
            for (int l = 0; l < cells[2]; ++l) {
                const std::array<int, 3> index{i, j, l};
                std::array<int, 3> cellLow, cellHigh;
                for (int a = 0; a < 3; ++a) {
                    // On a flat axis the size is 0, so both cell bounds equal the quad's plane.
                    const int size = (high[a] - low[a]) / cells[a];
                    cellLow[a] = low[a] + index[a] * size;
                    cellHigh[a] = cellLow[a] + size;
                }
                UnitFace face{section, look, {}};
                std::array<int, 2> least{1 << 20, 1 << 20};
                for (int k = 0; k < 4; ++k) {
                    std::array<int, 3> at;
                    // Each corner moves to the same side of the cell that it had on the quad. That
                    // keeps the corner order, and with it the winding, for comparison with the
                    // template.
                    for (int a = 0; a < 3; ++a) at[a] = (&v[k].x)[a] == high[a] ? cellHigh[a] : cellLow[a];
                    face.corners[k] = {at, {v[k].nx, v[k].ny, v[k].nz}, {uvAt(0, at), uvAt(1, at)}};
                    for (int c = 0; c < 2; ++c) least[c] = std::min(least[c], face.corners[k].uv[c]);
                }
                // Shifts the cell's coordinates to start at 0, so a block showing v 3 to 2 becomes
                // 1 to 0. Only the offset is removed; a turned, mirrored or stretched texture
                // still differs from the template.
                for (Corner& corner : face.corners)
                    for (int c = 0; c < 2; ++c) corner.uv[c] -= least[c];
                faces.push_back(face);
            }
}

// Checks each part's triangles against its template's and cuts its quads into unit faces.
std::vector<UnitFace> CutMesh(const ChunkMesh& mesh) {
    std::vector<UnitFace> faces;
    for (const ChunkMeshPart& part : mesh.parts) {
        const bool cross = part.look.face == MeshFace::Cross;
        // Everything but a cross is checked against the top face's template, so the six directions
        // and the stripes must all use its triangle order.
        const TemplateMesh& t = *FindTemplateMesh(cross ? kCrossMesh : kTopFaceMesh);
        const std::size_t vertices = t.vertices.size(), indices = 3 * t.triangles.size();
        // Checks both ways: a cross must be in the no-shadow section, and nothing else may be
        // there.
        EXPECT_EQ(cross, part.section == world::kNoShadowSection);
        EXPECT_EQ(part.vertices.size() % vertices, 0u);
        EXPECT_EQ(part.indices.size() / indices, part.vertices.size() / vertices);
        // Bounded by both arrays, so a part whose vertex and index counts disagree fails the
        // checks above without being read past its end.
        for (std::size_t q = 0; q * vertices < part.vertices.size() && q * indices < part.indices.size(); ++q) {
            for (std::size_t n = 0; n < t.triangles.size(); ++n) {
                const TemplateTriangle& tri = t.triangles[n];
                const std::uint16_t* got = &part.indices[q * indices + 3 * n];
                // Indices count from the start of the part. If the first quad has 2, 1, 0, 0, 3,
                // 2, the second must have 6, 5, 4, 4, 7, 6.
                EXPECT_EQ(std::make_tuple(got[0], got[1], got[2]),
                          std::make_tuple(q * vertices + tri.a, q * vertices + tri.b, q * vertices + tri.c));
            }
            // Four vertices make one face, so a cross of eight is cut as two.
            for (std::size_t first = 0; first < vertices; first += 4)
                CutQuad(faces, part.section, part.look, &part.vertices[q * vertices + first]);
        }
    }
    return faces;
}

void ExpectSamePicture(const world::LayerLists& lists, bool borders) {
    OldPlan old = PlanOld(lists, borders);
    const ChunkMesh mesh = Mesh(lists, borders);
    std::vector<UnitFace> merged = CutMesh(mesh);
    std::sort(old.faces.begin(), old.faces.end());
    std::sort(merged.begin(), merged.end());
    EXPECT_EQ(merged.size(), old.faces.size());
    // Both lists keep duplicates, so a face that is missing, drawn twice or covered by two
    // overlapping quads makes them unequal.
    EXPECT_TRUE(merged == old.faces) << "the merged quads cover other unit faces than the block copies";
    // Compared unsorted, because the order of these blocks is part of what the mesher promises.
    EXPECT_EQ(mesh.ownMeshBlocks, old.ownMesh);
}

// --- (a) Small chunks with known quads ---

struct Quad {
    int section;
    MeshLook look;
    std::array<int, 3> low, high;  // mesh units
    auto operator<=>(const Quad&) const = default;
};

// Reduces each group of four vertices to its bounding box, which hides corner order, normals and
// texture; other checks cover those. The result is sorted, so callers need not know the order of
// parts or quads.
std::vector<Quad> Quads(const ChunkMesh& mesh) {
    std::vector<Quad> quads;
    for (const ChunkMeshPart& part : mesh.parts)
        for (std::size_t q = 0; q + 4 <= part.vertices.size(); q += 4) {
            Quad quad{part.section, part.look, {}, {}};
            for (int a = 0; a < 3; ++a) {
                quad.low[a] = 1 << 20;
                quad.high[a] = -(1 << 20);
                for (std::size_t k = q; k < q + 4; ++k) {
                    quad.low[a] = std::min(quad.low[a], int{(&part.vertices[k].x)[a]});
                    quad.high[a] = std::max(quad.high[a], int{(&part.vertices[k].x)[a]});
                }
            }
            quads.push_back(quad);
        }
    std::sort(quads.begin(), quads.end());
    return quads;
}

MeshLook Look(std::uint8_t type, MeshFace face, std::int32_t custom = 0) { return {type, face, custom}; }

// Entries read x, y, height, type, face mask, extra, while quads are in mesh units with height as
// the second axis. A block is 20 units wide and centred on 20 times its index, so a top at height
// 5 lies at 5 * 20 + 10 = 110. In the border case the block at x 31 spans 610 to 630: its slab
// takes 628 to 630, the top shrinks to end at 628, and the side appears at both 628 and 630.
TEST(ChunkMesher, SmallChunksGiveTheirKnownQuads) {
    const struct {
        const char* what;
        std::vector<BlockEntry> entries;
        bool borders;
        std::vector<Quad> quads;
    } cases[] = {
        {"one top face",
         {{0, 0, 0, kStone, world::kFaceTop, 0}},
         false,
         {{0, Look(kStone, MeshFace::Top), {-10, 10, -10}, {10, 10, 10}}}},
        {"three by two tops merge into one",
         {{0, 0, 5, kStone, world::kFaceTop, 0},
          {0, 1, 5, kStone, world::kFaceTop, 0},
          {1, 0, 5, kStone, world::kFaceTop, 0},
          {1, 1, 5, kStone, world::kFaceTop, 0},
          {2, 0, 5, kStone, world::kFaceTop, 0},
          {2, 1, 5, kStone, world::kFaceTop, 0}},
         false,
         {{0, Look(kStone, MeshFace::Top), {-10, 110, -10}, {50, 110, 30}}}},
        {"a gap splits a row",
         {{0, 4, 60, kStone, world::kFacePlusX, 0},
          {0, 5, 60, kStone, world::kFacePlusX, 0},
          {0, 7, 60, kStone, world::kFacePlusX, 0}},
         false,
         {{1, Look(kStone, MeshFace::PlusX), {10, 1190, 70}, {10, 1210, 110}},
          {1, Look(kStone, MeshFace::PlusX), {10, 1190, 130}, {10, 1210, 150}}}},
        {"other types and other custom blocks do not merge",
         {{3, 3, 0, kStone, world::kFaceTop, 0},
          {4, 3, 0, kDirt, world::kFaceTop, 0},
          {5, 3, 0, kCustomBlockType, world::kFaceTop, 71},
          {6, 3, 0, kCustomBlockType, world::kFaceTop, 72}},
         false,
         {{0, Look(kStone, MeshFace::Top), {50, 10, 50}, {70, 10, 70}},
          {0, Look(kDirt, MeshFace::Top), {70, 10, 50}, {90, 10, 70}},
          {0, Look(kCustomBlockType, MeshFace::Top, 71), {90, 10, 50}, {110, 10, 70}},
          {0, Look(kCustomBlockType, MeshFace::Top, 72), {110, 10, 50}, {130, 10, 70}}}},
        {"faces across a section boundary stay apart",
         {{0, 0, 49, kStone, world::kFaceMinusZ, 0}, {0, 0, 50, kStone, world::kFaceMinusZ, 0}},
         false,
         {{0, Look(kStone, MeshFace::MinusZ), {-10, 970, -10}, {10, 990, -10}},
          {1, Look(kStone, MeshFace::MinusZ), {-10, 990, -10}, {10, 1010, -10}}}},
        {"a cross goes to the no-shadow section",
         {{2, 0, 0, kGrass, world::kFaceCross, 0}},
         false,
         {{world::kNoShadowSection, Look(kGrass, MeshFace::Cross), {40, -10, -10}, {40, 10, 10}},
          {world::kNoShadowSection, Look(kGrass, MeshFace::Cross), {30, -10, 0}, {50, 10, 0}}}},
        {"an own-mesh block gives no quad", {{2, 0, 0, kTorch, 0, 3}}, false, {}},
        {"a +X edge block in the border view is narrowed beside its slab",
         {{31, 0, 0, kStone, world::kFaceTop | world::kFacePlusX, 0}},
         true,
         {{0, Look(0, MeshFace::BorderStripe), {628, 10, -10}, {630, 10, 10}},
          {0, Look(kStone, MeshFace::Top), {610, 10, -10}, {628, 10, 10}},
          {0, Look(kStone, MeshFace::PlusX), {628, -10, -10}, {628, 10, 10}},
          {0, Look(kStone, MeshFace::PlusX), {630, -10, -10}, {630, 10, 10}}}},
        {"the same block without the border view",
         {{31, 0, 0, kStone, world::kFaceTop | world::kFacePlusX, 0}},
         false,
         {{0, Look(kStone, MeshFace::Top), {610, 10, -10}, {630, 10, 10}},
          {0, Look(kStone, MeshFace::PlusX), {630, -10, -10}, {630, 10, 10}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const world::LayerLists lists = Lists(c.entries);
        const ChunkMesh mesh = Mesh(lists, c.borders);
        std::vector<Quad> expected = c.quads;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Quads(mesh), expected);
        // Adds what the bounds cannot show: corners, normals, texture and own-mesh blocks.
        ExpectSamePicture(lists, c.borders);
    }
}

TEST(ChunkMesher, OneFaceHasTheTemplatesCornersTextureAndWinding) {
    const ChunkMesh mesh = Mesh(Lists({{0, 0, 0, kStone, world::kFaceTop, 0}}), false);
    ASSERT_EQ(mesh.parts.size(), 1u);
    const std::vector<PackedVertex> expected = {{-10, 10, -10, 1, 0, 127, 0, 0, 0, 1},
                                                {10, 10, -10, 1, 0, 127, 0, 0, 0, 0},
                                                {10, 10, 10, 1, 0, 127, 0, 0, 1, 0},
                                                {-10, 10, 10, 1, 0, 127, 0, 0, 1, 1}};
    EXPECT_EQ(mesh.parts[0].vertices, expected);
    EXPECT_EQ(mesh.parts[0].indices, (std::vector<std::uint16_t>{2, 1, 0, 0, 3, 2}));
}

// The six tops must come out as four vertices in the single face's corner order, each 1 in its
// texture coordinates replaced by the number of blocks along that direction: 0, 1 becomes 0, 3.
TEST(ChunkMesher, MergedFaceRepeatsItsTextureOncePerBlock) {
    std::vector<BlockEntry> entries;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) entries.push_back({x, y, 0, kStone, world::kFaceTop, 0});
    const ChunkMesh mesh = Mesh(Lists(entries), false);
    ASSERT_EQ(mesh.parts.size(), 1u);
    // Texture u runs along z (two blocks), v against x (three blocks), as on one block's top.
    std::vector<std::pair<int, int>> uv;
    for (const PackedVertex& v : mesh.parts[0].vertices) uv.emplace_back(v.u, v.v);
    EXPECT_EQ(uv, (std::vector<std::pair<int, int>>{{0, 3}, {0, 0}, {2, 0}, {2, 3}}));
}

TEST(ChunkMesher, OwnMeshBlocksPassUnchangedInListOrder) {
    const std::vector<BlockEntry> entries = {
        {1, 2, 3, kTorch, 0, 1}, {4, 5, 60, kTorch, 0, 5}, {7, 8, 9, kTorch, 0, 0}};
    world::LayerLists lists;
    lists[0] = {entries[0], entries[2]};
    lists[1] = {entries[1]};
    const ChunkMesh mesh = Mesh(lists, true);
    EXPECT_TRUE(mesh.parts.empty());
    // Lower section first, then list order. The entry at height 60 therefore comes last, and the
    // unsorted extra values show that nothing is reordered.
    EXPECT_EQ(mesh.ownMeshBlocks, (std::vector<BlockEntry>{entries[0], entries[2], entries[1]}));
}

// --- (b) Generated chunks: the same unit faces as the block copies ---

// Blocks of a few types over part of the chunk, each with random faces, sorted
// as the loaders sort them (by extra, then type, then x, y, height) or not at all.
world::LayerLists GeneratedChunk(std::mt19937& random, bool sorted) {
    const std::uint8_t types[] = {kStone, kDirt, kGrass, kTorch, kCustomBlockType};
    std::uniform_int_distribution<int> type(0, 4), faces(0, kAllFaces), chance(0, 99), custom(0, 1);
    std::vector<BlockEntry> entries;
    // Drawn once per chunk, so chunks range from empty, at density 0, to nearly full.
    const int density = chance(random);
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y)
            for (int z = 44; z < 96; ++z) {
                if (chance(random) >= density) continue;
                // Mostly stone, so that merging has something to do.
                const std::uint8_t t = chance(random) < 60 ? kStone : types[type(random)];
                std::uint8_t mask = world::kFaceCross;
                if (t != kGrass) {
                    const int drawn = faces(random);
                    // The second draw makes top faces more frequent than the others, for more
                    // merging. The mask can still be 0, which gives a listed block without faces.
                    mask = static_cast<std::uint8_t>(drawn | (chance(random) < 50 ? world::kFaceTop : 0));
                }
                const std::int32_t extra = t == kCustomBlockType ? 70 + custom(random)
                                           : t == kTorch         ? custom(random)
                                                                 : 0;
                entries.push_back({x, y, z, t, mask, extra});
            }
    if (sorted)
        std::stable_sort(entries.begin(), entries.end(), [](const BlockEntry& a, const BlockEntry& b) {
            return std::tie(a.extra, a.type) < std::tie(b.extra, b.type);
        });
    else std::shuffle(entries.begin(), entries.end(), random);
    return Lists(entries);
}

TEST(ChunkMesher, GeneratedChunksCoverEveryFaceOfTheBlockCopiesOnce) {
    // The fixed seed repeats the same chunks from run to run with one standard library; the
    // distributions may draw differently in another.
    std::mt19937 random(1401);
    for (int round = 0; round < 12; ++round)
        for (const bool borders : {false, true}) {
            // Rounds 2, 5, 8 and 11 are shuffled: the mesher has to give the right faces without
            // relying on the loaders' order.
            const bool sorted = round % 3 != 2;
            SCOPED_TRACE("round " + std::to_string(round) + (borders ? " with" : " without") + " chunk borders" +
                         (sorted ? ", sorted" : ", unsorted"));
            ExpectSamePicture(GeneratedChunk(random, sorted), borders);
        }
}

// --- (c) Arrays the engine can take ---

void ExpectValidArrays(const ChunkMesh& mesh) {
    for (const ChunkMeshPart& part : mesh.parts) {
        // Indices are 16 bits wide and reach at most 65,535, so a larger part would have vertices
        // that no index can name.
        EXPECT_LE(part.vertices.size(), world::kMaxPartVertices);
        EXPECT_FALSE(part.vertices.empty());
        EXPECT_EQ(part.indices.size() % 3, 0u);
        // Stops this check at the first bad index instead of reporting thousands.
        for (const std::uint16_t index : part.indices) ASSERT_LT(index, part.vertices.size());
        EXPECT_TRUE(part.section >= 0 && part.section < world::kMeshSectionCount);
        for (const PackedVertex& v : part.vertices) EXPECT_EQ(v.w, 1);
    }
}

TEST(ChunkMesher, ManyFacesOfOneLookSpreadOverPartsOfAtMost65536Vertices) {
    // A checkerboard through a whole section: no face merges, 25,600 faces of each direction.
    std::vector<BlockEntry> entries;
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y)
            for (int z = 0; z < world::kLayerHeight; ++z)
                if ((x + y + z) % 2 == 0) entries.push_back({x, y, z, kStone, kAllFaces, 0});
    const world::LayerLists lists = Lists(entries);
    const ChunkMesh mesh = Mesh(lists, false);
    ExpectValidArrays(mesh);
    std::size_t vertices = 0;
    for (const ChunkMeshPart& part : mesh.parts) vertices += part.vertices.size();
    EXPECT_EQ(vertices, entries.size() * 6 * 4);
    // Each direction needs 25,600 * 4 = 102,400 vertices. A part of 65,536 holds 16,384 quads, so
    // two parts are enough and one is not.
    EXPECT_EQ(mesh.parts.size(), 12u);  // two parts for each face direction
    ExpectSamePicture(lists, false);
}

TEST(ChunkMesher, GeneratedChunksGiveValidArraysAndTheScratchIsReusable) {
    std::mt19937 random(77);
    ChunkMesherScratch scratch;
    for (int round = 0; round < 6; ++round) {
        const world::LayerLists lists = GeneratedChunk(random, true);
        ChunkMesh once, again;
        MeshChunk(lists, Kinds(), round % 2 == 1, scratch, once);
        ExpectValidArrays(once);
        // The first run finds the scratch as another chunk left it, the second as this chunk did.
        // Any leftover that reached the output would make the two differ.
        MeshChunk(lists, Kinds(), round % 2 == 1, scratch, again);
        EXPECT_EQ(Quads(once), Quads(again));
    }
}

// Counts the elements in use, not the capacity, and leaves out the own-mesh blocks.
std::size_t MeshBytes(const ChunkMesh& mesh) {
    std::size_t bytes = 0;
    for (const ChunkMeshPart& part : mesh.parts)
        bytes += part.vertices.size() * sizeof(PackedVertex) + part.indices.size() * sizeof(std::uint16_t);
    return bytes;
}

// Stricter than comparing Quads: the order of parts, vertices and indices must match too. A
// different number of parts gives false.
bool SameParts(const ChunkMesh& a, const ChunkMesh& b) {
    return std::equal(a.parts.begin(), a.parts.end(), b.parts.begin(), b.parts.end(), [](const auto& p, const auto& q) {
        return std::tie(p.section, p.look, p.vertices, p.indices) == std::tie(q.section, q.look, q.vertices, q.indices);
    });
}

// Chunk `k` of a stream: 10 * k lone faces of as many custom blocks in section 0,
// then the tops of a checkerboard through section 1 (25,600 quads, two parts).
// The large look's parts come later in each chunk than in the one before.
world::LayerLists ChunkWithLooksBeforeALargeOne(int k) {
    std::vector<BlockEntry> entries;
    // Each face has its own extra value and so its own look. Neighbours cannot merge, and each
    // face needs a part to itself.
    for (int i = 0; i < 10 * k; ++i) entries.push_back({i % 32, i / 32, 0, kCustomBlockType, world::kFaceTop, 100 + i});
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y)
            for (int z = world::kLayerHeight; z < 2 * world::kLayerHeight; ++z)
                if ((x + y + z) % 2 == 0) entries.push_back({x, y, z, kStone, world::kFaceTop, 0});
    return Lists(entries);
}

TEST(ChunkMesher, ScratchKeepsAboutTheLargestMeshWhateverChunksCameBefore) {
    ChunkMesherScratch scratch;
    ChunkMesh first;
    MeshChunk(ChunkWithLooksBeforeALargeOne(0), Kinds(), false, scratch, first);
    std::size_t largest = MeshBytes(first);
    // Each chunk puts ten more small parts before the large look. If the scratch kept a separate
    // array for each part position, a new one would grow to full size every round and the bound
    // below would be exceeded.
    for (int k = 1; k < 5; ++k) {
        ChunkMesh mesh;
        MeshChunk(ChunkWithLooksBeforeALargeOne(k), Kinds(), false, scratch, mesh);
        ExpectValidArrays(mesh);
        // One part for each custom block and two for the checkerboard: 12 for k = 1, 42 for k = 4.
        EXPECT_EQ(mesh.parts.size(), 10u * k + 2);
        largest = std::max(largest, MeshBytes(mesh));
    }
    // Its arrays grow by doubling, so they hold less than twice the largest mesh.
    EXPECT_LE(scratch.RetainedBytes(), sizeof(ChunkMesherScratch) + 2 * largest);
    ChunkMesh again;
    MeshChunk(ChunkWithLooksBeforeALargeOne(0), Kinds(), false, scratch, again);
    EXPECT_TRUE(SameParts(first, again));
}

TEST(ChunkMesher, EntriesOutsideTheChunkAreLeftOut) {
    // Valid x and y run from 0 to 31, so 32 and -1 are just outside. Each of those blocks asks for
    // six faces, and the one inside for a single face, so any entry let through would raise the
    // count above 1.
    const ChunkMesh mesh = Mesh(
        Lists({{32, 0, 0, kStone, kAllFaces, 0}, {0, -1, 0, kStone, kAllFaces, 0}, {0, 0, 0, kStone, 1, 0}}), false);
    EXPECT_EQ(Quads(mesh).size(), 1u);
}

}  // namespace
}  // namespace voxmire::render
