// voxmire-make-resources <folder>: writes the pictures the program ships in
// its Textures folder: the block textures named in demo.xml, the selection
// marker faces and the sky. All are drawn here from seeded noise, so the
// build makes them and no binary picture is kept in the repository.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/image_io.h"

namespace {

using voxmire::platform::Rgba8Image;

constexpr int kSize = 64;

struct Colour {
    double r = 0, g = 0, b = 0, a = 255;
};

Colour Mix(Colour x, Colour y, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Colour Shade(Colour c, double factor) { return {c.r * factor, c.g * factor, c.b * factor, c.a}; }

std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// 0..1 per lattice point.
double Lattice(int x, int y, std::uint32_t seed) {
    return Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed) / 4294967295.0;
}

// Smooth value noise that tiles every `period` lattice cells, so textures
// repeat without seams from block to block.
double ValueNoise(double x, double y, int period, std::uint32_t seed) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto at = [&](int i, int j) {
        return Lattice(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Octaves of value noise over a picture of `size` pixels, 0..1.
double Fractal(int px, int py, int size, int baseCells, int octaves, std::uint32_t seed) {
    double sum = 0, weight = 0, amplitude = 1;
    int cells = baseCells;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * ValueNoise(px * cells / static_cast<double>(size), py * cells / static_cast<double>(size),
                                      cells, seed + static_cast<std::uint32_t>(o) * 101);
        weight += amplitude;
        amplitude *= 0.5;
        cells *= 2;
    }
    return sum / weight;
}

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

Colour Speckled(Colour base, int x, int y, std::uint32_t seed, double variation) {
    const double n = Fractal(x, y, kSize, 4, 4, seed);
    const double grain = Lattice(x, y, seed + 7) - 0.5;
    return Shade(base, 1 + (n - 0.5) * variation + grain * variation * 0.4);
}

Colour Stone(int x, int y) {
    const Colour c = Speckled({128, 128, 128}, x, y, 11, 0.5);
    // Dark seams where the noise crosses its middle.
    const double seam = std::abs(Fractal(x, y, kSize, 3, 3, 12) - 0.5);
    return seam < 0.025 ? Shade(c, 0.7) : c;
}

Colour Dirt(int x, int y) {
    Colour c = Speckled({134, 96, 67}, x, y, 21, 0.45);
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

Colour Bedrock(int x, int y) {
    const double n = Fractal(x, y, kSize, 4, 3, 51);
    const Colour dark{40, 40, 44}, light{118, 118, 122};
    return Speckled(n > 0.55 ? light : Mix(dark, light, n * 0.6), x, y, 52, 0.3);
}

Colour LogSide(int x, int y) {
    // Vertical bark ridges.
    const double ridge = std::sin((x + ValueNoise(x / 8.0, y / 16.0, 8, 61) * 6) * 0.9) * 0.5 + 0.5;
    return Speckled(Mix({70, 50, 30}, {118, 88, 54}, ridge), x, y, 62, 0.25);
}

Colour LogEnd(int x, int y) {
    const double dx = x - 31.5, dy = y - 31.5;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r > 27) return LogSide(x, y);
    const double ring = std::sin((r + ValueNoise(x / 8.0, y / 8.0, 8, 71) * 2.5) * 1.3) * 0.5 + 0.5;
    return Speckled(Mix({160, 122, 74}, {196, 160, 104}, ring), x, y, 72, 0.12);
}

Colour Leaves(int x, int y) {
    const double n = Fractal(x, y, kSize, 8, 3, 81);
    Colour c = Speckled({58, 122, 40}, x, y, 82, 0.6);
    c.a = n < 0.36 ? 0 : 255;  // holes to see through
    return c;
}

Colour Glass(int x, int y) {
    const bool frame = x < 2 || y < 2 || x >= kSize - 2 || y >= kSize - 2;
    if (frame) return {200, 225, 235, 255};
    const bool streak = std::abs((x - y) - 10) < 2 || std::abs((x - y) + 18) < 1;
    return streak ? Colour{255, 255, 255, 150} : Colour{180, 215, 230, 50};
}

Colour Ore(int x, int y) {
    const double n = Fractal(x, y, kSize, 8, 2, 91);
    if (n > 0.72) return Speckled({214, 150, 40}, x, y, 92, 0.35);
    return Stone(x, y);
}

Colour Torch(int x, int y) {
    // Flame on top, stick below; the mesh picks its part by texture coordinates.
    if (y < 24) {
        const double heat = 1 - std::abs(x - 31.5) / 32.0;
        return Mix({230, 90, 20}, {255, 240, 140}, heat * (1 - y / 32.0) + Lattice(x, y, 101) * 0.15);
    }
    return LogSide(x, y);
}

// A translucent face with a frame: the selection marker.
Colour MarkerFace(int x, int y, int size, Colour frame, Colour inside, int frameWidth) {
    const int edge = std::min({x, y, size - 1 - x, size - 1 - y});
    if (edge < frameWidth) return frame;
    if (edge < frameWidth + 2) return Mix(frame, inside, 0.5);
    return inside;
}

Colour Sky(int x, int y, int size) {
    const Colour top{70, 130, 230}, horizon{170, 205, 250};
    const Colour blue = Mix(top, horizon, y / static_cast<double>(size));
    const double cloud = Fractal(x, y, size, 4, 6, 121);
    const double cover = std::clamp((cloud - 0.5) * 4, 0.0, 1.0);
    return Mix(blue, Shade({255, 255, 255}, 0.92 + cloud * 0.08), cover);
}

struct Resource {
    const char* file;
    std::function<Rgba8Image()> make;
};

Rgba8Image Block(Colour (*pixel)(int, int)) { return Paint(kSize, kSize, pixel); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: voxmire-make-resources <output folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    const std::vector<Resource> resources = {
        {"stone.png", [] { return Block(Stone); }},
        {"dirt.png", [] { return Block(Dirt); }},
        {"grass_top.png", [] { return Block(GrassTop); }},
        {"grass_side.png", [] { return Block(GrassSide); }},
        {"sand.png", [] { return Block(Sand); }},
        {"bedrock.png", [] { return Block(Bedrock); }},
        {"log_side.png", [] { return Block(LogSide); }},
        {"log_end.png", [] { return Block(LogEnd); }},
        {"leaves.png", [] { return Block(Leaves); }},
        {"glass.png", [] { return Block(Glass); }},
        {"ore.png", [] { return Block(Ore); }},
        {"torch.png", [] { return Block(Torch); }},
        {"Toolblock.png",
         [] {
             return Paint(kSize, kSize, [](int x, int y) {
                 return MarkerFace(x, y, kSize, {255, 255, 255, 190}, {255, 255, 255, 40}, 3);
             });
         }},
        {"Toolblock_act.png",
         [] {
             return Paint(kSize, kSize, [](int x, int y) {
                 return MarkerFace(x, y, kSize, {255, 140, 0, 255}, {255, 170, 40, 110}, 5);
             });
         }},
        {"clouds.jpg", [] { return Paint(512, 512, [](int x, int y) { return Sky(x, y, 512); }); }},
    };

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
