// The notification banner as a player meets it: a headless run of a blank app with the desktop
// platform, the banner's 8 s and its queue, taps on it and beside it, its place among the other
// overlays, long titles, and a notification that comes by the push channel into the dump.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Harness.h"
#include "engine/Label.h"
#include "engine/MainThread.h"
#include "engine/Scene.h"
#include "platform/AlertBox.h"
#include "platform/DesktopAds.h"
#include "platform/DesktopPlatform.h"
#include "platform/DesktopPush.h"
#include "platform/HostBridge.h"
#include "platform/Plugins.h"
#include "platform/PushBanner.h"
#include "platform_fixture.h"
#include "push_stub.h"
#include "rapidjson/document.h"

namespace {

using engine::Vec2;
using platform::PushBanner;

const engine::Color4B kSceneColour(40, 150, 70, 255);

// A scene of one colour that counts the touches reaching it, and a push listener.
class BlankApp : public engine::Application {
public:
    static int sceneTouches;
    static platform_test::PushEvents* events;

    bool onLaunched() override {
        platform::installDesktopPlatform();
        platform::push().init();
        platform::push().setListener(events);
        auto scene = engine::Scene::create();
        scene->addChild(engine::ColorLayer::create(kSceneColour).get());
        auto listener = engine::TouchListener::create();
        listener->onTouchBegan = [](const engine::Touch&) {
            ++sceneTouches;
            return true;
        };
        engine::Director::getInstance().eventDispatcher().addListener(listener, scene.get());
        engine::Director::getInstance().setViewTitle("Glimzo");
        engine::Director::getInstance().runScene(scene);
        return true;
    }
    void onEnterBackground() override {}
    void onEnterForeground() override {}
};
int BlankApp::sceneTouches = 0;
platform_test::PushEvents* BlankApp::events = nullptr;

class PushBannerScreens : public ::testing::Test {
protected:
    void SetUp() override { ::mkdir("platform-shots", 0755); }
    void boot(const std::vector<std::string>& args = {}) {
        BlankApp::sceneTouches = 0;
        BlankApp::events = &events_;
        harness_ = std::make_unique<engine::Harness>(engine::makeApp<BlankApp>, args);
        ASSERT_TRUE(harness_->booted());
        harness_->frame();
        opened_.clear();
        banner_ = std::make_unique<PushBanner>([this](const std::string& json) { opened_.push_back(json); });
    }
    void TearDown() override {
        banner_.reset();
        harness_.reset();
        platform::resetPlugins();
        platform::HostBridge::instance().clear();
    }
    engine::Color4B pixel(float x, float y) { return platform_test::framePixel(*harness_, x, y); }
    std::string shownTitle() {
        auto* title = dynamic_cast<engine::Label*>(harness_->findByName("push_banner_title"));
        return title ? title->getString() : std::string();
    }
    int overlayIndex(const std::string& name) {
        const auto& overlays = engine::Director::getInstance().overlays();
        for (size_t i = 0; i < overlays.size(); ++i)
            if (overlays[i]->name() == name) return static_cast<int>(i);
        return -1;
    }

    platform_test::PushEvents events_;
    std::unique_ptr<engine::Harness> harness_;
    std::unique_ptr<PushBanner> banner_;
    std::vector<std::string> opened_;
};

TEST_F(PushBannerScreens, aBannerStaysEightSecondsAndTheNextWaitsItsTurn) {
    boot();
    banner_->enqueue("New quiz pack", "3 new puzzles to play", "{\"n\":1}");
    banner_->enqueue("Second pack", "", "{\"n\":2}");
    harness_->wait(0.5);
    EXPECT_TRUE(harness_->screenshot("platform-shots/push-banner.png"));
    EXPECT_EQ(shownTitle(), "New quiz pack");
    EXPECT_EQ(banner_->waitingCount(), 1u);
    engine::Rect box = harness_->findByName("push_banner")->worldBoundingBox();
    EXPECT_GE(box.minX(), 0);
    EXPECT_LE(box.maxX(), 720);
    EXPECT_LE(box.maxY(), 1280);
    EXPECT_GT(box.minY(), 1280 - 200);  // across the top, not over the play area
    EXPECT_FALSE(pixel(360, 1200) == kSceneColour);

    harness_->wait(7.3);
    EXPECT_EQ(shownTitle(), "New quiz pack");
    harness_->wait(0.4);
    EXPECT_EQ(shownTitle(), "Second pack");
    EXPECT_EQ(harness_->findByName("push_banner_message"), nullptr);  // none given, none drawn
    harness_->wait(8.2);
    EXPECT_EQ(banner_->shown(), nullptr);
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(pixel(360, 1200) == kSceneColour);
}

TEST_F(PushBannerScreens, aTapOnTheBannerOpensItAndTouchesBesideItReachTheScene) {
    boot();
    banner_->enqueue("New quiz pack", "Tap to play", "{\"n\":1}");
    banner_->enqueue("Second pack", "", "{\"n\":2}");
    harness_->wait(0.5);
    harness_->tap(360, 640);
    harness_->tap(360, 1100);  // just under the banner
    EXPECT_EQ(BlankApp::sceneTouches, 2);
    EXPECT_TRUE(opened_.empty());

    harness_->tapNode(harness_->findByName("push_banner"));
    EXPECT_EQ(BlankApp::sceneTouches, 2);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], "{\"n\":1}");
    // The tapped one is gone and the next comes up in its place.
    harness_->wait(0.5);
    EXPECT_EQ(shownTitle(), "Second pack");
    harness_->tapNode(harness_->findByName("push_banner_title"));
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[1], "{\"n\":2}");
    EXPECT_EQ(banner_->shown(), nullptr);
}

