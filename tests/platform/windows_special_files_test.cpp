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

// A named pipe waiting for one client, for as long as the object lives.
class NamedPipe {
public:
    explicit NamedPipe(int number)
        : path_(L"\\\\.\\pipe\\voxmire-test-" + std::to_wstring(voxmire::platform::CurrentProcessId()) + L"-" +
                std::to_wstring(number)),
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

enum class Look { WholeRead, StartRead, Replacement };

// One look at `path` by the file layer: nothing read, nothing written, no temporary file left.
void ExpectNotAFile(const fs::path& path, Look look, const fs::path& folder) {
    SCOPED_TRACE(path.string());
    if (look == Look::Replacement) {
        const auto written = WriteFileAtomically(path, std::string("schematic bytes"));
        EXPECT_FALSE(written);
        EXPECT_NE(written.error.find("not a regular file"), std::string::npos) << written.error;
        EXPECT_TRUE(fs::is_empty(folder)) << "no temporary file left behind";
        return;
    }
    const auto read = look == Look::WholeRead ? ReadRegularFile(path, 999) : ReadRegularFileStart(path, 10);
    EXPECT_EQ(read.status, FileReadStatus::NotAFile) << read.error;
    EXPECT_TRUE(read.bytes.empty());
}

TEST_F(AtomicFileTest, APipeOrADeviceIsNotAFileToReadOrToReplace) {
    int pipes = 0;
    for (const Look look : {Look::WholeRead, Look::StartRead, Look::Replacement}) {
        // Each look takes the pipe's waiting instance: every look gets a pipe of its own.
        const NamedPipe pipe(pipes++);
        ASSERT_TRUE(pipe.made()) << GetLastError();
        for (const fs::path& path : {pipe.path(), fs::path(L"\\\\.\\NUL"), folder / "NUL"})
            ExpectNotAFile(path, look, folder);
    }
}

}  // namespace
