/*
 * Turns the block-definition XML into block types in two stages. Three Expat callbacks share a
 * ParseState and collect a list of BlockDefinition values, without touching an engine.
 * ApplyBlockDefinitions then walks that list in order, obtains textures, materials, meshes and
 * entities through BlockLookOps and writes the table, while RenderClassesOf derives just the
 * classes from the same kind of list. Both leave the choice of kind to DefinitionKind, so they
 * follow one rule. Read errors travel as text in BlockDefinitionsRead until LoadBlockDefinitions
 * shows them.
 */
#include "render/block_definitions.h"

#include <expat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <system_error>
#include <type_traits>

namespace voxmire::render {

namespace {

// Leading decimal digits after optional blanks and sign; 0 when there are
// none. Saturates far outside any valid id or layout.
long long DecimalValue(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    // Digits past the limit are still consumed but no longer added. The value grows only while
    // below 10^12, so it stays under 10^13 and can't overflow.
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value < 1'000'000'000'000LL) value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

int ClampToInt(long long value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Handed to the callbacks as Expat's user data. `depth` counts the open elements: 1 is the root, 2
// a definition, and anything deeper is ignored.
struct ParseState {
    int depth = 0;
    bool sawRoot = false;
    long long id = 0;      // carried over from the definition before
    long long layout = 0;  // likewise
    BlockDefinition current;
    std::string text;
    std::vector<BlockDefinition> definitions;
};

// Starts a fresh definition at depth 2 but leaves `id` and `layout` alone, which is what carries
// them over: after an element with id="5", one without an id is also type 5.
void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& state = *static_cast<ParseState*>(data);
    ++state.depth;
    if (state.depth == 1) {
        state.sawRoot = true;
        return;
    }
    if (state.depth != 2) return;
    state.current = BlockDefinition{};
    state.current.name = name;
    state.text.clear();
    // Expat passes names and values alternately and ends the list with a null name.
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
        const std::string key = a[0];
        if (key == "id") state.id = DecimalValue(a[1]);
        else if (key == "textype") state.layout = DecimalValue(a[1]);
        else if (key == "mesh") state.current.mesh = a[1];
        else if (key.size() == 8 && key.compare(0, 7, "texture") == 0 && key[7] >= '0' && key[7] <= '5')
            state.current.textures.push_back({key[7] - '0', a[1]});
    }
}

// Expat may deliver one run of text in several calls, so the pieces are appended. Text inside
// nested elements arrives at a greater depth and is left out.
void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    auto& state = *static_cast<ParseState*>(data);
    if (state.depth == 2) state.text.append(text, static_cast<std::size_t>(length));
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
    auto& state = *static_cast<ParseState*>(data);
    // Compares the depth before the decrement, so every closing tag is counted even when the
    // function returns here.
    if (state.depth-- != 2) return;
    // A rejected id stays in the state, so following elements that give no id are dropped as well.
    if (state.id < 0 || state.id >= kBlockTypeCount) return;
    state.current.id = static_cast<int>(state.id);
    state.current.layout = ClampToInt(state.layout);
    // The whole text must match exactly; a space or line break around the word makes the block an
    // ordinary one.
    state.current.alphaBlock = state.text == kAlphaBlockText;
    state.definitions.push_back(std::move(state.current));
}

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

// All or nothing: after a parse error the definitions collected so far are not returned.
BlockDefinitionsRead ParseBlockDefinitions(std::span<const std::uint8_t> xml) {
    BlockDefinitionsRead result;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser) {
        result.error = kDefinitionsNotLoaded;
        return result;
    }
    ParseState state;
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnText);

    // Fed in pieces: one call takes at most an int's worth of bytes.
    constexpr std::size_t kPiece = 1 << 20;
    bool ok = true;
    std::size_t offset = 0;
    // The body runs once even for empty input. That single final call lets Expat report that there
    // is no root element.
    do {
        const std::size_t length = std::min(kPiece, xml.size() - offset);
        const bool last = offset + length == xml.size();
        ok = XML_Parse(parser.get(), reinterpret_cast<const char*>(xml.data() + offset), static_cast<int>(length),
                       last) == XML_STATUS_OK;
        offset += length;
    } while (ok && offset < xml.size());

    if (!ok) {
        const XML_Error code = XML_GetErrorCode(parser.get());
        // Expat also gives this code when the document ends with its root still open; `sawRoot`
        // tells the two cases apart.
        if (code == XML_ERROR_NO_ELEMENTS && !state.sawRoot) {
            result.error = kDefinitionsNoRoot;
        } else {
            result.error = std::string("Error in the Block definition XML:\r") + "Message: " + XML_ErrorString(code) +
                           "\r" + "Line: " + std::to_string(XML_GetCurrentLineNumber(parser.get())) +
                           "   Character: " + std::to_string(XML_GetCurrentColumnNumber(parser.get()));
        }
        return result;
    }
    result.definitions = std::move(state.definitions);
    return result;
}

BlockDefinitionsRead ReadBlockDefinitionFile(const std::filesystem::path& file) {
    std::error_code ec;
    std::ifstream in;
    // A folder or missing path is never opened, so it ends in the is_open test below. An empty
    // file does open, and the parser reports it instead.
    if (std::filesystem::is_regular_file(file, ec)) in.open(file, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        BlockDefinitionsRead result;
        result.error = kDefinitionsNotLoaded;
        return result;
    }
    return ParseBlockDefinitions(bytes);
}

