#include "server/PushWakeups.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstdlib>

#include "server/Store.h"

namespace glimzo::server {
namespace {

// The slow look reads the pushes queued this long ago or later (by their created_at), so a
// push whose commit came late, or whose notice was lost, is still found.
constexpr int64_t kSweepHorizonSeconds = 120;
// How long a push is remembered as announced; longer than the horizon, so the slow look never
// announces the same push twice.
constexpr auto kAnnouncedMemory = std::chrono::seconds(2 * kSweepHorizonSeconds);
// How long the last wake-up per device is kept for hold()'s question "anything since?"; a mark
// older than that makes the poll look again, which is always safe.
constexpr auto kRecentMemory = std::chrono::seconds(60);

// "ID DEVICE" as the store sends it; false for anything else on the channel.
bool parseNotice(const char* text, int64_t* id, std::string* device) {
    char* end = nullptr;
    long long n = std::strtoll(text, &end, 10);
    if (end == text || n <= 0 || *end != ' ') return false;
    *id = n;
    *device = end + 1;
    return device->size() <= 256;
}

}  // namespace

PushWakeups::PushWakeups(Store& store, Settings settings) : store_(store), settings_(std::move(settings)) {
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

PushWakeups::~PushWakeups() {
    stop();
    if (timer_.joinable()) timer_.join();
    if (listener_.joinable()) listener_.join();
    if (stopFd_ >= 0) close(stopFd_);
}

void PushWakeups::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_ || stopping_) return;
    started_ = true;
    timer_ = std::thread([this] { timerLoop(); });
    if (!settings_.listenAddress.empty()) listener_ = std::thread([this] { listenLoop(); });
}

void PushWakeups::stop() {
    std::vector<Wake> wakes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        takeFor("", &wakes);
    }
    changed_.notify_all();
    if (stopFd_ >= 0) {
        uint64_t one = 1;
        if (write(stopFd_, &one, sizeof one) < 0) {
        }
    }
    for (Wake& w : wakes) w(Reason::Stopping);
}

uint64_t PushWakeups::mark() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seq_;
}

PushWakeups::Hold PushWakeups::hold(const std::string& device, uint64_t since, Clock::time_point deadline, Wake wake,
                                    uint64_t* ticket) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return Hold::Stopping;
    if (since < forgottenBelow_ || lastForAll_ > since) return Hold::LookAgain;
    auto recent = recent_.find(device);
    if (recent != recent_.end() && recent->second.seq > since) return Hold::LookAgain;
    if (entries_.size() >= settings_.maxHeld) return Hold::Full;
    uint64_t id = nextTicket_++;
    entries_.emplace(id, Entry{device, deadline, std::move(wake)});
    byDevice_.emplace(device, id);
    bool earliest = deadlines_.empty() || deadline < deadlines_.begin()->first;
    deadlines_.emplace(deadline, id);
    if (earliest) changed_.notify_all();
    *ticket = id;
    return Hold::Held;
}

bool PushWakeups::cancel(uint64_t ticket) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(ticket);
    if (it == entries_.end()) return false;
    eraseLocked(it);
    return true;
}

void PushWakeups::pushQueued(int64_t id, const std::string& device) {
    std::vector<Wake> wakes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto now = Clock::now();
        if (!announced_.emplace(id, now).second) return;
        ++seq_;
        if (device.empty())
            lastForAll_ = seq_;
        else
            recent_[device] = Recent{seq_, now};
        takeFor(device, &wakes);
    }
    for (Wake& w : wakes) w(Reason::Push);
}

size_t PushWakeups::held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

bool PushWakeups::listening() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return listening_;
}

void PushWakeups::takeFor(const std::string& device, std::vector<Wake>* out) {
    if (device.empty()) {
        out->reserve(out->size() + entries_.size());
        for (auto& e : entries_) out->push_back(std::move(e.second.wake));
        entries_.clear();
        byDevice_.clear();
        deadlines_.clear();
        return;
    }
    auto range = byDevice_.equal_range(device);
    std::vector<uint64_t> tickets;
    for (auto it = range.first; it != range.second; ++it) tickets.push_back(it->second);
    for (uint64_t t : tickets) {
        auto it = entries_.find(t);
        if (it == entries_.end()) continue;
        out->push_back(std::move(it->second.wake));
        eraseLocked(it);
    }
}

