#pragma once
// Picture files: PNG writing (screenshots) and reading of the formats the
// window system decodes.

#include "platform/image.h"

#include <filesystem>
#include <optional>

namespace voxmire::platform {

bool SavePng(const Rgba8Image& image, const std::filesystem::path& file);
// The format follows the file's extension (".png", ".jpg", ...); formats
// without alpha drop it. false for an unknown extension or a failed write.
bool SaveImageFile(const Rgba8Image& image, const std::filesystem::path& file);
std::optional<Rgba8Image> LoadImageFile(const std::filesystem::path& file);

}  // namespace voxmire::platform