TEST_F(PushBannerScreens, theBannerIsAboveAlertsAndBelowFullScreenAds) {
    boot();
    platform::AlertBox::show("mes: 3 new puzzles", "more: {}", "", true);
    banner_->enqueue("Over the alert", "", "{\"n\":1}");
    harness_->wait(0.5);
    EXPECT_TRUE(harness_->screenshot("platform-shots/push-banner-over-alert.png"));
    EXPECT_LT(overlayIndex("alert"), overlayIndex("push_banner"));
    // The alert's veil takes every other touch, but not one on the banner.
    harness_->tapNode(harness_->findByName("push_banner"));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(platform::AlertBox::openCount(), 1);

    platform::ads().init();
    platform::ads().cache("interestial");
    harness_->wait(1.2);
    platform::ads().show("interestial");
    harness_->frame();
    banner_->enqueue("Under the ad", "", "{\"n\":2}");  // arrives while the ad covers the screen
    harness_->wait(0.5);
    EXPECT_LT(overlayIndex("push_banner"), overlayIndex("ad_interstitial"));
    engine::Color4B top = pixel(360, 1200);
    harness_->tap(100, 1180);  // where the banner lies, under the ad
    EXPECT_EQ(opened_.size(), 1u);
    EXPECT_TRUE(harness_->screenshot("platform-shots/push-banner-under-ad.png"));
    EXPECT_FALSE(top.r == 16 && top.g == 42 && top.b == 92);  // the ad's header, not the banner's navy
}

TEST_F(PushBannerScreens, aLongTitleIsCutWithAnEllipsisInsideTheCard) {
    boot();
    std::string title = "Animals of the wide world\nand their homes: ";
    for (int i = 0; i < 40; ++i) title += "caves, nests, burrows, hives; ";
    banner_->enqueue(title, std::string(5000, 'm'), "{}");
    harness_->wait(0.5);
    EXPECT_TRUE(harness_->screenshot("platform-shots/push-banner-long.png"));
    auto* label = dynamic_cast<engine::Label*>(harness_->findByName("push_banner_title"));
    ASSERT_NE(label, nullptr);
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string& shown = label->getString();
    ASSERT_GT(shown.size(), ellipsis.size());
    EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    engine::Rect card = harness_->findByName("push_banner")->worldBoundingBox();
    for (const char* name : {"push_banner_title", "push_banner_message"}) {
        engine::Rect text = harness_->findByName(name)->worldBoundingBox();
        EXPECT_GT(text.size.width, 300) << name;  // cut, not emptied
        EXPECT_LE(text.maxX(), card.maxX() - 10) << name;
        EXPECT_GE(text.minY(), card.minY()) << name;
        EXPECT_LE(text.maxY(), card.maxY()) << name;
    }
}

// The whole road on the desktop: the channel polls the loopback stub, the notification reaches
// the listener and the banner, the dump lists the banner, and a tap opens the notification.
TEST_F(PushBannerScreens, aPolledNotificationIsShownListedInTheDumpAndOpenedByATap) {
    platform_test::PollStub stub;
    ASSERT_TRUE(stub.started());
    boot({"--backend", stub.url()});
    auto settle = [&](auto done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            harness_->frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    ASSERT_TRUE(settle([&] { return stub.pollCount() >= 1; }));
    stub.answer(200, platform_test::pushAnswer(31, "Pack of the week"));
    ASSERT_TRUE(settle([&] { return events_.log.count("notification") == 1; }));
    harness_->wait(0.5);
    // Not delivered while its banner is up: the next poll waits for the player to have it.
    EXPECT_EQ(stub.pollCount(), 1u);
    EXPECT_EQ(events_.log.last("notification")->args[1], "3 new puzzles to play");

    rapidjson::Document dump;
    ASSERT_FALSE(dump.Parse(harness_->host().dumpJson().c_str()).HasParseError());
    bool listed = false;
    for (const auto& o : dump["overlays"].GetArray())
        if (o["name"] == "push_banner") listed = true;
    EXPECT_TRUE(listed);
    harness_->tapNode(harness_->findByName("push_banner"));
    harness_->frame();
    ASSERT_EQ(events_.log.count("opened"), 1u);
    EXPECT_NE(events_.log.last("opened")->args[0].find("\"quesArray\""), std::string::npos);
    // Opened, so delivered: the next poll acknowledges it.
    ASSERT_TRUE(settle([&] { return stub.pollCount() >= 2; }));
    EXPECT_EQ(stub.poll(1).at("ack"), "31");

    // The host's lifecycle reaches the channel: nothing is sent in the background (the poll
    // under way is answered there), and one poll goes out at once on the way back.
    harness_->background();
    stub.answer(200, "{\"id\": 0}");
    harness_->wait(1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    harness_->wait(1.0);
    EXPECT_EQ(stub.pollCount(), 2u);
    harness_->foreground();
    EXPECT_TRUE(settle([&] { return stub.pollCount() >= 3; }));
}

}  // namespace
