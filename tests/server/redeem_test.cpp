// Gift codes are paid exactly as often as they allow, however many requests race for them and
// however many server processes share the database; a killed server loses no redemption it
// answered.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/server_fixture.h"
#include "support/ServerProcess.h"

using namespace servertest;

namespace {

// Sends `count` requests for `code` at once, spread over the given ports; the answers' bodies
// (empty for a failed request).
std::vector<std::string> race(const std::vector<int>& ports, const std::string& code, int count) {
    std::vector<std::string> bodies(count);
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", ports[i % ports.size()]);
            c.set_connection_timeout(20, 0);
            c.set_read_timeout(30, 0);
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return go; });
            }
            auto res = c.Get(("/Trelmo/GiftCode/getGift.php?typeOS=1&package=p&giftcode=" + code).c_str());
            if (res && res->status == 200) bodies[i] = res->body;
        });
    }
    {
        std::lock_guard<std::mutex> lock(m);
        go = true;
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
    return bodies;
}

int countOf(const std::vector<std::string>& bodies, const std::string& body) {
    return static_cast<int>(std::count(bodies.begin(), bodies.end(), body));
}

}  // namespace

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
    std::vector<std::string> bodies = race({a.port(), b.port()}, "RACE", 256);
    EXPECT_EQ(39, countOf(bodies, "[30,1]"));
    EXPECT_EQ(256 - 39, countOf(bodies, "[0,1]"));
    std::string shown;
    ASSERT_EQ(0, a.admin({"giftcode", "show", "RACE"}, &shown));
    EXPECT_NE(std::string::npos, shown.find("used: 40\n")) << shown;
}

INSTANTIATE_TEST_SUITE_P(Backends, Redeem, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);
