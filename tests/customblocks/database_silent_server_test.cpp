// A server that takes the connection and never answers, made with POSIX sockets.
#include "customblocks/database.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace voxmire::customblocks {
namespace {

TEST(CustomBlockDatabaseConnect, AServerThatNeverAnswersIsGivenUpAfterTheConnectTimeout) {
    // A loopback port that queues connections and never sends the server's greeting.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    DatabaseSettings silent;
    silent.host = "127.0.0.1";
    silent.port = ntohs(address.sin_port);
    silent.connectTimeoutSeconds = 1;
    std::string error;
    int waits = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ConnectWhileWaiting(
        silent, [&waits] { ++waits; }, error));
    const auto took = std::chrono::steady_clock::now() - start;
    close(fd);
    EXPECT_GE(took, std::chrono::milliseconds(900)) << error;
    EXPECT_LT(took, std::chrono::seconds(30)) << error;
    EXPECT_GT(waits, 10) << "the caller's windows were kept alive meanwhile";
}

}  // namespace
}  // namespace voxmire::customblocks
