#include "platform/gl_functions.h"

#ifdef _WIN32
#include <cstdint>

#include <windows.h>
#else
#include <GL/glx.h>
#endif

namespace voxmire::platform {

void* GlFunction(const char* name) {
#ifdef _WIN32
    // wglGetProcAddress answers only for what lies beyond OpenGL 1.1 (failing with
    // null or a small number); the rest is exported by the system's GL library.
    const auto address = reinterpret_cast<std::intptr_t>(wglGetProcAddress(name));
    if (address != 0 && address != 1 && address != 2 && address != 3 && address != -1)
        return reinterpret_cast<void*>(address);
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"opengl32.dll"), name));
#else
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
#endif
}

}  // namespace voxmire::platform
