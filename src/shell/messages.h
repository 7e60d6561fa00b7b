/*
 * Keeps the fixed titles and bodies of the shell's messages as compile-time C strings, with no
 * logic of their own. Names pair up by prefix, a Title with its Text, and some strings are just
 * the head or tail of a longer message, so their leading and trailing line breaks are part of how
 * the pieces join.
 */
#pragma once
// The texts of the messages the shell shows, exactly as the user sees them.

namespace voxmire::shell::message {

inline constexpr const char* EngineTitle = "Error";
inline constexpr const char* EngineText = "Could not initialize the 3D Engine. Aborting.";
// Begins with two line breaks so that it forms its own paragraph when added after another text.
inline constexpr const char* NoOpenGlHint =
    "\n\nThis display offers no usable OpenGL, so the 3D view cannot be opened.";
inline constexpr const char* PrefsTitle = "FileSystem Error";
inline constexpr const char* PrefsText =
    "Could not create or read preferences file, please make sure the current user has write permission to "
    "the application directory!";
// Followed by the reason.
inline constexpr const char* PrefsNotSavedText =
    "The preferences could not be saved; prefs.ini keeps its previous content.\n";
inline constexpr const char* ResourcesTitle = "Missing ressources";
inline constexpr const char* ResourcesText = "Meshes and textures could not be located!!";
// Added to the fixed text: where the program looked, and that it runs from its own folder.
inline constexpr const char* ResourcesWhere = "\n\nLooked for the folder: ";
// The leading line break ends the line that ResourcesWhere starts and the folder name completes.
inline constexpr const char* ResourcesHint =
    "\nVoxmire runs from its own folder, where its Textures folder, demo.xml and prefs.ini are: "
    "start it from there.";
inline constexpr const char* NoWorldTitle = "No current World";
inline constexpr const char* NoWorldText = "There ist no current world selected. Please select a world from the list.";

inline constexpr const char* ProgressTitle = "Importing custom blocks...";
inline constexpr const char* ProgressText = "Importing custom Blocks, sorry for the Delay!";
inline constexpr const char* SmallWorldTitle = "Something is wrong";
// The number is plain wording, not tied to a constant, so a changed limit needs a changed text.
inline constexpr const char* SmallWorldText =
    "This world doesn't seem to have enough chunks to be worth loading... (<10)";

inline constexpr const char* NotAWorldTitle = "Open world folder";
// Ends in a colon and a line break, leaving the next line free for the folder.
inline constexpr const char* NotAWorldText = "This folder holds no cyubeVR world (no WorldMetadata file):\n";

inline constexpr const char* AboutTitle = "About Voxmire - The 3d cyubeVR world chunk extractor.";
inline constexpr const char* AboutHeading = "Voxmire";
// A literal that nothing here derives, so a new version number has to be typed in by hand.
inline constexpr const char* AboutVersion = "Version 1.0.7.36";
inline constexpr const char* AboutCredits =
    "A world viewer and multi-purpose tool for cyubeVR.\n\n"
    "Many thanks to everyone who tested it and reported what went wrong,\n"
    "and to the makers of cyubeVR for a game worth building tools for.";
inline constexpr const char* AboutFont = "Palatino Linotype";

}  // namespace voxmire::shell::message
