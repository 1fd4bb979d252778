// Brakes hold under bursts: 256 concurrent requests from one address, spread over two server
// processes on one database, get at most a brake's limit through (unknown gift codes, restore
// guesses, stored backups), and a real gift code in the burst is refused once the address is
// braked. Grouped redemptions of several codes sent in mixed order end exact. The table of brakes
// keeps the counts of the two tables it replaced.
#include <chrono>
#include <thread>

#include "server/Backups.h"
#include "server/SqlConnection.h"
#include "server/Store.h"
#include "server/server_fixture.h"
#include "support/ServerProcess.h"

using namespace servertest;
using namespace glimzo::server;

namespace {

std::string gift(const std::string& code) { return "/Trelmo/GiftCode/getGift.php?typeOS=1&package=p&giftcode=" + code; }

int usedCount(ServerProcess& s, const std::string& code) {
    std::string shown;
    if (s.admin({"giftcode", "show", code}, &shown) != 0) return -1;
    size_t at = shown.find("used: ");
    return at == std::string::npos ? -1 : std::atoi(shown.c_str() + at + 6);
}

int64_t rows(const std::string& db, const std::string& table) {
    std::string error;
    auto conn = openConnection(db, &error);
    if (!conn) return -1;
    SqlResult r = conn->run("SELECT COUNT(*) FROM " + table);
    return (r.ok && !r.rows.empty()) ? cellInt(r.rows[0][0]) : -1;
}

const char* const kSnapshot =
    R"({"version":1,"level":5,"chapter":1,"maxLevel":5,"maxChapter":1,"coins":10,"dailyDay":0,)"
    R"("dailyLast":0,"dailyStep":0,"shared":false,"giftCodes":[]})";

// Two server processes on one database (a SQLite file or a PostgreSQL database).
struct TwoServers {
    explicit TwoServers(const std::string& db) : a(db) {}
    bool start(const std::vector<std::string>& extra = {}) {
        if (!a.start(extra)) return false;
        b = std::make_unique<ServerProcess>(a.db());
        return b->start(extra);
    }
    std::vector<int> ports() const { return {a.port(), b->port()}; }
    ServerProcess a;
    std::unique_ptr<ServerProcess> b;
};

}  // namespace

class Brakes : public ::testing::TestWithParam<Backend> {};

TEST_P(Brakes, aBurstOfRealCodesIsPaidAndABurstOfUnknownOnesLooksUpTheLimitAndTheRealCodeInItIsRefusedOnceBraked) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    TwoServers s(db);
    ASSERT_EQ(0, s.a.admin({"giftcode", "add", "REAL", "--coins", "30", "--kind", "1", "--uses", "1000"}));
    ASSERT_TRUE(s.start({"--gift-fail-limit", "10"}));
    // Real codes are never guesses, however many come at once from one address (a NAT).
    std::vector<Reply> real = burst(s.ports(), std::vector<std::string>(256, gift("REAL")));
    EXPECT_EQ(256, countReplies(real, 200, "[30,1]"));
    ASSERT_EQ(256, usedCount(s.a, "REAL"));
    std::vector<std::string> targets;
    for (int i = 0; i < 256; ++i) targets.push_back(gift(i == 128 ? "REAL" : "GUESS" + std::to_string(i)));
    std::vector<Reply> replies = burst(s.ports(), targets);
    // Ten unknown codes were looked up (the limit, exactly: a real code gives its attempt back);
    // every other request was refused without a look-up.
    EXPECT_EQ(10, countReplies(replies, 200, "[0,0]"));
    int paid = countReplies(replies, 200, "[30,1]");
    EXPECT_EQ(256, countReplies(replies, 200) + countReplies(replies, 429));
    EXPECT_EQ(256 - 10 - paid, countReplies(replies, 429));
    EXPECT_EQ(256 + paid, usedCount(s.a, "REAL"));
    // Braked now, on both processes: the real code is refused too, and nothing is paid.
    for (int port : s.ports()) {
        httplib::Client c("127.0.0.1", port);
        auto res = c.Get(gift("REAL").c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(429, res->status);
        EXPECT_STREQ("too many wrong gift codes, try again later", parseJson(res->body)["error"].GetString());
    }
    EXPECT_EQ(256 + paid, usedCount(s.a, "REAL"));
}

