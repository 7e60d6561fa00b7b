/*
 * Moves the cells of a schematic through quarter turns and then a mirror. Grid cells and table
 * entries go through the same MoveCell, which keeps each extra value on its block, while torch
 * rotations are also remapped through small lookup tables. The turn-then-mirror order is shared by
 * cells and rotations and must stay the same in both; ComposeTransforms relies on it to fold two
 * transforms into one.
 */
#include "edit/schematic_transform.h"

#include <array>
#include <utility>

namespace voxmire::edit {

namespace {

// The renderer turns rotation 2 by +90° and 3 by -90° about the vertical axis,
// and a positive angle takes +x towards -z. One turn of the grid takes +x to
// +z, which is -90°: yaw 0° -> -90°, -90° -> 180°, 180° -> 90°, 90° -> 0°.
constexpr std::array<int32_t, 4> kAfterOneTurn = {3, 2, 0, 1};
// A mirror along x reverses x: a block facing yaw a then faces 180° - a;
// along z, -a.
constexpr std::array<int32_t, 4> kAfterMirrorX = {1, 0, 2, 3};
// Yaw 90° and -90° (2 and 3) change places; 0° and 180° are their own negatives.
constexpr std::array<int32_t, 4> kAfterMirrorZ = {0, 1, 3, 2};

struct Cell {
    int32_t x, z, height;
};

// Where a cell of a schematic of `size` goes.
Cell MoveCell(Cell cell, SchematicSize size, const SchematicTransform& transform) {
    // The local size turns along with the cell, since the next turn and the mirror measure from
    // the turned edges. In a 4 x 2 (x by z) grid, cell (3, 0) goes to (1, 3) of a 2 x 4 grid, and
    // a second turn takes it to (0, 1) of a 4 x 2 grid.
    for (int turn = 0; turn < transform.quarterTurns % 4; ++turn) {
        cell = {size.z - 1 - cell.z, cell.x, cell.height};
        std::swap(size.x, size.z);
    }
    if (transform.mirror == Mirror::X) cell.x = size.x - 1 - cell.x;
    if (transform.mirror == Mirror::Z) cell.z = size.z - 1 - cell.z;
    return cell;
}

// With `rotations` set, values are remapped as rotations and those outside 0-3 are added to
// `kept`, which is not reset here. Without it values pass unchanged, so a custom block id of 2 is
// not mistaken for a rotation.
std::vector<SchematicExtra> MoveExtras(const std::vector<SchematicExtra>& extras, const SchematicSize& size,
                                       const SchematicTransform& transform, bool rotations, int64_t& kept) {
    std::vector<SchematicExtra> moved;
    moved.reserve(extras.size());
    for (const SchematicExtra& extra : extras) {
        const Cell cell = MoveCell({extra.x, extra.z, extra.height}, size, transform);
        int32_t value = extra.value;
        if (rotations) {
            if (value < 0 || value > kLastTurnableRotation) ++kept;
            value = TransformRotation(value, transform);
        }
        moved.push_back({cell.x, cell.z, cell.height, value});
    }
    return moved;
}

Mirror OtherAxis(Mirror mirror) {
    if (mirror == Mirror::X) return Mirror::Z;
    if (mirror == Mirror::Z) return Mirror::X;
    return Mirror::None;
}

}  // namespace

SchematicTransform ComposeTransforms(const SchematicTransform& first, const SchematicTransform& then) {
    // first.mirror is followed by then's turn: swap the two, then join the mirrors.
    SchematicTransform out{(first.quarterTurns + then.quarterTurns) % 4, first.mirror};
    // For example, {1 turn, X} then {1 turn, Z}: the turns add to 2, the odd second turn makes the
    // X mirror a Z mirror, and this cancels the second Z, leaving a plain half turn.
    if (then.quarterTurns % 2 == 1) out.mirror = OtherAxis(out.mirror);
    if (then.mirror == Mirror::None) return out;
    if (out.mirror == Mirror::None) {
        out.mirror = then.mirror;
    } else if (out.mirror == then.mirror) {
        out.mirror = Mirror::None;
    } else {
        out.mirror = Mirror::None;
        // The half turn wraps: 3 turns with mirror X, then mirror Z alone, gives 1 turn and no
        // mirror.
        out.quarterTurns = (out.quarterTurns + 2) % 4;
    }
    return out;
}

// The range check must come before the table lookups, which index by the rotation. Rotation 2 with
// one turn and mirror X becomes 0, then 1.
int32_t TransformRotation(int32_t rotation, const SchematicTransform& transform) {
    if (rotation < 0 || rotation > kLastTurnableRotation) return rotation;
    for (int turn = 0; turn < transform.quarterTurns % 4; ++turn) rotation = kAfterOneTurn[rotation];
    if (transform.mirror == Mirror::X) rotation = kAfterMirrorX[rotation];
    if (transform.mirror == Mirror::Z) rotation = kAfterMirrorZ[rotation];
    return rotation;
}

SchematicSize TransformedSize(const SchematicSize& size, const SchematicTransform& transform) {
    SchematicSize turned = size;
    if (transform.quarterTurns % 2 == 1) std::swap(turned.x, turned.z);
    return turned;
}

TransformedSchematic TransformSchematic(const Schematic& schematic, const SchematicTransform& transform) {
    TransformedSchematic result;
    Schematic& out = result.schematic;
    // Set before the copy loop because out.Index needs the turned size to place cells.
    out.size = TransformedSize(schematic.size, transform);
    out.grid.resize(schematic.grid.size());
    const SchematicSize& size = schematic.size;
    for (int32_t h = 0; h < size.height; ++h)
        for (int32_t z = 0; z < size.z; ++z)
            for (int32_t x = 0; x < size.x; ++x) {
                const Cell cell = MoveCell({x, z, h}, size, transform);
                out.grid[out.Index(cell.x, cell.z, cell.height)] = schematic.grid[schematic.Index(x, z, h)];
            }
    int64_t ignored = 0;
    out.customBlocks = MoveExtras(schematic.customBlocks, size, transform, false, ignored);
    out.torches = MoveExtras(schematic.torches, size, transform, true, result.rotationsKept);
    return result;
}

// Only these exact texts match, so "360", "-90" and an empty text give nothing.
std::optional<int> QuarterTurnsOf(std::string_view degrees) {
    if (degrees == "0") return 0;
    if (degrees == "90") return 1;
    if (degrees == "180") return 2;
    if (degrees == "270") return 3;
    return std::nullopt;
}

std::optional<Mirror> MirrorOf(std::string_view axis) {
    if (axis == "x") return Mirror::X;
    if (axis == "z") return Mirror::Z;
    return std::nullopt;
}

}  // namespace voxmire::edit
