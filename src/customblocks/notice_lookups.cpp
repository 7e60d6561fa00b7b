/*
 * Answers requests for custom ids on one worker thread, which the constructor starts and the
 * destructor joins. Request queues an id, Work takes it off the queue and runs LookUp, and
 * TakeAnswers hands over what has gathered since.
 */
#include "customblocks/notice_lookups.h"

#include <cstdio>
#include <utility>

#include "customblocks/import.h"

namespace voxmire::customblocks {

// Members are initialised in the order the class declares them: the flag reads the pointer before
// it is moved from, and the thread starts last because Work uses the rest.
NoticeLookups::NoticeLookups(std::unique_ptr<CustomBlockDatabase> database, std::filesystem::path cacheFile)
    : startedWithDatabase_(database != nullptr),
      database_(std::move(database)),
      cacheFile_(std::move(cacheFile)),
      worker_([this] { Work(); }) {}

NoticeLookups::~NoticeLookups() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void NoticeLookups::Request(std::int32_t id) {
    {
        std::lock_guard lock(mutex_);
        if (!requested_.insert(id).second) return;
        requests_.push_back(id);
    }
    wake_.notify_one();
}

std::vector<NoticeAnswer> NoticeLookups::TakeAnswers() {
    std::lock_guard lock(mutex_);
    return std::exchange(answers_, {});
}

std::optional<std::string> NoticeLookups::TakeLostConnectionNotice() {
    std::lock_guard lock(mutex_);
    if (!connectionLost_ || lossTold_) return std::nullopt;
    lossTold_ = true;
    return std::string(kLostConnectionNotice);
}

void NoticeLookups::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
        // Ids still queued at shutdown are dropped, so the destructor waits for one look-up at
        // most.
        if (stopping_) return;
        const std::int32_t id = requests_.front();
        requests_.pop_front();
        // Released during the look-up, so that callers are not held up by a slow server, and
        // because LookUp locks the same non-recursive mutex itself.
        lock.unlock();
        NoticeAnswer answer = LookUp(id);
        lock.lock();
        answers_.push_back(std::move(answer));
    }
}

// Runs on the worker: the server while it answers, the cache otherwise.
NoticeAnswer NoticeLookups::LookUp(std::int32_t id) {
    NoticeAnswer answer{id, LookUpNotInstalledBlock(database_.get(), cacheFile_, id)};
    if (database_ && !database_->lastError().empty()) {
        // The reason goes to the error stream for whoever deploys; it never holds the password.
        std::fprintf(stderr, "voxmire: custom-block database: %s\n", database_->lastError().c_str());
        database_.reset();
        std::lock_guard lock(mutex_);
        connectionLost_ = true;
    }
    return answer;
}

}  // namespace voxmire::customblocks
