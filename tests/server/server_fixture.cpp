#include "server/server_fixture.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

#include "server/Admin.h"
#include "server/SqlConnection.h"

namespace fs = std::filesystem;
using namespace glimzo::server;

namespace servertest {

InProcessServer::InProcessServer(RuleSettings rules, std::string address) : rules_(rules) {
    char tmpl[] = "/tmp/glimzo-server-unit-XXXXXX";
    const char* made = mkdtemp(tmpl);
    // mkdtemp fills in the X's in place and returns null on failure. The fallback is /tmp itself,
    // which the destructor must not remove.
    dir = made ? made : "/tmp";
    media = dir + "/media";
    fs::create_directories(media);
    db = address.empty() ? "sqlite:" + dir + "/server.db" : address;
}

InProcessServer::~InProcessServer() {
    stop();
    std::error_code ec;
    // rfind with position 0 matches only at the start, so a folder made by mkdtemp is removed and
    // the /tmp fallback is left alone. The error code overload keeps a failed removal from
    // throwing in a destructor.
    if (dir.rfind("/tmp/glimzo-server-unit-", 0) == 0) fs::remove_all(dir, ec);
}

bool InProcessServer::start() {
    ServeOptions options;
    options.db = db;
    options.media = media;
    options.host = "127.0.0.1";
    options.port = 0;
    options.threads = threads;
    options.maxHeldPolls = maxHeldPolls;
    options.limits = limits;
    options.dbConnections = 8;  // the PostgreSQL cluster is shared by every test running at once
    options.rules = rules_;
    std::string error;
    server = HttpServer::create(options, &error);
    if (!server) {
        ADD_FAILURE() << error;
        return false;
    }
    port = server->bind(&error);
    if (port <= 0) {
        ADD_FAILURE() << error;
        return false;
    }
    thread_ = std::thread([this] { server->run(); });
    for (int i = 0; i < 500; ++i) {
        if (get("/health") == 200) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void InProcessServer::stop() {
    if (server) server->stop();
    // A joined thread is no longer joinable, so the destructor may call stop() again after a test
    // did.
    if (thread_.joinable()) thread_.join();
}

int InProcessServer::admin(std::vector<std::string> args, std::string* out, std::string* err) const {
    args.insert(args.begin(), {"--db", db});
    std::ostringstream o, e;
    int code = runAdmin(args, o, e);
    if (out) *out = o.str();
    if (err) *err = e.str();
    return code;
}

httplib::Client InProcessServer::client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(10, 0);
    c.set_read_timeout(20, 0);
    return c;
}

int InProcessServer::get(const std::string& pathAndQuery, std::string* body) const {
    httplib::Client c = client();
    auto res = c.Get(pathAndQuery.c_str());
    if (!res) return -1;
    if (body) *body = res->body;
    return res->status;
}

std::string writePng(const std::string& dir, const std::string& name) {
    // A 1 x 1 PNG.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00,
        0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05,
        0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42,
        0x60, 0x82};
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    return path;
}

rapidjson::Document parseJson(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    // EXPECT records the failure and goes on, since a fatal ASSERT cannot be used in a function
    // that returns a value.
    EXPECT_FALSE(doc.HasParseError()) << "not JSON: " << text;
    return doc;
}

std::string sourceDir() {
    const char* s = std::getenv("GLIMZO_SOURCE_DIR");
    return s ? s : ".";
}

}  // namespace servertest

namespace servertest {

int rawGet(int port, const std::string& target, std::string* answer) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    // Limits each recv to 10 s. A timeout ends the read loop just as the end of the stream does,
    // and what arrived by then is judged.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    // "Connection: close" has the server end the connection after its answer, which is how the
    // read loop learns that the answer is complete.
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the peer into an error here; otherwise SIGPIPE
    // would end the whole test process.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return -1;
    }
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    if (answer) *answer = text;
    // The prefix is 9 characters and the status takes 3 more, hence 12. "HTTP/1.1 404 Not Found"
    // is read from index 9 and gives 404.
    if (text.rfind("HTTP/1.1 ", 0) != 0 || text.size() < 12) return -1;
    return std::atoi(text.c_str() + 9);
}

}  // namespace servertest

namespace servertest {

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

std::string databaseFor(Backend backend, std::string* skipWhy) {
    skipWhy->clear();
    if (backend == Backend::Sqlite) return "";
    // The CTest fixture (tests/server/pg_cluster.sh) writes the cluster's address, or why not.
    const char* stateFile = std::getenv("GLIMZO_TEST_PG_STATE");
    std::string state;
    if (stateFile) std::getline(std::ifstream(stateFile), state);
    // A first line that is not an address is taken as the reason and becomes part of the skip
    // message.
    if (state.rfind("postgresql://", 0) != 0) {
        *skipWhy = "PostgreSQL is not available for this test run (" +
                   (state.empty() ? std::string("no cluster; run the tests through CTest") : state) + ")";
        return "";
    }
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once and the counter separates tests
    // within one: the second database of process 4711 is t4711_1.
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    std::string error;
    auto admin = glimzo::server::openConnection(state, &error);
    if (!admin) {
        *skipWhy = "cannot reach the PostgreSQL cluster: " + error;
        return "";
    }
    glimzo::server::SqlResult made = admin->script("CREATE DATABASE " + name);
    if (!made.ok) {
        *skipWhy = "cannot create a database: " + made.error;
        return "";
    }
    std::string address = state;
    size_t at = address.find("/postgres?");
    // Swaps only the database name and keeps the query part: ".../postgres?x=1" becomes
    // ".../t4711_1?x=1". The 10 is the length of "/postgres?", which the address must contain,
    // because replace throws when given npos.
    return address.replace(at, 10, "/" + name + "?");
}

}  // namespace servertest

namespace servertest {

std::vector<Reply> burst(const std::vector<int>& ports, const std::vector<std::string>& targets,
                         const std::vector<std::string>& bodies) {
    std::vector<Reply> replies(targets.size());
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < targets.size(); ++i) {
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", ports[i % ports.size()]);
            c.set_connection_timeout(20, 0);
            c.set_read_timeout(30, 0);
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return go; });
            }
            auto res = bodies.empty() ? c.Get(targets[i].c_str())
                                      : c.Post(targets[i].c_str(), bodies[i], "application/json");
            if (res) replies[i] = Reply{res->status, res->body};
        });
    }
    {
        std::lock_guard<std::mutex> lock(m);
        go = true;
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
    return replies;
}

int countReplies(const std::vector<Reply>& replies, int status, const std::string& body) {
    int n = 0;
    for (const Reply& r : replies)
        if (r.status == status && (body.empty() || r.body == body)) ++n;
    return n;
}

}  // namespace servertest
