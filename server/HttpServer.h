// The HTTP layer of glimzo-server: the game's endpoints, the media folder and the health check
// on cpp-httplib, plain or with TLS. It checks every query value (presence, length, type) and
// hands the rest to Rules. `glimzo-server serve` runs one; tests run one in-process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/PushWakeups.h"
#include "server/Rules.h"
#include "server/Store.h"

namespace httplib {
class Server;
struct Request;
}

namespace glimzo::server {

struct ServeOptions {
    std::string db;     // "sqlite:PATH" or "postgresql://..."
    std::string media;  // the media folder
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string tlsCert, tlsKey;  // both or neither
    // Base of the media addresses in answers; "http(s)://HOST:PORT" of the listening socket by
    // default, or the request's Host when listening on every address.
    std::string publicUrl;
    // cpp-httplib gives each open connection a worker for as long as it is kept alive, so the
    // workers bound the connections served at once; the others wait in the listen queue.
    int threads = 0;  // 0: kDefaultThreads
    int dbConnections = 32;  // the store's pool, per process
    // Peers (a load balancer, a TLS proxy) whose X-Forwarded-For names the client: for them the
    // last address of that header is the one the gift-code brake counts.
    std::vector<std::string> trustedProxies;
    bool accessLog = false;
    // Push polls held open at once; past it a poll is told to come back later (503).
    int maxHeldPolls = 20000;
    // How often the queue is looked at for pushes whose wake-up went missing, or that came from
    // another process on SQLite (no notifications there).
    int pushSweepMillis = 2000;
    RuleSettings rules;
};

constexpr unsigned kDefaultThreads = 256;

// Debian's cpp-httplib listens with a backlog of 5, so a burst of new connections overflows the
// queue and clients wait for SYN retries (seconds). Call before binding; the returned function,
// called after binding, raises the backlog of the bound socket. The benchmark's hello-world
// anchor uses it too, so that both are measured alike.
std::function<void()> widenListenBacklog(httplib::Server& server);

// Reads "HOST:PORT" or "[V6HOST]:PORT"; false for anything else.
bool parseListen(const std::string& text, std::string* host, int* port);

class HttpServer {
public:
    // Opens the store (running its migrations) and sets up the routes. Null with `error` set.
    static std::unique_ptr<HttpServer> create(const ServeOptions& options, std::string* error);
    ~HttpServer();

    // Binds the listening socket; the port (the chosen one for port 0), or -1.
    int bind(std::string* error);
    // "HOST:PORT" as bound, IPv6 hosts in brackets.
    std::string listenAddress() const;
    // Serves until stop(); returns false when serving failed.
    bool run();
    // Answers the polls held open at once ({"id": 0}), then stops serving.
    void stop();
    Store& store() { return *store_; }
    PushWakeups& wakeups() { return *wakeups_; }
    // Push polls being held open right now, and how many may be at once.
    int heldPolls() const { return static_cast<int>(wakeups_->held()); }
    int maxHeldPolls() const { return maxHeldPolls_; }

private:
    HttpServer() = default;
    void installRoutes();
    void installPushPoll();
    std::string mediaBase(const std::string& hostHeader) const;
    std::string clientAddress(const httplib::Request& req) const;

    ServeOptions options_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Rules> rules_;
    std::unique_ptr<PushWakeups> wakeups_;
    std::unique_ptr<httplib::Server> http_;
    int boundPort_ = -1;
    std::function<void()> widenBacklog_;
    int maxHeldPolls_ = 0;
};

}  // namespace glimzo::server
