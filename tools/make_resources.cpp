// voxmire-make-resources <folder>: writes the pictures the program ships in
// its Textures folder: the block textures named in demo.xml (one style for
// all the game's block types: plants on transparent ground for the cross
// shape, torches with their flame colour on top), the selection marker faces
// and the sky. All are drawn here from seeded noise, so the
// build makes them and no binary picture is kept in the repository.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/image.h"
#include "platform/image_io.h"
#include "tools/dxt5_encoder.h"

namespace {

using voxmire::platform::Rgba8Image;

// Each picture is a function from pixel coordinates to a Colour, which Paint calls for every pixel
// and rounds to bytes. The materials are built on one chain: Hash gives Lattice a fixed value per
// point, ValueNoise smooths those, Fractal adds octaves and Speckled turns the result into
// brightness. No state is kept between pixels, so a look depends only on coordinates, colours and
// seeds. main either walks a table of file names and drawing functions, or with --example-dds
// writes a single face as DDS and PNG. Many painters have pixel distances fitted to this edge of
// 64.
constexpr int kSize = 64;

// Channels run from 0 to 255 but may leave that range during the arithmetic, since Paint clamps at
// the end. The default alpha makes three-value initialisers opaque; transparent pixels must spell
// out a fourth value of 0.
struct Colour {
    double r = 0, g = 0, b = 0, a = 255;
};

// Because t is clamped, callers may pass weights that overshoot, as TorchTexture does near the top
// middle of the flame. Alpha is blended too, which MarkerFace needs between its frame and its
// inside.
Colour Mix(Colour x, Colour y, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Alpha stays as it is, so shading never changes transparency. Factors above 1 brighten and may
// push a channel past 255 until Paint clamps it.
Colour Shade(Colour c, double factor) { return {c.r * factor, c.g * factor, c.b * factor, c.a}; }

// Unsigned arithmetic wraps modulo 2^32, so the overflowing products are well defined. The shifts
// fold high bits into low ones so that neighbouring points get unrelated values. Changing any
// constant here changes every picture that uses noise.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// 0..1 per lattice point.
double Lattice(int x, int y, std::uint32_t seed) {
    // Dividing by 2^32 - 1 makes both 0 and 1 reachable, so a scaled result can hit its upper
    // limit exactly.
    return Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed) / 4294967295.0;
}

// Smooth value noise that tiles every `period` lattice cells, so textures
// repeat without seams from block to block.
double ValueNoise(double x, double y, int period, std::uint32_t seed) {
    // floor rather than a plain cast keeps the fractions within 0..1 for negative coordinates as
    // well.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    // The curve 3t^2 - 2t^3 is flat at 0 and 1, so neighbouring cells meet without a visible
    // crease. A fraction of 0.25 becomes 0.156.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto at = [&](int i, int j) {
        // The % operator keeps the sign of its left side, hence the second wrap: with period 8, -1
        // becomes 7 and 8 becomes 0. The last cell thereby blends back into the first, which is
        // what makes the noise tile.
        return Lattice(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Octaves of value noise over a picture of `size` pixels, 0..1.
double Fractal(int px, int py, int size, int baseCells, int octaves, std::uint32_t seed) {
    // Each octave halves the strength and doubles the cells. Four octaves from 4 cells use 4, 8,
    // 16 and 32 cells with weights 1, 0.5, 0.25 and 0.125.
    double sum = 0, weight = 0, amplitude = 1;
    int cells = baseCells;
    for (int o = 0; o < octaves; ++o) {
        // The cell count doubles as the noise period, so px == size lands exactly on the period
        // and reads the same points as px == 0. Passing a different period would break the tiling.
        sum += amplitude * ValueNoise(px * cells / static_cast<double>(size), py * cells / static_cast<double>(size),
                                      cells, seed + static_cast<std::uint32_t>(o) * 101);
        weight += amplitude;
        amplitude *= 0.5;
        cells *= 2;
    }
    // Dividing by the summed weights, 1.875 for four octaves, brings the result back to 0..1. At
    // least one octave is needed, or this would be 0 / 0.
    return sum / weight;
}

// Rounding and clamping come before the cast because a byte would wrap: a channel shaded up to 300
// would end as 44 instead of 255.
Rgba8Image Paint(int width, int height, const std::function<Colour(int, int)>& pixel) {
    Rgba8Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour c = pixel(x, y);
            std::uint8_t* p = image.at(x, y);
            p[0] = static_cast<std::uint8_t>(std::clamp(std::lround(c.r), 0L, 255L));
            p[1] = static_cast<std::uint8_t>(std::clamp(std::lround(c.g), 0L, 255L));
            p[2] = static_cast<std::uint8_t>(std::clamp(std::lround(c.b), 0L, 255L));
            p[3] = static_cast<std::uint8_t>(std::clamp(std::lround(c.a), 0L, 255L));
        }
    return image;
}

// Broad noise moves the brightness by up to half of variation either way, and the per-pixel grain
// by up to a fifth. A variation of 0.5 therefore gives factors from 0.65 to 1.35. The noise is
// laid out for kSize, so this suits only pictures of that edge.
Colour Speckled(Colour base, int x, int y, std::uint32_t seed, double variation) {
    const double n = Fractal(x, y, kSize, 4, 4, seed);
    const double grain = Lattice(x, y, seed + 7) - 0.5;
    return Shade(base, 1 + (n - 0.5) * variation + grain * variation * 0.4);
}

Colour Stone(int x, int y) {
    const Colour c = Speckled({128, 128, 128}, x, y, 11, 0.5);
    // Dark seams where the noise crosses its middle.
    const double seam = std::abs(Fractal(x, y, kSize, 3, 3, 12) - 0.5);
    // Noise within 0.025 of its middle forms narrow bands along a contour, so the seams come out
    // as winding lines rather than spots.
    return seam < 0.025 ? Shade(c, 0.7) : c;
}

Colour Dirt(int x, int y) {
    Colour c = Speckled({134, 96, 67}, x, y, 21, 0.45);
    // The threshold sets the share of pixels hit: about 7 in 100 become dark pebbles.
    if (Lattice(x, y, 22) > 0.93) c = Shade(c, 0.65);
    return c;
}

Colour GrassTop(int x, int y) {
    Colour c = Speckled({96, 160, 56}, x, y, 31, 0.45);
    if (Lattice(x, y, 32) > 0.9) c = Shade(c, 1.2);
    return c;
}

Colour GrassSide(int x, int y) {
    // Grass reaches a ragged depth down the side, over dirt.
    const int depth = 10 + static_cast<int>(ValueNoise(x / 4.0, 0.5, kSize / 4, 33) * 8);
    if (y < depth) return GrassTop(x, y);
    if (y == depth) return Shade(GrassTop(x, y), 0.75);
    return Dirt(x, y);
}

Colour Sand(int x, int y) { return Speckled({219, 205, 160}, x, y, 41, 0.18); }

Colour BottomStone(int x, int y) {
    const double n = Fractal(x, y, kSize, 4, 3, 51);
    const Colour dark{40, 40, 44}, light{118, 118, 122};
    // Above 0.55 the light colour is used outright, while below it the blend stops at 0.33. That
    // jump gives the pale patches a hard outline.
    return Speckled(n > 0.55 ? light : Mix(dark, light, n * 0.6), x, y, 52, 0.3);
}

// Bark: vertical ridges in the wood's colours.
Colour Bark(int x, int y, Colour dark, Colour light, std::uint32_t seed) {
    // The sine repeats about every 7 pixels along x, and the noise pushes each ridge sideways by
    // up to 6. The noise changes half as fast down y as across x, which keeps the ridges upright.
    const double ridge = std::sin((x + ValueNoise(x / 8.0, y / 16.0, 8, seed) * 6) * 0.9) * 0.5 + 0.5;
    return Speckled(Mix(dark, light, ridge), x, y, seed + 1, 0.25);
}

// End grain: year rings inside a rim of bark.
Colour EndGrain(int x, int y, Colour inner, Colour ring, Colour dark, Colour light, std::uint32_t seed) {
    // The centre 31.5 lies midway between pixels 0 and 63. Beyond radius 27 the bark of the side
    // face shows, with the same seed and colours as WoodSide or BrightWoodSide passes, so it is a
    // rim about 4 pixels thick at mid-edge and wider in the corners.
    const double dx = x - 31.5, dy = y - 31.5;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r > 27) return Bark(x, y, dark, light, seed);
    const double wave = std::sin((r + ValueNoise(x / 8.0, y / 8.0, 8, seed + 2) * 2.5) * 1.3) * 0.5 + 0.5;
    return Speckled(Mix(inner, ring, wave), x, y, seed + 3, 0.12);
}

Colour WoodSide(int x, int y) { return Bark(x, y, {70, 50, 30}, {118, 88, 54}, 61); }
Colour WoodEnd(int x, int y) {
    return EndGrain(x, y, {160, 122, 74}, {196, 160, 104}, {70, 50, 30}, {118, 88, 54}, 61);
}
Colour BrightWoodSide(int x, int y) {
    // Birch-like: pale bark with dark flecks.
    Colour c = Bark(x, y, {200, 196, 184}, {232, 228, 216}, 65);
    // y / 3 groups rows in threes and % 4 keeps one group in four, rows 0-2, 12-14 and so on. The
    // noise threshold then leaves short flat dashes there.
    if (Fractal(x, y, kSize, 8, 2, 66) > 0.7 && (y / 3) % 4 == 0) c = Shade(c, 0.35);
    return c;
}
Colour BrightWoodEnd(int x, int y) {
    return EndGrain(x, y, {222, 200, 150}, {240, 222, 176}, {200, 196, 184}, {232, 228, 216}, 65);
}

// Boards running across the face, with seams and nails.
Colour Planks(int x, int y, Colour base, std::uint32_t seed) {
    const int board = y / 16;
    // Shifting by 23 pixels per board staggers the end joints: they fall at x = 0, 41, 18 and 59
    // for boards 0 to 3. The nails are placed relative to along, so they follow the joints.
    const int along = (x + board * 23) % kSize;
    if (y % 16 == 0) return Shade(base, 0.55);
    if (along == 0) return Shade(base, 0.6);
    // Adding the board number to the seed gives each board its own grain. The y period of 4 cells
    // spans 16 pixels, one board's height.
    const double grain = std::sin((y + ValueNoise(x / 16.0, y / 4.0, 4, seed + board) * 4) * 1.7) * 0.5 + 0.5;
    Colour c = Speckled(Shade(base, 0.9 + grain * 0.15 + (board % 2) * 0.05), x, y, seed, 0.15);
    if ((along == 3 || along == kSize - 4) && y % 16 == 8) c = Shade(c, 0.4);
    return c;
}
// The boards' ends: short stacked rectangles of end grain.
Colour PlankEnds(int x, int y, Colour base, std::uint32_t seed) {
    if (y % 16 == 0 || x % 32 == 0) return Shade(base, 0.55);
    // Dividing the horizontal distance by 3 stretches the rings into ellipses that fit the 32 by
    // 16 ends.
    const double dy = (y % 16) - 8.0, dx = ((x % 32) - 16.0) / 3.0;
    const double ring = std::sin(std::sqrt(dx * dx + dy * dy) * 1.6) * 0.5 + 0.5;
    return Speckled(Shade(base, 0.85 + ring * 0.2), x, y, seed, 0.12);
}
Colour PlanksDark(int x, int y) { return Planks(x, y, {156, 112, 66}, 71); }
Colour PlankEndsDark(int x, int y) { return PlankEnds(x, y, {156, 112, 66}, 72); }
Colour PlanksBright(int x, int y) { return Planks(x, y, {222, 196, 148}, 73); }
Colour PlankEndsBright(int x, int y) { return PlankEnds(x, y, {222, 196, 148}, 74); }

// Stone with flecks of an ore's colour.
Colour Ore(int x, int y, Colour ore, std::uint32_t seed) {
    const double n = Fractal(x, y, kSize, 8, 2, seed);
    // The higher threshold must be tested first. Noise between 0.64 and 0.68 surrounds the flecks
    // and becomes a dark outline, while the rest is exactly the Stone picture, so ore blends in
    // with plain stone beside it.
    if (n > 0.68) return Speckled(ore, x, y, seed + 1, 0.35);
    if (n > 0.64) return Shade(Stone(x, y), 0.75);
    return Stone(x, y);
}
Colour OreCoal(int x, int y) { return Ore(x, y, {34, 34, 36}, 91); }
Colour OreIron(int x, int y) { return Ore(x, y, {196, 150, 120}, 93); }
Colour OreCopper(int x, int y) { return Ore(x, y, {210, 116, 52}, 95); }
Colour OreGold(int x, int y) { return Ore(x, y, {240, 204, 50}, 97); }

Colour StoneMined(int x, int y) {
    // Cut stone: smooth with a bevelled edge.
    const int edge = std::min({x, y, kSize - 1 - x, kSize - 1 - y});
    const Colour c = Speckled({140, 138, 134}, x, y, 101, 0.25);
    return edge < 2 ? Shade(c, 0.7) : edge < 4 ? Shade(c, 1.1) : c;
}

// Courses of stones with mortar between; every other course shifted.
Colour Masonry(int x, int y, int stoneWidth, int stoneHeight, Colour stone, std::uint32_t seed) {
    const int course = y / stoneHeight;
    // The multiplication comes before the halving, so odd courses move by half a stone. With
    // 16-wide stones, x = 0 in course 1 becomes 8, the middle of a stone, and the joint falls at x
    // = 8.
    const int shifted = x + (course % 2) * stoneWidth / 2;
    const int inX = shifted % stoneWidth, inY = y % stoneHeight;
    if (inX < 2 || inY < 2) return Speckled({92, 88, 80}, x, y, seed, 0.2);
    const int stoneIndex = shifted / stoneWidth + course * 7;
    // All pixels of a stone share stoneIndex and course, so the tone, from 0.85 to 1.15, is one
    // per stone.
    const double tone = 0.85 + Lattice(stoneIndex, course, seed + 1) * 0.3;
    Colour c = Speckled(Shade(stone, tone), x, y, seed + 2, 0.3);
    // The first row and column past the mortar are lightened, which reads as light from the top
    // left.
    if (inX == 2 || inY == 2) c = Shade(c, 1.15);
    return c;
}
Colour Wallstone(int x, int y) { return Masonry(x, y, 16, 8, {150, 146, 138}, 111); }
Colour BigWallstone(int x, int y) { return Masonry(x, y, 32, 16, {142, 138, 132}, 113); }

Colour Flagstone(int x, int y) {
    // Irregular flat slabs: cells of a coarse lattice, each its own shade.
    const int cx = (x + static_cast<int>(ValueNoise(x / 8.0, y / 8.0, 8, 121) * 6)) / 21;
    const int cy = (y + static_cast<int>(ValueNoise(y / 8.0, x / 8.0, 8, 122) * 6)) / 21;
    const int jx = (x + static_cast<int>(ValueNoise(x / 8.0, y / 8.0, 8, 121) * 6)) % 21;
    const int jy = (y + static_cast<int>(ValueNoise(y / 8.0, x / 8.0, 8, 122) * 6)) % 21;
    if (jx < 2 || jy < 2) return Speckled({80, 76, 70}, x, y, 123, 0.2);
    return Speckled(Shade({168, 160, 146}, 0.85 + Lattice(cx, cy, 124) * 0.3), x, y, 125, 0.25);
}

Colour Scaffolding(int x, int y) {
    // A frame of poles with a cross brace; the gaps are dark.
    const int edge = std::min({x, y, kSize - 1 - x, kSize - 1 - y});
    // Covers x - y from -2 to 2, a diagonal 5 pixels wide from the top left corner to the bottom
    // right.
    const bool brace = std::abs(x - y) < 3;
    if (edge < 6 || brace) return Planks(x, y, {170, 128, 78}, 131);
    return {46, 36, 26, 255};
}

Colour Glass(int x, int y) {
    const bool frame = x < 2 || y < 2 || x >= kSize - 2 || y >= kSize - 2;
    if (frame) return {200, 225, 235, 255};
    // One streak is 3 pixels wide, at x - y from 9 to 11, and the other a single pixel wide, at x
    // - y = -18. The pane itself is opaque.
    const bool streak = std::abs((x - y) - 10) < 2 || std::abs((x - y) + 18) < 1;
    return streak ? Colour{240, 250, 255, 255} : Colour{150, 196, 214, 255};
}

Colour Crystal(int x, int y) {
    // Facets: bands of light and shade across the face.
    const double facet = std::fmod(x * 0.6 + y * 0.35 + ValueNoise(x / 16.0, y / 16.0, 4, 141) * 20, 16.0) / 16.0;
    return Speckled(Mix({120, 70, 200}, {220, 190, 255}, facet), x, y, 142, 0.15);
}

// Shimmerstone: dark stone with glowing veins; starstone: dots; shimmertile: tiles.
Colour Shimmerstone(int x, int y, Colour glow) {
    const double vein = std::abs(Fractal(x, y, kSize, 4, 3, 151) - 0.5);
    const Colour base = Speckled({62, 60, 70}, x, y, 152, 0.3);
    // The vein is whitest in its middle, 0.3 of the way to white, and falls to 0.12 at its edge.
    // The surrounding stone takes 15 percent of the glow, so each variant is tinted throughout.
    return vein < 0.06 ? Mix(glow, {255, 255, 255}, 0.3 - vein * 3) : Mix(base, glow, 0.15);
}
Colour Starstone(int x, int y, Colour glow) {
    const Colour base = Speckled({38, 36, 52}, x, y, 161, 0.3);
    // Integer division gives each 3 by 3 group of pixels one lattice value, so about one group in
    // ten lights up as a square dot.
    if (Lattice(x / 3, y / 3, 162) > 0.9) return Mix(glow, {255, 255, 255}, 0.4);
    return Mix(base, glow, 0.12);
}
Colour Shimmertile(int x, int y, Colour glow) {
    const int inX = x % 16, inY = y % 16;
    if (inX < 1 || inY < 1) return Shade(glow, 0.45);
    return Speckled(Mix(glow, {255, 255, 255}, 0.25), x, y, 171, 0.15);
}
constexpr Colour kBlueGlow{70, 130, 255}, kGoldGlow{250, 196, 60}, kWhiteGlow{236, 236, 244}, kGreenGlow{80, 220, 110};

Colour Cloakstone(int x, int y) { return Speckled({34, 30, 46}, x, y, 181, 0.5); }

Colour Water(int x, int y) {
    // The sine runs along y, giving horizontal waves about 10 pixels apart that the noise bends by
    // up to 6 pixels.
    const double wave = std::sin((y + ValueNoise(x / 8.0, y / 8.0, 8, 191) * 6) * 0.6) * 0.5 + 0.5;
    return Speckled(Mix({36, 90, 170}, {70, 140, 210}, wave), x, y, 192, 0.1);
}

// The custom block when its own look is not known: a neutral crate.
Colour CustomBlock(int x, int y) {
    const int edge = std::min({x, y, kSize - 1 - x, kSize - 1 - y});
    if (edge < 4) return Speckled({90, 94, 104}, x, y, 201, 0.2);
    return Speckled({164, 170, 182}, x, y, 202, 0.2);
}

// Plants are drawn on a cross of two faces: transparent around the plant.
Colour Blades(int x, int y, Colour blade, std::uint32_t seed) {
    // Blades rise from the bottom to a height that varies per column.
    const int column = x / 3;
    // kSize - y counts rows up from the bottom, starting at 1, so the limit of 24 to 60 is a
    // height above the ground.
    const int height = 24 + static_cast<int>(Lattice(column, 0, seed) * 36);
    const double lean = (Lattice(column, 1, seed) - 0.5) * 0.3;
    const int from = column * 3 + static_cast<int>((kSize - y) * lean);
    const bool on = (x == from || x == from + 1) && kSize - y < height;
    if (!on) return {0, 0, 0, 0};
    // Blades are darkest at the foot, about 0.76, and brighten towards the tip.
    return Shade(blade, 0.75 + (kSize - y) / static_cast<double>(kSize) * 0.4);
}
Colour GrassFoliage(int x, int y) { return Blades(x, y, {96, 170, 58}, 211); }
Colour DesertGrass(int x, int y) { return Blades(x, y, {176, 160, 92}, 213); }

// A flower: stem and leaves below a round head of petals.
Colour Flower(int x, int y, Colour petal, bool rainbow) {
    const double dx = x - 32, dy = y - 18;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r < 4) return {250, 220, 80, 255};
    // The outline's radius swings between 9.5 and 14.5 six times round the circle, which makes six
    // petals. The yellow centre has to be tested before this, since it lies inside the same
    // outline.
    if (r < 12 + std::sin(std::atan2(dy, dx) * 6) * 2.5) {
        // atan2 gives -pi to pi, mapped here to 0..1. The colour runs once round the head, with
        // the red and blue ends meeting on its left side.
        if (rainbow) return Mix({255, 80, 80}, {80, 120, 255}, (std::atan2(dy, dx) + 3.1416) / 6.2832);
        return Shade(petal, 0.85 + (12 - r) / 40);
    }
    if (y > 28 && std::abs(x - 32) < 2) return {60, 130, 44, 255};
    const int leafY = y - 46;
    // Seven rows, 47 to 53, narrow from offsets 1-10 either side of the stem in the first row to
    // offset 4 alone in the last. The stem is drawn by the earlier test and so stays on top.
    if (leafY > 0 && leafY < 8 && std::abs(x - 32) < 12 - leafY && std::abs(x - 32) > leafY / 2)
        return {74, 150, 52, 255};
    return {0, 0, 0, 0};
}
Colour Flower1(int x, int y) { return Flower(x, y, {236, 72, 90}, false); }
Colour Flower2(int x, int y) { return Flower(x, y, {250, 210, 60}, false); }
Colour Flower3(int x, int y) { return Flower(x, y, {150, 100, 240}, false); }
Colour Flower4(int x, int y) { return Flower(x, y, {245, 245, 250}, false); }
Colour FlowerRainbow(int x, int y) { return Flower(x, y, {}, true); }

