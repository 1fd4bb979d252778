// Gift codes are paid exactly as often as they allow, however many requests race for them and
// however many server processes share the database; a killed server loses no redemption it
// answered.
#include "server/server_fixture.h"
#include "support/ServerProcess.h"

#include <future>

using namespace servertest;
using namespace glimzo::server;

class Redeem : public ::testing::TestWithParam<Backend> {};

TEST_P(Redeem, concurrentRequestsToTwoServerProcessesOnOneDatabasePayExactlyTheUsesLeft) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    ServerProcess a(db);
    ASSERT_EQ(0, a.admin({"giftcode", "add", "RACE", "--coins", "30", "--kind", "1", "--uses", "40"}));
    // One redemption is used before the race, so 39 are left.
    ASSERT_TRUE(a.start({"--gift-fail-limit", "0"}));
    ServerProcess b(a.db());
    ASSERT_TRUE(b.start({"--gift-fail-limit", "0"}));
    ASSERT_EQ("[30,1]", [&] {
        std::string body;
        httplib::Client c("127.0.0.1", a.port());
        auto res = c.Get("/Trelmo/GiftCode/getGift.php?giftcode=RACE");
        return res ? res->body : std::string();
    }());
    const std::string target = "/Trelmo/GiftCode/getGift.php?typeOS=1&package=p&giftcode=RACE";
    std::vector<Reply> replies = burst({a.port(), b.port()}, std::vector<std::string>(256, target));
    EXPECT_EQ(39, countReplies(replies, 200, "[30,1]"));
    EXPECT_EQ(256 - 39, countReplies(replies, 200, "[0,1]"));
    std::string shown;
    ASSERT_EQ(0, a.admin({"giftcode", "show", "RACE"}, &shown));
    EXPECT_NE(std::string::npos, shown.find("used: 40\n")) << shown;
}

