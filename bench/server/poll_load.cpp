// Background load for bench/server_bench.sh: many held push polls and many slow connections
// against one glimzo-server on loopback, from one thread on epoll. Each poll connection asks
// GET /glimzo/push/poll for a device of its own and asks again as soon as it is answered; each
// slow connection sends a request head one byte every few seconds and opens a new connection
// when the server closes it. Connections come from 127.0.0.2 to 127.0.0.9 in turn.
//   poll_load PORT POLLS SLOW SECONDS
// Prints "ready" once every connection is open, then one status line a second.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Conn {
    int fd = -1;
    bool slow = false;
    int index = 0;
    bool connected = false;
    std::string in;
    size_t sentHead = 0;  // slow: bytes of the head sent so far
    Clock::time_point nextByte;
};

int port = 0;
int epollFd = -1;
long answers = 0, reconnects = 0, failures = 0;
const std::string kSlowHead = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\r\n";

bool openConn(Conn& c) {
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c.fd < 0) return false;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f000002u + static_cast<uint32_t>(c.index % 8));
    if (bind(c.fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        close(c.fd);
        c.fd = -1;
        return false;
    }
    int one = 1;
    setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int r = connect(c.fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (r != 0 && errno != EINPROGRESS) {
        close(c.fd);
        c.fd = -1;
        return false;
    }
    c.connected = false;
    c.in.clear();
    c.sentHead = 0;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
    ev.data.ptr = &c;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, c.fd, &ev);
    return true;
}

void closeConn(Conn& c) {
    if (c.fd >= 0) {
        epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
        close(c.fd);
    }
    c.fd = -1;
    c.connected = false;
}

void sendPoll(Conn& c) {
    std::string req = "GET /glimzo/push/poll?device=bench-" + std::to_string(c.index) +
                      "&wait=10 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (send(c.fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) ++failures;
}

// Takes whole answers out of c.in; how many.
int takeAnswers(Conn& c) {
    int n = 0;
    for (;;) {
        size_t end = c.in.find("\r\n\r\n");
        if (end == std::string::npos) return n;
        size_t length = 0;
        size_t at = c.in.find("ontent-Length:");
        if (at != std::string::npos && at < end) length = std::strtoul(c.in.c_str() + at + 14, nullptr, 10);
        if (c.in.size() < end + 4 + length) return n;
        c.in.erase(0, end + 4 + length);
        ++n;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: poll_load PORT POLLS SLOW SECONDS\n");
        return 2;
    }
    port = std::atoi(argv[1]);
    int polls = std::atoi(argv[2]), slow = std::atoi(argv[3]), seconds = std::atoi(argv[4]);
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    std::vector<Conn> conns(static_cast<size_t>(polls + slow));
    for (size_t i = 0; i < conns.size(); ++i) {
        conns[i].index = static_cast<int>(i);
        conns[i].slow = static_cast<int>(i) >= polls;
    }
    auto start = Clock::now(), stopAt = start + std::chrono::seconds(seconds);
    size_t opened = 0;
    bool ready = false;
    auto nextReport = start + std::chrono::seconds(1);
    std::vector<epoll_event> events(1024);
    while (Clock::now() < stopAt) {
        // Opens connections in batches, so that the listen queue never overflows.
        for (int k = 0; k < 200 && opened < conns.size(); ++k, ++opened)
            if (!openConn(conns[opened])) ++failures;
        int n = epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), 20);
        auto now = Clock::now();
        for (int i = 0; i < n; ++i) {
            Conn& c = *static_cast<Conn*>(events[i].data.ptr);
            if (c.fd < 0) continue;
            if (!c.connected && (events[i].events & EPOLLOUT)) {
                int err = 0;
                socklen_t len = sizeof err;
                getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err != 0) {
                    ++failures;
                    closeConn(c);
                    continue;
                }
                c.connected = true;
                epoll_event ev{};
                ev.events = EPOLLIN | EPOLLRDHUP;
                ev.data.ptr = &c;
                epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &ev);
                if (c.slow) {
                    c.nextByte = now;
                } else {
                    sendPoll(c);
                }
            }
            if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
                char buf[4096];
                ssize_t got;
                bool closed = false;
                while ((got = recv(c.fd, buf, sizeof buf, 0)) > 0) c.in.append(buf, static_cast<size_t>(got));
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
                if (!c.slow) {
                    int done = takeAnswers(c);
                    answers += done;
                    if (done > 0 && !closed) sendPoll(c);
                }
                if (closed) {
                    closeConn(c);
                    ++reconnects;
                    if (!openConn(c)) ++failures;
                }
            }
        }
        // The slow connections' next byte, every 5 s.
        for (size_t i = static_cast<size_t>(polls); i < conns.size(); ++i) {
            Conn& c = conns[i];
            if (c.fd < 0 || !c.connected || now < c.nextByte || c.sentHead >= kSlowHead.size() - 4) continue;
            if (send(c.fd, kSlowHead.data() + c.sentHead, 1, MSG_NOSIGNAL) == 1) ++c.sentHead;
            c.nextByte = now + std::chrono::seconds(5);
        }
        if (now >= nextReport) {
            int open = 0;
            for (const Conn& c : conns) open += c.connected ? 1 : 0;
            if (!ready && opened == conns.size() && open == static_cast<int>(conns.size())) {
                ready = true;
                std::printf("ready\n");
            }
            std::printf("open %d answers %ld reconnects %ld failures %ld\n", open, answers, reconnects, failures);
            std::fflush(stdout);
            nextReport = now + std::chrono::seconds(1);
        }
    }
    for (Conn& c : conns) closeConn(c);
    return 0;
}
