#include "platform/gl_functions.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <GL/glx.h>
#endif

namespace voxmire::platform {

void* GlFunction(const char* name) {
#ifdef _WIN32
    return reinterpret_cast<void*>(wglGetProcAddress(name));
#else
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
#endif
}

}  // namespace voxmire::platform
