// The network layer of glimzo-server, on Boost.Beast and Boost.Asio: a few I/O threads read and
// write every connection without blocking, so a slow, idle or held connection costs a few
// kilobytes and no thread. Each complete request goes to a bounded pool of worker threads, where
// the handler (HttpServer's routes) runs; the answer comes back through a Responder from any
// thread. Only an answer the fast handler gives from memory is written without that hop, and a
// request a route hands over (to the store's committer) skips the pool: its answer is written
// by the connection's I/O thread, a group of them for one wake-up. It enforces HttpLimits, speaks TLS when given a certificate, streams file answers in
// small pieces and gives memory back after a burst. Nothing outside this unit sees Beast.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/HttpTypes.h"

namespace glimzo::server {

struct NetworkOptions {
    std::string host = "127.0.0.1";
    int port = 8080;             // 0: any free port
    std::string tlsCert, tlsKey;  // both or neither
    int ioThreads = 0;            // 0: one per core, at most 4
    int workerThreads = 64;       // the pool the handlers run on
    std::vector<std::string> trustedProxies;
    bool accessLog = false;  // "METHOD PATH STATUS" on standard error; never the query
    HttpLimits limits;
};

// Reads one request from `bytes` the way a connection does, handing the parser at most `piece`
// new bytes at a time: true with `out` filled, or false with `refusal` set to the status the
// connection answers (400, 413, 414 or 431), or to 0 when the bytes end before the request.
bool parseRequest(std::string_view bytes, const HttpLimits& limits, size_t piece, HttpRequest* out, int* refusal);

class HttpNetwork {
public:
    // Loads the TLS certificate and key when given; null with `error` set when they do not load.
    // `fast` (optional) is asked first for every request, on the I/O thread; then `handOver`
    // (optional), on the same thread; what both decline goes to `handler` on the pool.
    static std::unique_ptr<HttpNetwork> create(const NetworkOptions& options, Handler handler, std::string* error,
                                               FastHandler fast = nullptr, HandOver handOver = nullptr);
    ~HttpNetwork();

    // Binds and listens; the port (the chosen one for port 0), or -1 with `error` set.
    int bind(std::string* error);
    // Serves on the calling thread and the other I/O threads until stop(); false when serving
    // could not start.
    bool run();
    // Stops accepting, closes the connections that wait for a request, lets the answers under
    // way go out (for a few seconds at most) and ends run(). Callable from any thread, more than
    // once.
    void stop();
    bool stopping() const;

    // Runs `task` on the worker pool (work that a held request does later, off the I/O threads).
    void post(std::function<void()> task);

    // Requests answered by the fast handler so far.
    uint64_t answeredFromMemory() const;

    // Connections open right now, in all and from one peer address.
    int openConnections() const;
    int openConnections(const std::string& address) const;

    struct Impl;

private:
    HttpNetwork() = default;
    std::unique_ptr<Impl> impl_;
};

}  // namespace glimzo::server
