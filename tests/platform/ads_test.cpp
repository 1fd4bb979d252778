// Desktop ads: caching, interstitial and rewarded panels over the window, their buttons, rewards and
// touches.
#include <gtest/gtest.h>

#include "engine/Director.h"
#include "engine/Label.h"
#include "platform/DesktopAds.h"
#include "platform_fixture.h"

namespace {

using platform::DesktopAds;
using platform_test::AdsEvents;
using Strings = std::vector<std::string>;

// Drives DesktopAds through cache, show and hide, lets frame time pass with pump, and reads the
// outcome in two places: the director's overlays, where the ad panels appear by name, and the
// event log filled by the listener. Most tests start with loadAll, which gets them past the
// loading second with an empty log. Taps and keys go in through the event dispatcher, so the
// panels have to win them from the game as they would in play.
class AdsTest : public platform_test::PlatformTest {
protected:
    // Gives null when no overlay has that name, which the tests use as proof that an ad has
    // closed. The pointer is borrowed from the director's list, so look it up again after anything
    // that may close the panel.
    engine::Node* overlay(const std::string& name) {
        for (const auto& o : engine::Director::getInstance().overlays())
            if (o->name() == name) return o.get();
        return nullptr;
    }
    // Searches depth first, starting with the root itself. A null root gives null, so the result
    // of overlay can be passed in directly and a missing panel is reported by the assertion in
    // tapOn.
    static engine::Node* find(engine::Node* root, const std::string& name) {
        if (!root) return nullptr;
        if (root->name() == name) return root;
        for (const auto& c : root->children())
            if (engine::Node* n = find(c.get(), name)) return n;
        return nullptr;
    }
    // Presses and releases touch 0 at the middle of the node's box, without moving. A failed
    // ASSERT_NE leaves only this helper; the calling test carries on.
    void tapOn(engine::Node* node) {
        ASSERT_NE(node, nullptr);
        engine::Rect box = node->worldBoundingBox();
        engine::Vec2 p(box.midX(), box.midY());
        auto& d = engine::Director::getInstance().eventDispatcher();
        d.dispatchTouch(engine::EventDispatcher::Phase::Began, 0, p);
        d.dispatchTouch(engine::EventDispatcher::Phase::Ended, 0, p);
    }
    // Loads every placement and forgets the load callbacks.
    void loadAll(DesktopAds& ads) {
        // Set before the caching, so that the load callbacks go to this log and are wiped with it
        // below.
        ads.setListener(&events);
        for (const char* name : {"banner", "interestial", "adreward"}) ads.cache(name);
        pump(1.1);
        events.log.clear();
    }
    // As a fixture member it outlives an ads object that a test holds as a local, so the listener
    // pointer given to that object stays valid.
    AdsEvents events;
};

TEST_F(AdsTest, aCachedPlacementBecomesAvailableAfterOneSecondOfFrameTime) {
    DesktopAds ads;
    ads.init();
    ads.setListener(&events);
    ads.cache("banner");
    ads.cache("interestial");
    ads.cache("adreward");
    ads.cache("interestial");  // a second cache while loading starts nothing new
    pump(0.9);
    EXPECT_FALSE(ads.isAvailable("interestial"));
    EXPECT_TRUE(events.log.calls().empty());
    // Brings the total to 1.1 s, just past the loading second that 0.9 s had not reached. Four
    // cache calls end in three "received" events because the repeated one joined the load already
    // running.
    pump(0.2);
    EXPECT_TRUE(ads.isAvailable("banner"));
    EXPECT_TRUE(ads.isAvailable("interestial"));
    EXPECT_TRUE(ads.isAvailable("adreward"));
    EXPECT_EQ(events.log.ops(), (Strings{"received", "received", "received"}));
}

TEST_F(AdsTest, anInterstitialCoversTheWindowAndItsCloseButtonDismissesIt) {
    DesktopAds ads;
    loadAll(ads);
    ads.show("interestial");
    engine::Node* panel = overlay("ad_interstitial");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->worldBoundingBox(), engine::Rect(0, 0, 720, 1280));
    // Showing uses up the loaded interstitial, so the placement is unavailable until another one
    // has loaded.
    EXPECT_FALSE(ads.isAvailable("interestial"));
    pump(0.05);
    EXPECT_EQ(events.log.ops(), (Strings{"willPresent"}));