Colour Cactus(int x, int y) {
    const int dx = std::abs(x - 32);
    if (dx > 10 || y < 8) return {0, 0, 0, 0};
    Colour c = Speckled({70, 140, 70}, x, y, 221, 0.3);
    if (dx % 4 == 0) c = Shade(c, 0.75);
    // Spines replace the colour after the ribs are shaded, so they stay bright on a rib. Adding y
    // * 3 shifts them from row to row.
    if ((x + y * 3) % 11 == 0) c = {230, 230, 200, 255};
    return c;
}

// A torch's texture: the flame in its own colour on top, the stick below;
// the mesh picks its part by texture coordinates.
Colour TorchTexture(int x, int y, Colour core, Colour outer, Colour stickDark, Colour stickLight) {
    // The flame takes the top 24 rows. RainbowTorch repeats this limit, so both must change
    // together, along with the part the mesh reads.
    if (y < 24) {
        const double heat = 1 - std::abs(x - 31.5) / 32.0;
        // The core colour is strongest at the top middle and fades towards the sides and
        // downwards; the lattice value adds flicker per pixel.
        return Mix(outer, core, heat * (1 - y / 32.0) + Lattice(x, y, 101) * 0.15);
    }
    return Bark(x, y, stickDark, stickLight, 61);
}
constexpr Colour kStick{70, 50, 30}, kStickLight{118, 88, 54}, kCloak{30, 28, 40}, kCloakLight{60, 56, 76};

