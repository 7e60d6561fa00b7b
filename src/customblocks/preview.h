#pragma once
// The preview picture of a custom block: the block drawn as a cube by the
// face templates in the preview pose the start-up leaves the scene in, grabbed
// from the centre of the 3D screen, saved as a PNG with white declared
// transparent, then made smaller by an outside optimiser (pngquant's calling
// convention) that gets a bounded time before it is killed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "customblocks/block_folders.h"
#include "platform/image.h"
#include "render/custom_block_map.h"
#include "render/engine.h"

namespace voxmire::customblocks {

inline constexpr int kPreviewSize = 512;
inline constexpr int kOptimiserWaitMilliseconds = 2000;

struct PreviewOptions {
    std::filesystem::path folder;     // the preview folder ("cblock_prev")
    std::filesystem::path optimiser;  // empty or missing: the file stays as saved
    int optimiserWaitMilliseconds = kOptimiserWaitMilliseconds;
};

// The preview file of a custom id: folder + id in decimal + ".png".
std::filesystem::path PreviewFile(const std::filesystem::path& folder, std::int32_t id);

// Encodes the picture with white as its transparent colour and writes it
// atomically; false when it could not be written (an older file stays).
bool SavePreviewPicture(const platform::Rgba8Image& picture, const std::filesystem::path& file);

enum class OptimiserOutcome { NotStarted, Finished, Killed };

// Runs the optimiser on `fileName` inside `folder` (the working directory),
// waits up to waitMilliseconds and kills it if it is still running.
OptimiserOutcome OptimisePreview(const std::filesystem::path& optimiser, const std::filesystem::path& folder,
                                 const std::string& fileName, int waitMilliseconds);

// What a preview was made from: the way previews are drawn, the id, and the
// size and time of the block's properties file and of each texture file. A
// preview whose stamp matches its block folder's is not drawn again.
std::string PreviewStamp(const BlockFolder& block);

// The stamp file kept beside the preview of an id: folder + id + ".stamp".
std::filesystem::path PreviewStampFile(const std::filesystem::path& folder, std::int32_t id);

// Whether the preview of this id exists and was made from the folder as it is now.
bool PreviewIsCurrent(const std::filesystem::path& folder, std::int32_t id, const std::string& stamp);

// Draws, grabs, saves and optimises the record's preview. processEvents keeps
// the windows alive before the frame and after the optimiser. False when the
// file could not be written.
bool MakePreview(render::Engine& engine, const render::CustomBlock& record, const PreviewOptions& options,
                 const std::function<void()>& processEvents);

}  // namespace voxmire::customblocks