    // The game pauses its loop on will-present; the panel still takes touches.
    engine::Director::getInstance().pause();
    // A tap on the content reports willLeave and keeps the ad up. It has to come before the tap on
    // the close button, since the panel pointer is of no use after that.
    tapOn(find(panel, "ad_content"));
    tapOn(find(panel, "ad_close"));
    pump(0.05);
    EXPECT_EQ(overlay("ad_interstitial"), nullptr);
    EXPECT_EQ(events.log.ops(), (Strings{"willPresent", "willLeave", "didDismiss", "willDismiss"}));
    for (const auto& c : events.log.calls()) EXPECT_EQ(c.args[0], "interestial");

    // The next ad is loaded at once.
    pump(1.1);
    // The director is still paused at this point, so the loading second has to run on while the
    // game's loop stands still.
    EXPECT_TRUE(ads.isAvailable("interestial"));
    EXPECT_EQ(events.log.ops().back(), "received");
    engine::Director::getInstance().resume();
}

TEST_F(AdsTest, aTouchOnAnInterstitialNeverReachesTheSceneBelow) {
    DesktopAds ads;
    loadAll(ads);
    auto scene = engine::Scene::create();
    engine::Director::getInstance().runScene(scene);
    // No frame is pumped in this test, so the pending scene is put in place by hand before the ad
    // goes over it.
    engine::Director::getInstance().applyPendingScene();
    int sceneTouches = 0;
    auto listener = engine::TouchListener::create();
    listener->onTouchBegan = [&](const engine::Touch&) {
        ++sceneTouches;
        return true;
    };
    engine::Director::getInstance().eventDispatcher().addListener(listener, -1);
    ads.show("interestial");
    // Taps a part of the panel that is neither the content nor the close button, as the whole
    // panel has to swallow touches.
    tapOn(find(overlay("ad_interstitial"), "ad_header"));
    EXPECT_EQ(sceneTouches, 0);
}

TEST_F(AdsTest, aRewardedAdCountsDownFiveSecondsThenDismissesAndPays) {
    DesktopAds ads;
    loadAll(ads);
    ads.show("adreward");
    engine::Node* panel = overlay("ad_rewarded");
    ASSERT_NE(panel, nullptr);
    // The cast is unchecked and relies on the node being a Label; a null passes through it and is
    // caught by the next line.
    auto* countdown = static_cast<engine::Label*>(find(panel, "ad_countdown"));
    ASSERT_NE(countdown, nullptr);
    EXPECT_EQ(countdown->getString(), "Reward in 5 s");
    pump(2.0);
    EXPECT_EQ(countdown->getString(), "Reward in 3 s");
    EXPECT_EQ(ads.rewardSecondsLeft(), 3);
    EXPECT_EQ(events.log.ops(), (Strings{"willPresent"}));
    // 2.0 + 3.1 makes 5.1 s, just past the five. The panel closes by itself, and the reward is
    // reported after both dismiss events.
    pump(3.1);
    EXPECT_EQ(overlay("ad_rewarded"), nullptr);
    EXPECT_EQ(events.log.ops(), (Strings{"willPresent", "didDismiss", "willDismiss", "reward"}));
    EXPECT_EQ(events.log.last("reward")->args[0], "adreward");
}

TEST_F(AdsTest, aRewardedAdClosedEarlyPaysNothing) {
    DesktopAds ads;
    loadAll(ads);
    ads.show("adreward");
    pump(2.0);
    tapOn(find(overlay("ad_rewarded"), "ad_close"));
    // Runs to 7 s in all, well past the five, so a countdown that survived the close would pay out
    // here and fail the test.
    pump(5.0);
    EXPECT_EQ(events.log.count("reward"), 0u);
    EXPECT_EQ(events.log.count("didDismiss"), 1u);
}