Colour RainbowFlame(int x, int y) {
    // hue reaches 1.34 in the flame's far corner, and Mix clamps it. Squaring holds the blue back:
    // at 0.5 the colour is half red, half green, then a quarter of the way to blue.
    const double hue = (x + y) / 64.0;
    return Mix(Mix({255, 90, 60}, {80, 220, 90}, hue), {90, 110, 255}, hue * hue);
}

// A translucent face with a frame: the selection marker.
Colour MarkerFace(int x, int y, int size, Colour frame, Colour inside, int frameWidth) {
    // Going inwards there is the frame, then 2 pixels halfway between both colours, then the
    // inside. Alpha is averaged too: 190 and 40 give 115.
    const int edge = std::min({x, y, size - 1 - x, size - 1 - y});
    if (edge < frameWidth) return frame;
    if (edge < frameWidth + 2) return Mix(frame, inside, 0.5);
    return inside;
}

// The dome repeats the picture across the sky, so it must tile both ways:
// clouds of tiling noise over one even blue, no gradient that would show
// as an edge where the picture repeats.
Colour Sky(int x, int y, int size) {
    const Colour blue{96, 150, 238};
    const double cloud = Fractal(x, y, size, 4, 6, 121);
    // Noise up to 0.5 leaves clear blue and 0.75 or more is full cloud, with soft edges between.
    const double cover = std::clamp((cloud - 0.5) * 4, 0.0, 1.0);
    return Mix(blue, Shade({255, 255, 255}, 0.92 + cloud * 0.08), cover);
}

