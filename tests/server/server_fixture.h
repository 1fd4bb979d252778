// Shared pieces of the server tests: a glimzo-server run in-process on a fresh folder (SQLite
// file, media folder) and 127.0.0.1 with a free port, the admin tool run in-process on the same
// database, and small readers of JSON answers.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/HttpServer.h"

namespace servertest {

class InProcessServer {
public:
    explicit InProcessServer(glimzo::server::RuleSettings rules = {}, std::string db = "");
    ~InProcessServer();

    // Opens the store and serves; false when it did not come up.
    bool start();
    void stop();

    // Runs `admin --db DB ARGS...` in-process; the exit code, standard output in `out`.
    int admin(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) const;

    // One GET on a fresh connection; status -1 when the request failed.
    int get(const std::string& pathAndQuery, std::string* body = nullptr) const;
    httplib::Client client() const;

    std::string dir, media, db;
    int port = -1;
    int threads = 32;  // worker threads of the server; set before start()
    int maxHeldPolls = 20000;  // push polls held at once; set before start()
    glimzo::server::HttpLimits limits;  // set before start()
    std::unique_ptr<glimzo::server::HttpServer> server;

private:
    glimzo::server::RuleSettings rules_;
    std::thread thread_;
};

// A picture file (a real PNG) written into `dir`; its path.
std::string writePng(const std::string& dir, const std::string& name);

// Parses `text`; fails the test when it is not JSON.
rapidjson::Document parseJson(const std::string& text);

// The source tree (for the README and the demo pictures).
std::string sourceDir();

}  // namespace servertest

namespace servertest {
// Sends `target` byte for byte as the request target of a GET (no client-side clean-up of "..",
// no encoding) and reads the whole answer; the status, -1 on failure.
int rawGet(int port, const std::string& target, std::string* answer = nullptr);
}  // namespace servertest

namespace servertest {

// The two storage back ends every storage-dependent test runs on.
enum class Backend { Sqlite, Postgres };
std::string backendName(const ::testing::TestParamInfo<Backend>& info);
inline void PrintTo(Backend b, std::ostream* os) { *os << (b == Backend::Sqlite ? "SQLite" : "PostgreSQL"); }

// A database address for a test: "" for SQLite (the server makes a file in its folder), or a
// fresh database on the PostgreSQL cluster of this test run. Empty `skipWhy` when usable; else
// the reason, and the test should skip with it.
std::string databaseFor(Backend backend, std::string* skipWhy);

}  // namespace servertest

// Skips the running test when `backend` cannot be had; sets `db` to its address otherwise.
#define GLIMZO_DATABASE_OR_SKIP(backend, db)                 \
    std::string db;                                          \
    {                                                        \
        std::string why_;                                    \
        db = servertest::databaseFor(backend, &why_);        \
        if (!why_.empty()) GTEST_SKIP() << why_;             \
    }

namespace servertest {

// One answer of a burst: its status (-1 when the request failed) and body.
struct Reply {
    int status = -1;
    std::string body;
};

// Sends every request at once from threads of its own (GET when `bodies` is empty, else POST of
// bodies[i] to targets[i]), spread over the given ports of 127.0.0.1; the answers in the order of
// the requests.
std::vector<Reply> burst(const std::vector<int>& ports, const std::vector<std::string>& targets,
                         const std::vector<std::string>& bodies = {});
// How many replies have `status` (and `body`, unless empty).
int countReplies(const std::vector<Reply>& replies, int status, const std::string& body = "");

}  // namespace servertest
