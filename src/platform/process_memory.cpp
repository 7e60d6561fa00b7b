#include "platform/process_memory.h"

#include <cstdlib>  // any C library header tells whether it is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace voxmire::platform {

void ShareOneAllocatorArena() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace voxmire::platform