// Holds a function instead of a finished picture, so building the table draws nothing and each
// image is made only when its turn to be saved comes.
struct Resource {
    const char* file;
    std::function<Rgba8Image()> make;
};

Rgba8Image Block(Colour (*pixel)(int, int)) { return Paint(kSize, kSize, pixel); }

// Binds the glow colour so that a three-argument painter fits Paint, letting one function serve
// several colour variants.
Rgba8Image Glowing(Colour (*pixel)(int, int, Colour), Colour glow) {
    return Paint(kSize, kSize, [pixel, glow](int x, int y) { return pixel(x, y, glow); });
}

Rgba8Image Torch(Colour core, Colour outer, Colour stickDark, Colour stickLight) {
    return Paint(kSize, kSize, [=](int x, int y) { return TorchTexture(x, y, core, outer, stickDark, stickLight); });
}

Rgba8Image RainbowTorch(Colour stickDark, Colour stickLight) {
    return Paint(kSize, kSize, [=](int x, int y) {
        // White is mixed in at 0.4 on the top row and fades to nothing at row 24, where the stick
        // begins.
        return y < 24 ? Mix(RainbowFlame(x, y), {255, 255, 255}, (1 - y / 24.0) * 0.4)
                      : Bark(x, y, stickDark, stickLight, 61);
    });
}

