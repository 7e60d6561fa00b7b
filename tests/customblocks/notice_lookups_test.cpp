// Look-ups of ids that are not installed, on their worker, against the test
// server reached through a loopback proxy that can stop passing bytes on: the
// window's calls never wait for the server, the loss is said once, and the
// local cache answers afterwards. POSIX sockets.
#include "support/test_database.h"
#include "customblocks/notice_lookups.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "customblocks/block_cache.h"

namespace voxmire::customblocks {
namespace {

using namespace std::chrono_literals;

// Checks NoticeLookups through its public calls alone, with the answers collected by polling. The
// first test uploads a block over a direct connection, then opens a second connection through the
// proxy, so one set of look-ups is served by the server and, after the freeze, another by the
// cache. The second test passes no database and leaves the cache as the only source. Both store
// their cached block before building the NoticeLookups that reads it.
DatabaseSettings TestServer() { return voxmire::testing::TestDatabaseSettings(); }

// Passes one client's bytes to the server and back until frozen; frozen, it
// keeps both connections open and passes nothing, as a server that hangs.
class FreezableProxy {
public:
    explicit FreezableProxy(int serverPort) : serverPort_(serverPort) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 1);
        // The port stayed 0 in the zeroed address, so bind lets the system pick a free one; this
        // call reads the choice back.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, as Pass uses listener_ at once. A client may connect before the thread
        // reaches accept, because listen already queues it.
        thread_ = std::thread([this] { Pass(); });
    }
    // The join comes before the closing, since Pass assigns client_ and server_ without a lock. An
    // early return from Pass also leaves its sockets open until here.
    ~FreezableProxy() {
        stop_ = true;
        thread_.join();
        for (int fd : {listener_, client_, server_})
            if (fd >= 0) close(fd);
    }
    int port() const { return port_; }
    void Freeze() { frozen_ = true; }

private:
    // Accepts a single client. A later connection to the same port would wait in the queue with
    // nobody passing its bytes.
    void Pass() {
        pollfd waiting{listener_, POLLIN, 0};
        // The 50 ms limit lets the loop see stop_ even when no client ever connects.
        while (!stop_ && poll(&waiting, 1, 50) <= 0) {}
        if (stop_) return;
        client_ = accept(listener_, nullptr, nullptr);
        server_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(serverPort_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(server_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        while (!stop_) {
            if (frozen_) {
                std::this_thread::sleep_for(20ms);
                continue;
            }
            pollfd both[2] = {{client_, POLLIN, 0}, {server_, POLLIN, 0}};
            if (poll(both, 2, 50) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                // Freeze may be called between the poll and this read, so the flag is checked
                // again before bytes are taken.
                if (!(both[i].revents & POLLIN) || frozen_) continue;
                char buffer[4096];
                const ssize_t got = read(both[i].fd, buffer, sizeof buffer);
                if (got <= 0) return;
                // Index 1 - i is the other side: bytes read from the client (0) go to the server
                // (1), and the reverse. A short write ends the passing.
                if (write(both[1 - i].fd, buffer, static_cast<size_t>(got)) != got) return;
            }
        }
    }

    int serverPort_;
    int listener_ = -1, client_ = -1, server_ = -1;
    int port_ = 0;
    std::atomic<bool> frozen_{false}, stop_{false};
    std::thread thread_;
};

// The answers that arrive within a generous time, as the frame loop takes them pass by pass.
std::vector<NoticeAnswer> AnswersWithin(NoticeLookups& lookups, std::size_t count) {
    // On timeout this returns what has arrived, so callers check the size before indexing. Whole
    // batches are taken, so it can also return more than count.
    std::vector<NoticeAnswer> all;
    for (const auto deadline = std::chrono::steady_clock::now() + 120s;
         all.size() < count && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms))
        for (NoticeAnswer& answer : lookups.TakeAnswers()) all.push_back(std::move(answer));
    return all;
}

TEST(NoticeLookups, AServerThatStopsAnsweringNeverHoldsUpTheCallerAndIsSaidOnce) {
    const DatabaseSettings direct = TestServer();
    ASSERT_FALSE(direct.host.empty()) << "no test database: run the tests through scripts/with-test-database.sh";
    std::string error;
    auto uploader = CustomBlockDatabase::Connect(direct, error);
    ASSERT_TRUE(uploader) << error;
    ASSERT_TRUE(uploader->UploadBlock(8001, 1, "Proxied Block", "Ed", nullptr));
    const auto cache = std::filesystem::path(::testing::TempDir()) / ("voxmire-lookups-" + std::to_string(getpid()));
    FetchedBlock cached;
    // Id 8001 is uploaded to the server, 8003 is put only in the cache, and 8002 in neither, so
    // each answer shows where it came from.
    cached.id = 8003;
    cached.name = "Cached Three";
    ASSERT_TRUE(StoreCachedBlock(cache, cached));

    FreezableProxy proxy(direct.port);
    DatabaseSettings proxied = direct;
    proxied.host = "127.0.0.1";
    proxied.port = proxy.port();
    auto database = CustomBlockDatabase::Connect(proxied, error);
    ASSERT_TRUE(database) << error;
    // Declared after the proxy and therefore destroyed before it, so the connection's far end
    // outlives the look-ups.
    NoticeLookups lookups(std::move(database), cache);
    EXPECT_TRUE(lookups.startedWithDatabase());

    lookups.Request(8001);
    lookups.Request(8001);  // asked once only
    auto answers = AnswersWithin(lookups, 1);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].info);
    EXPECT_EQ(answers[0].info->name, "Proxied Block");

    proxy.Freeze();
    lookups.Request(8002);
    lookups.Request(8003);
    // The requests were only queued: nothing is answered or said yet.
    EXPECT_TRUE(lookups.TakeAnswers().empty());
    EXPECT_FALSE(lookups.TakeLostConnectionNotice());
    answers = AnswersWithin(lookups, 2);
    ASSERT_EQ(answers.size(), 2u);
    // The answers are expected in the order of the requests.
    EXPECT_EQ(answers[0].id, 8002);
    EXPECT_FALSE(answers[0].info) << "neither the server nor the cache knows it";
    ASSERT_TRUE(answers[1].info) << "the cache answers once the server is given up";
    EXPECT_EQ(answers[1].info->name, "Cached Three");
    EXPECT_EQ(lookups.TakeLostConnectionNotice(), std::string(kLostConnectionNotice));
    EXPECT_FALSE(lookups.TakeLostConnectionNotice()) << "said once";
    std::filesystem::remove(cache);
}

TEST(NoticeLookups, WithoutAServerTheCacheAnswers) {
    const auto cache =
        std::filesystem::path(::testing::TempDir()) / ("voxmire-lookups-cache-" + std::to_string(getpid()));
    FetchedBlock cached;
    cached.id = 8101;
    cached.name = "Only Cached";
    ASSERT_TRUE(StoreCachedBlock(cache, cached));
    // A null database is a valid argument and means cache only.
    NoticeLookups lookups(nullptr, cache);
    EXPECT_FALSE(lookups.startedWithDatabase());
    lookups.Request(8101);
    lookups.Request(8102);
    const auto answers = AnswersWithin(lookups, 2);
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_TRUE(answers[0].info);
    EXPECT_EQ(answers[0].info->name, "Only Cached");
    EXPECT_FALSE(answers[1].info);
    // No connection existed, so none can be reported as lost.
    EXPECT_FALSE(lookups.TakeLostConnectionNotice());
    std::filesystem::remove(cache);
}

}  // namespace
}  // namespace voxmire::customblocks
