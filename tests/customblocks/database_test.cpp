// The custom-block database on a real MariaDB server: the throw-away server
// of scripts/with-test-database.sh, reached with the restricted account that
// the shipped custom_blocks.sql creates. Without that server the tests fail.

#include "support/test_database.h"
#include "customblocks/database.h"
#include "customblocks/import.h"
#include "customblocks/preview.h"
#include "platform/png_codec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace voxmire::customblocks {
namespace {

// Exercises the custom-block database end to end: rows uploaded over a live connection are read
// back directly, through the notice look-up and through the local cache file. The fixture opens a
// new connection for each of its tests, while the connect tests open their own with one setting
// changed at a time. The table is shared and the account cannot delete from it, so each test keeps
// to its own range of ids (1001, 2001, 3001 and so on). A new test needs an unused range, or it
// will meet rows another test left.
DatabaseSettings TestServer() { return voxmire::testing::TestDatabaseSettings(); }

// Makes a 4 x 4 opaque picture of one colour. Green and blue stay at 10, so no pixel can equal the
// white that is passed as the transparent colour, and the red value tells the pictures of
// different tests apart.
std::vector<std::uint8_t> SmallPng(std::uint8_t red) {
    platform::Rgba8Image picture(4, 4);
    for (int i = 0; i < 16; ++i) {
        std::uint8_t* p = picture.pixels.data() + i * 4;
        p[0] = red, p[1] = 10, p[2] = 10, p[3] = 255;
    }
    return platform::EncodePngWithTransparentColour(picture, 255, 255, 255);
}

class CustomBlockDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests may use db_
        // without checking it.
        ASSERT_FALSE(TestServer().host.empty())
            << "no test database: run the tests through scripts/with-test-database.sh (scripts/test.sh does)";
        std::string error;
        db_ = CustomBlockDatabase::Connect(TestServer(), error);
        ASSERT_TRUE(db_) << error;
    }
    std::unique_ptr<CustomBlockDatabase> db_;
};

TEST_F(CustomBlockDatabaseTest, UploadWithAndWithoutPreviewAndFetchTheRowBack) {
    const std::vector<std::uint8_t> png = SmallPng(200);
    ASSERT_TRUE(db_->UploadBlock(1001, 3, "Crate", "Ann", &png)) << db_->lastError();
    ASSERT_TRUE(db_->UploadBlock(1002, 1, "Plain", "Bo", nullptr)) << db_->lastError();

    const auto crate = db_->FetchBlock(1001);
    ASSERT_TRUE(crate);
    EXPECT_EQ(crate->id, 1001);
    EXPECT_EQ(crate->name, "Crate");
    EXPECT_EQ(crate->author, "Ann");
    EXPECT_EQ(crate->type, 3);
    EXPECT_EQ(crate->preview, png);
    EXPECT_TRUE(db_->HasBlockWithPreview(1001, "Crate"));
    // The id alone is not enough: the name must match as well.
    EXPECT_FALSE(db_->HasBlockWithPreview(1001, "Other name"));

    const auto plain = db_->FetchBlock(1002);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "Plain");
    EXPECT_EQ(plain->type, 1);
    EXPECT_TRUE(plain->preview.empty());
    EXPECT_FALSE(db_->HasBlockWithPreview(1002, "Plain"));

    EXPECT_FALSE(db_->FetchBlock(999999)) << "an id the table does not hold";
    EXPECT_FALSE(db_->HasBlockWithPreview(999999, "Crate"));
}

