// Faults and set-up from outside the process: a kill -9 in the middle of a burst of
// redemptions, TLS, client addresses behind a trusted proxy, listen addresses, and what the
// log may hold.
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "server/SqlConnection.h"
#include "server/server_fixture.h"
#include "support/ServerProcess.h"

using namespace servertest;

namespace {

class Faults : public ::testing::TestWithParam<Backend> {};

int usedCount(ServerProcess& s, const std::string& code) {
    std::string shown;
    if (s.admin({"giftcode", "show", code}, &shown) != 0) return -1;
    size_t at = shown.find("used: ");
    return at == std::string::npos ? -1 : std::atoi(shown.c_str() + at + 6);
}

}  // namespace

TEST_P(Faults, aKilledServerLosesNoRedemptionItAnswered) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    ServerProcess s(db);
    ASSERT_EQ(0, s.admin({"giftcode", "add", "BURST", "--coins", "7", "--kind", "0", "--uses", "100000"}));
    ASSERT_TRUE(s.start({"--gift-fail-limit", "0"}));
    // Sixteen clients redeem as fast as they can; once 300 redemptions were answered the server
    // is killed while the others are in flight. Each client stops at its first failure, and
    // at 2,000 requests in all, whatever happens.
    std::atomic<int> paid{0}, sent{0};
    std::atomic<bool> killed{false};
    std::mutex killLock;
    std::vector<std::thread> clients;
    for (int t = 0; t < 16; ++t) {
        clients.emplace_back([&] {
            httplib::Client c("127.0.0.1", s.port());
            c.set_connection_timeout(5, 0);
            c.set_read_timeout(10, 0);
            c.set_keep_alive(true);
            while (sent++ < 2000) {
                auto res = c.Get("/Trelmo/GiftCode/getGift.php?typeOS=1&package=p&giftcode=BURST");
                if (!res) break;
                if (res->status == 200 && res->body == "[7,0]") {
                    if (++paid >= 300 && !killed) {
                        std::lock_guard<std::mutex> lock(killLock);
                        if (!killed.exchange(true)) kill(s.pid(), SIGKILL);
                    }
                }
            }
        });
    }
    for (auto& t : clients) t.join();
    ASSERT_TRUE(killed) << "the burst ended before the kill";
    s.kill9();  // reaps the killed process
    // Every answered redemption is in the database; at most the ones in flight (one per client)
    // were counted without their answer arriving.
    int used = usedCount(s, "BURST");
    EXPECT_GE(used, paid.load());
    EXPECT_LE(used, paid.load() + 16);
    if (GetParam() == Backend::Sqlite) {
        std::string error;
        auto conn = glimzo::server::openConnection(db.empty() ? "sqlite:" + s.dir() + "/server.db" : db, &error);
        ASSERT_TRUE(conn) << error;
        auto check = conn->run("PRAGMA integrity_check");
        ASSERT_TRUE(check.ok) << check.error;
        ASSERT_EQ(1u, check.rows.size());
        EXPECT_EQ("ok", glimzo::server::cellText(check.rows[0][0]));
    }
    // The server comes back on the same database and goes on counting.
    ASSERT_TRUE(s.start());
    httplib::Client c("127.0.0.1", s.port());
    auto res = c.Get("/Trelmo/GiftCode/getGift.php?giftcode=BURST");
    ASSERT_TRUE(res);
    EXPECT_EQ("[7,0]", res->body);
    EXPECT_EQ(used + 1, usedCount(s, "BURST"));
}