void PushWakeups::eraseLocked(std::unordered_map<uint64_t, Entry>::iterator it) {
    uint64_t ticket = it->first;
    auto devices = byDevice_.equal_range(it->second.device);
    for (auto d = devices.first; d != devices.second; ++d)
        if (d->second == ticket) {
            byDevice_.erase(d);
            break;
        }
    auto times = deadlines_.equal_range(it->second.deadline);
    for (auto d = times.first; d != times.second; ++d)
        if (d->second == ticket) {
            deadlines_.erase(d);
            break;
        }
    entries_.erase(it);
}

void PushWakeups::timerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    auto nextSweep = Clock::now() + settings_.sweepInterval;
    while (!stopping_) {
        auto now = Clock::now();
        if (!deadlines_.empty() && deadlines_.begin()->first <= now) {
            std::vector<Wake> wakes;
            while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
                auto it = entries_.find(deadlines_.begin()->second);
                wakes.push_back(std::move(it->second.wake));
                eraseLocked(it);
            }
            lock.unlock();
            for (Wake& w : wakes) w(Reason::Deadline);
            lock.lock();
            continue;
        }
        if (now >= nextSweep) {
            // Forget what no poll can still ask about.
            for (auto it = recent_.begin(); it != recent_.end();) {
                if (now - it->second.at > kRecentMemory) {
                    forgottenBelow_ = std::max(forgottenBelow_, it->second.seq);
                    it = recent_.erase(it);
                } else {
                    ++it;
                }
            }
            for (auto it = announced_.begin(); it != announced_.end();)
                it = now - it->second > kAnnouncedMemory ? announced_.erase(it) : std::next(it);
            bool anyone = !entries_.empty();
            lock.unlock();
            if (anyone) sweep();
            lock.lock();
            nextSweep = Clock::now() + settings_.sweepInterval;
            continue;
        }
        auto until = nextSweep;
        if (!deadlines_.empty() && deadlines_.begin()->first < until) until = deadlines_.begin()->first;
        changed_.wait_until(lock, until);
    }
}

void PushWakeups::sweep() {
    std::vector<std::pair<int64_t, std::string>> waiting;
    int64_t since = static_cast<int64_t>(std::time(nullptr)) - kSweepHorizonSeconds;
    if (!store_.waitingPushesSince(since, &waiting)) {
        std::fprintf(stderr, "glimzo-server: push wake-ups: cannot read the push queue: %s\n",
                     Store::lastError().c_str());
        return;
    }
    for (const auto& p : waiting) pushQueued(p.first, p.second);
}

void PushWakeups::listenLoop() {
    auto backoff = std::chrono::milliseconds(250);
    bool complained = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
        }
        PGconn* conn = PQconnectdb(settings_.listenAddress.c_str());
        bool ok = PQstatus(conn) == CONNECTION_OK;
        if (ok) {
            PGresult* r = PQexec(conn, (std::string("LISTEN ") + kPushChannel).c_str());
            ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        if (!ok) {
            if (!complained)
                std::fprintf(stderr,
                             "glimzo-server: push wake-ups: cannot listen on PostgreSQL (%s); held polls rely on "
                             "the slow look at the queue until it comes back\n",
                             PQerrorMessage(conn));
            complained = true;
            PQfinish(conn);
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait_for(lock, backoff, [this] { return stopping_; });
            backoff = std::min(backoff * 2, std::chrono::milliseconds(10000));
            continue;
        }
        if (complained) std::fprintf(stderr, "glimzo-server: push wake-ups: listening on PostgreSQL again\n");
        complained = false;
        backoff = std::chrono::milliseconds(250);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            listening_ = true;
        }
        // Notices sent while nobody listened are lost; the slow look finds their pushes.
        bool stop = false;
        while (!stop) {
            pollfd fds[2] = {{PQsocket(conn), POLLIN, 0}, {stopFd_, POLLIN, 0}};
            int n = ::poll(fds, 2, 30000);
            if (n < 0 && errno != EINTR) break;
            if (fds[1].revents) {
                stop = true;
                break;
            }
            if (n == 0) {
                // Quiet for a while: make sure the connection is still there.
                PGresult* r = PQexec(conn, "SELECT 1");
                bool alive = PQresultStatus(r) == PGRES_TUPLES_OK;
                PQclear(r);
                if (!alive) break;
            } else if (!PQconsumeInput(conn)) {
                break;
            }
            while (PGnotify* notice = PQnotifies(conn)) {
                int64_t id = 0;
                std::string device;
                if (parseNotice(notice->extra, &id, &device)) pushQueued(id, device);
                PQfreemem(notice);
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            listening_ = false;
        }
        PQfinish(conn);
        if (stop) return;
        std::fprintf(stderr, "glimzo-server: push wake-ups: lost the PostgreSQL listener; reconnecting\n");
    }
}

}  // namespace glimzo::server
