// Wakes the held push polls of one server process when a push that concerns them is queued: at
// once for pushes queued through this process's store, through PostgreSQL's LISTEN/NOTIFY for
// those queued by any other process on the same database (other servers, the admin tool), and by
// one quick look at the queue every few seconds for a wake-up that went missing (SQLite has no
// notifications). A held poll is an entry and a callback here, never a thread or a timer of its
// own; one thread keeps the deadlines and the slow look, one more listens to PostgreSQL.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace glimzo::server {

class Store;

// The channel the store notifies on when it queues a push; the payload is "ID DEVICE" (DEVICE
// empty for a push to every device).
constexpr const char* kPushChannel = "glimzo_push";

class PushWakeups {
public:
    using Clock = std::chrono::steady_clock;
    enum class Reason { Push, Deadline, Stopping };
    enum class Hold { Held, LookAgain, Stopping, Full };
    // Called once per held poll, from whichever thread woke it, with no lock held. It should
    // only hand the poll on (post its next step); it must not block.
    using Wake = std::function<void(Reason)>;

    struct Settings {
        // PostgreSQL address to listen on; empty on SQLite.
        std::string listenAddress;
        // The slow look at the queue.
        std::chrono::milliseconds sweepInterval{2000};
        // Held polls at once; past it hold() answers Full.
        size_t maxHeld = 20000;
    };

    PushWakeups(Store& store, Settings settings);
    // Stops (answering every held poll with Stopping) and joins the threads.
    ~PushWakeups();
    PushWakeups(const PushWakeups&) = delete;
    PushWakeups& operator=(const PushWakeups&) = delete;

    // Starts the timer thread, and the listener when there is a PostgreSQL address.
    void start();
    // Wakes every held poll with Stopping; later holds answer Stopping. Idempotent.
    void stop();

    // A point in the stream of wake-ups. Take it before looking at the store for a device's
    // next push, and hand it to hold(): a push queued in between is not missed.
    uint64_t mark() const;
    // Holds a poll for `device` until `deadline`. Held: `wake` will be called exactly once
    // (unless cancel() comes first) and `ticket` names the entry. LookAgain: a push that may
    // concern the device was queued since `since`; look at the store again. Stopping, Full: not
    // held; `wake` is never called.
    Hold hold(const std::string& device, uint64_t since, Clock::time_point deadline, Wake wake, uint64_t* ticket);
    // Forgets a held poll whose client went away; false when it was woken already.
    bool cancel(uint64_t ticket);

    // Push `id` for `device` ("" for every device) was queued: wakes the polls it concerns, once
    // per push however many ways the news arrives.
    void pushQueued(int64_t id, const std::string& device);

    size_t held() const;
    // True while the PostgreSQL listener is connected and listening (tests wait for it).
    bool listening() const;

private:
    struct Entry {
        std::string device;
        Clock::time_point deadline;
        Wake wake;
    };
    struct Recent {
        uint64_t seq;
        Clock::time_point at;
    };

    void timerLoop();
    void listenLoop();
    void sweep();
    // Takes the entries of `device` ("" for all) out under the lock; the caller wakes them.
    void takeFor(const std::string& device, std::vector<Wake>* out);
    void eraseLocked(std::unordered_map<uint64_t, Entry>::iterator it);

    Store& store_;
    Settings settings_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool started_ = false;
    uint64_t nextTicket_ = 1;
    std::unordered_map<uint64_t, Entry> entries_;
    std::unordered_multimap<std::string, uint64_t> byDevice_;
    std::multimap<Clock::time_point, uint64_t> deadlines_;
    // The wake-up stream: a sequence number per wake, the last one per device and for all, and
    // the floor below which what happened is forgotten (a mark that old always looks again).
    uint64_t seq_ = 0;
    uint64_t lastForAll_ = 0;
    uint64_t forgottenBelow_ = 0;
    std::unordered_map<std::string, Recent> recent_;
    // Pushes already announced (by id), so that a push heard of twice wakes once.
    std::map<int64_t, Clock::time_point> announced_;

    bool listening_ = false;
    int stopFd_ = -1;  // an eventfd that interrupts the listener's wait
    std::thread timer_, listener_;
};

}  // namespace glimzo::server