INSTANTIATE_TEST_SUITE_P(Backends, Faults, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

TEST(Tls, theServerAnswersOverHttpsWithTheGivenCertificate) {
    ServerProcess s;
    std::string cert = s.dir() + "/cert.pem", key = s.dir() + "/key.pem";
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " + key +
                      " -out " + cert + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl could not make a test certificate";
    ASSERT_TRUE(s.start({"--tls-cert", cert, "--tls-key", key}));
    httplib::SSLClient c("127.0.0.1", s.port());
    c.enable_server_certificate_verification(true);
    c.set_ca_cert_path(cert.c_str());
    auto res = c.Get("/health");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(200, res->status);
    // Plain HTTP on the TLS port gets no answer.
    httplib::Client plain("127.0.0.1", s.port());
    plain.set_read_timeout(5, 0);
    auto none = plain.Get("/health");
    EXPECT_TRUE(!none || none->status != 200);
    s.stop();

    // A key that does not match, or a missing file, stops the start with a clear message.
    std::string other = s.dir() + "/other.pem";
    ASSERT_EQ(0, std::system(("openssl genrsa -out " + other + " 2048 >/dev/null 2>&1").c_str()));
    EXPECT_FALSE(s.start({"--tls-cert", cert, "--tls-key", other}));
    EXPECT_FALSE(s.start({"--tls-cert", cert, "--tls-key", s.dir() + "/missing.pem"}));
    EXPECT_FALSE(s.start({"--tls-cert", cert}));
}

TEST(Proxy, behindATrustedProxyEachPlayerHasAGuessingBrakeOfHisOwn) {
    ServerProcess trusting, plain;
    for (ServerProcess* s : {&trusting, &plain}) ASSERT_TRUE(s->admin({"players", "list"}) == 0);
    ASSERT_TRUE(trusting.start({"--gift-fail-limit", "2", "--trusted-proxy", "127.0.0.1"}));
    ASSERT_TRUE(plain.start({"--gift-fail-limit", "2"}));
    auto ask = [](ServerProcess& s, const char* forwarded) {
        httplib::Client c("127.0.0.1", s.port());
        httplib::Headers h = {{"X-Forwarded-For", forwarded}};
        auto res = c.Get("/Trelmo/GiftCode/getGift.php?giftcode=WRONG", h);
        return res ? res->status : -1;
    };
    // Through the trusted proxy the last forwarded address counts (what the proxy saw).
    EXPECT_EQ(200, ask(trusting, "10.0.0.1"));
    EXPECT_EQ(200, ask(trusting, "10.0.0.1"));
    EXPECT_EQ(429, ask(trusting, "10.0.0.1"));
    EXPECT_EQ(200, ask(trusting, "10.0.0.2"));
    EXPECT_EQ(200, ask(trusting, "6.6.6.6, 10.0.0.3"));
    EXPECT_EQ(200, ask(trusting, "6.6.6.6, 10.0.0.3"));
    EXPECT_EQ(429, ask(trusting, "7.7.7.7, 10.0.0.3"));
    // A peer that is not trusted cannot pick its address by a header.
    EXPECT_EQ(200, ask(plain, "10.0.0.1"));
    EXPECT_EQ(200, ask(plain, "10.0.0.2"));
    EXPECT_EQ(429, ask(plain, "10.0.0.3"));
}

TEST(Logs, requestLinesNeverCarryEmailsOrPushIds) {
    ServerProcess s;
    ASSERT_TRUE(s.start({"--access-log"}));
    httplib::Client c("127.0.0.1", s.port());
    ASSERT_TRUE(c.Get("/Trelmo/playersupport/addPlayer.php?name=Secret%20Name&gmail=hidden.person%40example.org&country=&male="));
    ASSERT_TRUE(c.Get("/numbra/updateIdOneSignal.php?name=hidden.person%40example.org&idOnesignal=PUSHSECRET42"));
    ASSERT_TRUE(c.Get("/numbra/updateIdOneSignal.php?name=hidden.person%40example.org&idOnesignal="));  // 400
    s.stop();
    std::ifstream in(s.logPath());
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, log.find("GET /Trelmo/playersupport/addPlayer.php 200")) << log;
    EXPECT_NE(std::string::npos, log.find("GET /numbra/updateIdOneSignal.php 400")) << log;
    for (const char* secret : {"hidden.person", "example.org", "PUSHSECRET42", "Secret"})
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret << " in:\n" << log;
}

TEST(Listen, addressesAreReadAsHostAndPortAndIpv6LoopbackServes) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1:0", true, "127.0.0.1", 0},   {"0.0.0.0:8080", true, "0.0.0.0", 8080},
        {"[::1]:9000", true, "::1", 9000},       {"localhost:80", true, "localhost", 80},
        {"::1:9000", false, "", 0},              {"127.0.0.1", false, "", 0},
        {":8080", false, "", 0},                 {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:80x", false, "", 0},         {"[::1]9000", false, "", 0},
        {"127.0.0.1:", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host;
        int port = -1;
        EXPECT_EQ(c.ok, glimzo::server::parseListen(c.text, &host, &port)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.host, host) << c.text;
            EXPECT_EQ(c.port, port) << c.text;
        }
    }
    InProcessServer probe;
    glimzo::server::ServeOptions options;
    options.db = probe.db;
    options.media = probe.media;
    options.host = "::1";
    options.port = 0;
    std::string error;
    auto server = glimzo::server::HttpServer::create(options, &error);
    ASSERT_TRUE(server) << error;
    int port = server->bind(&error);
    if (port <= 0) GTEST_SKIP() << "no IPv6 loopback here: " << error;
    EXPECT_EQ("[::1]:" + std::to_string(port), server->listenAddress());
    std::thread t([&] { server->run(); });
    httplib::Client c("::1", port);
    auto res = c.Get("/health");
    server->stop();
    t.join();
    ASSERT_TRUE(res);
    EXPECT_EQ(200, res->status);
}