// A custom block's face: colours that change across the whole face (hue along x,
// brightness down y) inside a dark frame, with grain, so that any part of the face
// drawn in the wrong place shows.
Colour ExampleBlockFace(int x, int y, int size) {
    // Sampling at pixel centres keeps u and v at the same place on the face whatever the size, so
    // pictures of different edges show the same layout.
    const double u = (x + 0.5) / size, v = (y + 0.5) / size;
    // The frame is a 32nd of the edge, 2 pixels at 64, and never less than one, so small pictures
    // keep it too.
    const int frame = std::max(1, size / 32);
    if (x < frame || y < frame || x >= size - frame || y >= size - frame) return {40, 30, 25};
    // Both halves meet in the same green at u = 0.5, so the run from red to blue has no step that
    // could be taken for misplaced drawing.
    const Colour hue =
        u < 0.5 ? Mix({220, 60, 40}, {60, 200, 70}, u * 2) : Mix({60, 200, 70}, {50, 90, 230}, u * 2 - 1);
    const double grain = 0.85 + 0.3 * Fractal(x, y, size, 8, 4, 77);
    return Shade(Mix(hue, {250, 240, 200}, v * 0.6), grain);
}

int WriteExampleDds(int edge, const std::filesystem::path& file) {
    const Rgba8Image picture = Paint(edge, edge, [edge](int x, int y) { return ExampleBlockFace(x, y, edge); });
    // Levels are counted while the halved edge is still at least 4, the side of a DXT5 block. An
    // edge of 64 gives 5 levels: 64, 32, 16, 8 and 4; an edge of 4 gives one.
    int levels = 1;
    while ((edge >> levels) >= 4) ++levels;
    const std::vector<std::uint8_t> dds = voxmire::tools::EncodeDxt5Dds(picture, levels);
    std::filesystem::path ddsFile = file, pngFile = file;
    // += appends the ending, where replace_extension would cut off anything after a dot in the
    // given name.
    ddsFile += ".dds";
    pngFile += ".png";
    // The DDS goes first and a failure there skips the PNG. If only the PNG fails, the DDS stays
    // on disk although the result is 1.
    if (!voxmire::platform::WriteFileAtomically(ddsFile, dds) || !voxmire::platform::SaveImageFile(picture, pngFile)) {
        std::fprintf(stderr, "voxmire-make-resources: cannot write %s\n", file.string().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// The exit status is 0 when everything was written, 1 when a file could not be, and 2 for unusable
// arguments.
int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--example-dds") {
        // atoi gives 0 for text that does not start with a number, which the range test then
        // refuses.
        const int edge = std::atoi(argv[2]);
        if (edge < 4 || edge > 4096) {
            std::fprintf(stderr, "voxmire-make-resources: the edge is 4 to 4096 texels, not %s\n", argv[2]);
            return 2;
        }
        return WriteExampleDds(edge, argv[3]);
    }
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: voxmire-make-resources <output folder>\n"
                     "       voxmire-make-resources --example-dds EDGE <file>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    // Passing ec keeps this from throwing, and an existing folder is no error. A folder that
    // cannot be made shows up as failed writes below.
    std::filesystem::create_directories(folder, ec);

    const std::vector<Resource> resources = {
        {"stone.png", [] { return Block(Stone); }},
        {"grass_top.png", [] { return Block(GrassTop); }},
        {"grass_side.png", [] { return Block(GrassSide); }},
        {"dirt.png", [] { return Block(Dirt); }},
        {"bottom_stone.png", [] { return Block(BottomStone); }},
        {"sand.png", [] { return Block(Sand); }},
        {"wood_side.png", [] { return Block(WoodSide); }},
        {"wood_end.png", [] { return Block(WoodEnd); }},
        {"wood_bright_side.png", [] { return Block(BrightWoodSide); }},
        {"wood_bright_end.png", [] { return Block(BrightWoodEnd); }},
        {"planks.png", [] { return Block(PlanksDark); }},
        {"planks_end.png", [] { return Block(PlankEndsDark); }},
        {"planks_bright.png", [] { return Block(PlanksBright); }},
        {"planks_bright_end.png", [] { return Block(PlankEndsBright); }},
        {"ore_coal.png", [] { return Block(OreCoal); }},
        {"ore_iron.png", [] { return Block(OreIron); }},
        {"ore_copper.png", [] { return Block(OreCopper); }},
        {"ore_gold.png", [] { return Block(OreGold); }},
        {"stone_mined.png", [] { return Block(StoneMined); }},
        {"wallstone.png", [] { return Block(Wallstone); }},
        {"big_wallstone.png", [] { return Block(BigWallstone); }},
        {"flagstone.png", [] { return Block(Flagstone); }},
        {"scaffolding.png", [] { return Block(Scaffolding); }},
        {"glass.png", [] { return Block(Glass); }},
        {"crystal.png", [] { return Block(Crystal); }},
        {"shimmerstone_blue.png", [] { return Glowing(Shimmerstone, kBlueGlow); }},
        {"shimmerstone_gold.png", [] { return Glowing(Shimmerstone, kGoldGlow); }},
        {"shimmerstone_white.png", [] { return Glowing(Shimmerstone, kWhiteGlow); }},
        {"shimmerstone_green.png", [] { return Glowing(Shimmerstone, kGreenGlow); }},
        {"starstone_blue.png", [] { return Glowing(Starstone, kBlueGlow); }},
        {"starstone_gold.png", [] { return Glowing(Starstone, kGoldGlow); }},
        {"starstone_green.png", [] { return Glowing(Starstone, kGreenGlow); }},
        {"shimmertile_blue.png", [] { return Glowing(Shimmertile, kBlueGlow); }},
        {"shimmertile_gold.png", [] { return Glowing(Shimmertile, kGoldGlow); }},
        {"shimmertile_white.png", [] { return Glowing(Shimmertile, kWhiteGlow); }},
        {"shimmertile_green.png", [] { return Glowing(Shimmertile, kGreenGlow); }},
        {"cloakstone.png", [] { return Block(Cloakstone); }},
        {"water.png", [] { return Block(Water); }},
        {"custom_block.png", [] { return Block(CustomBlock); }},
        {"grass_foliage.png", [] { return Block(GrassFoliage); }},
        {"desert_grass.png", [] { return Block(DesertGrass); }},
        {"flower1.png", [] { return Block(Flower1); }},
        {"flower2.png", [] { return Block(Flower2); }},
        {"flower3.png", [] { return Block(Flower3); }},
        {"flower4.png", [] { return Block(Flower4); }},
        {"flower_rainbow.png", [] { return Block(FlowerRainbow); }},
        {"cactus.png", [] { return Block(Cactus); }},
        {"torch.png",
         [] {
             return Torch({255, 240, 140}, {230, 110, 20}, kStick, kStickLight);
         }},
        {"torch_blue.png",
         [] {
             return Torch({200, 230, 255}, {40, 100, 240}, kStick, kStickLight);
         }},
        {"torch_green.png",
         [] {
             return Torch({220, 255, 200}, {50, 200, 60}, kStick, kStickLight);
         }},
        {"torch_red.png",
         [] {
             return Torch({255, 190, 160}, {220, 50, 50}, kStick, kStickLight);
         }},
        {"torch_rainbow.png", [] { return RainbowTorch(kStick, kStickLight); }},
        {"torch_respawn.png",
         [] {
             return Torch({255, 255, 255}, {200, 120, 255}, kStick, kStickLight);
         }},
        {"torch_cloaked.png",
         [] {
             // The cloaked torches reuse the flame colours of their plain counterparts and differ
             // only in the stick; a change to one flame has to be made in both entries.
             return Torch({255, 240, 140}, {230, 110, 20}, kCloak, kCloakLight);
         }},
        {"torch_cloaked_blue.png",
         [] {
             return Torch({200, 230, 255}, {40, 100, 240}, kCloak, kCloakLight);
         }},
        {"torch_cloaked_green.png",
         [] {
             return Torch({220, 255, 200}, {50, 200, 60}, kCloak, kCloakLight);
         }},
        {"torch_cloaked_red.png",
         [] {
             return Torch({255, 190, 160}, {220, 50, 50}, kCloak, kCloakLight);
         }},
        {"torch_cloaked_rainbow.png", [] { return RainbowTorch(kCloak, kCloakLight); }},
        {"Toolblock.png",
         [] {
             return Paint(kSize, kSize, [](int x, int y) {
                 return MarkerFace(x, y, kSize, {255, 255, 255, 190}, {255, 255, 255, 40}, 3);
             });
         }},
        {"Toolblock_act.png",
         [] {
             return Paint(kSize, kSize, [](int x, int y) {
                 // Frame and blend take 7 pixels on each side, leaving a 50 by 50 inside. The
                 // opaque, wider frame sets this face apart from the plain marker.
                 return MarkerFace(x, y, kSize, {255, 140, 0, 255}, {255, 170, 40, 110}, 5);
             });
         }},
        {"clouds.jpg", [] { return Paint(512, 512, [](int x, int y) { return Sky(x, y, 512); }); }},
    };

    // Failures are counted rather than ending the loop, so one run reports each picture that
    // cannot be written and still saves the others.
    int failures = 0;
    for (const Resource& resource : resources) {
        const std::filesystem::path file = folder / resource.file;
        if (!voxmire::platform::SaveImageFile(resource.make(), file)) {
            std::fprintf(stderr, "voxmire-make-resources: cannot write %s\n", file.string().c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
