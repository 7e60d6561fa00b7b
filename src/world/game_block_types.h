/*
 * Compile-time data that turns a block type's number into a name and a kind, and gives constants
 * for types that code refers to directly. The number alone ties the parts together: a row's
 * position in kGameBlockTypes is its type, while the game_type constants and kSeeThroughBlockTypes
 * repeat some of those positions by hand, with no check here that they agree. StoredAsBlock works
 * on a kind, so a caller holding a byte looks up its row first. A byte can reach 255 but the table
 * ends at 122, so the index needs a bounds check before that lookup.
 */
#pragma once
// The game's own block type numbers: one byte per block of a chunk names one
// of these. Newer game versions only add types at the end. The world
// generator writes these numbers and the shipped block definitions describe
// them, so generated worlds look like the game's own.

#include <array>
#include <cstdint>
#include <string_view>

namespace voxmire::world {

// What a type is in the game. Only Block, Foliage, Torch and Custom (and the
// empty block) are stored as blocks of a chunk.
enum class GameKind { Block, Empty, Foliage, Torch, Custom, MeshObject, Item, Unused, Invalid, Special };

// A row doesn't hold its own number, so a copy of it no longer tells which type it was. Inserting
// or removing a row in the middle shifts every later type, while chunks already written keep the
// old bytes. That is why retired numbers keep a row: 7 to 9 are Unused, which leaves Sand at 10.
struct GameBlockType {
    // Views a string literal, so it stays valid for the whole run and nothing owns or frees it.
    // The spelling can differ from the constant's: type 12 is "Ore_Coal" here and OreCoal in
    // game_type, so a search by text has to use the table's form.
    std::string_view name;
    // Decided row by row, not from the name: ModBlock is Custom but ModBlockTransparent is Unused,
    // and TreeRoot is Unused although TreeWood is a Block.
    GameKind kind;
};

// Indexed by type number.
inline constexpr std::array<GameBlockType, 123> kGameBlockTypes = {{
    {"Stone", GameKind::Block},                     // 0
    {"Grass", GameKind::Block},                     // 1
    {"Dirt", GameKind::Block},                      // 2
    {"Air", GameKind::Empty},                       // 3
    {"BottomStone", GameKind::Block},               // 4
    {"GrassFoliage", GameKind::Foliage},            // 5
    {"TreeWood", GameKind::Block},                  // 6
    {"Unused1", GameKind::Unused},                  // 7
    {"Unused2", GameKind::Unused},                  // 8
    {"Unused3", GameKind::Unused},                  // 9
    {"Sand", GameKind::Block},                      // 10
    {"Invalid", GameKind::Invalid},                 // 11
    {"Ore_Coal", GameKind::Block},                  // 12
    {"Ore_Iron", GameKind::Block},                  // 13
    {"TreeRoot", GameKind::Unused},                 // 14
    {"Torch", GameKind::Torch},                     // 15
    {"Flower1", GameKind::Foliage},                 // 16
    {"Flower2", GameKind::Foliage},                 // 17
    {"T_Stick", GameKind::Item},                    // 18
    {"T_PickAxe_Stone", GameKind::Item},            // 19
    {"T_Axe_Stone", GameKind::Item},                // 20
    {"T_Shovel_Stone", GameKind::Item},             // 21
    {"Nugget_Copper", GameKind::Item},              // 22
    {"Nugget_Gold", GameKind::Item},                // 23
    {"Nugget_Coal", GameKind::Item},                // 24
    {"Ore_Copper", GameKind::Block},                // 25
    {"Ore_Gold", GameKind::Block},                  // 26
    {"Unused4", GameKind::Unused},                  // 27
    {"T_PickAxe_Copper", GameKind::Item},           // 28
    {"T_Axe_Copper", GameKind::Item},               // 29
    {"T_Shovel_Copper", GameKind::Item},            // 30
    {"Unused5", GameKind::Unused},                  // 31
    {"TreeWoodBright", GameKind::Block},            // 32
    {"WoodPlankBright", GameKind::Block},           // 33
    {"WoodPlank", GameKind::Block},                 // 34
    {"StoneMined", GameKind::Block},                // 35
    {"Flower3", GameKind::Foliage},                 // 36
    {"TorchBlue", GameKind::Torch},                 // 37
    {"DyeBlue", GameKind::Item},                    // 38
    {"Flower4", GameKind::Foliage},                 // 39
    {"TorchGreen", GameKind::Torch},                // 40
    {"DyeGreen", GameKind::Item},                   // 41
    {"Compass", GameKind::Item},                    // 42
    {"Chest1", GameKind::MeshObject},               // 43
    {"SpecialBlockObject", GameKind::MeshObject},   // 44
    {"MeshObject", GameKind::MeshObject},           // 45
    {"Wallstone", GameKind::Block},                 // 46
    {"Flagstone", GameKind::Block},                 // 47
    {"DyeRed", GameKind::Item},                     // 48
    {"TorchRed", GameKind::Torch},                  // 49
    {"Chair1", GameKind::MeshObject},               // 50
    {"Chair1Birch", GameKind::MeshObject},          // 51
    {"WoodScaffolding", GameKind::Block},           // 52
    {"Arrow", GameKind::Unused},                    // 53
    {"WallmountCopper", GameKind::MeshObject},      // 54
    {"Cactus", GameKind::Foliage},                  // 55
    {"DesertGrass", GameKind::Foliage},             // 56
    {"FrameWood", GameKind::MeshObject},            // 57
    {"FrameGold", GameKind::MeshObject},            // 58
    {"FrameCopper", GameKind::MeshObject},          // 59
    {"T_Sledgehammer_Copper", GameKind::Item},      // 60
    {"TorchRainbow", GameKind::Torch},              // 61
    {"DyeRainbow", GameKind::Item},                 // 62
    {"FlowerRainbow", GameKind::Foliage},           // 63
    {"DyeWhite", GameKind::Item},                   // 64
    {"BigWallstone", GameKind::Block},              // 65
    {"ModBlock", GameKind::Custom},                 // 66
    {"CrystalBlock", GameKind::Block},              // 67
    {"Crystal", GameKind::Item},                    // 68
    {"Furnace", GameKind::MeshObject},              // 69
    {"FurnaceMoldIron", GameKind::MeshObject},      // 70
    {"FlintStone", GameKind::Item},                 // 71
    {"DryGrass", GameKind::Item},                   // 72
    {"IngotIron", GameKind::Item},                  // 73
    {"T_PickAxe_Iron", GameKind::Item},             // 74
    {"T_Sledgehammer_Iron", GameKind::Item},        // 75
    {"T_Axe_Iron", GameKind::Item},                 // 76
    {"T_Shovel_Iron", GameKind::Item},              // 77
    {"WoodStool", GameKind::MeshObject},            // 78
    {"WoodTable1", GameKind::MeshObject},           // 79
    {"WoodTable2", GameKind::MeshObject},           // 80
    {"WoodCarafe", GameKind::MeshObject},           // 81
    {"WoodBench1", GameKind::MeshObject},           // 82
    {"WoodBarrel", GameKind::MeshObject},           // 83
    {"WoodPost", GameKind::MeshObject},             // 84
    {"MetalPod", GameKind::MeshObject},             // 85
    {"WoodBench2", GameKind::MeshObject},           // 86
    {"WoodBench3", GameKind::MeshObject},           // 87
    {"SandbagPile", GameKind::MeshObject},          // 88
    {"GlassBlock", GameKind::Block},                // 89
    {"ModBlockTransparent", GameKind::Unused},      // 90
    {"GlassIngot", GameKind::Item},                 // 91
    {"LootableInventory", GameKind::Special},       // 92
    {"RespawnTorch", GameKind::Torch},              // 93
    {"T_Bow", GameKind::Item},                      // 94
    {"SmoothbrainStatue", GameKind::MeshObject},    // 95
    {"ShimmerstoneBlue", GameKind::Block},          // 96
    {"ShimmerstoneGold", GameKind::Block},          // 97
    {"ShimmerstoneWhite", GameKind::Block},         // 98
    {"ShimmerstoneGreen", GameKind::Block},         // 99
    {"StarstoneBlue", GameKind::Block},             // 100
    {"StarstoneGold", GameKind::Block},             // 101
    {"StarstoneGreen", GameKind::Block},            // 102
    {"ShimmertileBlue", GameKind::Block},           // 103
    {"ShimmertileGold", GameKind::Block},           // 104
    {"ShimmertileWhite", GameKind::Block},          // 105
    {"ShimmertileGreen", GameKind::Block},          // 106
    {"TorchCloaked", GameKind::Torch},              // 107
    {"TorchCloakedBlue", GameKind::Torch},          // 108
    {"TorchCloakedGreen", GameKind::Torch},         // 109
    {"TorchCloakedRed", GameKind::Torch},           // 110
    {"TorchCloakedRainbow", GameKind::Torch},       // 111
    {"Cloakstone", GameKind::Block},                // 112
    {"Nugget_Cloak", GameKind::Item},               // 113
    {"ChestShelf1", GameKind::MeshObject},          // 114
    {"Chair2", GameKind::MeshObject},               // 115
    {"Chair2Bright", GameKind::MeshObject},         // 116
    {"Statue1", GameKind::MeshObject},              // 117
    {"Statue2", GameKind::MeshObject},              // 118
    {"CouchingPlaceSimple", GameKind::MeshObject},  // 119
    {"CouchingPlaceFancy", GameKind::MeshObject},   // 120
    {"StonePedestal", GameKind::MeshObject},        // 121
    {"WaterDecorative", GameKind::Block},           // 122
}};

// The types the generator writes by name.
namespace game_type {
// Being 0, this is also what zeroed memory reads as. The chunk loader relies on zeros for a
// neighbour it can't read, which then counts as this type throughout rather than as open air. The
// constants in this namespace all name rows whose kind passes StoredAsBlock, a rule to keep when
// adding one.
inline constexpr uint8_t Stone = 0;
inline constexpr uint8_t Grass = 1;
inline constexpr uint8_t Dirt = 2;
// The empty block is not 0, so a type array meant to be empty has to be filled with this number;
// clearing it to zero would make it solid Stone.
inline constexpr uint8_t Air = 3;
inline constexpr uint8_t BottomStone = 4;
inline constexpr uint8_t GrassFoliage = 5;
inline constexpr uint8_t TreeWood = 6;
inline constexpr uint8_t Sand = 10;
inline constexpr uint8_t OreCoal = 12;
inline constexpr uint8_t OreIron = 13;
// The rotation is not part of this byte. It is kept in a separate table by the block's position,
// and the scan takes 0 for a block that has no entry there.
inline constexpr uint8_t Torch = 15;  // turned by the rotation table
// The flowers are scattered over 16, 17, 36, 39 and 63, so a range test won't do: 16 to 39 would
// also take in items such as 18 and ores such as 25.
inline constexpr uint8_t Flower1 = 16;
inline constexpr uint8_t Flower2 = 17;
inline constexpr uint8_t OreCopper = 25;
inline constexpr uint8_t OreGold = 26;
inline constexpr uint8_t TreeWoodBright = 32;
// The bright plank comes before the plain one, the reverse of TreeWood (6) and TreeWoodBright
// (32), so no fixed step leads from a wood to its bright form.
inline constexpr uint8_t WoodPlankBright = 33;
inline constexpr uint8_t WoodPlank = 34;
inline constexpr uint8_t Flower3 = 36;
// The coloured torches 37, 40 and 49 share the Torch kind with 15, but only 15 is in
// kSeeThroughBlockTypes; the kind can't stand in for that list.
inline constexpr uint8_t TorchBlue = 37;
inline constexpr uint8_t Flower4 = 39;
inline constexpr uint8_t TorchGreen = 40;
inline constexpr uint8_t Wallstone = 46;
inline constexpr uint8_t Flagstone = 47;
inline constexpr uint8_t TorchRed = 49;
// Foliage by kind, as is DesertGrass, yet neither is in kSeeThroughBlockTypes.
inline constexpr uint8_t Cactus = 55;
inline constexpr uint8_t DesertGrass = 56;
inline constexpr uint8_t FlowerRainbow = 63;
// Every custom block shares this one byte, so two of them can be told apart only by also knowing
// their positions in the chunk.
inline constexpr uint8_t ModBlock = 66;  // the custom block; its id is in the custom-block table
// The next number, 68, is the item Crystal, which chunks don't store as a block.
inline constexpr uint8_t CrystalBlock = 67;
inline constexpr uint8_t GlassBlock = 89;
}  // namespace game_type

// The types the world format treats as see-through (the empty block among them).
inline constexpr std::array<uint8_t, 8> kSeeThroughBlockTypes = {3, 5, 15, 16, 17, 36, 39, 63};

// Whether chunks of the game hold blocks of this kind.
constexpr bool StoredAsBlock(GameKind kind) {
    // Lists the accepted kinds, so a kind added to the enum later is refused until it is named
    // here. Empty is accepted because air takes up a byte in the chunk like anything else. For
    // example, type 55 (Foliage) gives true, while 43 (MeshObject) and 14 (Unused) give false.
    return kind == GameKind::Block || kind == GameKind::Empty || kind == GameKind::Foliage || kind == GameKind::Torch ||
           kind == GameKind::Custom;
}

}  // namespace voxmire::world
