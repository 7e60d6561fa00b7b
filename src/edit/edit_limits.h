#pragma once
// What an edit may ask for, checked before anything is read or written: boxes,
// marker areas and positions inside the world's extent, sizes that are whole
// blocks, and schematics the file format can hold. Each check answers with a
// sentence that names the argument at fault, or with nothing.

#include <cstdint>
#include <string>
#include <string_view>

#include "edit/edit_box.h"

namespace voxmire::edit {

// LZ4 compresses at most this many bytes as one block, so no schematic
// payload (grid, counts and tables) may be longer.
inline constexpr int64_t kLargestSchematicPayload = 0x7E000000;
// The counts of the two tables behind the grid.
inline constexpr int64_t kSchematicCountBytes = 8;

// How the caller's user names the place (centre or corner block) and the sizes of a box.
struct BoxNames {
    std::string_view x, height, z;
    std::string_view sizeX, sizeHeight, sizeZ;
};
inline constexpr BoxNames kToolBoxNames{"X", "H", "Z", "SX", "SH", "SZ"};

// A box as asked for: centre in scene units (or its corner block), sizes in
// blocks, before either becomes a float or an integer.
struct BoxRequest {
    double x = 0, height = 0, z = 0;
    double sizeX = 1, sizeHeight = 1, sizeZ = 1;
};

// "X must be a finite number from -8388600 to 8388599.5, not nan" for a value
// outside the world across (x, z); empty when it is inside.
std::string AcrossProblem(std::string_view name, double value);
// The same for a height: "H must be a finite number from 0 to 399.5, not 400".
std::string HeightProblem(std::string_view name, double value);

// A schematic box (capture, injection): sizes whole blocks that a schematic and
// the world's height hold, every block inside the world ("H must be from 0.5
// to 399 for a box 3 blocks high, not 0").
std::string SchematicBoxProblem(const BoxRequest& box, const BoxNames& names = kToolBoxNames);

// The same for a box given by its corner block and size, all in whole blocks
// (voxmire-tool's capture and inject): "H must be a whole number of blocks from 0
// to 799, not 1.5", "H must be from 0 to 797 for a box 3 blocks high, not 798".
std::string CornerBoxProblem(const BoxRequest& corner, const BoxNames& names = kToolBoxNames);
// A corner block alone inside the world, before the box's size is known.
std::string CornerProblem(double x, double height, double z, const BoxNames& names = kToolBoxNames);

// A marker area (centre x and z, sizes): whole blocks, every block centre
// inside the world across.
std::string MarkedAreaProblem(double x, double z, double sizeX, double sizeZ, const BoxNames& names);

// A position (the player's, the centre of a placement) inside the world on every axis.
std::string PositionProblem(double x, double height, double z, const BoxNames& names = kToolBoxNames);

// The payload a capture of this size needs at least (the grid and the two
// counts), and whether a schematic can hold it: "a 32767 x 800 x 32767 box
// needs a schematic payload of 858941031208 bytes; a schematic holds at most
// 2113929216". Empty when it fits.
int64_t LeastSchematicPayload(BoxSize size);
std::string CaptureSizeProblem(BoxSize size);

// A number as a message shows it: shortest decimal, "nan", "inf", "-inf".
std::string ShownNumber(double value);

}  // namespace voxmire::edit