TEST_P(Brakes, aBurstOfRestoreGuessesLooksUpTheLimitAndABurstOfBackupsStoresTheLimit) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    TwoServers s(db);
    ASSERT_TRUE(s.start({"--restore-fail-limit", "10", "--backup-limit", "30"}));
    std::vector<std::string> targets(256, "/glimzo/restore"), bodies;
    for (int i = 0; i < 256; ++i) {
        std::string code = "ABCDEFG";
        for (int n = i, d = 0; d < 3; ++d, n /= 31) code += kBackupAlphabet[n % 31];
        bodies.push_back("{\"code\":\"" + code + "\",\"claim\":true}");
    }
    std::vector<Reply> restores = burst(s.ports(), targets, bodies);
    EXPECT_EQ(10, countReplies(restores, 404));
    EXPECT_EQ(246, countReplies(restores, 429));

    std::vector<Reply> backups =
        burst(s.ports(), std::vector<std::string>(256, "/glimzo/backup"),
              std::vector<std::string>(256, std::string("{\"snapshot\":") + kSnapshot + "}"));
    EXPECT_EQ(30, countReplies(backups, 200));
    EXPECT_EQ(226, countReplies(backups, 429));
    EXPECT_EQ(30, rows(s.a.db(), "backups"));
}

TEST_P(Brakes, groupedRedemptionsOfCodesSentInMixedOrderToTwoProcessesEndExact) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    TwoServers s(db);
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round)
        for (const char* code : {"A", "B", "C", "D"})
            ASSERT_EQ(0, s.a.admin({"giftcode", "add", code + std::to_string(round), "--coins", "5", "--kind", "0",
                                    "--uses", "50"}));
    ASSERT_TRUE(s.start({"--gift-fail-limit", "0"}));
    // Four codes, the later ones first to one process and in code order to the other: the
    // groups of both processes hold several codes in opposite orders. Taken in arrival order,
    // two groups would each hold a code's row while waiting for one the other holds.
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::string> targets;
        for (int i = 0; i < 256; ++i) {
            int k = (i / 2) % 4;
            targets.push_back(gift(std::string(1, "ABCD"[i % 2 == 0 ? 3 - k : k]) + std::to_string(round)));
        }
        std::vector<Reply> replies = burst(s.ports(), targets);
        EXPECT_EQ(256, countReplies(replies, 200)) << "round " << round;
        EXPECT_EQ(200, countReplies(replies, 200, "[5,0]")) << "round " << round;
        for (const char* code : {"A", "B", "C", "D"}) EXPECT_EQ(50, usedCount(s.a, code + std::to_string(round)));
    }
}

TEST_P(Brakes, twoGroupsHoldingTwoCodesInOppositeOrdersNeverWaitForEachOther) {
    if (GetParam() == Backend::Sqlite) GTEST_SKIP() << "SQLite takes one writer at a time: no row locks to cross";
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    TwoServers s(db);
    for (const char* code : {"HOLDA", "HOLDB", "ALPHA", "OMEGA"})
        ASSERT_EQ(0, s.a.admin({"giftcode", "add", code, "--coins", "5", "--kind", "0", "--uses", "10"}));
    ASSERT_TRUE(s.start({"--gift-fail-limit", "0"}));
    // Transactions of the test's own: one holds each process's first redemption (its group
    // leader), one the row of OMEGA and one the row of ALPHA, the codes the next groups take.
    std::string error;
    auto leaders = openConnection(s.a.db(), &error), omega = openConnection(s.a.db(), &error),
         alpha = openConnection(s.a.db(), &error);
    ASSERT_TRUE(leaders && omega && alpha) << error;
    auto hold = [](SqlConnection& c, const std::string& codes) {
        return c.run("BEGIN").ok && c.run("SELECT code FROM gift_codes WHERE code IN (" + codes + ") FOR UPDATE").ok;
    };
    ASSERT_TRUE(hold(*leaders, "'HOLDA', 'HOLDB'"));
    ASSERT_TRUE(hold(*omega, "'OMEGA'"));
    ASSERT_TRUE(hold(*alpha, "'ALPHA'"));
    // Process a: HOLDA, then OMEGA and ALPHA in one group; process b: HOLDB, then ALPHA and OMEGA.
    const std::vector<std::pair<int, const char*>> sends = {
        {s.a.port(), "HOLDA"}, {s.b->port(), "HOLDB"}, {s.a.port(), "OMEGA"},
        {s.b->port(), "ALPHA"}, {s.a.port(), "ALPHA"}, {s.b->port(), "OMEGA"}};
    std::vector<Reply> replies(sends.size());
    std::vector<std::thread> threads;
    // One at a time, so that each process's group holds its two codes in the order sent.
    for (size_t i = 0; i < sends.size(); ++i) {
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", sends[i].first);
            c.set_read_timeout(30, 0);
            auto res = c.Get(gift(sends[i].second).c_str());
            if (res) replies[i] = Reply{res->status, res->body};
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(i < 2 ? 300 : 100));
    }
    // The leaders go on, and the next groups start and wait. Then OMEGA is free: taken in
    // arrival order, a's group would take it and wait for ALPHA, which b's group, waiting for
    // it first, takes next, and then waits for OMEGA: a circle. In code order both wait for
    // ALPHA first, and one group follows the other.
    ASSERT_TRUE(leaders->run("COMMIT").ok);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(omega->run("COMMIT").ok);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(alpha->run("COMMIT").ok);
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < sends.size(); ++i)
        EXPECT_EQ(200, replies[i].status) << sends[i].second << " " << replies[i].body;
    EXPECT_EQ(6, countReplies(replies, 200, "[5,0]"));
    EXPECT_EQ(2, usedCount(s.a, "ALPHA"));
    EXPECT_EQ(2, usedCount(s.a, "OMEGA"));
}

