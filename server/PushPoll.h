// One request of the desktop push channel (GET /glimzo/push/poll) as a small state machine that
// never blocks a thread: record the device's acknowledgement, look at the store for its next
// push, and when there is none hold the poll on PushWakeups until a push that concerns it is
// queued, its wait runs out or the server stops. The HTTP layer starts one per request and
// hands it a way to run store work off its I/O threads and a completion for the answer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/PushWakeups.h"
#include "server/Rules.h"

namespace glimzo::server {

class Store;

// The longest a poll is held, in seconds; "wait" asks for less.
constexpr int64_t kMaxPollWait = 10;
// A poll with nothing for it is held for its wait less up to this share of it, drawn at random:
// polls asked together (every game that came back online at once) do not all end, and all come
// back, at the same instant. The wait stays the bound a client can rely on.
constexpr double kPollHoldSpread = 0.2;

class PushPoll : public std::enable_shared_from_this<PushPoll> {
public:
    // Runs `task` on the pool that does the store's work (never an I/O thread).
    using Post = std::function<void(std::function<void()>)>;
    // Receives the answer, exactly once (unless cancel() came first).
    using Done = std::function<void(Answer)>;

    struct Request {
        std::string device;    // checked by the caller (isDeviceId)
        int64_t ack = 0;       // the last push the device received, 0 for none
        int64_t waitSeconds = kMaxPollWait;
        std::string mediaBase;  // completes the media addresses of the notification
        std::string address;    // the client's, for the allowance of new devices
    };

    // Starts a poll; its first step is posted at once.
    // The acknowledgement goes through `rules` (a new device counts against its address).
    static std::shared_ptr<PushPoll> start(Store& store, Rules& rules, PushWakeups& wakeups, Request request, Post post,
                                           Done done);
    // The client went away: the poll is dropped from the hub and `done` is not called.
    void cancel();

    // The answer of a poll that found `push` (also used by tests).
    static Answer pushAnswer(const struct QueuedPush& push, const std::string& mediaBase);
    // How long a poll that asked to wait `waitSeconds` (at most kMaxPollWait) is held; `draw`
    // is a number in [0, 1).
    static std::chrono::milliseconds holdTime(int64_t waitSeconds, double draw);

private:
    PushPoll(Store& store, Rules& rules, PushWakeups& wakeups, Request request, Post post, Done done);
    void look();
    void finish(Answer answer);

    Store& store_;
    Rules& rules_;
    PushWakeups& wakeups_;
    Request request_;
    Post post_;
    Done done_;
    PushWakeups::Clock::time_point deadline_;
    std::atomic<bool> finished_{false};
    std::atomic<uint64_t> ticket_{0};
};

}  // namespace glimzo::server
