#pragma once
// The cuboid that capture reads and injection writes: its first and last
// block centres in scene units (half a unit a block), and the chunks it
// touches, visited one after the other so each chunk is decoded once.

#include <array>
#include <cstdint>
#include <functional>
#include <map>

#include "world/chunk_addressing.h"

namespace voxmire::edit {

struct BoxCentre {
    float x = 0;
    float height = 0;
    float z = 0;
};

struct BoxSize {
    int32_t x = 1;
    int32_t height = 1;
    int32_t z = 1;
    int64_t cells() const { return int64_t{x} * height * z; }
};

struct EditBox {
    BoxSize size;
    float x0 = 0, z0 = 0, h0 = 0;  // first block centre
    float x1 = 0, z1 = 0, h1 = 0;  // last block centre
};

EditBox MakeEditBox(BoxCentre centre, BoxSize size);

// A block by its place on the block grid, in whole blocks (x, height, z): the
// block whose centre lies at half these numbers in scene units. The viewer shows
// a box, and voxmire-tool takes it, as its corner block (the one with the least
// x, height and z) and its size.
struct BlockPosition {
    int32_t x = 0;
    int32_t height = 0;
    int32_t z = 0;
    bool operator==(const BlockPosition&) const = default;
};

// The centre of the box of `size` blocks whose corner block is `corner`.
BoxCentre CentreOfCorner(BlockPosition corner, BoxSize size);
// The box's corner block (its first block centre, which lies on the block grid).
BlockPosition CornerOf(const EditBox& box);

// Whether the box's first block centre lies on the block grid (whole or half
// units on every axis); a box between the blocks would read or write some
// blocks twice and others never.
bool OnBlockGrid(const EditBox& box);

// Every chunk of the world's directory that at least one of the box's columns
// falls into, by chunk id. Chunks the world has never generated are left out.
std::map<int32_t, world::ChunkLocation> ChunksUnderBox(world::ChunkIdMap& chunkIds, const EditBox& box);

// The box's columns inside one chunk, as cell indices from the box's first block.
struct ColumnRange {
    int32_t xFirst = 0, xLast = -1;
    int32_t zFirst = 0, zLast = -1;
    bool empty() const { return xFirst > xLast || zFirst > zLast; }
};
ColumnRange ColumnsInChunk(const EditBox& box, const world::ChunkLocation& chunk);

// Reports cells done of all, after each column. Long edits show it in a progress window.
using CellProgress = std::function<void(int64_t done, int64_t total)>;

}  // namespace voxmire::edit
