#include "customblocks/preview.h"
#include "platform/path_text.h"

#include "platform/atomic_file.h"
#include "platform/child_process.h"
#include "platform/png_codec.h"
#include "render/block_look.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace voxmire::customblocks {

namespace fs = std::filesystem;

namespace {

constexpr auto kSettleAfterOptimiser = std::chrono::milliseconds(100);

}  // namespace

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
    engine.RenderFrame();
    const platform::Rgba8Image picture =
        engine.GrabScreen(engine.ScreenWidth() / 2 - kPreviewSize / 2, engine.ScreenHeight() / 2 - kPreviewSize / 2,
                          kPreviewSize, kPreviewSize);
    const fs::path file = PreviewFile(options.folder, record.id);
    const bool saved = SavePreviewPicture(picture, file);
    if (saved)
        OptimisePreview(options.optimiser, options.folder, platform::PathUtf8(file.filename()), options.optimiserWaitMilliseconds);
    std::this_thread::sleep_for(kSettleAfterOptimiser);
    if (processEvents) processEvents();
    return saved;
}

}  // namespace voxmire::customblocks
