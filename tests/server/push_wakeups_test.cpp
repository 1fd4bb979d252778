// Held push polls and their wake-ups: the hub on its own (a push queued between a poll's look and
// its hold is not missed, a push wakes only the polls it concerns, deadlines, cancel, the cap,
// stop), and real glimzo-server processes: a push queued by the admin tool wakes the polls held
// by two servers on one PostgreSQL database at once, and a server on SQLite by its slow look; a
// poll not concerned waits its time out; SIGTERM answers the held polls.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "server/PushWakeups.h"
#include "server/Store.h"
#include "server/server_fixture.h"
#include "support/ServerProcess.h"

using namespace servertest;
using glimzo::server::PushWakeups;
using Clock = std::chrono::steady_clock;

namespace {

using Reason = PushWakeups::Reason;

struct Woken {
    std::mutex mutex;
    std::vector<std::pair<std::string, Reason>> seen;
    PushWakeups::Wake as(const std::string& name) {
        return [this, name](Reason r) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.emplace_back(name, r);
        };
    }
    std::vector<std::pair<std::string, Reason>> take() {
        std::lock_guard<std::mutex> lock(mutex);
        auto out = seen;
        seen.clear();
        return out;
    }
};

}  // namespace

TEST(PushWakeupHub, wakesOnlyThePollsAPushConcernsAndNeverMissesOneQueuedBeforeTheHold) {
    InProcessServer s;
    std::string error;
    auto store = glimzo::server::Store::open(s.db, &error);
    ASSERT_TRUE(store) << error;
    PushWakeups::Settings settings;
    settings.sweepInterval = std::chrono::hours(1);  // only explicit wake-ups here
    settings.maxHeld = 3;
    PushWakeups hub(*store, settings);
    hub.start();
    Woken woken;
    auto later = Clock::now() + std::chrono::hours(1);
    uint64_t a = 0, b = 0, c = 0, t = 0;

    uint64_t mark = hub.mark();
    ASSERT_EQ(PushWakeups::Hold::Held, hub.hold("dev-a", mark, later, woken.as("a"), &a));
    ASSERT_EQ(PushWakeups::Hold::Held, hub.hold("dev-b", mark, later, woken.as("b"), &b));
    ASSERT_EQ(PushWakeups::Hold::Held, hub.hold("dev-a", mark, later, woken.as("a2"), &c));
    EXPECT_EQ(PushWakeups::Hold::Full, hub.hold("dev-c", mark, later, woken.as("c"), &t)) << "the cap";
    EXPECT_EQ(3u, hub.held());

    hub.pushQueued(10, "dev-a");
    auto seen = woken.take();
    ASSERT_EQ(2u, seen.size()) << "both polls of dev-a, not dev-b";
    EXPECT_EQ(Reason::Push, seen[0].second);
    EXPECT_NE("b", seen[0].first);
    EXPECT_NE("b", seen[1].first);
    EXPECT_FALSE(hub.cancel(a)) << "already woken";
    hub.pushQueued(10, "dev-b");
    EXPECT_TRUE(woken.take().empty()) << "a push heard of twice wakes once";

    // A poll that looked at the store before push 11 was queued must look again, not wait.
    uint64_t before = hub.mark();
    hub.pushQueued(11, "dev-c");
    EXPECT_EQ(PushWakeups::Hold::LookAgain, hub.hold("dev-c", before, later, woken.as("c"), &t));
    EXPECT_EQ(PushWakeups::Hold::Held, hub.hold("dev-d", before, later, woken.as("d"), &t)) << "dev-d is not concerned";
    EXPECT_TRUE(hub.cancel(t));
    hub.pushQueued(12, "");
    EXPECT_EQ(PushWakeups::Hold::LookAgain, hub.hold("dev-d", before, later, woken.as("d"), &t))
        << "a push to every device concerns every poll";
    seen = woken.take();
    ASSERT_EQ(1u, seen.size()) << "the push to all woke dev-b";
    EXPECT_EQ("b", seen[0].first);

    // Deadlines are kept by the hub's one timer; stop answers the rest.
    ASSERT_EQ(PushWakeups::Hold::Held,
              hub.hold("dev-e", hub.mark(), Clock::now() + std::chrono::milliseconds(50), woken.as("e"), &t));
    ASSERT_EQ(PushWakeups::Hold::Held, hub.hold("dev-f", hub.mark(), later, woken.as("f"), &t));
    for (int i = 0; i < 400 && hub.held() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    seen = woken.take();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("e", seen[0].first);
    EXPECT_EQ(Reason::Deadline, seen[0].second);
    hub.stop();
    seen = woken.take();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(Reason::Stopping, seen[0].second);
    EXPECT_EQ(PushWakeups::Hold::Stopping, hub.hold("dev-g", hub.mark(), later, woken.as("g"), &t));
}

namespace {

// Queues a one-question pack for `device` with the admin tool (its own process); the push id.
int64_t queueByAdmin(const ServerProcess& s, const std::string& device) {
    std::string file = s.dir() + "/pack-" + device + ".json";
    std::ofstream(file) << R"({"arr":[["packs/p/a.png","packs/p/b.png","AB",["B","A"],"A","B","hint"]]})";
    std::string out;
    if (s.admin({"push", "queue", "--pack", file, "--title", "T", "--to", device}, &out) != 0) return -1;
    return std::atoll(out.c_str());
}

struct PollResult {
    int status = -1;
    int64_t id = -1;
    Clock::time_point answeredAt;
};

// Holds a poll on `port` for `device` in a thread of its own; the future gives its answer.
std::future<PollResult> pollAsync(int port, const std::string& device, int wait) {
    return std::async(std::launch::async, [port, device, wait] {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(wait + 20, 0);
        PollResult r;
        auto res = c.Get("/glimzo/push/poll?device=" + device + "&wait=" + std::to_string(wait));
        r.answeredAt = Clock::now();
        if (!res) return r;
        r.status = res->status;
        rapidjson::Document d;
        d.Parse(res->body.c_str());
        if (d.IsObject() && d.HasMember("id") && d["id"].IsInt64()) r.id = d["id"].GetInt64();
        return r;
    });
}

double millisSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

TEST(PushWakeupProcesses, aPushQueuedByTheAdminToolWakesPollsHeldByTwoServersOnOnePostgresqlAtOnce) {
    GLIMZO_DATABASE_OR_SKIP(Backend::Postgres, db);
    ServerProcess a(db), b(db);
    // The slow look is put off for a minute: only the notification can answer in time.
    ASSERT_TRUE(a.start({"--push-sweep-ms", "60000"}));
    ASSERT_TRUE(b.start({"--push-sweep-ms", "60000"}));

    // A first round gives both listeners time to come up; the second one counts.
    for (int round = 0; round < 2; ++round) {
        std::string device = round == 0 ? "warm-up" : "dev-1";
        Clock::time_point sent = Clock::now();
        auto onA = pollAsync(a.port(), device, 10);
        auto onB = pollAsync(b.port(), device, 10);
        auto other = pollAsync(b.port(), "not-" + device, 2);
        // Give the polls time to be held; a poll that comes late finds the push by itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int64_t id = queueByAdmin(a, device);
        Clock::time_point queued = Clock::now();
        ASSERT_GT(id, 0);
        PollResult ra = onA.get(), rb = onB.get(), ro = other.get();
        if (round == 0) continue;  // a listener may have come up after this round's push
        EXPECT_EQ(200, ra.status);
        EXPECT_EQ(id, ra.id);
        EXPECT_EQ(id, rb.id);
        EXPECT_EQ(0, ro.id) << "a poll for another device is not answered with it";
        {
            // The admin tool's commit was before its exit; a notification takes milliseconds.
            EXPECT_LT(millisSince(queued, ra.answeredAt), 500.0);
            EXPECT_LT(millisSince(queued, rb.answeredAt), 500.0);
            EXPECT_GT(millisSince(sent, ro.answeredAt), 1500.0) << "the other device's poll waited its 2 s";
        }
    }
}

TEST(PushWakeupProcesses, onSqliteTheSlowLookFindsAPushQueuedByTheAdminTool) {
    ServerProcess s;
    ASSERT_TRUE(s.start({"--push-sweep-ms", "500"}));
    auto held = pollAsync(s.port(), "dev-1", 10);
    auto other = pollAsync(s.port(), "dev-2", 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Clock::time_point before = Clock::now();
    int64_t id = queueByAdmin(s, "dev-1");
    ASSERT_GT(id, 0);
    PollResult r = held.get();
    EXPECT_EQ(id, r.id);
    EXPECT_LT(millisSince(before, r.answeredAt), 8000.0) << "well before the poll's 10 s";

    // SIGTERM answers the poll still held at once and the server ends cleanly.
    Clock::time_point stopAt = Clock::now();
    EXPECT_EQ(0, WEXITSTATUS(s.stop()));
    PollResult o = other.get();
    EXPECT_EQ(200, o.status);
    EXPECT_EQ(0, o.id);
    EXPECT_LT(millisSince(stopAt, o.answeredAt), 5000.0);
}

namespace {

// A connection from 127.0.0.`host` with one poll request sent; -1 on failure.
int sendRawPoll(int port, int host, const std::string& device) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f000000u + static_cast<uint32_t>(host));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string request = "GET /glimzo/push/poll?device=" + device + "&wait=10 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

// What arrives on `fd` within `ms` milliseconds (until the answer's body is complete).
std::string readAnswer(int fd, int ms) {
    std::string text;
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (poll(&p, 1, std::max(left, 0)) <= 0) break;
        char buf[2048];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        if (text.find("\r\n\r\n") != std::string::npos && text.back() == '}') break;
    }
    return text;
}

// Queues a push for `device` through the running server's own store, as a rule would.
int64_t queueIn(glimzo::server::HttpServer& server, const std::string& device) {
    glimzo::server::QueuedPush push;
    push.pushId = device;
    push.title = "T";
    push.payload = "{}";
    return server.store().queuePush(push);
}

}  // namespace

TEST(PushWakeupProcesses, twoThousandHeldPollsLeaveTheServerAnsweringAndStopAnswersThemAll) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 5000) GTEST_SKIP() << "this machine allows " << files.rlim_cur << " open files a process";
    InProcessServer s;
    ASSERT_TRUE(s.start());
    // From 127.0.0.2 to 127.0.0.9, under the connections allowed per address.
    const int polls = 2000;
    std::vector<int> fds;
    for (int i = 0; i < polls; ++i) {
        int fd = sendRawPoll(s.port, 2 + i % 8, "many-" + std::to_string(i));
        ASSERT_GE(fd, 0) << "poll " << i;
        fds.push_back(fd);
    }
    for (int i = 0; i < 2000 && s.server->heldPolls() < polls; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(polls, s.server->heldPolls());
    for (int probe = 0; probe < 10; ++probe) {
        Clock::time_point asked = Clock::now();
        EXPECT_EQ(200, s.get("/health"));
        EXPECT_LT(millisSince(asked, Clock::now()), 2000.0) << "a liveness bound, not a speed figure";
    }
    // A push for one of them answers that one only.
    int64_t id = queueIn(*s.server, "many-7");
    ASSERT_GT(id, 0);
    std::string answer = readAnswer(fds[7], 5000);
    EXPECT_NE(std::string::npos, answer.find("\"id\":" + std::to_string(id))) << answer;
    EXPECT_EQ("", readAnswer(fds[8], 0));
    EXPECT_EQ(polls - 1, s.server->heldPolls());

    std::thread stopper([&s] { s.stop(); });
    int answered = 0;
    for (int i = 0; i < polls; ++i) {
        if (i == 7) continue;
        std::string text = readAnswer(fds[i], 5000);
        answered += text.find("{\"id\":0}") != std::string::npos ? 1 : 0;
    }
    stopper.join();
    EXPECT_EQ(polls - 1, answered) << "stop answers every held poll";
    for (int fd : fds) close(fd);
}