TEST_F(CustomBlockDatabaseTest, AnUploadWithoutPreviewOverOneWithPreviewClearsHasPrev) {
    const std::vector<std::uint8_t> png = SmallPng(90);
    ASSERT_TRUE(db_->UploadBlock(2001, 2, "Pillar", "Cy", &png));
    ASSERT_TRUE(db_->HasBlockWithPreview(2001, "Pillar"));
    // The same id is uploaded again with a new type and no picture. The row must take type 4 while
    // its preview flag is cleared, so the flag, not the stored blob, decides what
    // HasBlockWithPreview answers.
    ASSERT_TRUE(db_->UploadBlock(2001, 4, "Pillar", "Cy", nullptr));
    EXPECT_FALSE(db_->HasBlockWithPreview(2001, "Pillar"));
    const auto row = db_->FetchBlock(2001);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->type, 4);
    EXPECT_EQ(row->preview, png) << "the old blob stays in its column";
    // A later upload with a picture sets it again.
    const std::vector<std::uint8_t> newer = SmallPng(10);
    ASSERT_TRUE(db_->UploadBlock(2001, 4, "Pillar", "Cy", &newer));
    EXPECT_TRUE(db_->HasBlockWithPreview(2001, "Pillar"));
    EXPECT_EQ(db_->FetchBlock(2001)->preview, newer);
}

TEST_F(CustomBlockDatabaseTest, NamesAndAuthorsTravelAsParametersAndAreStoredUnchanged) {
    // These are texts that would break a statement put together by hand: quotes, a backslash, a
    // closing bracket with a second statement, bytes that are not valid UTF-8, and a very long
    // name. The name with a zero byte is given its length of 8, since it would otherwise end after
    // "nul".
    const std::string names[] = {
        "O'Brien's Block",          "quote \" and backslash \\ and percent %", "x'); DROP TABLE CustomBlocks; --",
        "Gr\xc3\xbcn \xe2\x9c\x93", "Latin-1 Gr\xfcn and a stray \xff byte",   std::string("nul\0byte", 8),
        std::string(3000, 'n'),
    };
    std::int32_t id = 3001;
    for (const std::string& name : names) {
        ASSERT_TRUE(db_->UploadBlock(id, 1, name, "a'uthor\"", nullptr)) << db_->lastError();
        const auto row = db_->FetchBlock(id);
        ASSERT_TRUE(row) << name;
        // Fetched text is cut at a byte limit, so only the first kMaxFetchedTextBytes bytes can
        // come back; for a shorter name substr returns the whole of it.
        EXPECT_EQ(row->name, name.substr(0, kMaxFetchedTextBytes)) << name.substr(0, 40);
        EXPECT_EQ(row->author, "a'uthor\"");
        ++id;
    }
    EXPECT_TRUE(db_->FetchBlock(3001)) << "the table is still there";
}

TEST_F(CustomBlockDatabaseTest, TheRestrictedAccountCannotDropOrAlterTheTable) {
    const char* statements[] = {
        "DROP TABLE CustomBlocks",     "ALTER TABLE CustomBlocks ADD COLUMN extra INT",
        "DELETE FROM CustomBlocks",    "CREATE TABLE Other (id INT)",
        "TRUNCATE TABLE CustomBlocks",
    };
    ASSERT_TRUE(db_->UploadBlock(4001, 1, "Kept", "Di", nullptr));
    for (const char* statement : statements) EXPECT_FALSE(db_->RunUpdate(statement)) << statement;
    // An allowed statement must succeed on the same connection; otherwise the refusals above could
    // come from a RunUpdate that fails for everything.
    EXPECT_TRUE(db_->RunUpdate("UPDATE CustomBlocks SET author = 'Di' WHERE id = 4001"));
    const auto row = db_->FetchBlock(4001);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, "Kept");
}

