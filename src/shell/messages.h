#pragma once
// The texts of the messages the shell shows, exactly as the user sees them.

namespace voxmire::shell::message {

inline constexpr const char* EngineTitle = "Error";
inline constexpr const char* EngineText = "Could not initialize the 3D Engine. Aborting.";
inline constexpr const char* PrefsTitle = "FileSystem Error";
inline constexpr const char* PrefsText =
    "Could not create or read preferences file, please make sure the current user has write permission to "
    "the application directory!";
inline constexpr const char* ResourcesTitle = "Missing ressources";
inline constexpr const char* ResourcesText = "Meshes and textures could not be located!!";
inline constexpr const char* NoWorldTitle = "No current World";
inline constexpr const char* NoWorldText =
    "There ist no current world selected. Please select a world from the list.";

inline constexpr const char* ProgressTitle = "Importing custom blocks...";
inline constexpr const char* ProgressText = "Importing custom Blocks, sorry for the Delay!";

}  // namespace voxmire::shell::message
