/*
 * Draws a custom block, grabs the middle of the screen, saves it as a PNG and lets an outside
 * program shrink it. A separate group of functions describes the block's source files as a text
 * stamp and compares it with the one kept on disk, which tells whether the picture has to be drawn
 * again.
 */
#include "customblocks/preview.h"
#include "platform/path_text.h"

#include "platform/atomic_file.h"
#include "platform/child_process.h"
#include "platform/file_read.h"
#include "platform/png_codec.h"
#include "render/block_look.h"

#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

namespace voxmire::customblocks {

namespace fs = std::filesystem;

namespace {

constexpr auto kSettleAfterOptimiser = std::chrono::milliseconds(100);

// Raised whenever previews come out differently (the face textures filled from
// DDS files of every size came with 2), so that older previews are made again.
constexpr int kPreviewDrawingVersion = 2;

// "<name> <size> <time>" of a file, or "<name> absent".
std::string FileStamp(const std::string& name, const std::optional<fs::path>& file) {
    // Two error codes, because a successful second call would clear the failure the first one left
    // in a shared code.
    std::error_code sizeError, timeError;
    const auto size = file ? fs::file_size(*file, sizeError) : 0;
    const auto time = file ? fs::last_write_time(*file, timeError) : fs::file_time_type{};
    if (!file || sizeError || timeError) return name + " absent\n";
    return name + " " + std::to_string(size) + " " + std::to_string(time.time_since_epoch().count()) + "\n";
}

}  // namespace

std::string PreviewStamp(const BlockFolder& block) {
    std::string stamp = "Voxmire preview " + std::to_string(kPreviewDrawingVersion) + "\nid " +
                        std::to_string(block.properties.uniqueId) + " mode " + std::to_string(block.properties.mode) +
                        "\n";
    stamp += FileStamp("properties.json", FindIgnoringCase(block.folder, "properties.json"));
    // A missing texture still gets its line, so adding the file later changes the stamp and the
    // preview no longer counts as current.
    for (const FoundTexture& texture : block.textures) stamp += FileStamp(texture.face.fileName, texture.file);
    return stamp;
}

fs::path PreviewStampFile(const fs::path& folder, std::int32_t id) { return folder / (std::to_string(id) + ".stamp"); }

bool PreviewIsCurrent(const fs::path& folder, std::int32_t id, const std::string& stamp) {
    std::error_code ec;
    // A matching stamp is not enough: the picture itself may have been deleted.
    if (!fs::is_regular_file(PreviewFile(folder, id), ec)) return false;
    const platform::FileReadResult kept = platform::ReadRegularFile(PreviewStampFile(folder, id), 64 * 1024);
    return kept.ok() && std::string(kept.bytes.begin(), kept.bytes.end()) == stamp;
}

fs::path PreviewFile(const fs::path& folder, std::int32_t id) { return folder / (std::to_string(id) + ".png"); }

bool SavePreviewPicture(const platform::Rgba8Image& picture, const fs::path& file) {
    const std::vector<std::uint8_t> png = platform::EncodePngWithTransparentColour(picture, 255, 255, 255);
    if (png.empty()) return false;
    return platform::WriteFileAtomically(file, png).ok;
}

OptimiserOutcome OptimisePreview(const fs::path& optimiser, const fs::path& folder, const std::string& fileName,
                                 int waitMilliseconds) {
    std::error_code ec;
    if (optimiser.empty() || !fs::is_regular_file(optimiser, ec)) return OptimiserOutcome::NotStarted;
    // Forty colours, written over the file itself.
    platform::ChildProcess child(optimiser, {"--force", "--ext", ".png", "40", "--", fileName}, folder);
    if (!child.started()) return OptimiserOutcome::NotStarted;
    if (child.Wait(waitMilliseconds).finished) return OptimiserOutcome::Finished;
    child.Kill();
    return OptimiserOutcome::Killed;
}

bool MakePreview(render::Engine& engine, const render::CustomBlock& record, const PreviewOptions& options,
                 const std::function<void()>& processEvents) {
    render::ApplyCustomBlock(engine, record.mode, record.materials);
    if (processEvents) processEvents();
    // The frame has to be drawn after the materials are applied and before the grab, or the
    // picture would show the block before this one.
    engine.RenderFrame();
    const platform::Rgba8Image picture =
        engine.GrabScreen(engine.ScreenWidth() / 2 - kPreviewSize / 2, engine.ScreenHeight() / 2 - kPreviewSize / 2,
                          kPreviewSize, kPreviewSize);
    const fs::path file = PreviewFile(options.folder, record.id);
    const bool saved = SavePreviewPicture(picture, file);
    // The outcome is not looked at: a preview that was saved counts as made even when the
    // optimiser is absent or was killed.
    if (saved)
        OptimisePreview(options.optimiser, options.folder, platform::PathUtf8(file.filename()),
                        options.optimiserWaitMilliseconds);
    std::this_thread::sleep_for(kSettleAfterOptimiser);
    if (processEvents) processEvents();
    return saved;
}

}  // namespace voxmire::customblocks