TEST_F(CustomBlockDatabaseTest, TheNoticeLookUpShowsTheNameAndOnlyAReadablePicture) {
    const std::vector<std::uint8_t> png = SmallPng(250);
    const std::vector<std::uint8_t> notPng = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3};
    // The first half of a valid PNG: it begins correctly and then breaks off.
    const std::vector<std::uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    // A few kilobytes that declare 4096 x 4096 pixels (64 MiB decoded), and one just over the preview size.
    const std::vector<std::uint8_t> huge =
        platform::EncodePngWithTransparentColour(platform::Rgba8Image(4096, 4096), 255, 255, 255);
    const std::vector<std::uint8_t> wide =
        platform::EncodePngWithTransparentColour(platform::Rgba8Image(kPreviewSize + 1, 8), 255, 255, 255);
    // Keeps the premise true: the file itself is small, and only the size it declares is large.
    ASSERT_LT(huge.size(), 200'000u);
    ASSERT_TRUE(db_->UploadBlock(5001, 1, "Pictured", "Ed", &png));
    ASSERT_TRUE(db_->UploadBlock(5005, 1, "Huge", "Ed", &huge));
    ASSERT_TRUE(db_->UploadBlock(5006, 1, "Wide", "Ed", &wide));
    ASSERT_TRUE(db_->UploadBlock(5002, 1, "Not a PNG", "Ed", &notPng));
    ASSERT_TRUE(db_->UploadBlock(5003, 1, "Truncated", "Ed", &truncated));
    // Both limits on shown names at once: 500 letters are cut to kMaxShownNameCharacters, and the
    // line break must not appear either.
    ASSERT_TRUE(db_->UploadBlock(5004, 1, std::string(500, 'L') + "\n", "Ed", nullptr));
    ASSERT_TRUE(db_->UploadBlock(5007, 1,
                                 "\xE2\x80\xAE"
                                 "evil\xC0\x80",
                                 "Ed", nullptr));

    const auto pictured = LookUpNotInstalledBlock(db_.get(), {}, 5001);
    ASSERT_TRUE(pictured);
    EXPECT_EQ(pictured->name, "Pictured");
    ASSERT_EQ(pictured->preview.width, 4);
    EXPECT_EQ(pictured->preview.at(1, 1)[0], 250);
    // The row is found and its name can be shown, but a picture that is broken or too large is
    // left out, which a width of 0 stands for.
    for (std::int32_t id : {5002, 5003, 5005, 5006}) {
        const auto info = LookUpNotInstalledBlock(db_.get(), {}, id);
        ASSERT_TRUE(info) << id;
        EXPECT_EQ(info->preview.width, 0) << id;
    }
    EXPECT_EQ(LookUpNotInstalledBlock(db_.get(), {}, 5004)->name, std::string(kMaxShownNameCharacters, 'L'));
    // The right-to-left override at the front is dropped, while the two bytes C0 80, which are not
    // valid UTF-8, each become the replacement character EF BF BD.
    EXPECT_EQ(LookUpNotInstalledBlock(db_.get(), {}, 5007)->name, "evil\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_FALSE(LookUpNotInstalledBlock(db_.get(), {}, 5999));
}

TEST_F(CustomBlockDatabaseTest, FetchedRowsAreKeptInTheLocalCacheWhichAnswersWithoutTheServer) {
    // The clock count in the name gives each run a cache file of its own, so copies from an
    // earlier run cannot answer.
    const auto cache =
        std::filesystem::path(::testing::TempDir()) /
        ("voxmire-cache-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".sqlite");
    const std::vector<std::uint8_t> png = SmallPng(120);
    ASSERT_TRUE(db_->UploadBlock(7001, 2, "Cached O'Block", "Gil", &png));
    ASSERT_TRUE(db_->UploadBlock(7002, 1, "Cached plain", "Gil", nullptr));
    // These look-ups go through the server and leave the copies that the later calls with a null
    // database read.
    for (std::int32_t id : {7001, 7002}) ASSERT_TRUE(LookUpNotInstalledBlock(db_.get(), cache, id)) << id;
    EXPECT_FALSE(LookUpNotInstalledBlock(db_.get(), cache, 7999));

    // The server is gone: the copies answer.
    const auto pictured = LookUpNotInstalledBlock(nullptr, cache, 7001);
    ASSERT_TRUE(pictured);
    EXPECT_EQ(pictured->name, "Cached O'Block");
    ASSERT_EQ(pictured->preview.width, 4);
    EXPECT_EQ(pictured->preview.at(0, 0)[0], 120);
    const auto plain = LookUpNotInstalledBlock(nullptr, cache, 7002);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "Cached plain");
    EXPECT_EQ(plain->preview.width, 0);
    EXPECT_FALSE(LookUpNotInstalledBlock(nullptr, cache, 7999));
    EXPECT_FALSE(LookUpNotInstalledBlock(nullptr, cache.string() + ".absent", 7001));

    // A newer row replaces the copy.
    ASSERT_TRUE(db_->UploadBlock(7002, 1, "Renamed", "Gil", nullptr));
    // The upload is not given the cache path, so it takes this look-up through the server to bring
    // the new name into the copy.
    ASSERT_TRUE(LookUpNotInstalledBlock(db_.get(), cache, 7002));
    EXPECT_EQ(LookUpNotInstalledBlock(nullptr, cache, 7002)->name, "Renamed");

    // A damaged cache file gives nothing and is not a crash.
    {
        std::ofstream damaged(cache, std::ios::binary | std::ios::trunc);
        // 4096 bytes of one repeated value have no SQLite header, so the file cannot be opened as
        // a database.
        damaged << std::string(4096, '\x5a');
    }
    EXPECT_FALSE(LookUpNotInstalledBlock(nullptr, cache, 7001));
    EXPECT_TRUE(LookUpNotInstalledBlock(db_.get(), cache, 7001)) << "the server still answers";
    std::filesystem::remove(cache);
}

TEST(CustomBlockDatabaseConnect, FailuresAreQuickAndNeverShowThePassword) {
    DatabaseSettings wrong = TestServer();
    ASSERT_FALSE(wrong.host.empty()) << "no test database: run the tests through scripts/with-test-database.sh";
    wrong.password = "not-the-password-4b7";
    std::string error;
    EXPECT_FALSE(CustomBlockDatabase::Connect(wrong, error));
    EXPECT_NE(error.find("Access denied"), std::string::npos) << error;
    // The message may end up in front of a user, so it must not repeat the password that was
    // tried.
    EXPECT_EQ(error.find(wrong.password), std::string::npos) << error;

    DatabaseSettings closedPort = TestServer();
    // Port 1 is expected to have no listener, so the connection is refused.
    closedPort.port = 1;
    EXPECT_FALSE(CustomBlockDatabase::Connect(closedPort, error));

    DatabaseSettings noLibrary = TestServer();
    noLibrary.libraryName = "libvoxmire-no-such-client.so";
    EXPECT_FALSE(CustomBlockDatabase::Connect(noLibrary, error));
    EXPECT_NE(error.find("cannot be loaded"), std::string::npos) << error;

    // No host: no thread, no wait, no connection.
    int waits = 0;
    EXPECT_FALSE(ConnectWhileWaiting(
        DatabaseSettings{}, [&waits] { ++waits; }, error));
    // The count proves that the callback was not run even once.
    EXPECT_EQ(waits, 0);
    // The real server through the connecting thread, the caller's windows kept alive meanwhile.
    auto db = ConnectWhileWaiting(
        TestServer(), [&waits] { ++waits; }, error);
    // The wait count is not checked here, because a quick server may answer before the callback
    // has run.
    ASSERT_TRUE(db) << error;
    // The connection was made on another thread and must work on this one.
    EXPECT_TRUE(db->UploadBlock(6001, 1, "Threaded", "Fa", nullptr));
}

TEST(CustomBlockDatabaseConnect, AnUnreachableServerIsGivenUpWithinTheConnectTimeout) {
    DatabaseSettings unreachable;
    // TEST-NET-1 (RFC 5737): routed nowhere, so the attempt fails at once or times out.
    unreachable.host = "192.0.2.1";
    unreachable.connectTimeoutSeconds = 1;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(CustomBlockDatabase::Connect(unreachable, error));
    // The bound is far above the one-second timeout, so a slow machine passes and only a real hang
    // fails.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << error;
}

}  // namespace
}  // namespace voxmire::customblocks
