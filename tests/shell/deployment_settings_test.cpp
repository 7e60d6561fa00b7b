// The settings file shipped beside the program.

#include "shell/deployment_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace voxmire::shell {
namespace {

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
    for (const auto& c : cases) {
        const DeploymentSettings s = ParseDeploymentSettings(c.text);
        EXPECT_EQ(s.QuickstartAddress, c.quickstart) << c.text;
        EXPECT_EQ(s.VersionAddress, c.version) << c.text;
        EXPECT_EQ(s.CustomBlockListAddress, c.list) << c.text;
    }
}

TEST(DeploymentSettings, AMissingFileGivesTheBuiltInValues) {
    const DeploymentSettings s = ReadDeploymentSettings(std::filesystem::path(::testing::TempDir()) / "absent.settings");
    EXPECT_EQ(s.QuickstartAddress, DeploymentSettings{}.QuickstartAddress);
    EXPECT_EQ(s.CustomBlockListAddress, DeploymentSettings{}.CustomBlockListAddress);
}

TEST(DeploymentSettings, WithoutAnAddressTheHelpMenuOpensTheBundledPage) {
    const std::filesystem::path program = "/opt/voxmire";
    EXPECT_EQ(WebPageAddress("https://a.test/q", program, "#Version"), "https://a.test/q");
    EXPECT_EQ(WebPageAddress("", program, ""), "file:///opt/voxmire/help.html");
    EXPECT_EQ(WebPageAddress("", program, "#Version"), "file:///opt/voxmire/help.html#Version");
}

}  // namespace
}  // namespace voxmire::shell