TEST_P(Brakes, theBrakeTableKeepsTheCountsOfTheTwoTablesItReplaced) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    InProcessServer s({}, db);
    std::string error;
    const int64_t now = nowSeconds();
    {
        // The brakes as a database before the single table held them, with a later step
        // recorded already: the runner applies the missing step all the same.
        auto store = Store::open(s.db, &error);
        ASSERT_TRUE(store) << error;
        const std::string recent = std::to_string(now - 10);
        ASSERT_TRUE(store->transaction([&](SqlConnection& c) {
            for (std::string sql : {
                     std::string("DROP TABLE brakes"),
                     std::string("CREATE TABLE gift_failures (address TEXT PRIMARY KEY, window_start BIGINT NOT NULL, "
                                 "failures INTEGER NOT NULL)"),
                     std::string("CREATE TABLE attempts (scope TEXT NOT NULL, address TEXT NOT NULL, window_start "
                                 "BIGINT NOT NULL, attempts INTEGER NOT NULL, PRIMARY KEY (scope, address))"),
                     "INSERT INTO gift_failures VALUES ('10.0.0.1', " + recent + ", 7)",
                     "INSERT INTO attempts VALUES ('restore-guess', '10.0.0.1', " + recent + ", 4)",
                     "INSERT INTO attempts VALUES ('backup-write', '10.0.0.2', " + recent + ", 29)",
                     std::string("DELETE FROM schema_migrations WHERE version = 6")})
                if (!c.run(sql).ok) return false;
            return true;
        })) << Store::lastError();
    }
    auto store = Store::open(s.db, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(Store::latestSchemaVersion(), store->schemaVersion());
    const Brake gifts{"gift-guess", 10, 60}, restores{"restore-guess", 10, 3600}, backups{"backup-write", 30, 3600};
    EXPECT_EQ(7, store->attempts(gifts, "10.0.0.1", now));
    EXPECT_EQ(4, store->attempts(restores, "10.0.0.1", now));
    EXPECT_EQ(29, store->attempts(backups, "10.0.0.2", now));
    EXPECT_EQ(0, store->attempts(backups, "10.0.0.1", now));
    // And they go on counting where they were: one backup left for 10.0.0.2.
    Attempt attempt;
    ASSERT_TRUE(store->takeAttempt(backups, "10.0.0.2", now, &attempt));
    EXPECT_TRUE(attempt.allowed);
    ASSERT_TRUE(store->takeAttempt(backups, "10.0.0.2", now, &attempt));
    EXPECT_FALSE(attempt.allowed);
    // Once the window is over the address starts again, and the old rows can be purged.
    ASSERT_TRUE(store->takeAttempt(gifts, "10.0.0.1", now + 60, &attempt));
    EXPECT_TRUE(attempt.allowed);
    EXPECT_EQ(1, store->attempts(gifts, "10.0.0.1", now + 60));
    EXPECT_EQ(2, store->purgeAttempts(backups, now + 4000, 100) + store->purgeAttempts(restores, now + 4000, 100));
    EXPECT_EQ(1, rows(s.db, "brakes"));
    for (const char* gone : {"gift_failures", "attempts"}) EXPECT_EQ(-1, rows(s.db, gone)) << gone;
}

INSTANTIATE_TEST_SUITE_P(Backends, Brakes, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);
