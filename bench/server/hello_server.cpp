// The anchor of the server benchmark: a cpp-httplib server that answers "hello" and does
// nothing else, set up like glimzo-server (same worker count, Nagle off, keep-alive, backlog),
// so that bench/server_bench.sh can put the server's figures beside what the HTTP library
// itself reaches on this machine in the same run.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/HttpServer.h"

int main(int argc, char** argv) {
    unsigned threads = glimzo::server::kDefaultThreads;
    if (argc > 1) threads = static_cast<unsigned>(std::atoi(argv[1]));
    httplib::Server server;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(100);
    server.set_keep_alive_timeout(5);
    auto widen = glimzo::server::widenListenBacklog(server);
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "text/plain");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    widen();
    std::printf("listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
