// The recording plug-in doubles: calls recorded in order, answers set by the test, callbacks fired.
#include <gtest/gtest.h>

#include "platform/RecordingPlugins.h"
#include "platform_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class RecordingTest : public platform_test::PlatformTest {};

TEST_F(RecordingTest, theDoublesAreInstalledAndRecordEveryCallInOrderAcrossPlugins) {
    // Installing comes first, so that the accessors called below reach the doubles.
    platform::RecordingPlugins doubles = platform::installRecordingPlugins();
    platform_test::AdsEvents adsListener;
    platform::share().init();
    platform::push().init();
    platform::analytics().init();
    platform::push().init();
    platform::facebook().init();
    platform::ads().init();
    platform::ads().setListener(&adsListener);
    platform::ads().cache("banner");
    platform::analytics().logEvent("level_up", {{"level", "7"}});
    platform::facebook().api("me", "GET", {{"fields", "name,email,picture"}}, "me");

    // The shared log puts the plug-in's name before each operation, while a double's own log uses
    // the bare name. The repeated push.init stays in the list, and setting a listener counts as a
    // call.
    EXPECT_EQ(doubles.all->ops(), (Strings{"share.init", "push.init", "analytics.init", "push.init", "facebook.init",
                                           "ads.init", "ads.setListener", "ads.cache", "analytics.logEvent",
                                           "facebook.api"}));
    // Parameters are flattened to key=value text after the plain arguments, so level 7 is recorded
    // as "level=7".
    EXPECT_EQ(doubles.analytics->log.last("logEvent")->args, (Strings{"level_up", "level=7"}));
    EXPECT_EQ(doubles.facebook->log.last("api")->args, (Strings{"me", "GET", "fields=name,email,picture", "me"}));
    EXPECT_EQ(doubles.ads->listener(), &adsListener);
}

TEST_F(RecordingTest, queriesAnswerWhatTheTestSetsAndTestsFireCallbacksThroughTheListener) {
    platform::RecordingPlugins doubles = platform::installRecordingPlugins();
    platform_test::AdsEvents listener;
    platform::ads().setListener(&listener);
    EXPECT_FALSE(platform::ads().isAvailable("adreward"));
    doubles.ads->setAvailable("adreward", true);
    EXPECT_TRUE(platform::ads().isAvailable("adreward"));
    // The double hands back the listener it was given, and the test calls it directly to play the
    // part of the ad network.
    doubles.ads->listener()->reward("adreward", "coins", 1);
    // Only the reward is logged, so changing or asking for availability must not notify the
    // listener.
    EXPECT_EQ(listener.log.ops(), (Strings{"reward"}));

    EXPECT_FALSE(platform::facebook().isLoggedIn());
    doubles.facebook->setLoggedIn(true);
    EXPECT_TRUE(platform::facebook().isLoggedIn());
    // Logging out through the plug-in interface also changes the double's answer, without the test
    // setting it.
    platform::facebook().logout();
    EXPECT_FALSE(platform::facebook().isLoggedIn());
}

}  // namespace
