// The anchor of the server benchmark: a cpp-httplib server that answers "hello" and does
// nothing else, with a worker per connection as cpp-httplib works (256 by default), Nagle off,
// keep-alive and a wide listen backlog, so that bench/server_bench.sh can put the server's
// figures beside what a blocking HTTP library reaches on this machine in the same run.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    unsigned threads = 256;
    if (argc > 1) threads = static_cast<unsigned>(std::atoi(argv[1]));
    httplib::Server server;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(100);
    server.set_keep_alive_timeout(5);
    // Debian's cpp-httplib listens with a backlog of 5, so a burst of new connections would
    // wait for SYN retries; listen() again on the bound socket widens it (Linux).
    auto fd = std::make_shared<int>(-1);
    server.set_socket_options([fd](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *fd = sock;
    });
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "text/plain");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    if (*fd >= 0) ::listen(*fd, 4096);
    std::printf("listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