TEST_F(AdsTest, escapeClosesAFullScreenAdAsItsCloseButtonDoesAndNoKeyReachesTheGame) {
    DesktopAds ads;
    loadAll(ads);
    auto scene = engine::Scene::create();
    engine::Director::getInstance().runScene(scene);
    engine::Director::getInstance().applyPendingScene();
    Strings gameKeys;
    auto keys = engine::KeyboardListener::create();
    keys->onKeyPressed = [&](const std::string& key) { gameKeys.push_back(key); };
    keys->onTextInput = [&](const std::string& text) { gameKeys.push_back("text " + text); };
    auto& dispatcher = engine::Director::getInstance().eventDispatcher();
    // Ties the listener to the running scene, standing in for the game's own key handling.
    dispatcher.addListener(keys, scene.get());

    struct Case {
        const char* placement;
        const char* panel;
        const char* key;
    };
    // "AC Back" is SDL's name for the back key, as on Android. The interstitial comes up twice,
    // which works only because each round ends by waiting for the next load.
    for (const Case& c : {Case{"interestial", "ad_interstitial", "Escape"}, Case{"adreward", "ad_rewarded", "Escape"},
                          Case{"interestial", "ad_interstitial", "AC Back"}}) {
        SCOPED_TRACE(std::string(c.placement) + " " + c.key);
        // Drops the "received" event left by the reload at the end of the previous round.
        events.log.clear();
        ads.show(c.placement);
        pump(0.05);
        ASSERT_NE(overlay(c.panel), nullptr);
        dispatcher.dispatchKeyPressed("A");
        dispatcher.dispatchTextInput("A");
        EXPECT_NE(overlay(c.panel), nullptr) << "other keys leave the ad up";
        dispatcher.dispatchKeyPressed(c.key);
        pump(0.05);
        EXPECT_EQ(overlay(c.panel), nullptr);
        EXPECT_FALSE(ads.isFullScreenShowing());
        EXPECT_EQ(events.log.ops(), (Strings{"willPresent", "didDismiss", "willDismiss"})) << "no reward either";
        pump(1.1);  // the next ad of the placement loads
    }
    EXPECT_TRUE(gameKeys.empty()) << "the ad covers the game for keys too";
    // Also proves that the listener works, without which the empty list above would mean nothing.
    dispatcher.dispatchKeyPressed("Escape");
    EXPECT_EQ(gameKeys, Strings{"Escape"}) << "without an ad the game hears its keys";
}

TEST_F(AdsTest, theBannerIsAStripAtTheBottomThatStaysAvailableUntilHidden) {
    DesktopAds ads;
    loadAll(ads);
    ads.show("banner");
    // The second show must not stack another strip; the overlay count of one below checks that.
    ads.show("banner");
    engine::Node* banner = overlay("ad_banner");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->worldBoundingBox(), engine::Rect(0, 0, 720, 100));
    EXPECT_EQ(engine::Director::getInstance().overlays().size(), 1u);
    EXPECT_TRUE(ads.isAvailable("banner"));
    // A banner does not present a screen.
    tapOn(banner);
    pump(0.05);
    EXPECT_EQ(events.log.ops(), (Strings{"willLeave"}));
    ads.hide("banner");
    EXPECT_EQ(overlay("ad_banner"), nullptr);
    // No time is pumped after hide, so the banner is still the loaded one and not a fresh load.
    EXPECT_TRUE(ads.isAvailable("banner"));
}

// The second show is refused with failedToPresent, leaves the first ad in place and does not use
// up its own loaded ad.
TEST_F(AdsTest, oneFullScreenAdAtATime) {
    DesktopAds ads;
    loadAll(ads);
    ads.show("interestial");
    ads.show("adreward");
    pump(0.05);
    EXPECT_EQ(events.log.ops(), (Strings{"willPresent", "failedToPresent"}));
    EXPECT_EQ(ads.fullScreenPlacement(), "interestial");
    EXPECT_TRUE(ads.isAvailable("adreward"));  // still loaded for later
}

TEST_F(AdsTest, withAdsOffOrAnUnknownPlacementNothingIsEverAvailable) {
    DesktopAds off(false);
    off.setListener(&events);
    off.cache("interestial");
    pump(2.0);
    EXPECT_FALSE(off.isAvailable("interestial"));
    off.show("interestial");
    EXPECT_TRUE(engine::Director::getInstance().overlays().empty());
    // The one "failed" comes from cache; show on an unavailable placement has added neither an
    // overlay nor an event.
    EXPECT_EQ(events.log.ops(), (Strings{"failed"}));

    DesktopAds on;
    on.setListener(&events);
    on.cache("interstitial");  // the configured spelling is "interestial"
    pump(2.0);
    EXPECT_FALSE(on.isAvailable("interstitial"));
    // Both objects report to the same log, which was not cleared, so the first "failed" is still
    // in it.
    EXPECT_EQ(events.log.ops(), (Strings{"failed", "failed"}));
}

TEST_F(AdsTest, theRegistryMakesDesktopAdsThatFollowTheAdsSetting) {
    // The setting changes before the plugins are reset, so that the ads object made afterwards
    // picks it up.
    configure([](platform::Config& c) { c.adsEnabled = false; });
    platform::resetPlugins();
    platform::ads().setListener(&events);
    platform::ads().cache("banner");
    pump(2.0);
    EXPECT_FALSE(platform::ads().isAvailable("banner"));
}

}  // namespace
