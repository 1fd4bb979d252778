// Slips a whole suite once let through, each made by hand: the client address read from any
// X-Forwarded-For entry but the last, and a push poll held longer than its 10-second cap.
#include <chrono>

#include "server/PushPoll.h"
#include "server/server_fixture.h"
#include "support/ServerProcess.h"

using namespace servertest;

TEST(Regressions, behindATrustedProxyOnlyTheLastOfThreeForwardedAddressesCounts) {
    ServerProcess s;
    ASSERT_TRUE(s.start({"--gift-fail-limit", "2", "--trusted-proxy", "127.0.0.1"}));
    auto ask = [&](const char* forwarded) {
        httplib::Client c("127.0.0.1", s.port());
        auto res = c.Get("/Trelmo/GiftCode/getGift.php?giftcode=WRONG", {{"X-Forwarded-For", forwarded}});
        return res ? res->status : -1;
    };
    // The client's own entries (first and second) change with every request; the last, the one
    // the proxy added, is the same: the third wrong code is braked.
    EXPECT_EQ(200, ask("1.1.1.1, 6.6.6.6, 10.0.0.4"));
    EXPECT_EQ(200, ask("2.2.2.2, 7.7.7.7, 10.0.0.4"));
    EXPECT_EQ(429, ask("3.3.3.3, 8.8.8.8, 10.0.0.4"));
    // The same first and middle entries with another last one are another client.
    EXPECT_EQ(200, ask("1.1.1.1, 6.6.6.6, 10.0.0.5"));
    EXPECT_EQ(200, ask("1.1.1.1, 6.6.6.6, 10.0.0.6"));
}

TEST(Regressions, aPollAskingToWaitOneHundredSecondsIsHeldAtMostTen) {
    InProcessServer s;
    ASSERT_TRUE(s.start());
    httplib::Client c = s.client();
    c.set_read_timeout(60, 0);
    const auto start = std::chrono::steady_clock::now();
    auto res = c.Get("/glimzo/push/poll?device=dev-cap&wait=100");
    const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(res);
    EXPECT_EQ(200, res->status);
    EXPECT_EQ("{\"id\":0}", res->body);
    // Held for the cap less at most its random spread (not answered at once), and not for 30 s
    // or the 100 asked: the bound is far from both so that a loaded machine never fails it.
    EXPECT_GE(held, 10 * (1 - glimzo::server::kPollHoldSpread) - 0.5);
    EXPECT_LT(held, 20.0);
}
