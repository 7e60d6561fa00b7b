/*
 * Wraps the system's loader (LoadLibraryW or dlopen) in a handle with a single owner. A failed
 * load leaves the handle null and the reason in error_, and later symbol lookups then simply
 * return null.
 */
#include "platform/dynamic_library.h"

#include <utility>

#ifdef _WIN32
#include "platform/windows_text.h"
#else
#include <dlfcn.h>
#endif

namespace voxmire::platform {

DynamicLibrary::DynamicLibrary(const std::string& name) {
#ifdef _WIN32
    // No "cannot find the library" box from the system: a missing library is the caller's to report.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    handle_ = reinterpret_cast<void*>(LoadLibraryW(ToWide(name).c_str()));
    // Read before SetErrorMode is called again, as a later system call may replace the error code.
    const DWORD error = GetLastError();
    SetErrorMode(previousMode);
    if (!handle_) error_ = "cannot load " + name + ": " + SystemErrorText(error);
#else
    // RTLD_NOW makes unresolved symbols fail here, where they can be reported, and not at some
    // later call.
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = why ? why : ("cannot load " + name);
    }
#endif
}

DynamicLibrary::~DynamicLibrary() { release(); }

// The source is left with a null handle, so only one object unloads the library.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

void* DynamicLibrary::symbol(const char* name) const {
    // Needed because dlsym may take a null handle as a request to search the whole program, and
    // could then find an unrelated function of that name.
    if (!handle_) return nullptr;
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

// Addresses obtained from symbol() must not be used after this. Clearing the handle makes a second
// call, or the destructor, do nothing.
void DynamicLibrary::release() {
    if (!handle_) return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
}

const char* DefaultLz4LibraryName() {
#ifdef _WIN32
    return "lz4.dll";
#else
    return "liblz4.so.1";
#endif
}

const char* DefaultMariaDbLibraryName() {
#ifdef _WIN32
    return "libmariadb.dll";
#else
    return "libmariadb.so.3";
#endif
}

}  // namespace voxmire::platform
