// The settings file shipped beside the program.

#include "shell/custom_block_startup.h"
#include "shell/deployment_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace voxmire::shell {
namespace {

// The rows fix the line format: spaces around key and value are dropped, CRLF and a missing last
// newline are both accepted, and key names are case-sensitive. A '#' at the start of a line makes
// it a comment, but inside a value it is kept, as in "q#Version". Only the first '=' splits the
// line, so "a=b" survives as a value.
TEST(DeploymentSettings, LinesSetTheirKeysAndEverythingElseKeepsTheBuiltInValues) {
    const DeploymentSettings defaults;
    const struct {
        const char* text;
        std::string quickstart, version, list;
    } cases[] = {
        {"", defaults.QuickstartAddress, defaults.VersionAddress, defaults.CustomBlockListAddress},
        {"QuickstartAddress = https://a.test/q\r\nVersionAddress=https://a.test/q#Version\n"
         "CustomBlockListAddress =  https://a.test/list  \n",
         "https://a.test/q", "https://a.test/q#Version", "https://a.test/list"},
        {"# QuickstartAddress = https://commented.test\nno equals sign\nDatabasePassword = x\n"
         "quickstartaddress = https://wrong-case.test\nVersionAddress = https://a.test/v",
         defaults.QuickstartAddress, "https://a.test/v", defaults.CustomBlockListAddress},
        {"VersionAddress = a=b", defaults.QuickstartAddress, "a=b", defaults.CustomBlockListAddress},
    };
    // The settings text is printed with a failed check, since the rows have no names.
    for (const auto& c : cases) {
        const DeploymentSettings s = ParseDeploymentSettings(c.text);
        EXPECT_EQ(s.QuickstartAddress, c.quickstart) << c.text;
        EXPECT_EQ(s.VersionAddress, c.version) << c.text;
        EXPECT_EQ(s.CustomBlockListAddress, c.list) << c.text;
    }
}

// A port counts only if the whole value is a number from 1 to 65535: 0, 65536 and "33x" all leave
// 3306. The password row shows that a later '=' belongs to the value while the space at the end of
// the line does not.
TEST(DeploymentSettings, DatabaseKeysHaveNoBuiltInServerAndABadPortKeepsTheDefault) {
    const DeploymentSettings defaults;
    EXPECT_EQ(defaults.DatabaseHost, "");
    EXPECT_EQ(defaults.DatabasePort, 3306);
    EXPECT_EQ(defaults.DatabaseUser, "");
    EXPECT_EQ(defaults.DatabasePassword, "");
    const struct {
        const char* text;
        std::string host;
        int port;
        std::string name, user, password, library;
    } cases[] = {
        {"DatabaseHost = db.test\nDatabasePort = 3307\nDatabaseName = blocks\nDatabaseUser = viewer\n"
         "DatabasePassword = s3cr=t \nDatabaseLibrary = /opt/libmariadb.so.3\n",
         "db.test", 3307, "blocks", "viewer", "s3cr=t", "/opt/libmariadb.so.3"},
        {"DatabasePort = 0", "", 3306, "", "", "", defaults.DatabaseLibrary},
        {"DatabasePort = 65536", "", 3306, "", "", "", defaults.DatabaseLibrary},
        {"DatabasePort = 33x", "", 3306, "", "", "", defaults.DatabaseLibrary},
        {"DatabasePort = 65535", "", 65535, "", "", "", defaults.DatabaseLibrary},
    };
    for (const auto& c : cases) {
        const DeploymentSettings s = ParseDeploymentSettings(c.text);
        EXPECT_EQ(s.DatabaseHost, c.host) << c.text;
        EXPECT_EQ(s.DatabasePort, c.port) << c.text;
        EXPECT_EQ(s.DatabaseName, c.name) << c.text;
        EXPECT_EQ(s.DatabaseUser, c.user) << c.text;
        EXPECT_EQ(s.DatabasePassword, c.password) << c.text;
        EXPECT_EQ(s.DatabaseLibrary, c.library) << c.text;
    }
}

// The environment variable belongs to the whole test process. It is cleared first so that a value
// from outside can't hide the file's password, and cleared again at the end so that later tests
// don't inherit it.
TEST(DeploymentSettings, ThePasswordVariableReplacesTheFilesPassword) {
    const auto file = std::filesystem::path(::testing::TempDir()) / "voxmire-password.settings";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read below.
    std::ofstream(file) << "DatabaseHost = db.test\nDatabasePassword = from-file\n";
    ::unsetenv(kDatabasePasswordVariable);
    EXPECT_EQ(ReadDeploymentSettings(file).DatabasePassword, "from-file");
    ::setenv(kDatabasePasswordVariable, "from-environment", 1);
    EXPECT_EQ(ReadDeploymentSettings(file).DatabasePassword, "from-environment");
    // The variable is applied even when there is no file to read, so a password can be supplied
    // without a settings file.
    EXPECT_EQ(ReadDeploymentSettings(file.string() + ".absent").DatabasePassword, "from-environment");
    ::unsetenv(kDatabasePasswordVariable);
    std::filesystem::remove(file);
}

// Each setting has a different value, so two fields swapped on the way to the database settings
// would fail here.
TEST(CustomBlockStartup, TheDatabaseSettingsAndTheTwoBlockFoldersComeFromTheirSources) {
    DeploymentSettings settings = ParseDeploymentSettings(
        "DatabaseHost = db.test\nDatabasePort = 3310\nDatabaseName = n\nDatabaseUser = u\nDatabasePassword = p\n"
        "DatabaseLibrary = libx.so\n");
    const customblocks::DatabaseSettings db = DatabaseSettingsOf(settings);
    EXPECT_EQ(db.host, "db.test");
    EXPECT_EQ(db.port, 3310);
    EXPECT_EQ(db.name, "n");
    EXPECT_EQ(db.user, "u");
    EXPECT_EQ(db.password, "p");
    EXPECT_EQ(db.libraryName, "libx.so");
    // The folder passed in already ends in its separator. The second argument is the separator
    // used for the parts that are added, so Windows paths can be checked on any platform.
    EXPECT_EQ(WorkshopBlocksFolder("/steam/steamapps/", '/'), "/steam/steamapps/workshop/content/619500/");
    EXPECT_EQ(ModsBlocksFolder("/steam/steamapps/", '/'), "/steam/steamapps/common/cyubeVR/cyubeVR/Mods/Blocks/");
    EXPECT_EQ(WorkshopBlocksFolder("C:\\Steam\\steamapps\\", '\\'),
              "C:\\Steam\\steamapps\\workshop\\content\\619500\\");
}

TEST(DeploymentSettings, AMissingFileGivesTheBuiltInValues) {
    const DeploymentSettings s =
        ReadDeploymentSettings(std::filesystem::path(::testing::TempDir()) / "absent.settings");
    // Compared with a freshly built DeploymentSettings rather than with literal text, so a changed
    // built-in address needs no change here.
    EXPECT_EQ(s.QuickstartAddress, DeploymentSettings{}.QuickstartAddress);
    EXPECT_EQ(s.CustomBlockListAddress, DeploymentSettings{}.CustomBlockListAddress);
}

// A configured address is used as it stands and the fragment is not added to it. The fragment is
// appended only to the bundled page, which is looked up in the program's folder.
TEST(DeploymentSettings, WithoutAnAddressTheHelpMenuOpensTheBundledPage) {
    const std::filesystem::path program = "/opt/voxmire";
    EXPECT_EQ(WebPageAddress("https://a.test/q", program, "#Version"), "https://a.test/q");
    EXPECT_EQ(WebPageAddress("", program, ""), "file:///opt/voxmire/help.html");
    EXPECT_EQ(WebPageAddress("", program, "#Version"), "file:///opt/voxmire/help.html#Version");
}

}  // namespace
}  // namespace voxmire::shell
