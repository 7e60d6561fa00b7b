#pragma once
// How the C library's allocator is set up for this program.

namespace voxmire::platform {

// One allocator arena for every thread, set before any worker starts. The
// C library otherwise gives a thread that allocates while another holds the
// allocator an arena of its own, and memory freed into an arena stays there
// for that arena's later use: the loader threads made several arenas of tens
// of megabytes, most of it free, while their work per chunk allocates little.
// Nothing where the C library has no arenas.
void ShareOneAllocatorArena();

}  // namespace voxmire::platform
