// Where Windows keeps things: the known folders, the registry values read as
// UTF-8, the program's own folder. The registry cases use a key of their own
// under HKEY_CURRENT_USER, removed afterwards; Steam's keys are never touched.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/child_process.h"
#include "platform/path_text.h"
#include "platform/system_paths.h"

namespace voxmire::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test an open, writable key named after the process id, so runs at the same time don't
// write to one another's values.
class WindowsRegistry : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Utf8Path(subkey_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key_, nullptr),
                  ERROR_SUCCESS);
    }
    // The handle is closed first; then the parent key goes with everything under it, so no empty
    // parent stays behind.
    void TearDown() override {
        RegCloseKey(key_);
        RegDeleteTreeW(HKEY_CURRENT_USER, Utf8Path("Software\\Voxmire tests").c_str());
    }
    void Set(const char* name, DWORD type, const void* bytes, DWORD size) {
        ASSERT_EQ(RegSetValueExW(key_, Utf8Path(name).c_str(), 0, type, static_cast<const BYTE*>(bytes), size),
                  ERROR_SUCCESS);
    }
    // The registry counts bytes and expects the terminating zero to be included: "abc" is stored
    // as (3 + 1) * 2 = 8 bytes.
    void SetText(const char* name, DWORD type, const std::string& text) {
        const std::wstring wide = Utf8Path(text).wstring();
        Set(name, type, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    }

    const std::string subkey_ = "Software\\Voxmire tests\\" + std::to_string(CurrentProcessId());
    HKEY key_ = nullptr;
};

TEST_F(WindowsRegistry, StringValuesAreReadAsUtf8AndEverythingElseIsAnError) {
    // Letters outside ASCII show whether the text survives the way to UTF-16 and back.
    const std::string steam = "D:\\Spiele\\Stéam 世界";
    SetText("SteamPath", REG_SZ, steam);
    SetText("Expandable", REG_EXPAND_SZ, "%LOCALAPPDATA%\\cyubeVR");
    // A text of 300 characters is too long for the reader, which answers with an error rather than
    // a shortened value.
    SetText("TooLong", REG_SZ, std::string(300, 'x'));
    const DWORD number = 7;
    Set("Number", REG_DWORD, &number, sizeof number);
    struct Case {
        std::string subkey;
        const char* value;
        std::string expected;
    };
    // A missing value and one of the wrong type both give the reading error; only a missing key
    // gives the opening error. Variables such as %LOCALAPPDATA% come back unexpanded.
    const Case cases[] = {
        {subkey_, "SteamPath", steam},
        {subkey_, "Expandable", "%LOCALAPPDATA%\\cyubeVR"},
        {subkey_, "TooLong", std::string(kRegistryErrorReadingKey)},
        {subkey_, "Number", std::string(kRegistryErrorReadingKey)},
        {subkey_, "Absent", std::string(kRegistryErrorReadingKey)},
        {subkey_ + "\\Absent", "SteamPath", std::string(kRegistryErrorOpeningKey)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadRegistryString(RegistryRoot::CurrentUser, c.subkey, c.value), c.expected) << c.value;
}

TEST(WindowsFolders, KnownFoldersAndTheProgramFolderAreWhereTheSystemSays) {
    const std::string appData = LocalAppDataPath();
    ASSERT_FALSE(appData.empty());
    EXPECT_EQ(appData.back(), '\\');
    EXPECT_TRUE(fs::is_directory(Utf8Path(appData))) << appData;
    EXPECT_TRUE(fs::is_directory(Utf8Path(HomeFolder()))) << HomeFolder();
    EXPECT_TRUE(fs::is_regular_file(ProgramFolder() / "platform_os_tests.exe")) << PathUtf8(ProgramFolder());
    // Only the path is compared, so the optimiser itself need not be there.
    EXPECT_EQ(DefaultPngOptimiser(), PathUtf8(ProgramFolder() / "pngquant.exe"));
}

}  // namespace
}  // namespace voxmire::platform