// A client that closes (or resets) its connection while its poll is held takes the poll with it:
// the hub's place is freed long before the poll's wait would end, and the others stay held.
TEST(PushWakeupProcesses, aHeldPollWhoseClientLeavesIsDroppedAtOnceAndTheOthersStayHeld) {
    InProcessServer s;
    ASSERT_TRUE(s.start());
    std::vector<int> fds;
    for (const char* device : {"stays", "closes", "resets"}) {
        int fd = sendRawPoll(s.port, 2, device);
        ASSERT_GE(fd, 0) << device;
        fds.push_back(fd);
    }
    for (int i = 0; i < 500 && s.server->heldPolls() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(3, s.server->heldPolls());

    Clock::time_point left = Clock::now();
    close(fds[1]);
    linger reset{1, 0};
    setsockopt(fds[2], SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fds[2]);
    for (int i = 0; i < 800 && (s.server->heldPolls() > 1 || s.server->openConnections() > 1); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(1, s.server->heldPolls());
    // The polls wait 10 s; being dropped well before that is the client's leaving, not the wait.
    EXPECT_LT(millisSince(left, Clock::now()), 5000.0) << "a liveness bound, not a speed figure";
    EXPECT_EQ(1, s.server->openConnections());

    int64_t id = queueIn(*s.server, "stays");
    ASSERT_GT(id, 0);
    std::string answer = readAnswer(fds[0], 5000);
    EXPECT_NE(std::string::npos, answer.find("\"id\":" + std::to_string(id))) << answer;
    close(fds[0]);
}
