// Trelmo's ad timers on a manual clock: interstitial spacing, chances and the rewarded video's wait.
#include <gtest/gtest.h>

#include "engine/Clock.h"
#include "engine/Random.h"
#include "game/backend/Trelmo.h"
#include "platform/RecordingPlugins.h"

namespace {

// Ads through the recording double, on a manual clock starting at a fixed moment.
class AdTimers : public ::testing::Test {
protected:
    void SetUp() override {
        // The doubles go in before Trelmo is used, so its ad calls land in the log that shows()
        // counts.
        plugins = platform::installRecordingPlugins();
        engine::Clock::getInstance().setManual(true);
        engine::Clock::getInstance().setWallClock(kStart);
        // A fixed seed makes the draws, and so the measured rates, the same on each run.
        engine::seedRandom(1234);
        trelmo = Trelmo::GI();
        // Trelmo is one shared object and each test starts the clock at the same moment, so a time
        // left by an earlier test would block the first ad. Zero lies far enough back to hold
        // nothing up.
        trelmo->lastInterstitialTime = 0;
        trelmo->lastRewardTime = 0;
    }
    void TearDown() override {
        engine::Clock::getInstance().reset();
        platform::resetPlugins();
    }
    void advance(double seconds) { engine::Clock::getInstance().advance(seconds); }
    size_t shows(const std::string& name) const {
        size_t n = 0;
        for (const auto& c : plugins.ads->log.calls())
            if (c.op == "show" && c.args.at(0) == name) ++n;
        return n;
    }

    static constexpr double kStart = 1700000000;
    platform::RecordingPlugins plugins;
    Trelmo* trelmo = nullptr;
};

// A chance above every draw (1..10) takes the draw out, leaving only the spacing rules.
const int kAlways = 11;

TEST_F(AdTimers, anInterstitialBlocksTheNextOneForExactlyFortySeconds) {
    plugins.ads->setAvailable("interestial", true);
    trelmo->showAdmob(kAlways, false);
    EXPECT_EQ(shows("interestial"), 1u) << "the first one of a run is never held back";
    EXPECT_EQ(trelmo->lastInterstitialTime, kStart);

    advance(39);
    trelmo->showAdmob(kAlways, false);
    EXPECT_EQ(shows("interestial"), 1u);
    // Exactly 40 s after the first show, so the limit itself is already enough; 39 s was not.
    advance(1);
    trelmo->showAdmob(kAlways, false);
    EXPECT_EQ(shows("interestial"), 2u);
}

TEST_F(AdTimers, ignoringTheSpacingStillRestartsIt) {
    plugins.ads->setAvailable("interestial", true);
    trelmo->showAdmob(kAlways, false);
    advance(5);
    trelmo->showAdmob(kAlways, true);
    EXPECT_EQ(shows("interestial"), 2u);
    // Now 40 s after the first show but 35 s after the second. An ad here would mean that the
    // forced one had not restarted the spacing.
    advance(30);
    trelmo->showAdmob(kAlways, false);
    EXPECT_EQ(shows("interestial"), 2u) << "35 s after the second one";
    advance(10);
    trelmo->showAdmob(kAlways, false);
    EXPECT_EQ(shows("interestial"), 3u);
}

TEST_F(AdTimers, theChanceGivesOneLessTenthThanItsValue) {
    plugins.ads->setAvailable("interestial", true);
    const int draws = 2000;
    // An ad passes when the draw from 1 to 10 is below the chance. With 1 or less no draw
    // qualifies, 10 passes on 1 to 9 (0.9) and 6 passes on 1 to 5 (0.5).
    for (int chance : {1, 0, -3}) {
        for (int i = 0; i < 50; ++i) trelmo->showAdmob(chance, true);
        EXPECT_EQ(shows("interestial"), 0u) << "chance " << chance;
    }
    for (int i = 0; i < draws; ++i) trelmo->showAdmob(10, true);
    double rate10 = static_cast<double>(shows("interestial")) / draws;
    // Over 2000 draws the standard deviation is about 0.007 here and 0.011 for the 0.5 rate, so
    // both tolerances leave more than three deviations.
    EXPECT_NEAR(rate10, 0.9, 0.03);
    plugins.ads->log.clear();
    for (int i = 0; i < draws; ++i) trelmo->showAdmob(6, true);
    EXPECT_NEAR(static_cast<double>(shows("interestial")) / draws, 0.5, 0.04);
}

TEST_F(AdTimers, nothingIsShownWithoutALoadedAdButTheQuestionIsAlwaysAsked) {
    trelmo->showAdmob(kAlways, true);
    trelmo->showBanner();
    EXPECT_FALSE(trelmo->showAdreward());
    EXPECT_EQ(plugins.ads->log.count("show"), 0u);
    // One question each from the interstitial, the banner and the rewarded video.
    EXPECT_EQ(plugins.ads->log.count("isAvailable"), 3u);
    trelmo->showAdmob(1, false);
    EXPECT_EQ(plugins.ads->log.count("isAvailable"), 4u) << "asked even when the draw already fails";
    // Attempts that show nothing leave the time alone, so they do not start the spacing.
    EXPECT_EQ(trelmo->lastInterstitialTime, 0);

    plugins.ads->setAvailable("banner", true);
    trelmo->showBanner();
    EXPECT_EQ(shows("banner"), 1u);
}

TEST_F(AdTimers, aRewardedVideoWaitsTwoMinutesAndTheQueryAgreesAtEveryMoment) {
    plugins.ads->setAvailable("adreward", true);
    EXPECT_TRUE(trelmo->canShowAdreward());
    EXPECT_TRUE(trelmo->showAdreward()) << "works at once after start-up";
    for (double step : {1.0, 60.0, 58.0, 0.5, 0.5}) {  // 119.0 .. 120.0 s later
        advance(step);
        // The query has to come first, because a successful show restarts the wait and would
        // change its answer.
        bool can = trelmo->canShowAdreward();
        EXPECT_EQ(trelmo->showAdreward(), can);
        if (can) break;
    }
    // The one at start-up and the one at 120 s; the tries at 1, 61, 119 and 119.5 s were refused.
    EXPECT_EQ(shows("adreward"), 2u);
    EXPECT_EQ(trelmo->lastRewardTime, kStart + 120);

    plugins.ads->setAvailable("adreward", false);
    // Well past the 120 s wait, so only the missing ad can explain the refusals.
    advance(500);
    EXPECT_FALSE(trelmo->canShowAdreward());
    EXPECT_FALSE(trelmo->showAdreward());
}

}  // namespace
