// The HTTP layer of glimzo-server: the game's endpoints, the media folder and the health check,
// written against the request/answer interface of HttpTypes.h and served by HttpNetwork, plain or
// with TLS. It checks every query value (presence, length, type) and hands the rest to Rules on
// the network layer's worker pool. `glimzo-server serve` runs one; tests run one in-process.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/HttpNetwork.h"
#include "server/HttpTypes.h"
#include "server/PushWakeups.h"
#include "server/Rules.h"
#include "server/Store.h"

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
    // The worker pool that runs the routes (rules and store); connections take no worker while
    // they wait, only while their request is worked on.
    int threads = 0;    // 0: kDefaultThreads
    int ioThreads = 0;  // threads reading and writing connections; 0: one per core, at most 4
    HttpLimits limits;
    int dbConnections = 32;  // the store's pool, per process
    // Peers (a load balancer, a TLS proxy) whose X-Forwarded-For names the client: for them the
    // last address of that header is the one the gift-code brake counts.
    std::vector<std::string> trustedProxies;
    bool accessLog = false;
    // Push polls held open at once; past it a poll is told to come back later (503). A held poll
    // costs a connection's few kilobytes and an entry on the wake-up hub, no thread.
    int maxHeldPolls = 20000;
    // How often the queue is looked at for pushes whose wake-up went missing, or that came from
    // another process on SQLite (no notifications there).
    int pushSweepMillis = 2000;
    RuleSettings rules;
};

// Enough for the store's waits without a thread per connection (a redemption waits for its
// group commit on no worker: the store's committer answers it).
constexpr unsigned kDefaultThreads = 64;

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

    // Requests answered from memory on the I/O threads (app info and house ads from the cache).
    uint64_t answeredFromMemory() const { return network_->answeredFromMemory(); }

    // Connections open right now (all, and from one peer address).
    int openConnections() const { return network_->openConnections(); }
    int openConnections(const std::string& address) const { return network_->openConnections(address); }

private:
    struct Route {
        std::string method;  // HEAD is served by the GET route
        std::string path;
        bool prefix;  // `path` is a prefix ("/media/")
        Handler handler;
        // Answers from memory on the I/O thread when it can (see FastHandler); may be empty.
        FastHandler fast;
        // Hands the request on from the I/O thread (see HandOver); may be empty.
        HandOver handOver;
    };

    HttpServer() = default;
    void installRoutes();
    void handle(const HttpRequest& req, Responder responder);
    std::optional<HttpReply> handleFast(const HttpRequest& req) const;
    bool handOver(const HttpRequest& req, const Responder& responder) const;
    // The route for the request's method and path; null when there is none (`allowed` then
    // lists the methods the path takes, if any).
    const Route* route(const HttpRequest& req, std::string* allowed) const;
    // The desktop push channel: one PushPoll per request, held on the wake-up hub.
    void pushPoll(const HttpRequest& req, Responder responder);
    std::string mediaBase(const std::string& hostHeader) const;
    // The media base when it does not depend on the request (a --public-url, or a listen
    // address that is not a wildcard), made once at bind(); empty otherwise.
    std::string fixedMediaBase_;

    ServeOptions options_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Rules> rules_;
    std::vector<Route> routes_;
    std::unique_ptr<PushWakeups> wakeups_;
    int boundPort_ = -1;
    int maxHeldPolls_ = 0;
    // Last: it goes first, after answering what it still holds.
    std::unique_ptr<HttpNetwork> network_;
};

// What a media request's Range header asks for: the whole file (no header, one the server does
// not take, or several ranges), one range [first, last], or nothing that lies in the file (416).
struct MediaRange {
    enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
    uint64_t first = 0, last = 0;
};
MediaRange mediaRange(const std::string& header, uint64_t size);

}  // namespace glimzo::server