// Redemptions committed together are answered as each would be alone: the uses left, the
// expiry at each request's own time, the guessing brake of each address (which refuses a real
// code once spent), and the counts left in the database.
TEST_P(Redeem, oneGroupHoldingEveryOutcomeAnswersEachAsIfItCameAlone) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    InProcessServer s({}, db);  // only its folder and database address
    std::string error;
    auto store = Store::open(s.db, &error);
    ASSERT_TRUE(store) << error;
    const int64_t now = nowSeconds();
    auto add = [&](const char* code, int coins, int kind, int uses, std::optional<int64_t> expires) {
        GiftCode c;
        c.code = code;
        c.coins = coins;
        c.kind = kind;
        c.uses = uses;
        c.expiresAt = expires;
        bool exists = false;
        return store->addGiftCode(c, &exists);
    };
    ASSERT_TRUE(add("WARM", 1, 0, 10, std::nullopt));
    ASSERT_TRUE(add("THREE", 5, 0, 3, std::nullopt));
    ASSERT_TRUE(add("LATE", 7, 1, 10, now + 100));
    ASSERT_TRUE(add("OLD", 9, 1, 10, now - 10));
    ASSERT_TRUE(add("ZREAL", 4, 1, 10, std::nullopt));

    using O = Redemption::Outcome;
    const Brake off, guesses{"gift-guess", 2, 60};
    for (auto [address, at] : std::vector<std::pair<const char*, int64_t>>{{"10.0.0.3", now - 120}, {"10.0.0.4", now - 5}})
        for (int i = 0; i < 2; ++i) {
            Attempt a;
            ASSERT_TRUE(store->takeAttempt(guesses, address, at, &a));
            ASSERT_TRUE(a.allowed);
        }

    // A transaction of the test's own holds the committer's first group (WARM) in its first
    // statement, so that everything queued meanwhile is committed as the next group.
    auto holder = openConnection(s.db, &error);
    ASSERT_TRUE(holder) << error;
    if (GetParam() == Backend::Sqlite) {
        ASSERT_TRUE(holder->run("BEGIN IMMEDIATE").ok);
    } else {
        ASSERT_TRUE(holder->run("BEGIN").ok);
        ASSERT_TRUE(holder->run("SELECT code FROM gift_codes WHERE code = 'WARM' FOR UPDATE").ok);
    }
    struct Case {
        const char* code;
        int64_t at;
        const Brake* brake;
        const char* address;
        O outcome;
        int coins, kind;
    };
    const std::vector<Case> cases = {
        {"THREE", now, &off, "10.0.0.9", O::Paid, 5, 0},
        {"THREE", now, &off, "10.0.0.9", O::Paid, 5, 0},
        {"THREE", now, &off, "10.0.0.9", O::Paid, 5, 0},
        {"THREE", now, &off, "10.0.0.9", O::UsedUp, 0, 0},
        {"THREE", now, &off, "10.0.0.9", O::UsedUp, 0, 0},
        {"LATE", now + 99, &off, "10.0.0.9", O::Paid, 7, 1},
        {"LATE", now + 100, &off, "10.0.0.9", O::Expired, 0, 1},
        {"OLD", now, &off, "10.0.0.9", O::Expired, 0, 1},
        {"MISSING", now, &off, "10.0.0.9", O::Unknown, 0, 0},
        // Codes are taken in their order: the two unknown ones spend 10.0.0.1's attempts, and
        // what comes after is refused unlooked-at, the real code too.
        {"NOPE1", now, &guesses, "10.0.0.1", O::Unknown, 0, 0},
        {"NOPE2", now, &guesses, "10.0.0.1", O::Unknown, 0, 0},
        {"NOPE3", now, &guesses, "10.0.0.1", O::Braked, 0, 0},
        {"ZREAL", now, &guesses, "10.0.0.1", O::Braked, 0, 0},
        {"ZREAL", now, &guesses, "10.0.0.2", O::Paid, 4, 1},
        // 10.0.0.3 spent its attempts in a window that is over, 10.0.0.4 in the one running.
        {"NOPE4", now, &guesses, "10.0.0.3", O::Unknown, 0, 0},
        {"ZREAL", now, &guesses, "10.0.0.4", O::Braked, 0, 0},
    };
    struct Got {
        std::promise<std::pair<bool, Redemption>> promise;
        std::future<std::pair<bool, Redemption>> future = promise.get_future();
    };
    std::vector<Got> got(cases.size() + 1);
    auto later = [&](size_t i, const char* code, int64_t at, const Brake& brake, const char* address) {
        store->redeemLater(code, at, brake, address, [&got, i](bool ok, const Redemption& r) {
            got[i].promise.set_value({ok, r});
        });
    };
    later(cases.size(), "WARM", now, off, "10.0.0.9");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (size_t i = 0; i < cases.size(); ++i)
        later(i, cases[i].code, cases[i].at, *cases[i].brake, cases[i].address);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(holder->run("COMMIT").ok);

    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(std::future_status::ready, got[i].future.wait_for(std::chrono::seconds(30))) << i;
    EXPECT_TRUE(got.back().future.get().first);
    for (size_t i = 0; i < cases.size(); ++i) {
        auto [ok, r] = got[i].future.get();
        const Case& c = cases[i];
        EXPECT_TRUE(ok) << i;
        EXPECT_EQ(static_cast<int>(c.outcome), static_cast<int>(r.outcome)) << i << " " << c.code;
        EXPECT_EQ(c.coins, r.coins) << i << " " << c.code;
        EXPECT_EQ(c.kind, r.kind) << i << " " << c.code;
    }
    for (auto [code, used] : std::vector<std::pair<const char*, int>>{
             {"WARM", 1}, {"THREE", 3}, {"LATE", 1}, {"OLD", 0}, {"ZREAL", 1}})
        EXPECT_EQ(used, store->giftCode(code)->used) << code;
    EXPECT_EQ(2, store->attempts(guesses, "10.0.0.1", now));
    EXPECT_EQ(0, store->attempts(guesses, "10.0.0.2", now));
    EXPECT_EQ(1, store->attempts(guesses, "10.0.0.3", now));
    EXPECT_EQ(2, store->attempts(guesses, "10.0.0.4", now));
    EXPECT_EQ(now + 99, store->giftCode("LATE")->lastUsedAt.value_or(0));
}

// A server told to stop while redemptions wait for their commit answers each of them once the
// commit is done, and what it answered is what was paid.
TEST(RedeemStop, aServerStoppedWithRedemptionsWaitingForTheirCommitAnswersEachAndPaysWhatItAnswered) {
    InProcessServer s;
    ASSERT_EQ(0, s.admin({"giftcode", "add", "STOP", "--coins", "3", "--kind", "0", "--uses", "20"}));
    ASSERT_TRUE(s.start());
    std::string error;
    auto holder = openConnection(s.db, &error);
    ASSERT_TRUE(holder) << error;
    ASSERT_TRUE(holder->run("BEGIN IMMEDIATE").ok);
    std::vector<Reply> replies(32);
    std::vector<std::thread> clients;
    for (size_t i = 0; i < replies.size(); ++i)
        clients.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", s.port);
            c.set_read_timeout(30, 0);
            auto res = c.Get("/Trelmo/GiftCode/getGift.php?giftcode=STOP");
            if (res) replies[i] = Reply{res->status, res->body};
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::thread stopper([&] { s.stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(holder->run("COMMIT").ok);
    for (auto& t : clients) t.join();
    stopper.join();
    s.server.reset();
    EXPECT_EQ(20, countReplies(replies, 200, "[3,0]"));
    EXPECT_EQ(12, countReplies(replies, 200, "[0,0]"));
    std::string shown;
    ASSERT_EQ(0, s.admin({"giftcode", "show", "STOP"}, &shown));
    EXPECT_NE(std::string::npos, shown.find("used: 20\n")) << shown;
}

INSTANTIATE_TEST_SUITE_P(Backends, Redeem, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);
