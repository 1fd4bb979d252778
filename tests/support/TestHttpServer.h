// A real HTTP server on 127.0.0.1 for tests of code that talks HTTP: register handlers on
// `server()`, call `start()`, and send requests to `url(path)`. It picks a free port and stops
// (waiting for handlers) when destroyed. Slow handlers should watch `stopping()`.
#pragma once

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();

    // The server, to register handlers on before `start`.
    httplib::Server& server() { return server_; }
    // Binds a free port on 127.0.0.1 and serves on a thread; false when no port could be bound.
    bool start();
    // Stops serving; handlers still running are waited for.
    void stop();
    int port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by `path`.
    std::string url(const std::string& path) const;
    // True once `stop` began; long-running handlers return early when it is.
    bool stopping() const { return stopping_.load(); }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
};
