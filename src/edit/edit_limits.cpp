/*
 * Checks the numbers of an edit request and answers with a message for the user, or with an empty
 * string when they are acceptable. Each axis has a constant table of limits, and a box is
 * described as a list of axes that pair its numbers and names with those limits. One shared
 * routine walks the list and stops at the first problem, using either the centre checks or the
 * corner checks. A separate test compares the payload a capture needs with what a schematic can
 * hold.
 */
#include "edit/edit_limits.h"

#include <array>
#include <charconv>
#include <cmath>

#include "edit/schematic_format.h"
#include "world/chunk_addressing.h"

namespace voxmire::edit {

namespace {

// The positions are in scene units even when a box is given by its corner block; the corner checks
// double them.
struct AxisLimits {
    double lowest = 0, highest = 0;  // block reference points
    int64_t largestSize = 0;         // blocks
    std::string_view sizeWords;      // how a size reads along the axis: "along x", "high"
};

// Every block of the world across, one after the other.
constexpr int64_t kWorldWidthBlocks =
    static_cast<int64_t>(2 * (world::kHighestBlockPosition - world::kLowestBlockPosition)) + 1;

constexpr AxisLimits kSchematicX{world::kLowestBlockPosition, world::kHighestBlockPosition, kMaxSchematicSize,
                                 "along x"};
constexpr AxisLimits kSchematicZ{world::kLowestBlockPosition, world::kHighestBlockPosition, kMaxSchematicSize,
                                 "along z"};
constexpr AxisLimits kSchematicHeight{world::kLowestBlockHeight, world::kHighestBlockHeight, world::kChunkHeightBlocks,
                                      "high"};
// An area may be as wide as the world, unlike a schematic box. With block centres from -1 to 1 the
// width would be 2 * 2 + 1 = 5 blocks.
constexpr AxisLimits kAreaX{world::kLowestBlockPosition, world::kHighestBlockPosition, kWorldWidthBlocks, "along x"};
constexpr AxisLimits kAreaZ{world::kLowestBlockPosition, world::kHighestBlockPosition, kWorldWidthBlocks, "along z"};

// Both ends are allowed. As in the other checks here, an empty string means no problem.
std::string RangeProblem(std::string_view name, double value, double lowest, double highest) {
    if (std::isfinite(value) && value >= lowest && value <= highest) return {};
    return std::string(name) + " must be a finite number from " + ShownNumber(lowest) + " to " + ShownNumber(highest) +
           ", not " + ShownNumber(value);
}

// Sizes arrive as doubles so that 2.5, nan or a huge value can be refused and shown as given,
// before anything converts them to integers.
std::string SizeProblem(std::string_view name, double size, const AxisLimits& limits) {
    if (std::isfinite(size) && size >= 1 && size <= static_cast<double>(limits.largestSize) && size == std::floor(size))
        return {};
    return std::string(name) + " must be a whole number of blocks from 1 to " + std::to_string(limits.largestSize) +
           ", not " + ShownNumber(size);
}

// The centre of a box of `size` blocks, given the centre itself lies in the world.
std::string FitProblem(std::string_view name, double centre, double size, const AxisLimits& limits) {
    // Blocks are half a unit apart, so 5 blocks reach (5 - 1) / 4 = 1 unit each way: centre 10
    // covers 9, 9.5, 10, 10.5 and 11. For limits of -100 and 100 the message would then offer -99
    // to 99.
    const double half = (size - 1) / 4;  // from the centre to the first and last block centres
    if (centre - half >= limits.lowest && centre + half <= limits.highest) return {};
    return std::string(name) + " must be from " + ShownNumber(limits.lowest + half) + " to " +
           ShownNumber(limits.highest - half) + " for a box " + ShownNumber(size) + " blocks " +
           std::string(limits.sizeWords) + ", not " + ShownNumber(centre);
}

// The same axis in whole blocks: a block's number is twice its centre's position.
std::string CornerRangeProblem(std::string_view name, double value, const AxisLimits& limits) {
    const double lowest = 2 * limits.lowest, highest = 2 * limits.highest;
    if (std::isfinite(value) && value >= lowest && value <= highest && value == std::floor(value)) return {};
    return std::string(name) + " must be a whole number of blocks from " + ShownNumber(lowest) + " to " +
           ShownNumber(highest) + ", not " + ShownNumber(value);
}

std::string CornerFitProblem(std::string_view name, double corner, double size, const AxisLimits& limits) {
    // Only the upper end is tested, because the corner is the box's least block and the range
    // check has already held it above the lower limit. With a highest centre of 100 the last block
    // is 200, so a box of 5 may start at 196 at most.
    const double highest = 2 * limits.highest - (size - 1);
    if (corner <= highest) return {};
    return std::string(name) + " must be from " + ShownNumber(2 * limits.lowest) + " to " + ShownNumber(highest) +
           " for a box " + ShownNumber(size) + " blocks " + std::string(limits.sizeWords) + ", not " +
           ShownNumber(corner);
}

// Gives the centre check the same signature as the corner one, so that either fits the table of
// function pointers.
std::string CentreRangeProblem(std::string_view name, double value, const AxisLimits& limits) {
    return RangeProblem(name, value, limits.lowest, limits.highest);
}

// How one kind of box puts its place: a centre in scene units, or a corner block.
struct PlaceChecks {
    std::string (*range)(std::string_view name, double value, const AxisLimits& limits);
    // Called only after the place and the size have passed their own checks, so it does not test
    // for nan or fractions again.
    std::string (*fit)(std::string_view name, double place, double size, const AxisLimits& limits);
};
constexpr PlaceChecks kByCentre{CentreRangeProblem, FitProblem};
constexpr PlaceChecks kByCorner{CornerRangeProblem, CornerFitProblem};

// Holds views and a reference, not copies: the names must outlive it, and the limits are the
// constants above.
struct BoxAxis {
    std::string_view placeName;
    double place;  // the centre in scene units, or the corner block
    std::string_view sizeName;
    double size;
    const AxisLimits& limits;
};

// The first problem of the axes: places in the world, then sizes, then the box inside it.
template <size_t N>
std::string FirstProblem(const std::array<BoxAxis, N>& axes, const PlaceChecks& checks = kByCentre) {
    // Three passes over all axes, not three checks per axis, because the fit formulas need a
    // finite place and a valid size. A bad z place is therefore reported before a bad x size.
    for (const BoxAxis& a : axes)
        if (auto p = checks.range(a.placeName, a.place, a.limits); !p.empty()) return p;
    for (const BoxAxis& a : axes)
        if (auto p = SizeProblem(a.sizeName, a.size, a.limits); !p.empty()) return p;
    for (const BoxAxis& a : axes)
        if (auto p = checks.fit(a.placeName, a.place, a.size, a.limits); !p.empty()) return p;
    return {};
}

// The order x, height, z decides which axis is reported first when several are wrong in the same
// pass.
std::array<BoxAxis, 3> SchematicAxes(const BoxRequest& box, const BoxNames& names) {
    return {BoxAxis{names.x, box.x, names.sizeX, box.sizeX, kSchematicX},
            BoxAxis{names.height, box.height, names.sizeHeight, box.sizeHeight, kSchematicHeight},
            BoxAxis{names.z, box.z, names.sizeZ, box.sizeZ, kSchematicZ}};
}

}  // namespace

std::string ShownNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[64];
    // Writes the shortest text that reads back as the same double, whatever the locale, so 15.5 is
    // shown as "15.5".
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

std::string AcrossProblem(std::string_view name, double value) {
    return RangeProblem(name, value, world::kLowestBlockPosition, world::kHighestBlockPosition);
}

std::string HeightProblem(std::string_view name, double value) {
    return RangeProblem(name, value, world::kLowestBlockHeight, world::kHighestBlockHeight);
}

std::string SchematicBoxProblem(const BoxRequest& box, const BoxNames& names) {
    return FirstProblem(SchematicAxes(box, names));
}

// Here x, height and z of the request are whole block numbers, twice the scene position, although
// the type is the one used for centres.
std::string CornerBoxProblem(const BoxRequest& corner, const BoxNames& names) {
    return FirstProblem(SchematicAxes(corner, names), kByCorner);
}

std::string CornerProblem(double x, double height, double z, const BoxNames& names) {
    // The sizes of 1 only fill the request; neither the size check nor the fit check runs, so the
    // size names never appear in a message.
    for (const BoxAxis& a : SchematicAxes({x, height, z, 1, 1, 1}, names))
        if (std::string p = CornerRangeProblem(a.placeName, a.place, a.limits); !p.empty()) return p;
    return {};
}

// Areas have no height, so two axes are enough, and their place is a centre in scene units.
std::string MarkedAreaProblem(double x, double z, double sizeX, double sizeZ, const BoxNames& names) {
    return FirstProblem(std::array<BoxAxis, 2>{BoxAxis{names.x, x, names.sizeX, sizeX, kAreaX},
                                               BoxAxis{names.z, z, names.sizeZ, sizeZ, kAreaZ}});
}

std::string PositionProblem(double x, double height, double z, const BoxNames& names) {
    // All three messages are built before the loop starts; the order of the list decides which one
    // is returned.
    for (std::string p : {AcrossProblem(names.x, x), HeightProblem(names.height, height), AcrossProblem(names.z, z)})
        if (!p.empty()) return p;
    return {};
}

// One byte for each cell plus a fixed count field. cells() multiplies in 64 bits, so large boxes
// do not overflow int32 here.
int64_t LeastSchematicPayload(BoxSize size) { return size.cells() + kSchematicCountBytes; }

// Looks at the volume only, so a box whose sides are each within limits can still be refused. A
// payload of exactly the largest size is accepted.
std::string CaptureSizeProblem(BoxSize size) {
    const int64_t needed = LeastSchematicPayload(size);
    if (needed <= kLargestSchematicPayload) return {};
    return "a " + std::to_string(size.x) + " x " + std::to_string(size.height) + " x " + std::to_string(size.z) +
           " box needs a schematic payload of " + std::to_string(needed) + " bytes; a schematic holds at most " +
           std::to_string(kLargestSchematicPayload);
}

}  // namespace voxmire::edit
