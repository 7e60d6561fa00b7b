// What only Windows makes: a named pipe or a device (NUL) where a file is
// expected. The reader neither hangs nor reads without end; the writer refuses
// and leaves no temporary file behind.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "atomic_file_fixture.h"
#include "platform/atomic_file.h"
#include "platform/child_process.h"
#include "platform/file_read.h"

using voxmire::platform::FileReadStatus;
using voxmire::platform::ReadRegularFile;
using voxmire::platform::ReadRegularFileStart;
using voxmire::platform::WriteFileAtomically;

namespace {

// A named pipe waiting for a client, for as long as the object lives.
class NamedPipe {
public:
    NamedPipe()
        : path_(L"\\\\.\\pipe\\voxmire-test-" + std::to_wstring(voxmire::platform::CurrentProcessId())),
          handle_(CreateNamedPipeW(path_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr)) {}
    ~NamedPipe() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    bool made() const { return handle_ != INVALID_HANDLE_VALUE; }
    fs::path path() const { return path_; }

private:
    std::wstring path_;
    HANDLE handle_;
};

TEST_F(AtomicFileTest, APipeOrADeviceIsNotAFileToReadOrToReplace) {
    NamedPipe pipe;
    ASSERT_TRUE(pipe.made()) << GetLastError();
    for (const fs::path& target : {pipe.path(), fs::path(L"\\\\.\\NUL"), folder / "NUL"}) {
        SCOPED_TRACE(target.string());
        for (const auto& read : {ReadRegularFile(target, 999), ReadRegularFileStart(target, 10)}) {
            EXPECT_EQ(read.status, FileReadStatus::NotAFile) << read.error;
            EXPECT_TRUE(read.bytes.empty());
        }
        const auto written = WriteFileAtomically(target, std::string("schematic bytes"));
        EXPECT_FALSE(written);
        EXPECT_NE(written.error.find("not a regular file"), std::string::npos) << written.error;
        EXPECT_EQ(EntriesInFolder(), 0u) << "no temporary file left behind";
    }
}

}  // namespace
