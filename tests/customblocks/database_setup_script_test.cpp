// The shipped set-up script, resources/custom_blocks.sql, run by the real
// MariaDB client as the test server's administrator: without a password it
// stops before anything is made; with one it makes the table and an account
// that may only read, add and change its rows.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Runs SQL through the mariadb command-line client and checks what the set-up script leaves
// behind. SetUp recreates the script_test database and drops the account, so a test begins with
// neither table nor user. RunScript sets the user variables and sources the script in one client
// call, because such variables last only for one session. Made then counts tables and accounts in
// a separate call, and ClientRun carries the exit code and the text back.
struct ClientRun {
    int code = -1;
    std::string output;
};

// The administrator's client on the test server's socket, the statements given on the command line.
ClientRun AsAdministrator(const std::string& database, const std::string& statements) {
    const char* socket = std::getenv("VOXMIRE_TEST_DB_ADMIN_SOCKET");
    // The statements stand inside double quotes in a shell command, so they may use single quotes
    // but no double quotes, dollar signs or backticks. The 2>&1 puts the client's error messages
    // into the output the tests search.
    std::string command = "mariadb --no-defaults --abort-source-on-error --batch --skip-column-names --socket='" +
                          std::string(socket ? socket : "") + "' " + database + " -e \"" + statements + "\" 2>&1";
    ClientRun run;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return run;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe.get())) run.output += buffer.data();
    // release() gives up the stream first, so that the deleter does not close it a second time;
    // the direct call is needed for the exit status.
    const int status = pclose(pipe.release());
    // A client ended by a signal has no exit status and counts as -1, a failure.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class SetUpScript : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("VOXMIRE_TEST_DB_ADMIN_SOCKET"), nullptr)
            << "no test database: run the tests through scripts/with-test-database.sh (scripts/test.sh does)";
        AsAdministrator("",
                        "DROP DATABASE IF EXISTS script_test; CREATE DATABASE script_test; "
                        "DROP USER IF EXISTS 'script_user'@'127.0.0.1'");
    }
    void TearDown() override {
        AsAdministrator("", "DROP DATABASE IF EXISTS script_test; DROP USER IF EXISTS 'script_user'@'127.0.0.1'");
    }
    static ClientRun RunScript(const std::string& setPassword) {
        return AsAdministrator("script_test", "SET @voxmire_user = 'script_user', @voxmire_host = '127.0.0.1'" +
                                                  setPassword + "; SOURCE " VOXMIRE_SETUP_SCRIPT ";");
    }
    static std::string Made() {
        // Each count comes on a line of its own without a heading, so one table and one account
        // read "1\n1\n".
        return AsAdministrator("",
                               "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                               "'script_test'; SELECT COUNT(*) FROM mysql.user WHERE user = 'script_user'")
            .output;
    }
};

TEST_F(SetUpScript, WithoutAPasswordItStopsBeforeAnythingIsMade) {
    // The variable is left unset in the first round and set to an empty string in the second; both
    // must be refused.
    for (const std::string& password : {std::string(), std::string(", @voxmire_password = ''")}) {
        const ClientRun run = RunScript(password);
        EXPECT_NE(run.code, 0) << run.output;
        EXPECT_NE(run.output.find("Set @voxmire_password before running custom_blocks.sql: nothing was made."),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(Made(), "0\n0\n") << "no table, no account";
    }
}

TEST_F(SetUpScript, WithAPasswordItMakesTheTableAndARestrictedAccountAndKeepsRowsWhenRunAgain) {
    ASSERT_EQ(RunScript(", @voxmire_password = 'first secret'").code, 0);
    EXPECT_EQ(Made(), "1\n1\n");
    ASSERT_EQ(AsAdministrator("script_test", "INSERT INTO CustomBlocks VALUES (1, 'n', 'a', 1, NULL, 0)").code, 0);
    // The second run meets an existing table, account and row, and must neither fail nor lose the
    // row.
    ASSERT_EQ(RunScript(", @voxmire_password = 'second secret'").code, 0);
    EXPECT_EQ(AsAdministrator("script_test", "SELECT COUNT(*) FROM CustomBlocks").output, "1\n");
    const std::string grants = AsAdministrator("", "SHOW GRANTS FOR 'script_user'@'127.0.0.1'").output;
    EXPECT_NE(grants.find("GRANT SELECT, INSERT, UPDATE ON `script_test`.`CustomBlocks`"), std::string::npos) << grants;
    EXPECT_EQ(grants.find("DELETE"), std::string::npos) << grants;
    EXPECT_EQ(grants.find("DROP"), std::string::npos) << grants;
    EXPECT_EQ(grants.find("second secret"), std::string::npos) << "only the password's hash is kept";
}

}  // namespace
