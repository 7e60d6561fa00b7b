/*
 * Brings the block folders on disk into the game's block map and keeps their previews and database
 * rows up to date. ImportCustomBlocks walks the subfolders; each usable one either has its
 * textures put off, when its preview is current, or gets textures and preview at once, and is then
 * uploaded if the database lacks it. Both ways end in LoadBlockMaterials, the deferred one through
 * the map's loadLooks callback. LookUpNotInstalledBlock stands apart and describes a block by id
 * from the database or, failing that, from the cache file.
 */
#include "customblocks/import.h"

#include "customblocks/block_cache.h"
#include "customblocks/preview.h"
#include "platform/atomic_file.h"
#include "platform/png_codec.h"
#include "platform/utf8_text.h"
#include "render/block_look.h"

namespace voxmire::customblocks {

namespace fs = std::filesystem;

namespace {

// A block whose preview is current gets its textures when a chunk first shows
// it: making hundreds of them at every start would hold up the first frame.
void DeferBlockLooks(ImportServices& services, const BlockFolder& block) {
    const BlockProperties& properties = block.properties;
    // Records are keyed by the id in decimal text, so a second folder with the same id reuses and
    // overwrites the first one's record.
    render::CustomBlock& record = services.blocks.blocks[std::to_string(properties.uniqueId)];
    record.id = properties.uniqueId;
    record.mode = static_cast<std::uint8_t>(properties.mode);
    record.name = properties.name;
    record.looksPending = true;
    // Only the first deferred block installs the callback; later ones just add their folder to the
    // map it already shares.
    if (!services.deferredFolders) {
        auto folders = std::make_shared<std::map<std::int32_t, BlockFolder>>();
        services.deferredFolders = folders;
        // The callback holds its own share of the folder map, but the engine and the block map are
        // captured by reference and must outlive it.
        services.blocks.loadLooks = [&engine = services.engine, &blocks = services.blocks,
                                     folders](render::CustomBlock& pending) {
            if (const auto found = folders->find(pending.id); found != folders->end())
                LoadBlockMaterials(engine, found->second, blocks, {});
        };
    }
    (*services.deferredFolders)[properties.uniqueId] = block;
}

// The block's textures now, its preview drawn when the one on disk was not made
// from the folder as it is now; false when its textures cannot be made.
bool LoadLooksAndPreview(ImportServices& services, const BlockFolder& block, const std::string& stamp) {
    const BlockProperties& properties = block.properties;
    if (!LoadBlockMaterials(services.engine, block, services.blocks, services.processEvents)) return false;
    // The record exists because LoadBlockMaterials has just stored it, so at cannot throw here.
    const render::CustomBlock& record = services.blocks.blocks.at(std::to_string(properties.uniqueId));
    // The stamp is written only after the preview was made, so a failed one is not recorded as
    // current. The block itself still counts as loaded.
    if (MakePreview(services.engine, record, services.preview, services.processEvents))
        platform::WriteFileAtomically(PreviewStampFile(services.preview.folder, properties.uniqueId), stamp);
    return true;
}

void ImportBlockFolder(ImportServices& services, const fs::path& folder) {
    const FolderScan scan = ScanBlockFolder(folder, services.processEvents);
    if (services.processEvents) services.processEvents();
    if (scan.verdict != FolderVerdict::Usable) return;
    const BlockProperties& properties = scan.block.properties;
    const std::string stamp = PreviewStamp(scan.block);
    // If the textures cannot be made, the folder is left here, without an upload or a progress
    // text.
    if (PreviewIsCurrent(services.preview.folder, properties.uniqueId, stamp)) DeferBlockLooks(services, scan.block);
    else if (!LoadLooksAndPreview(services, scan.block, stamp)) return;
    // Comes after the preview step because the upload reads the preview file from disk. The test
    // covers id and name, so a renamed block is uploaded again.
    if (services.database && !services.database->HasBlockWithPreview(properties.uniqueId, properties.name)) {
        // Without a readable file the row is stored with hasPrev 0, so the next import finds no
        // match and tries the upload again.
        const auto preview = ReadPreviewFile(PreviewFile(services.preview.folder, properties.uniqueId));
        services.database->UploadBlock(properties.uniqueId, properties.mode, properties.name, properties.creatorName,
                                       preview ? &*preview : nullptr);
    }
    if (services.setProgressText)
        services.setProgressText(
            ImportProgressText(properties.name, properties.creatorName, services.blocks.blocks.size()));
    if (services.processEvents) services.processEvents();
}

}  // namespace

std::string ImportProgressText(const std::string& name, const std::string& creator, std::size_t count) {
    return "Last Added '" + name + "' from " + creator + "\n\rFound " + std::to_string(count) +
           " custom blocks so far.";
}

// Everything is gathered in local arrays first and the record is touched only at the end, so a
// failure leaves the block map as it was.
bool LoadBlockMaterials(render::Engine& engine, const BlockFolder& block, render::CustomBlockMap& blocks,
                        const std::function<void()>& afterRow) {
    render::FaceMaterials made{};
    std::array<bool, kFaceMaterialCount> named{};
    const fs::path texturesFolder = FindIgnoringCase(block.folder, "textures").value_or(block.folder / "textures");
    for (const FoundTexture& texture : block.textures) {
        // A missing optional file still gets its texture, left blank.
        const fs::path file = texture.file.value_or(texturesFolder / texture.face.fileName);
        const int madeTexture = render::LoadDdsTexture(engine, file, {}, afterRow);
        const int material = madeTexture != 0 ? engine.CreateMaterial(-1, engine.TextureHandle(madeTexture)) : 0;
        // A negative fallback marks a texture the block cannot do without.
        if (material == 0 && texture.face.fallback < 0) return false;
        // The fallback is the index of another material, which must come earlier in
        // block.textures; with fallback 0, a failed texture takes made[0], which is still 0 if
        // that slot has not been filled.
        made[texture.face.material] = material != 0 ? material : made[texture.face.fallback];
        named[texture.face.material] = true;
    }
    const BlockProperties& properties = block.properties;
    render::CustomBlock& record = blocks.blocks[std::to_string(properties.uniqueId)];
    record.id = properties.uniqueId;
    record.mode = static_cast<std::uint8_t>(properties.mode);
    record.name = properties.name;
    record.looksPending = false;
    // Slots that no texture named keep what the record already held.
    for (int m = 0; m < kFaceMaterialCount; ++m)
        if (named[m]) record.materials[m] = made[m];
    return true;
}

// The message is only a notice; the import goes on without a database and merely skips the
// uploads.
void ImportCustomBlocks(ImportServices& services, const fs::path& folder, std::int64_t shareFlag) {
    if (shareFlag == 0 && !services.database && services.showMessage)
        services.showMessage(kNoConnectionTitle, kNoConnectionText);
    for (const fs::path& sub : ListSubFolders(folder)) {
        ImportBlockFolder(services, sub);
        if (services.processEvents) services.processEvents();
    }
}

std::string ShownName(const std::string& fetched) { return platform::ShownText(fetched, kMaxShownNameCharacters); }

std::optional<render::CustomBlockInfo> LookUpNotInstalledBlock(CustomBlockDatabase* database, const fs::path& cacheFile,
                                                               std::int32_t id) {
    std::optional<FetchedBlock> row = database ? database->FetchBlock(id) : std::nullopt;
    // The row is stored as fetched, before the name is shortened for display, so a later lookup
    // without the database gives the same result.
    if (row && !cacheFile.empty()) StoreCachedBlock(cacheFile, *row);
    // Reached with no row when there is no database, the id is unknown to it or the statement
    // failed.
    if (!row && !cacheFile.empty()) row = LoadCachedBlock(cacheFile, id);
    if (!row) return std::nullopt;
    render::CustomBlockInfo info;
    info.name = ShownName(row->name);
    // A row may declare any size: only pictures of the size previews are made at are kept.
    if (!row->preview.empty())
        if (std::optional<platform::Rgba8Image> picture = platform::DecodePng(row->preview, kPreviewSize))
            info.preview = std::move(*picture);
    // A row whose picture is missing or cannot be decoded still yields its name.
    return info;
}

}  // namespace voxmire::customblocks
