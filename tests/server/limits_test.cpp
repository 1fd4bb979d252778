// What one client may cost the server: slow heads from thousands of connections, the range
// bomb, endless chunked bodies and headers, oversized bodies, too many connections from one
// address; error answers that stay valid UTF-8 JSON; media ranges; the command line. The attacks
// run against a real glimzo-server process, whose memory is read from /proc.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "engine/Utf8.h"
#include "server/HttpNetwork.h"
#include "server/server_fixture.h"
#include "support/ServerProcess.h"

using namespace servertest;
using glimzo::server::HttpLimits;
using glimzo::server::HttpRequest;
using glimzo::server::parseRequest;
using Clock = std::chrono::steady_clock;

namespace {

// A blocking TCP connection to 127.0.0.1:port from `source` (127.0.0.x), reads timing out after
// `timeoutSeconds`; -1 when it could not connect.
int connectFrom(const char* source, int port, int timeoutSeconds = 10) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval tv{timeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads until the peer closes or the read times out.
std::string readAll(int fd) {
    std::string text;
    char buf[16384];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
}

// Reads one answer: its head, then as many bytes as its Content-Length says (or until the
// peer closes or the read times out).
std::string readAnswer(int fd) {
    std::string text;
    char buf[16384];
    for (;;) {
        size_t end = text.find("\r\n\r\n");
        if (end != std::string::npos) {
            size_t at = text.find("Content-Length: ");
            if (at != std::string::npos && at < end &&
                text.size() >= end + 4 + std::strtoull(text.c_str() + at + 16, nullptr, 10))
                return text;
        }
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return text;
        text.append(buf, static_cast<size_t>(n));
    }
}

int statusOf(const std::string& answer) {
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return -1;
    return std::atoi(answer.c_str() + 9);
}

std::string bodyOf(const std::string& answer) {
    size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

// One request on a fresh connection from 127.0.0.1; the whole answer.
std::string ask(int port, const std::string& request) {
    int fd = connectFrom("127.0.0.1", port);
    if (fd < 0) return {};
    std::string answer = sendAll(fd, request) ? readAnswer(fd) : std::string();
    close(fd);
    return answer;
}

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM", "Threads" as a count).
long procStatus(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

void raiseOpenFiles(rlim_t wanted) {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return;
    if (r.rlim_cur < wanted) {
        r.rlim_cur = std::min(wanted, r.rlim_max);
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

// A picture of the demo content.
const char* const kDemoPicture = "/media/ads/lantern-maze.png";

}  // namespace

TEST(Limits, twoThousandSlowHeadsFromOneAddressLeaveHealthAnsweringAndEndAt408WhenTheHeadTimeRunsOut) {
    raiseOpenFiles(8192);
    ServerProcess s;
    ASSERT_TRUE(s.start({"--head-timeout", "3", "--max-connections-per-address", "4000"}));
    // Each connection sends the start of a head, then one byte at a time.
    std::vector<int> slow;
    for (int i = 0; i < 2000; ++i) {
        int fd = connectFrom("127.0.0.2", s.port());
        if (fd < 0) break;
        if (!sendAll(fd, "GET /health HTTP/1.1\r\nHost: x\r\nX-Slow: ")) {
            close(fd);
            break;
        }
        slow.push_back(fd);
    }
    ASSERT_EQ(2000u, slow.size());
    // While they trickle, every probe from another address is answered (the bound is only a
    // liveness bound for a loaded machine; the figures are the benchmark's).
    auto until = Clock::now() + std::chrono::milliseconds(1500);
    int probes = 0;
    while (Clock::now() < until) {
        for (int fd : slow) send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        auto asked = Clock::now();
        std::string answer = ask(s.port(), "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(200, statusOf(answer));
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(5));
        ++probes;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GE(probes, 5);
    // A connection waiting costs no thread: the server has its fixed pools, far fewer threads
    // than connections.
    long threads = procStatus(s.pid(), "Threads");
    EXPECT_GT(threads, 0);
    EXPECT_LT(threads, 200);
    // Three seconds after its first byte each head is cut off with 408 and its connection closed,
    // though bytes kept coming.
    int answered408 = 0;
    for (int fd : slow) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    auto deadline = Clock::now() + std::chrono::seconds(20);
    std::vector<std::string> answers(slow.size());
    std::vector<bool> closed(slow.size(), false);
    size_t open = slow.size();
    while (open > 0 && Clock::now() < deadline) {
        for (size_t i = 0; i < slow.size(); ++i) {
            if (closed[i]) continue;
            send(slow[i], "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            char buf[512];
            ssize_t n;
            while ((n = recv(slow[i], buf, sizeof buf, 0)) > 0) answers[i].append(buf, static_cast<size_t>(n));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                closed[i] = true;
                --open;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (size_t i = 0; i < slow.size(); ++i) {
        if (statusOf(answers[i]) == 408) ++answered408;
        close(slow[i]);
    }
    EXPECT_EQ(0u, open) << "connections still open after the head deadline";
    EXPECT_EQ(2000, answered408);
}

TEST(Limits, theRangeBombEndlessChunkedBodiesAndHeadersAndOversizedBodiesAreRefusedInLittleMemory) {
    ServerProcess s;
    ASSERT_TRUE(s.seedDemo());
    ASSERT_TRUE(s.start());
    const std::string picture = kDemoPicture;
    std::string whole = ask(s.port(), "GET " + picture + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(200, statusOf(whole));
    const size_t size = bodyOf(whole).size();
    ASSERT_GT(size, 10000u);
    long idle = procStatus(s.pid(), "VmRSS");
    ASSERT_GT(idle, 0);

    // 2,000 ranges, sixteen requests at once: each gets the whole file once.
    std::string ranges = "bytes=0-";
    for (int i = 1; i < 2000; ++i) ranges += ",0-";
    std::vector<std::future<std::string>> bombs;
    for (int i = 0; i < 16; ++i)
        bombs.push_back(std::async(std::launch::async, [&] {
            return ask(s.port(), "GET " + picture + " HTTP/1.1\r\nHost: x\r\nRange: " + ranges +
                                     "\r\nConnection: close\r\n\r\n");
        }));
    for (auto& b : bombs) {
        std::string answer = b.get();
        EXPECT_EQ(200, statusOf(answer));
        EXPECT_EQ(size, bodyOf(answer).size());
    }

    // Bodies and heads without end: sent until the server refuses (at most 1 GB, 60 s each).
    struct Flood {
        const char* what;
        std::string head;
        std::string piece;
        int status;  // what the server answers, when the answer arrives before the reset
    };
    const std::string chunk(64 * 1024, 'x');
    char sizeLine[32];
    std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", chunk.size());
    std::string headerLines;
    for (int i = 0; i < 1000; ++i) headerLines += "X-Header-" + std::to_string(i) + ": value\r\n";
    const Flood floods[] = {
        {"a chunked body", "POST /glimzo/backup HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
         std::string(sizeLine) + chunk + "\r\n", 413},
        {"headers", "GET /health HTTP/1.1\r\nHost: x\r\n", headerLines, 431},
    };
    for (const Flood& f : floods) {
        int fd = connectFrom("127.0.0.1", s.port());
        ASSERT_GE(fd, 0);
        size_t sent = 0;
        bool refused = !sendAll(fd, f.head);
        auto until = Clock::now() + std::chrono::seconds(60);
        while (!refused && sent < (1u << 30) && Clock::now() < until) {
            if (!sendAll(fd, f.piece)) refused = true;
            else sent += f.piece.size();
        }
        EXPECT_TRUE(refused) << f.what << " was read to the end";
        EXPECT_LT(sent, 64u << 20) << f.what;
        std::string answer = readAll(fd);
        close(fd);
        if (!answer.empty()) {
            EXPECT_EQ(f.status, statusOf(answer)) << f.what;
        }
    }
    // 100,000 header fields in one go, and a body announced larger than allowed: answered at once,
    // the body never read.
    std::string many = "GET /health HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 100000; ++i) many += "X: y\r\n";
    std::string answer = ask(s.port(), many + "\r\n");
    EXPECT_TRUE(answer.empty() || statusOf(answer) == 431) << answer.substr(0, 80);
    int fd = connectFrom("127.0.0.1", s.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "POST /glimzo/backup HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000\r\n\r\n"));
    answer = readAll(fd);
    close(fd);
    EXPECT_EQ(413, statusOf(answer));
    EXPECT_TRUE(parseJson(bodyOf(answer)).HasMember("error"));

    // The peak stayed within 100 MB of idle, and the server gives its memory back afterwards.
    long peak = procStatus(s.pid(), "VmHWM");
    EXPECT_LT(peak - idle, 100 * 1024) << "idle " << idle << " kB, peak " << peak << " kB";
    long now = procStatus(s.pid(), "VmRSS");
    for (int i = 0; i < 100 && now - idle >= 50 * 1024; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        now = procStatus(s.pid(), "VmRSS");
    }
    EXPECT_LT(now - idle, 50 * 1024) << "idle " << idle << " kB, after " << now << " kB";
    EXPECT_EQ(200, statusOf(ask(s.port(), "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")));
}

TEST(Connections, theRequestReaderReadsOrRefusesTheSameWhateverPiecesTheBytesComeIn) {
    HttpLimits limits;
    limits.maxHeadBytes = 256;
    limits.maxHeaderCount = 4;
    limits.maxBodyBytes = 8;
    const std::string longLine = "GET /" + std::string(300, 'a') + " HTTP/1.1\r\n\r\n";
    const std::string longHead = "GET / HTTP/1.1\r\nA: " + std::string(300, 'a') + "\r\n\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        int refusal;  // -1: read
        std::string path, cmd, body;
    } cases[] = {
        {"query", "GET /Trelmo/p%2Ehp?cmd=0&a=%20b+c HTTP/1.1\r\nHost: x\r\n\r\n", -1, "/Trelmo/p.hp", "0", ""},
        {"length", "POST /b HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", -1, "/b", "", "abc"},
        {"chunked", "POST /b HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n1\r\nc\r\n0\r\n\r\n", -1, "/b", "", "abc"},
        {"fields", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n", 431, "", "", ""},
        {"body", "POST /b HTTP/1.1\r\nContent-Length: 9\r\n\r\n", 413, "", "", ""},
        {"chunks", "POST /b HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n123456789\r\n0\r\n\r\n", 413, "", "", ""},
        {"line", longLine, 414, "", "", ""},
        {"head", longHead, 431, "", "", ""},
        {"garbage", "GARBAGE\r\n\r\n", 400, "", "", ""},
        {"cut short", "GET / HTTP/1.1\r\nHost:", 0, "", "", ""},
    };
    for (const Case& c : cases) {
        for (size_t piece : {size_t(1), size_t(7), size_t(4096)}) {
            HttpRequest request;
            int refusal = -2;
            bool read = parseRequest(c.bytes, limits, piece, &request, &refusal);
            EXPECT_EQ(c.refusal < 0, read) << c.what << ", pieces of " << piece;
            if (c.refusal >= 0) {
                EXPECT_EQ(c.refusal, refusal) << c.what << ", pieces of " << piece;
                continue;
            }
            EXPECT_EQ(c.path, request.path) << c.what;
            EXPECT_EQ(c.cmd, request.param("cmd")) << c.what;
            EXPECT_EQ(c.body, request.body) << c.what;
        }
    }
    HttpRequest query;
    int refusal = 0;
    ASSERT_TRUE(parseRequest(cases[0].bytes, limits, 3, &query, &refusal));
    EXPECT_EQ(" b c", query.param("a"));
    EXPECT_EQ("x", query.header("host"));
}

TEST(Connections, oneKeptAliveConnectionCarriesPipelinedSplitAndContinuedRequestsInOrder) {
    InProcessServer s;
    ASSERT_TRUE(s.start());
    int fd = connectFrom("127.0.0.1", s.port);
    ASSERT_GE(fd, 0);
    // Reads until `done` holds for what came, or the read times out.
    auto readUntil = [fd](const std::function<bool(const std::string&)>& done) {
        std::string text;
        char buf[4096];
        while (!done(text)) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
        }
        return text;
    };
    const std::string ok = "{\"status\":\"ok\"}";
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };

    // Two requests in one send: a HEAD (its answer has no body) and a GET, answered in order.
    ASSERT_TRUE(sendAll(fd, "HEAD /health HTTP/1.1\r\nHost: x\r\n\r\nGET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::string two = readUntil([&](const std::string& t) { return count(t, "HTTP/1.1 200 OK") == 2 && count(t, ok) == 1; });
    EXPECT_EQ(2u, count(two, "HTTP/1.1 200 OK")) << two;
    EXPECT_EQ(two.size() - ok.size(), two.rfind(ok)) << "only the GET's answer has a body: " << two;

    // A head that arrives in pieces.
    for (const char* piece : {"GET /hea", "lth HTTP/1.1\r\nHo", "st: x\r\n", "\r\n"}) {
        ASSERT_TRUE(sendAll(fd, piece));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(200, statusOf(readAnswer(fd)));

    // A client that asks before it sends its body is told to go on, and the route reads the body.
    ASSERT_TRUE(sendAll(fd, "POST /glimzo/backup HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                            "Content-Type: application/json\r\nContent-Length: 3\r\n\r\n"));
    const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
    EXPECT_EQ(goOn, readUntil([&](const std::string& t) { return t.size() >= goOn.size(); }));
    ASSERT_TRUE(sendAll(fd, "abc"));
    std::string refused = readAnswer(fd);
    EXPECT_EQ(400, statusOf(refused));
    EXPECT_NE(std::string::npos, bodyOf(refused).find("not JSON")) << refused;

    // And the connection is still there for the next one.
    ASSERT_TRUE(sendAll(fd, "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(200, statusOf(readAll(fd)));
    close(fd);
}

TEST(Limits, oneAddressGetsNoMoreConnectionsThanItsCapAndOthersAreServed) {
    InProcessServer s;
    s.limits.maxConnectionsPerAddress = 5;
    ASSERT_TRUE(s.start());
    std::vector<int> held;
    for (int i = 0; i < 5; ++i) held.push_back(connectFrom("127.0.0.2", s.port));
    for (int fd : held) ASSERT_GE(fd, 0);
    for (int i = 0; i < 500 && s.server->openConnections("127.0.0.2") < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(5, s.server->openConnections("127.0.0.2"));
    // The sixth is closed at once, unanswered.
    int extra = connectFrom("127.0.0.2", s.port);
    ASSERT_GE(extra, 0);
    sendAll(extra, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(-1, statusOf(readAll(extra)));
    close(extra);
    // Another address is served as ever; a freed place is taken again.
    EXPECT_EQ(200, s.get("/health"));
    close(held.back());
    held.pop_back();
    for (int i = 0; i < 500 && s.server->openConnections("127.0.0.2") > 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int again = connectFrom("127.0.0.2", s.port);
    ASSERT_GE(again, 0);
    sendAll(again, "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(200, statusOf(readAll(again)));
    close(again);
    for (int fd : held) close(fd);
}

TEST(Limits, everyErrorAnswerIsValidUtf8JsonWhateverTheRequestHeld) {
    InProcessServer s;
    s.limits.maxHeadBytes = 4096;
    s.limits.maxBodyBytes = 2048;
    s.limits.headTimeoutSeconds = 1;
    ASSERT_TRUE(s.start());
    const std::string junk = "\xff\xfe\xc3\x28\xed\xa0\x80\xf8\x88\x80\x80\x80";
    struct Case {
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"GET /" + junk + " HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"GET /%ff%fe%c3%28 HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"GET /media/%ff%fe.png HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"GET /Trelmo/processRequest.php?cmd=" + junk + " HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"GET /Trelmo/getEvent.php?idEvent=%ff HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"G" + junk + "T / HTTP/1.1\r\n\r\n", 400},
        {junk + "\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\n" + junk + ": x\r\n\r\n", 400},
        {"GET /health HTTP/1.1\r\nHost: x\r\nX-" + std::string(5000, 'a') + ": " + junk + "\r\n\r\n", 431},
        {"GET /" + std::string(5000, 'a') + junk + " HTTP/1.1\r\n\r\n", 414},
        {"POST /glimzo/backup HTTP/1.1\r\nHost: x\r\nContent-Length: 3000\r\n\r\n" + junk, 413},
        {"POST /glimzo/backup HTTP/1.1\r\nHost: x\r\nContent-Length: 12\r\n\r\n" + junk, 400},
        {"POST /glimzo/restore HTTP/1.1\r\nHost: x\r\nContent-Length: 12\r\n\r\n" + junk, 400},
        {"POST /glimzo/backup HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"DELETE /health HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"GET /health HTTP/1.1\r\nHost: x\r\nX-Slow: ", 408},  // the head never ends
    };
    for (const Case& c : cases) {
        std::string answer = ask(s.port, c.request);
        std::string shown = engine::validUtf8(c.request.substr(0, 60));
        EXPECT_EQ(c.status, statusOf(answer)) << shown << "\n" << engine::validUtf8(answer.substr(0, 200));
        std::string body = bodyOf(answer);
        EXPECT_EQ(engine::validUtf8(body), body) << shown;
        rapidjson::Document d = parseJson(body);
        EXPECT_TRUE(d.IsObject() && d.HasMember("error") && d["error"].IsString()) << shown << ": " << body;
    }
}

TEST(Media, aRangeOfOneSpanIsAnswered206AndSeveralOrOddOnesGetTheWholeFile) {
    struct Case {
        const char* header;
        glimzo::server::MediaRange::Kind kind;
        uint64_t first, last;
    };
    using R = glimzo::server::MediaRange;
    const uint64_t size = 1000;
    const Case cases[] = {
        {"", R::Whole, 0, 0},
        {"bytes=0-99", R::Part, 0, 99},
        {"bytes=990-", R::Part, 990, 999},
        {"bytes=-10", R::Part, 990, 999},
        {"bytes=-5000", R::Part, 0, 999},
        {"bytes=500-100000", R::Part, 500, 999},
        {"BYTES=1-1", R::Part, 1, 1},
        {"bytes=1000-", R::Unsatisfiable, 0, 0},
        {"bytes=-0", R::Unsatisfiable, 0, 0},
        {"bytes=0-,0-", R::Whole, 0, 0},
        {"bytes=0-10,5-20", R::Whole, 0, 0},
        {"bytes=5-1", R::Whole, 0, 0},
        {"bytes=a-b", R::Whole, 0, 0},
        {"bytes=99999999999999999999-", R::Whole, 0, 0},
        {"items=0-1", R::Whole, 0, 0},
        {"bytes=", R::Whole, 0, 0},
    };
    for (const Case& c : cases) {
        R r = glimzo::server::mediaRange(c.header, size);
        EXPECT_EQ(c.kind, r.kind) << c.header;
        if (c.kind == R::Part) {
            EXPECT_EQ(c.first, r.first) << c.header;
            EXPECT_EQ(c.last, r.last) << c.header;
        }
    }

    // Through HTTP: the bytes asked for, with their Content-Range.
    InProcessServer s;
    ASSERT_TRUE(s.start());
    std::string data;
    for (int i = 0; i < 300000; ++i) data += static_cast<char>('a' + i % 26);
    std::ofstream(s.media + "/big.txt", std::ios::binary) << data;
    std::string part = ask(s.port, "GET /media/big.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=100000-100009\r\n"
                                   "Connection: close\r\n\r\n");
    EXPECT_EQ(206, statusOf(part));
    EXPECT_EQ(data.substr(100000, 10), bodyOf(part));
    EXPECT_NE(std::string::npos, part.find("Content-Range: bytes 100000-100009/300000"));
    std::string all = ask(s.port, "GET /media/big.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=0-5,2-9\r\n"
                                  "Connection: close\r\n\r\n");
    EXPECT_EQ(200, statusOf(all));
    EXPECT_EQ(data, bodyOf(all));
    std::string none = ask(s.port, "GET /media/big.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=300000-\r\n"
                                   "Connection: close\r\n\r\n");
    EXPECT_EQ(416, statusOf(none));
    EXPECT_NE(std::string::npos, none.find("Content-Range: bytes */300000"));
    std::string head = ask(s.port, "HEAD /media/big.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(200, statusOf(head));
    EXPECT_NE(std::string::npos, head.find("Content-Length: 300000"));
    EXPECT_EQ("", bodyOf(head));
}

TEST(ServerCommandLine, versionHelpAndBadOptionsAnswerAsDocumented) {
    struct Case {
        std::string args;
        int exit;
        const char* firstLine;  // of standard output for exit 0, of standard error otherwise
    };
    const Case cases[] = {
        {"--version", 0, "glimzo-server 1.0.0"},
        {"--help", 0, "usage: glimzo-server serve"},
        {"serve --help", 0, "usage: glimzo-server serve"},
        {"--bogus", 2, "glimzo-server: unknown option --bogus"},
        {"serve --db", 2, "glimzo-server: --db needs a value"},
        {"serve --db sqlite:x --bogus", 2, "glimzo-server: unknown option --bogus"},
        {"serve --db sqlite:x --max-body-bytes 12", 2, "glimzo-server: --max-body-bytes does not take 12"},
        {"serve --db sqlite:x --head-timeout x", 2, "glimzo-server: --head-timeout does not take x"},
        {"serve --db sqlite:x stray", 2, "glimzo-server: unexpected argument stray"},
        {"serve --media /tmp", 2, "glimzo-server: --db DB is needed"},
        {"launch", 2, "glimzo-server: unknown command launch"},
    };
    for (const Case& c : cases) {
        std::string out = "/tmp/glimzo-cli-" + std::to_string(getpid()) + ".txt";
        std::string cmd = ServerProcess::binary() + " " + c.args + (c.exit == 0 ? " 2>/dev/null >" : " 2>") + out +
                          (c.exit == 0 ? "" : " >/dev/null");
        int status = std::system(cmd.c_str());
        std::ifstream in(out);
        std::string first, all, line;
        std::getline(in, first);
        all = first;
        while (std::getline(in, line)) all += "\n" + line;
        std::remove(out.c_str());
        EXPECT_EQ(c.exit, WEXITSTATUS(status)) << c.args;
        EXPECT_EQ(c.firstLine, first.substr(0, std::string(c.firstLine).size())) << c.args;
        if (c.exit == 2) {
            EXPECT_NE(std::string::npos, all.find("usage: glimzo-server")) << c.args;
        }
        if (c.args == "--help") {
            for (const char* option : {"--max-body-bytes", "--head-timeout", "--max-connections-per-address",
                                       "--max-headers", "--io-threads", "--threads"})
                EXPECT_NE(std::string::npos, all.find(option)) << option;
        }
    }
}
