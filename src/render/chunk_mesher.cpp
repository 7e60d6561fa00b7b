#include "render/chunk_mesher.h"

#include <bit>
#include <cmath>

#include "render/template_meshes.h"

namespace voxmire::render {

namespace {

using world::BlockEntry;
using world::ChunkMeshPart;
using world::MeshFace;
using world::MeshLook;
using world::PackedVertex;

constexpr int kBlockUnits = world::kMeshUnitsPerBlock;
constexpr int kChunkBlocks = 32;
constexpr int kChunkEdgeBlock = kChunkBlocks - 1;
constexpr int kChunkHeight = world::kLayerCount * world::kLayerHeight;
constexpr int kFaceCount = 6;
constexpr int kNormalScale = 127;

// Scene axes of a mesh position: x, height, z (the entry's x, z and y).
enum Axis { kX = 0, kHeight = 1, kZ = 2 };
using Units = std::array<int, 3>;

// Scale of a template copy in tenths: the chunk-border view narrows edge
// blocks to nine tenths and makes its slabs one tenth wide.
constexpr int kWhole = 10;
constexpr int kNarrowed = 9;
constexpr int kSlab = 1;
// How far a narrowed block moves inward, and its slab's centre from the block's.
constexpr int kNarrowShift = 1;
constexpr int kSlabOffset = 10;

constexpr std::array<std::uint8_t, kFaceCount> kFaceBits = {world::kFaceTop,   world::kFaceBottom, world::kFaceMinusX,
                                                            world::kFacePlusX, world::kFacePlusZ,  world::kFaceMinusZ};

int ToUnits(float sceneValue) { return static_cast<int>(std::lround(sceneValue * kMeshUnitsPerSceneUnit)); }

// A template mesh in mesh units, with which axis each texture coordinate
// follows: merged faces stretch the template and repeat its texture.
struct FaceFrame {
    const TemplateMesh* mesh = nullptr;
    std::array<Units, 8> positions{};
    std::array<std::array<int, 2>, 8> uv{};
    std::array<std::int8_t, 3> normal{};
    std::array<int, 2> uvAxis{};    // per texture coordinate: the axis it grows along...
    std::array<bool, 2> uvRises{};  // ...and whether it grows with it
};

FaceFrame MakeFrame(int meshNumber) {
    FaceFrame frame;
    frame.mesh = FindTemplateMesh(meshNumber);
    const auto& vertices = frame.mesh->vertices;
    for (std::size_t k = 0; k < vertices.size() && k < frame.positions.size(); ++k) {
        const Vector3f& p = vertices[k].position;
        frame.positions[k] = {ToUnits(p.x), ToUnits(p.y), ToUnits(p.z)};
        frame.uv[k] = {static_cast<int>(vertices[k].u), static_cast<int>(vertices[k].v)};
    }
    if (frame.mesh->normal) {
        const Vector3f& n = *frame.mesh->normal;
        frame.normal = {static_cast<std::int8_t>(n.x * kNormalScale), static_cast<std::int8_t>(n.y * kNormalScale),
                        static_cast<std::int8_t>(n.z * kNormalScale)};
    }
    if (vertices.size() != 4) return frame;
    for (int c = 0; c < 2; ++c)
        for (int axis = 0; axis < 3; ++axis) {
            bool rises = true, falls = true;
            for (int k = 0; k < 4; ++k) {
                const bool high = frame.positions[k][axis] > 0;
                rises = rises && (frame.uv[k][c] == 1) == high;
                falls = falls && (frame.uv[k][c] == 1) != high;
            }
            if (rises || falls) {
                frame.uvAxis[c] = axis;
                frame.uvRises[c] = rises;
            }
        }
    return frame;
}

struct Frames {
    std::array<FaceFrame, kFaceCount> faces;
    FaceFrame cross;
};

const Frames& TemplateFrames() {
    static const Frames frames = [] {
        Frames made;
        for (int i = 0; i < kFaceCount; ++i) made.faces[i] = MakeFrame(kTopFaceMesh + i);
        made.cross = MakeFrame(kCrossMesh);
        return made;
    }();
    return frames;
}

// Where a template copy goes: the scratch's flat arrays, counted to one part.
struct CopyTarget {
    ChunkMesherScratch& scratch;
    std::size_t part;
};

// Where a section's quads go: the part of (section, look) being filled, a new
// one when it is missing or full.
class PartFinder {
public:
    PartFinder(ChunkMesherScratch& scratch, std::vector<std::pair<MeshLook, std::size_t>>& current, int section)
        : scratch_(scratch), current_(current), section_(section) {}

