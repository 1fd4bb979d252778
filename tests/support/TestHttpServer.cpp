#include "support/TestHttpServer.h"

#include <chrono>

TestHttpServer::TestHttpServer() {
    // Enough workers for many requests at once, and one request per connection so that idle
    // keep-alive connections do not hold the workers.
    server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server_.set_keep_alive_max_count(1);
}

TestHttpServer::~TestHttpServer() { stop(); }

bool TestHttpServer::start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return server_.is_running();
}

void TestHttpServer::stop() {
    stopping_ = true;
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}
