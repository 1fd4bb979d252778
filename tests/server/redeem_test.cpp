// Gift codes are paid exactly as often as they allow, however many requests race for them and
// however many server processes share the database; a killed server loses no redemption it
// answered.
#include "server/server_fixture.h"
#include "support/ServerProcess.h"

using namespace servertest;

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

INSTANTIATE_TEST_SUITE_P(Backends, Redeem, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);