    // Quads of one look come in runs, so the last look's part is tried first.
    CopyTarget For(const MeshLook& look, std::size_t vertexCount) {
        if (last_ >= current_.size() || !(current_[last_].first == look)) last_ = Find(look);
        std::size_t& index = current_[last_].second;
        if (scratch_.parts[index].vertexCount + vertexCount > world::kMaxPartVertices) index = NewPart(look);
        return {scratch_, index};
    }

private:
    std::size_t Find(const MeshLook& look) {
        for (std::size_t i = 0; i < current_.size(); ++i)
            if (current_[i].first == look) return i;
        current_.emplace_back(look, NewPart(look));
        return current_.size() - 1;
    }

    std::size_t NewPart(const MeshLook& look) {
        scratch_.parts.push_back({section_, look});
        return scratch_.parts.size() - 1;
    }

    ChunkMesherScratch& scratch_;
    std::vector<std::pair<MeshLook, std::size_t>>& current_;
    int section_;
    std::size_t last_ = 0;
};

// Ends the copy whose vertices were just appended: its triangles numbered
// within its part, its counts added to the part and to the run it extends.
void EndCopy(const CopyTarget& to, const FaceFrame& frame) {
    ChunkMesherScratch& scratch = to.scratch;
    ChunkMesherScratch::Part& part = scratch.parts[to.part];
    for (const TemplateTriangle& t : frame.mesh->triangles)
        for (const int corner : {t.a, t.b, t.c})
            scratch.indices.push_back(static_cast<std::uint16_t>(part.vertexCount + corner));
    const std::size_t vertexCount = frame.mesh->vertices.size(), indexCount = 3 * frame.mesh->triangles.size();
    part.vertexCount += vertexCount;
    part.indexCount += indexCount;
    if (scratch.runs.empty() || scratch.runs.back().part != to.part) scratch.runs.push_back({to.part});
    scratch.runs.back().vertexCount += vertexCount;
    scratch.runs.back().indexCount += indexCount;
}

PackedVertex Vertex(const Units& at, const std::array<std::int8_t, 3>& normal, int u, int v) {
    return {static_cast<std::int16_t>(at[kX]),
            static_cast<std::int16_t>(at[kHeight]),
            static_cast<std::int16_t>(at[kZ]),
            1,
            normal[0],
            normal[1],
            normal[2],
            0,
            static_cast<std::int16_t>(u),
            static_cast<std::int16_t>(v)};
}

// One template copy as the old per-block path placed it: centred at `centre`, scaled by `tenths`.
void AddCopy(const CopyTarget& to, const FaceFrame& frame, const Units& centre, const Units& tenths) {
    for (std::size_t k = 0; k < frame.mesh->vertices.size(); ++k) {
        Units at;
        for (int a = 0; a < 3; ++a) at[a] = centre[a] + frame.positions[k][a] * tenths[a] / kWhole;
        to.scratch.vertices.push_back(Vertex(at, frame.normal, frame.uv[k][0], frame.uv[k][1]));
    }
    EndCopy(to, frame);
}

// A face template stretched over the box `low`..`high` (mesh units), which is
// `blocks` blocks long on each axis; the texture repeats once per block.
void AddStretched(const CopyTarget& to, const FaceFrame& frame, const Units& low, const Units& high,
                  const Units& blocks) {
    for (int k = 0; k < 4; ++k) {
        Units at;
        for (int a = 0; a < 3; ++a) at[a] = frame.positions[k][a] > 0 ? high[a] : low[a];
        std::array<int, 2> uv;
        for (int c = 0; c < 2; ++c) {
            const int axis = frame.uvAxis[c];
            const bool high = frame.positions[k][axis] > 0;
            uv[c] = high == frame.uvRises[c] ? blocks[axis] : 0;
        }
        to.scratch.vertices.push_back(Vertex(at, frame.normal, uv[0], uv[1]));
    }
    EndCopy(to, frame);
}

Units BlockCentre(const BlockEntry& entry) {
    return {entry.x * kBlockUnits, entry.z * kBlockUnits, entry.y * kBlockUnits};
}

MeshLook LookOf(const BlockEntry& entry, MeshFace face) {
    return {entry.type, face, entry.type == kCustomBlockType ? entry.extra : 0};
}

constexpr MeshLook kBorderStripeLook{0, MeshFace::BorderStripe, 0};

// The chunk-border view of a block on the +X or +Z edge: narrowed faces and
// the slab beside them, placed as the per-block path placed them, not merged.
void AddEdgeBlock(PartFinder& parts, const BlockEntry& entry) {
    const Frames& frames = TemplateFrames();
    Units at = BlockCentre(entry);
    Units tenths = {kWhole, kWhole, kWhole};
    auto addSlab = [&](Axis across, const Units& slabCentre) {
        Units slabTenths = {kWhole, kWhole, kWhole};
        slabTenths[across] = kSlab;
        // The slab's sides across the edge keep the block's look; the others show the border.
        const int keptFirst = across == kX ? 2 : 4;
        for (int i = 0; i < kFaceCount; ++i) {
            if (!(entry.faces & kFaceBits[i])) continue;
            const bool kept = i == keptFirst || i == keptFirst + 1;
            const MeshLook look = kept ? LookOf(entry, static_cast<MeshFace>(i)) : kBorderStripeLook;
            AddCopy(parts.For(look, 4), frames.faces[i], slabCentre, slabTenths);
        }
    };
    if (entry.x == kChunkEdgeBlock) {
        tenths[kX] = kNarrowed;
        at[kX] -= kNarrowShift;
        addSlab(kX, {at[kX] + kSlabOffset, at[kHeight], at[kZ]});
    }
    if (entry.y == kChunkEdgeBlock) {
        tenths[kZ] = kNarrowed;
        at[kZ] -= kNarrowShift;
        addSlab(kZ, {at[kX], at[kHeight], at[kZ] + kSlabOffset});
    }
    for (int i = 0; i < kFaceCount; ++i)
        if (entry.faces & kFaceBits[i])
            AddCopy(parts.For(LookOf(entry, static_cast<MeshFace>(i)), 4), frames.faces[i], at, tenths);
}

// Bit layout of the face planes: top and bottom by height, rows along x, a bit
// per z; -X and +X by x, rows by height, a bit per z; +Z and -Z by z, rows by
// height, a bit per x.
struct PlaneLayout {
    Axis plane, row, bit;
    int rows;
};
constexpr std::array<PlaneLayout, kFaceCount> kLayouts = {{
    {kHeight, kX, kZ, kChunkBlocks},
    {kHeight, kX, kZ, kChunkBlocks},
    {kX, kHeight, kZ, world::kLayerHeight},
    {kX, kHeight, kZ, world::kLayerHeight},
    {kZ, kHeight, kX, world::kLayerHeight},
    {kZ, kHeight, kX, world::kLayerHeight},
}};

// Spelled out per direction (the layouts above): this runs for every listed block.
void MarkFaces(ChunkMesherScratch& scratch, const BlockEntry& entry, int sectionBase) {
    const int x = entry.x, z = entry.y, h = entry.z - sectionBase;
    const std::uint32_t zBit = 1u << z, xBit = 1u << x;
    auto mark = [&scratch](int face, int plane, int row, int rows, std::uint32_t bit) {
        scratch.faces[face][plane * rows + row] |= bit;
        scratch.touchedPlanes[face] |= std::uint64_t{1} << plane;
    };
    const std::uint8_t faces = entry.faces;
    if (faces & world::kFaceTop) mark(0, h, x, kChunkBlocks, zBit);
    if (faces & world::kFaceBottom) mark(1, h, x, kChunkBlocks, zBit);
    if (faces & world::kFaceMinusX) mark(2, x, h, world::kLayerHeight, zBit);
    if (faces & world::kFacePlusX) mark(3, x, h, world::kLayerHeight, zBit);
    if (faces & world::kFacePlusZ) mark(4, z, h, world::kLayerHeight, xBit);
    if (faces & world::kFaceMinusZ) mark(5, z, h, world::kLayerHeight, xBit);
}

// Turns the marked faces of one look into rectangles, row runs first, each
// stretched over as many following rows as hold the same run; clears the marks.
void EmitMerged(ChunkMesherScratch& scratch, PartFinder& parts, const BlockEntry& lookEntry, int sectionBase) {
    const Frames& frames = TemplateFrames();
    for (int i = 0; i < kFaceCount; ++i) {
        const PlaneLayout& layout = kLayouts[i];
        const MeshLook look = LookOf(lookEntry, static_cast<MeshFace>(i));
        for (std::uint64_t planes = scratch.touchedPlanes[i]; planes != 0; planes &= planes - 1) {
            const int plane = std::countr_zero(planes);
            std::uint32_t* rows = &scratch.faces[i][plane * layout.rows];
            for (int r = 0; r < layout.rows; ++r)
                while (rows[r] != 0) {
                    const int first = std::countr_zero(rows[r]);
                    const int width = std::countr_one(rows[r] >> first);
                    const std::uint32_t run = (width == 32 ? ~0u : (1u << width) - 1) << first;
                    int height = 1;
                    while (r + height < layout.rows && (rows[r + height] & run) == run) ++height;
                    for (int k = 0; k < height; ++k) rows[r + k] &= ~run;
                    Units start{}, blocks{1, 1, 1};
                    start[layout.plane] = plane;
                    start[layout.row] = r;
                    start[layout.bit] = first;
                    start[kHeight] += sectionBase;
                    blocks[layout.row] = height;
                    blocks[layout.bit] = width;
                    Units low, high;
                    for (int a = 0; a < 3; ++a) {
                        low[a] = start[a] * kBlockUnits - kBlockUnits / 2;
                        high[a] = low[a] + blocks[a] * kBlockUnits;
                    }
                    AddStretched(parts.For(look, 4), frames.faces[i], low, high, blocks);
                }
        }
        scratch.touchedPlanes[i] = 0;
    }
}

bool InsideSection(const BlockEntry& entry, int sectionBase) {
    return entry.x >= 0 && entry.x < kChunkBlocks && entry.y >= 0 && entry.y < kChunkBlocks && entry.z >= sectionBase &&
           entry.z < sectionBase + world::kLayerHeight;
}

bool InsideChunk(const BlockEntry& entry) {
    return entry.x >= 0 && entry.x < kChunkBlocks && entry.y >= 0 && entry.y < kChunkBlocks && entry.z >= 0 &&
           entry.z < kChunkHeight;
}

bool SameLook(const BlockEntry& a, const BlockEntry& b) { return LookOf(a, MeshFace::Top) == LookOf(b, MeshFace::Top); }

void MeshSection(const std::vector<BlockEntry>& entries, int section, const BlockKindTable& kinds,
                 bool visibleChunkBorders, ChunkMesherScratch& scratch, world::ChunkMesh& mesh) {
    const int sectionBase = section * world::kLayerHeight;
    scratch.sectionParts.clear();
    PartFinder parts(scratch, scratch.sectionParts, section);
    PartFinder noShadow(scratch, scratch.noShadowParts, world::kNoShadowSection);
    const BlockEntry* marking = nullptr;  // an entry of the look whose faces are marked
    for (const BlockEntry& entry : entries) {
        if (kinds[entry.type] == kKindOwnMesh) {
            mesh.ownMeshBlocks.push_back(entry);
            continue;
        }
        // The loaders list only blocks of the chunk; anything else would not fit the mesh's positions.
        if (!InsideChunk(entry)) continue;
        if (entry.faces & world::kFaceCross) {
            AddCopy(noShadow.For(LookOf(entry, MeshFace::Cross), 8), TemplateFrames().cross, BlockCentre(entry),
                    {kWhole, kWhole, kWhole});
            continue;
        }
        if (visibleChunkBorders && (entry.x == kChunkEdgeBlock || entry.y == kChunkEdgeBlock)) {
            AddEdgeBlock(parts, entry);
            continue;
        }
        if (!InsideSection(entry, sectionBase)) {
            const Units centre = BlockCentre(entry);
            for (int i = 0; i < kFaceCount; ++i)
                if (entry.faces & kFaceBits[i])
                    AddCopy(parts.For(LookOf(entry, static_cast<MeshFace>(i)), 4), TemplateFrames().faces[i], centre,
                            {kWhole, kWhole, kWhole});
            continue;
        }
        if (marking != nullptr && !SameLook(*marking, entry)) EmitMerged(scratch, parts, *marking, sectionBase);
        marking = &entry;
        MarkFaces(scratch, entry, sectionBase);
    }
    if (marking != nullptr) EmitMerged(scratch, parts, *marking, sectionBase);
}

// Gives each part its runs of the flat arrays, in the order they were made, at its final size.
void CopyOutParts(const ChunkMesherScratch& scratch, world::ChunkMesh& mesh) {
    mesh.parts.resize(scratch.parts.size());
    for (std::size_t i = 0; i < scratch.parts.size(); ++i) {
        const ChunkMesherScratch::Part& filled = scratch.parts[i];
        ChunkMeshPart& part = mesh.parts[i];
        part.section = filled.section;
        part.look = filled.look;
        part.vertices.reserve(filled.vertexCount);
        part.indices.reserve(filled.indexCount);
    }
    const PackedVertex* vertex = scratch.vertices.data();
    const std::uint16_t* index = scratch.indices.data();
    for (const ChunkMesherScratch::Run& run : scratch.runs) {
        ChunkMeshPart& part = mesh.parts[run.part];
        part.vertices.insert(part.vertices.end(), vertex, vertex + run.vertexCount);
        part.indices.insert(part.indices.end(), index, index + run.indexCount);
        vertex += run.vertexCount;
        index += run.indexCount;
    }
}

}  // namespace

std::size_t ChunkMesherScratch::RetainedBytes() const {
    return sizeof(*this) + vertices.capacity() * sizeof(PackedVertex) + indices.capacity() * sizeof(std::uint16_t) +
           runs.capacity() * sizeof(Run) + parts.capacity() * sizeof(Part) +
           (sectionParts.capacity() + noShadowParts.capacity()) * sizeof(sectionParts[0]);
}

void MeshChunk(const world::LayerLists& lists, const BlockKindTable& kinds, bool visibleChunkBorders,
               ChunkMesherScratch& scratch, world::ChunkMesh& mesh) {
    mesh.Clear();
    scratch.vertices.clear();
    scratch.indices.clear();
    scratch.runs.clear();
    scratch.parts.clear();
    scratch.noShadowParts.clear();
    scratch.touchedPlanes = {};
    for (int section = 0; section < world::kLayerCount; ++section)
        MeshSection(lists[section], section, kinds, visibleChunkBorders, scratch, mesh);
    CopyOutParts(scratch, mesh);
}

}  // namespace voxmire::render
