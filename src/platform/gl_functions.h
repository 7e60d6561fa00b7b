#pragma once
// The address of an OpenGL function of the current context's driver, for
// functions beyond the ones every GL library exports (sync objects).

namespace voxmire::platform {

// Null when the driver has no such function.
void* GlFunction(const char* name);

}  // namespace voxmire::platform
