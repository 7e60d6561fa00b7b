/*
 * Finds folders holding saved worlds by reading Steam's library list, and splits a folder picked
 * by hand into a save directory and a world name. The list's text becomes flat tokens, which one
 * index walks through block by block, yielding library paths and whether the game is installed
 * there. ProtonGameFolders then builds the save path inside those libraries and keeps the ones
 * where worlds exist. Missing or broken input gives fewer results, down to none, and directory
 * strings are joined by plain concatenation, so they must end in a slash.
 */
#include "shell/game_folders.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "world/world_metadata.h"

namespace voxmire::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefixSaved = "pfx/drive_c/users/steamuser/AppData/Local/cyubeVR/Saved/";

// One token of the KeyValues text: a quoted string, "{" or "}".
struct Token {
    enum class Kind { Text, Open, Close } kind;
    std::string text;
};

// Outside quotes only braces and // comments count; other characters, bare words included, leave
// no token.
std::vector<Token> Tokenise(std::string_view vdf) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < vdf.size(); ++i) {
        const char c = vdf[i];
        if (c == '{') tokens.push_back({Token::Kind::Open, {}});
        else if (c == '}') tokens.push_back({Token::Kind::Close, {}});
        else if (c == '/' && i + 1 < vdf.size() && vdf[i + 1] == '/') i = std::min(vdf.find('\n', i), vdf.size());
        else if (c == '"') {
            std::string text;
            for (++i; i < vdf.size() && vdf[i] != '"'; ++i) {
                // A backslash is dropped and the character after it kept as it is, so an escaped
                // quote does not end the string and a doubled backslash becomes one.
                if (vdf[i] == '\\' && i + 1 < vdf.size()) ++i;
                text.push_back(vdf[i]);
            }
            if (i >= vdf.size()) break;  // unterminated: stop at what was read
            tokens.push_back({Token::Kind::Text, std::move(text)});
        }
    }
    return tokens;
}

bool IsNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Reads one library block ("path", "apps" { id size ... }); `at` is past its "{".
std::optional<SteamLibrary> ReadLibraryBlock(const std::vector<Token>& tokens, std::size_t& at) {
    SteamLibrary library;
    int depth = 1;
    bool inApps = false;
    // Stops just past the brace that closes the block, or at the end of cut-off text, so the
    // caller can go on from `at`.
    while (at < tokens.size() && depth > 0) {
        const Token& t = tokens[at++];
        if (t.kind == Token::Kind::Close) {
            --depth;
            inApps = false;
        } else if (t.kind == Token::Kind::Open) {
            ++depth;
        } else if (at < tokens.size() && tokens[at].kind == Token::Kind::Open) {
            // Only the key is consumed here; the next round takes the brace and raises depth.
            // Example: "apps" at depth 1 sets inApps, its brace makes depth 2, and the id/size
            // pairs inside are then compared with the game's id.
            inApps = depth == 1 && t.text == "apps";
        } else if (at < tokens.size() && tokens[at].kind == Token::Kind::Text) {
            const std::string& value = tokens[at++].text;
            if (depth == 1 && t.text == "path") library.path = value;
            if (inApps && t.text == kGameAppId) library.holdsGame = true;
        }
    }
    // Without a path the block is of no use, even if it lists the game.
    if (library.path.empty()) return std::nullopt;
    return library;
}

// A file that cannot be opened reads as empty text, which parses to no libraries.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HasWorlds(const std::string& folder) {
    std::vector<std::string> worlds;
    world::ListWorlds(worlds, world::Utf8ToPath(folder));
    return !worlds.empty();
}

}  // namespace

std::vector<SteamLibrary> ParseLibraryFolders(std::string_view vdf) {
    const std::vector<Token> tokens = Tokenise(vdf);
    std::vector<SteamLibrary> libraries;
    // The root: "libraryfolders" { ... } (any letter case).
    if (tokens.size() < 2 || tokens[0].kind != Token::Kind::Text || tokens[1].kind != Token::Kind::Open)
        return libraries;
    std::size_t at = 2;
    while (at + 1 < tokens.size() && tokens[at].kind == Token::Kind::Text) {
        const std::string& key = tokens[at].text;
        const Token& next = tokens[at + 1];
        at += 2;
        if (next.kind == Token::Kind::Open) {
            if (auto library = ReadLibraryBlock(tokens, at)) libraries.push_back(std::move(*library));
        } else if (next.kind == Token::Kind::Text && IsNumber(key)) {
            // The number test keeps other plain settings at this level from being taken for paths.
            // This form lists no apps, so holdsGame stays false.
            libraries.push_back({next.text, false});  // the older form: "1" "/path"
        }
    }
    return libraries;
}

std::string WithTrailingSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder.push_back('/');
    return folder;
}

WorldFolderChoice ChooseWorldFolder(const fs::path& folder) {
    std::error_code ec;
    fs::path whole = fs::absolute(folder, ec).lexically_normal();
    if (!whole.has_filename()) whole = whole.parent_path();  // "world/" names "world"
    WorldFolderChoice choice;
    choice.name = world::PathToUtf8(whole.filename());
    choice.saveDir = WithTrailingSlash(world::PathToUtf8(whole.parent_path()));
    // A file system root leaves the name empty and is refused before the metadata file is looked
    // for.
    choice.usable = !choice.name.empty() && fs::is_regular_file(world::FindWorldMetadataFile(whole), ec);
    return choice;
}

std::vector<GameFolders> ProtonGameFolders(const fs::path& steamRoot) {
    const std::string root = world::PathToUtf8(steamRoot);
    std::vector<SteamLibrary> libraries = ParseLibraryFolders(ReadText(steamRoot / "steamapps" / "libraryfolders.vdf"));
    std::error_code ec;
    const bool rootListed = std::any_of(libraries.begin(), libraries.end(), [&](const SteamLibrary& l) {
        // Compares the folders on disk, so a link to the root still matches; with ec, a path that
        // is gone counts as different instead of throwing.
        return fs::equivalent(world::Utf8ToPath(l.path), steamRoot, ec);
    });
    // The root goes first, so its worlds lead the result even when the list could not be read.
    if (!rootListed) libraries.insert(libraries.begin(), {root, false});

    std::string gameLibrary;
    // The first library holding the game wins. It may differ from the one holding the saves, so it
    // is found before the search below and given to every result; it stays empty when none lists
    // the game.
    for (const SteamLibrary& library : libraries)
        if (library.holdsGame && gameLibrary.empty()) gameLibrary = WithTrailingSlash(library.path) + "steamapps/";

    std::vector<GameFolders> found;
    for (const SteamLibrary& library : libraries) {
        const std::string saved =
            WithTrailingSlash(library.path) + "steamapps/compatdata/" + std::string(kGameAppId) + "/" + kPrefixSaved;
        if (!HasWorlds(saved + "WorldData/")) continue;
        found.push_back({saved + "WorldData/", saved + "WorldData_InstaLoad/", gameLibrary});
    }
    return found;
}

}  // namespace voxmire::shell
