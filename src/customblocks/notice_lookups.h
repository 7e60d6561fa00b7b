#pragma once
// Looks up custom ids that are not installed on a thread of its own, so that a
// server that stops answering never holds up the window: the shared database
// first (its rows go into the local cache), else the local cache. The first
// failed statement ends the use of the server for this run and is said once.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "customblocks/database.h"
#include "render/chunk_geometry.h"

namespace voxmire::customblocks {

inline constexpr const char* kLostConnectionNotice =
    "The custom-block database stopped answering: names of blocks that are not installed come from the local cache.";

struct NoticeAnswer {
    std::int32_t id = 0;
    std::optional<render::CustomBlockInfo> info;  // nothing: neither the server nor the cache knows the id
};

class NoticeLookups {
public:
    // Takes the connection (nothing: the cache alone answers).
    NoticeLookups(std::unique_ptr<CustomBlockDatabase> database, std::filesystem::path cacheFile);
    ~NoticeLookups();
    NoticeLookups(const NoticeLookups&) = delete;
    NoticeLookups& operator=(const NoticeLookups&) = delete;

    // Whether a server connection was handed over at the start.
    bool startedWithDatabase() const { return startedWithDatabase_; }

    // Asks for an id once; later requests for the same id are ignored.
    void Request(std::int32_t id);

    // The answers that arrived since the last call, oldest first.
    std::vector<NoticeAnswer> TakeAnswers();

    // The lost-connection notice, the first time it is asked for after the server failed.
    std::optional<std::string> TakeLostConnectionNotice();

private:
    void Work();
    NoticeAnswer LookUp(std::int32_t id);

    const bool startedWithDatabase_;
    std::unique_ptr<CustomBlockDatabase> database_;  // the worker's alone
    const std::filesystem::path cacheFile_;
    std::mutex mutex_;  // guards everything below
    std::condition_variable wake_;
    std::deque<std::int32_t> requests_;
    std::set<std::int32_t> requested_;
    std::vector<NoticeAnswer> answers_;
    bool connectionLost_ = false;
    bool lossTold_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace voxmire::customblocks
