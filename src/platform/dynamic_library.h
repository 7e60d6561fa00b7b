#pragma once
// Libraries the program loads at run time (LZ4, the MariaDB client). Loading by
// name keeps the "library cannot be loaded" paths real: a missing library is an
// ordinary failure the caller reports, not a start-up crash.

#include <string>

namespace voxmire::platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    // Loads the library by file name or path; check loaded() afterwards.
    explicit DynamicLibrary(const std::string& name);
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // Why the last load failed (empty when it did not).
    const std::string& error() const { return error_; }

    // Address of an exported function, nullptr when absent or not loaded.
    void* symbol(const char* name) const;

    template <typename Fn>
    Fn function(const char* name) const {
        return reinterpret_cast<Fn>(symbol(name));
    }

    void release();

private:
    void* handle_ = nullptr;
    std::string error_;
};

// The file name of the LZ4 library on this system ("liblz4.so.1", "lz4.dll").
const char* DefaultLz4LibraryName();

// The file name of the MariaDB client library ("libmariadb.so.3", "libmariadb.dll").
const char* DefaultMariaDbLibraryName();

}  // namespace voxmire::platform