// The order of the tests matters: an AlphaBlock of layout 0 to 5 is settled before its mesh is
// considered. With any other layout the AlphaBlock mark has no effect, so layout 7 without a mesh
// is an opaque cube.
std::uint8_t DefinitionKind(const BlockDefinition& definition, bool hasFirstMaterial, bool meshLoaded) {
    if (definition.alphaBlock && definition.layout >= 0 && definition.layout < 6) {
        if (definition.layout == 5) return kKindCross;
        return hasFirstMaterial ? kKindSeeThrough : kKindInvisible;
    }
    if (definition.mesh) return meshLoaded ? kKindOwnMesh : kKindSeeThrough;
    return kKindOpaque;
}

world::RenderClassTable RenderClassesOf(const std::vector<BlockDefinition>& definitions) {
    BlockTypeTable table;
    // Types that no definition names keep the class this reset gives them.
    ResetBlockTypes(table);
    for (const BlockDefinition& definition : definitions) {
        if (definition.id < 0 || definition.id >= kBlockTypeCount) continue;
        const bool hasFirstTexture = std::any_of(definition.textures.begin(), definition.textures.end(),
                                                 [](const DefinitionTexture& t) { return t.slot == 0; });
        // A mesh block needs its first texture: the mesh's entity takes face material 0.
        table.classes[static_cast<std::size_t>(definition.id)] =
            DefinitionKind(definition, hasFirstTexture, hasFirstTexture);
    }
    return table.classes;
}

void ApplyBlockDefinitions(const std::vector<BlockDefinition>& definitions, const BlockLookOps& ops,
                           BlockTypeTable& table) {
    for (const BlockDefinition& definition : definitions) {
        // Starts with 0 in every slot, meaning no material; the blending loop and the tests of
        // m[0] below rely on that.
        FaceMaterials m{};
        for (const DefinitionTexture& texture : definition.textures) {
            if (texture.slot < 0 || texture.slot >= 6) continue;
            int number = ops.loadTexture(texture.fileName);
            if (number == 0) {
                const MissingTexture substitute = ops.makeMissingTexture(texture.fileName);
                // Limited to one slot, so a block type whose textures are all missing doesn't
                // raise a box for each face.
                if (!substitute.drawn && texture.slot == 2) ops.showMessage("", "Drawing failed!");
                number = substitute.texture;
            }
            m[static_cast<std::size_t>(texture.slot)] = ops.makeMaterial(number);
        }
        if (definition.id < 0 || definition.id >= kBlockTypeCount) continue;

        BlockType& entry = table.types[static_cast<std::size_t>(definition.id)];
        entry.kind = kKindOpaque;
        // Layouts outside a byte are "other" layouts, never a wrapped-around valid one.
        entry.layout = definition.layout >= 0 && definition.layout <= 255 ? static_cast<std::uint8_t>(definition.layout)
                                                                          : std::uint8_t{255};
        entry.name = definition.name;
        entry.faceMaterials = m;

        bool meshLoaded = false;
        // A layout such as -1 or 300 has already become 255 here, so this test agrees with the 0
        // to 5 range in DefinitionKind.
        if (definition.alphaBlock && entry.layout < 6) {
            for (const std::int32_t material : m)
                if (material != 0) ops.setAlphaBlending(material);
        } else if (definition.mesh) {
            const int mesh = ops.loadMesh(*definition.mesh);
            if (mesh == 0) {
                ops.showMessage("Error", "Mesh not found: " + *definition.mesh);
            } else if (m[0] == 0) {
                // The entity takes face material 0; without one it would stand for whatever entity 0 is.
                ops.showMessage("Error", kMeshWithoutTexture + *definition.mesh);
            } else {
                ops.transformMesh(mesh, kOwnMeshOffset, kOwnMeshScale, kOwnMeshRotation);
                entry.meshEntity = ops.createEntity(mesh, m[0]);
                // Set only once the entity exists. If the mesh, its texture or the entity is
                // missing, the type becomes see-through and not an own-mesh block.
                meshLoaded = entry.meshEntity != 0;
            }
        }
        entry.kind = DefinitionKind(definition, m[0] != 0, meshLoaded);
        // The class repeats the entry's kind and must change together with it.
        table.classes[static_cast<std::size_t>(definition.id)] = entry.kind;
    }
}

void LoadBlockDefinitions(const std::filesystem::path& file, const BlockLookOps& ops, BlockTypeTable& table) {
    ResetBlockTypes(table);
    const BlockDefinitionsRead read = ReadBlockDefinitionFile(file);
    if (read.error) {
        ops.showMessage("Error", *read.error);
        return;
    }
    ApplyBlockDefinitions(read.definitions, ops, table);
}

std::vector<std::string> WrappedTextLines(const std::string& text) {
    constexpr std::size_t kLineLength = 14;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find("\r\n", start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Counted in characters, so a multi-byte UTF-8 character is never split.
        while (!line.empty()) {
            // Each step takes one byte and then all continuation bytes (binary 10xxxxxx) after it,
            // so `cut` stops on a character boundary.
            std::size_t cut = 0;
            for (std::size_t chars = 0; cut < line.size() && chars < kLineLength; ++chars) {
                ++cut;
                while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) ++cut;
            }
            lines.push_back(line.substr(0, cut));
            line.erase(0, cut);
        }
        // Checked after the line is handled, so the text behind the last break is kept too.
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

// The heading has 16 characters and is itself wrapped, into "Texture missin" and "g:", before the
// file name starts a new line.
std::vector<std::string> MissingTextureLines(const std::string& fileName) {
    return WrappedTextLines("Texture missing:\r\n" + fileName);
}

}  // namespace voxmire::render
