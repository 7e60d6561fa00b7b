// Writes the seed corpora of the fuzz targets from our own generators:
// chunk records and payload tables of generated chunks, metadata files, a
// preferences file, DDS pictures, block definition documents, schematic files
// and a custom block's properties.json.
//   voxmire-fuzz-seeds <corpus folder>   (one sub-folder per target)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "edit/schematic_format.h"
#include "shell/preferences.h"
#include "tools/world_generator.h"
#include "world/byte_io.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/world_metadata.h"

namespace fs = std::filesystem;
using namespace voxmire;

namespace {

// Missing parent folders are made first, and an older file of the same name is replaced. The
// result is the stream's state, so a file that could not be opened gives false as well.
bool Write(const fs::path& file, const std::vector<uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Failures are gathered with &= instead of returning at once, so one failed write does not keep
// the remaining seeds from being written.
bool ChunkSeeds(const fs::path& corpus) {
    const world::Lz4Library lz4 = world::LoadLz4();
    if (!lz4.loaded()) return false;
    bool ok = true;
    int n = 0;
    for (const auto& [x, z] : {std::pair{8, 8}, std::pair{-24, 40}}) {
        const std::vector<uint8_t> payload = tools::GenerateChunkPayload(7, x, z);
        ok &=
            Write(corpus / "fuzz_chunk_record" / ("chunk" + std::to_string(n)), world::EncodeChunkRecord(lz4, payload));
        // The tables target gets what follows the fixed part.
        const std::vector<uint8_t> tables(payload.begin() + world::kFixedPayloadLength, payload.end());
        // The counter moves on only here, at its second use, so that chunk0 and tables0 come from
        // the same payload.
        ok &= Write(corpus / "fuzz_payload_tables" / ("tables" + std::to_string(n++)), tables);
    }
    // 300 equal bytes compress to a very short record, in contrast to the generated chunks above.
    std::vector<uint8_t> small(300, 5);
    ok &= Write(corpus / "fuzz_chunk_record" / "small", world::EncodeChunkRecord(lz4, small));
    ok &= Write(corpus / "fuzz_payload_tables" / "empty-tables", std::vector<uint8_t>(16, 0));
    return ok;
}

// Builds one file with three directory entries, two of them with negative coordinates, and one
// with none. The filler sections hold different byte values, which tells them apart in a dump.
bool MetadataSeeds(const fs::path& corpus) {
    const uint8_t leading[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t before[52] = {};
    const std::vector<uint8_t> records(24, 9);
    const std::vector<uint8_t> trailing(10, 7);
    bool ok = Write(corpus / "fuzz_world_metadata" / "three-chunks",
                    world::BuildWorldMetadata(leading, {{0, 0}, {-1600, 1600}, {3200, -850}}, records, before,
                                              {150, -25, 400}, trailing));
    ok &= Write(corpus / "fuzz_world_metadata" / "empty",
                world::BuildWorldMetadata(leading, {}, {}, before, {0, 0, 0}, {}));
    return ok;
}

bool PrefsSeeds(const fs::path& corpus) {
    shell::PrefsDocument document;
    shell::Preferences prefs;
    prefs.SaveDir = "/home/player/.local/share/cyubeVR/Saved/WorldData/";
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, the "a" of "at" would become part of \xa9.
    prefs.LastWorld =
        "My Gr\xc3\xa9"
        "at World";
    shell::WritePreferences(document, prefs);
    bool ok = Write(corpus / "fuzz_prefs" / "saved", shell::RenderPrefsText(document));
    // Covers what the program's own writer would hardly produce: blanks around key and value, a
    // lower-case key, a byte that is not valid UTF-8, a number followed by a letter and a last
    // line ending without a carriage return.
    ok &= Write(corpus / "fuzz_prefs" / "by-hand",
                Bytes("; settings\r\n[Main]\r\n  viewdistance\t=  300  \r\nLastWorld = Caf\xe9\nShadows=2x\n"));
    return ok;
}

// Makes a 128-byte header followed by 16 bytes for each 4x4 pixel block. Both sides should be
// multiples of 4, since the divisions drop any remainder. For 16x8 that is 4 * 2 = 8 blocks, so
// 128 + 128 = 256 bytes.
std::vector<uint8_t> Dds(uint32_t width, uint32_t height) {
    std::vector<uint8_t> file(128, 0);
    file[0] = 'D', file[1] = 'D', file[2] = 'S', file[3] = ' ';
    // The size field of a DDS header is 124: it leaves out the four magic bytes before it.
    world::WriteLittleEndian<uint32_t>(file, 4, 124);
    // Height comes before width in the header, the reverse of this function's parameters.
    world::WriteLittleEndian<uint32_t>(file, 12, height);
    world::WriteLittleEndian<uint32_t>(file, 16, width);
    for (uint32_t block = 0; block < (width / 4) * (height / 4); ++block)
        for (uint32_t i = 0; i < 16; ++i) file.push_back(static_cast<uint8_t>(block * 31 + i * 17));
    return file;
}

bool DdsSeeds(const fs::path& corpus) {
    return Write(corpus / "fuzz_dds" / "16x8", Dds(16, 8)) && Write(corpus / "fuzz_dds" / "4x4", Dds(4, 4));
}

// The first document mixes elements with and without an id, a mesh, a textype or inner text; the
// second ends before any root element.
bool DefinitionSeeds(const fs::path& corpus) {
    return Write(corpus / "fuzz_block_definitions" / "blocks",
                 Bytes("<?xml version=\"1.0\"?>\n<Blocks>\n"
                       "  <Stone id=\"1\" texture0=\"stone.png\"/>\n"
                       "  <Grass id=\"4\" textype=\"2\" texture0=\"top.png\" texture1=\"side.png\" "
                       "texture2=\"dirt.png\"/>\n"
                       "  <Glass id=\"21\" textype=\"1\" texture0=\"glass.png\">AlphaBlock</Glass>\n"
                       "  <Fern id=\"20\" textype=\"5\">AlphaBlock</Fern>\n"
                       "  <Torch id=\"15\" mesh=\"torch.mesh\" texture0=\"flame.png\"/>\n"
                       "  <Lamp textype=\"6\" mesh=\"lamp.mesh\" texture1=\"lamp.png\"/>\n"
                       "</Blocks>\n")) &&
           Write(corpus / "fuzz_block_definitions" / "no-root", Bytes("<?xml version=\"1.0\"?>"));
}

// LZ4 is not checked here. main runs ChunkSeeds first and stops when that fails, so this function
// is reached only after the library has loaded once.
bool SchematicSeeds(const fs::path& corpus) {
    const world::Lz4Library lz4 = world::LoadLz4();
    edit::Schematic small;
    small.size = {3, 2, 4};
    // Fills exactly 3 * 2 * 4 = 24 cells, as the size above demands. Index 9 gets 3 as a multiple
    // of three; index 13 gets 1 + 13 % 7 = 7.
    for (int i = 0; i < 24; ++i) small.grid.push_back(static_cast<uint8_t>(i % 3 == 0 ? 3 : 1 + i % 7));
    // Cell and table entry belong together: index 0 is position 0,0,0, and index 1 below is 1,0,0,
    // the place of the torch entry.
    small.grid[0] = 66;
    small.customBlocks = {{0, 0, 0, 100003}};
    small.grid[1] = 15;
    small.torches = {{1, 0, 0, -2}};
    edit::Schematic one;
    one.size = {1, 1, 1};
    one.grid = {1};
    return Write(corpus / "fuzz_schematic" / "small", edit::WriteSchematicFile(lz4, small)) &&
           Write(corpus / "fuzz_schematic" / "one", edit::WriteSchematicFile(lz4, one));
}

// The comma after the last entry is not strict JSON, so the seed also shows the parser that form.
bool PropertiesSeeds(const fs::path& corpus) {
    return Write(corpus / "fuzz_block_properties" / "block",
                 Bytes("{\r\n\t\"Name\": \"Brick wall\",\r\n\t\"CreatorName\": \"Someone\",\r\n"
                       "\t\"UniqueID\": 424242,\r\n\t\"Mode\": 2,\r\n}\r\n"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: voxmire-fuzz-seeds <corpus folder>\n");
        return 2;
    }
    const fs::path corpus = argv[1];
    // The first group that fails ends the chain. Seeds already written stay on disk, and the exit
    // code becomes 1, while wrong usage gives 2.
    const bool ok = ChunkSeeds(corpus) && MetadataSeeds(corpus) && PrefsSeeds(corpus) && DdsSeeds(corpus) &&
                    DefinitionSeeds(corpus) && SchematicSeeds(corpus) && PropertiesSeeds(corpus);
    if (!ok) std::fprintf(stderr, "voxmire-fuzz-seeds: cannot write the seeds under %s\n", argv[1]);
    return ok ? 0 : 1;
}
