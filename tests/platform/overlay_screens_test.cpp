// The desktop overlays as a player sees them: a headless run of a blank app with the desktop
// platform installed, ads and alerts shown above its scene, checked by their pixels and by taps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/Harness.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "platform/AlertBox.h"
#include "platform/DesktopAds.h"
#include "platform/DesktopPlatform.h"
#include "platform/HostBridge.h"
#include "platform/LinkOpener.h"
#include "platform/Plugins.h"
#include "platform_fixture.h"

namespace {

// Overlays are detected by pixels that differ from this colour, so it must not be a colour that an
// ad or alert draws at the points checked below.
const engine::Color4B kSceneColour(40, 150, 70, 255);

// The smallest app that can carry the overlays: one scene filled with one colour, so anything else
// in a frame comes from the platform.
class BlankApp : public engine::Application {
public:
    bool onLaunched() override {
        // The platform goes in first, so ads and host methods are ready by the time the scene
        // runs.
        platform::installDesktopPlatform();
        auto scene = engine::Scene::create();
        scene->addChild(engine::ColorLayer::create(kSceneColour).get());
        engine::Director::getInstance().runScene(scene);
        return true;
    }
    void onEnterBackground() override {}
    void onEnterForeground() override {}
};

// Unlike the other platform tests, this one boots a whole app through the harness and so does not
// use PlatformTest.
class OverlayScreens : public ::testing::Test {
protected:
    void SetUp() override {
        harness_ = std::make_unique<engine::Harness>(engine::makeApp<BlankApp>);
        ASSERT_TRUE(harness_->booted());
        // Recorded links are shared by the whole process, so those of earlier tests are dropped
        // before a test counts its own.
        platform::LinkOpener::clearRecordedLinks();
        ::mkdir("platform-shots", 0755);
    }
    void TearDown() override {
        // The app is shut down first, while the plugins and host methods it may use still exist.
        harness_.reset();
        platform::resetPlugins();
        platform::HostBridge::instance().clear();
    }
    // The colour of design point (x, y), origin bottom-left.
    engine::Color4B pixel(float x, float y) { return platform_test::framePixel(*harness_, x, y); }
    // Alpha is left out, as only the visible colour matters.
    static bool isSceneColour(const engine::Color4B& c) {
        return c.r == kSceneColour.r && c.g == kSceneColour.g && c.b == kSceneColour.b;
    }
    void showAlert(const std::string& message, const std::string& title, const std::string& link, bool flag) {
        // Goes through the bridge by class, name and signature, so the tests also cover the
        // registration made by installDesktopPlatform.
        platform::HostBridge::instance().callVoid(
            platform::kHostActivityClass, "showAlert", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)V",
            {message, title, link, flag});
    }
    std::unique_ptr<engine::Harness> harness_;
};

TEST_F(OverlayScreens, adsDrawAboveTheSceneAndTheirButtonsWork) {
    platform_test::AdsEvents events;
    platform::ads().init();
    platform::ads().setListener(&events);
    // These names are the keys that show uses below, so the spelling has to be the same in both
    // places, "interestial" included.
    for (const char* name : {"banner", "interestial", "adreward"}) platform::ads().cache(name);
    // Caching takes time: the wait lets the ads become available before the first one is shown.
    harness_->wait(1.2);
    ASSERT_TRUE(platform::ads().isAvailable("banner"));

    platform::ads().show("banner");
    harness_->frame();
    EXPECT_TRUE(harness_->screenshot("platform-shots/banner.png"));
    EXPECT_FALSE(isSceneColour(pixel(700, 10)));   // the strip covers the bottom 100 points
    EXPECT_FALSE(isSceneColour(pixel(700, 95)));
    EXPECT_TRUE(isSceneColour(pixel(700, 110)));   // and nothing above it

    platform::ads().show("interestial");
    harness_->wait(0.1);
    EXPECT_TRUE(harness_->screenshot("platform-shots/interstitial.png"));
    // One point near the top and one just above the banner strip, both at the left edge: the ad
    // covers the screen and not only a box in its middle.
    EXPECT_FALSE(isSceneColour(pixel(10, 1270)));
    EXPECT_FALSE(isSceneColour(pixel(10, 150)));
    engine::Node* close = harness_->findByName("ad_close");
    ASSERT_NE(close, nullptr);
    harness_->tapNode(close);
    harness_->wait(0.1);
    // The ad has to leave the node tree and not just turn invisible, or it could go on catching
    // taps.
    EXPECT_EQ(harness_->findByName("ad_interstitial"), nullptr);
    EXPECT_TRUE(isSceneColour(pixel(10, 1270)));

    harness_->wait(1.2);
    platform::ads().show("adreward");
    harness_->wait(1.0);
    EXPECT_TRUE(harness_->screenshot("platform-shots/rewarded.png"));
    // Together with the second before the screenshot this makes 5.5 seconds without a tap. By then
    // the ad must have closed by itself and given its reward exactly once.
    harness_->wait(4.5);
    EXPECT_EQ(events.log.count("reward"), 1u);
    EXPECT_EQ(harness_->findByName("ad_rewarded"), nullptr);
}

TEST_F(OverlayScreens, anAlertShowsItsTextsAndClosesWithOk) {
    showAlert("No internet. Please connect internet and try again.", "Information", "", true);
    harness_->frame();
    EXPECT_TRUE(harness_->screenshot("platform-shots/alert.png"));
    EXPECT_EQ(platform::AlertBox::openCount(), 1);
    // These checks stop the test if a text is missing, before the buttons are used.
    ASSERT_NE(harness_->findByText("Information"), nullptr);
    ASSERT_NE(harness_->findByText("No internet. Please connect internet and try again."), nullptr);
    EXPECT_EQ(harness_->findByName("alert_open"), nullptr);  // no link, no "Open"

    // A tap on the veil outside the box changes nothing.
    harness_->tap(20, 20);
    EXPECT_EQ(platform::AlertBox::openCount(), 1);
    harness_->tapNode(harness_->findByName("alert_ok"));
    harness_->frame();
    EXPECT_EQ(platform::AlertBox::openCount(), 0);
    // The middle of the 720 by 1280 screen, which the box had covered, shows the scene again.
    EXPECT_TRUE(isSceneColour(pixel(360, 640)));
}

TEST_F(OverlayScreens, anAlertWithHugeOutsideTextsStaysOnTheScreen) {
    // A notification alert's title carries the notification's whole additional data.
    std::string data = "more: {\"quesArray\":\"" + std::string(5000, 'x') + "\"}";
    // The long runs contain no spaces, so breaking lines between words cannot make them fit; the
    // alert has to limit them in another way.
    showAlert("mes: " + std::string(3000, 'y'), data, "", true);
    harness_->frame();
    EXPECT_TRUE(harness_->screenshot("platform-shots/alert-huge.png"));
    // World boxes are in design points, where the screen runs from 0 at the bottom to 1280 at the
    // top.
    engine::Rect box = harness_->findByName("alert_box")->worldBoundingBox();
    EXPECT_GE(box.minY(), 0);
    EXPECT_LE(box.maxY(), 1280);
    engine::Rect ok = harness_->findByName("alert_ok")->worldBoundingBox();
    engine::Rect text = harness_->findByName("alert_message")->worldBoundingBox();
    // With y growing upwards, the lower edge of the message must lie above the upper edge of the
    // button.
    EXPECT_GT(text.minY(), ok.maxY());  // the message does not run over the button
    // Being on the screen is not enough: the button must still react, or the player could not get
    // past the alert.
    harness_->tapNode(harness_->findByName("alert_ok"));
    EXPECT_EQ(platform::AlertBox::openCount(), 0);
}

TEST_F(OverlayScreens, aNotificationAlertShowsItsTitleOnOneLineCutAtTheBoxsWidth) {
    // What the push listener shows for an arriving pack: its additional data is the title.
    const std::string data =
        "more: {\"quesArray\":\"{\\\"arr\\\":[[\\\"http://127.0.0.1/media/packs/1/cup.png\\\",\n"
        "\\\"http://127.0.0.1/media/packs/1/cake.png\\\",\\\"CUPCAKE\\\"]]}\",\"link\":\"\",\"size\":\"3\"}";
    showAlert("mes: 3 new puzzles to play", data, "", true);
    harness_->frame();
    EXPECT_TRUE(harness_->screenshot("platform-shots/alert-notification.png"));
    auto* title = dynamic_cast<engine::Label*>(harness_->findByName("alert_title"));
    ASSERT_NE(title, nullptr);
    const std::string shown = title->getString();
    EXPECT_EQ(shown.rfind("more: {\"quesArray\"", 0), 0u) << "the text is kept: " << shown;
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6") << "cut with an ellipsis: " << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    const engine::Rect line = title->worldBoundingBox();
    const engine::Rect box = harness_->findByName("alert_box")->worldBoundingBox();
    EXPECT_LT(line.size.height, 60) << "one line";
    EXPECT_GE(line.minX(), box.minX());
    EXPECT_LE(line.maxX(), box.maxX());
    // A short title stays whole.
    harness_->tapNode(harness_->findByName("alert_ok"));
    showAlert("mes: hello", "more: ", "", true);
    harness_->frame();
    EXPECT_NE(harness_->findByText("more: "), nullptr);
}

TEST_F(OverlayScreens, anAlertWithALinkOpensItAndTheFlagDecidesWhetherItStays) {
    showAlert("Cập nhật để có những tính năng mới nhất bạn nhé", "Cập nhật", "market://details?id=morvane.studio.glimzo",
              false);
    harness_->frame();
    EXPECT_TRUE(harness_->screenshot("platform-shots/alert-link.png"));
    harness_->tapNode(harness_->findByName("alert_open"));
    harness_->frame();
    // The run is headless, so opening adds the link to this list and starts no browser.
    ASSERT_EQ(platform::LinkOpener::recordedLinks().size(), 1u);
    // Only the end of the address is compared, because its beginning comes from the store setting.
    EXPECT_NE(platform::LinkOpener::recordedLinks()[0].find("details?id=morvane.studio.glimzo"), std::string::npos);
    EXPECT_EQ(platform::AlertBox::openCount(), 1);  // flag false: the update notice stays

    showAlert("more", "Second", "https://glimzo.example.com/", true);
    harness_->frame();
    EXPECT_EQ(platform::AlertBox::openCount(), 2);
    EXPECT_TRUE(platform::AlertBox::pressOpen());  // the newest, flag true: closes after opening
    harness_->frame();
    // The count falls from 2 to 1, as the first alert, with its flag false, is still open
    // underneath.
    EXPECT_EQ(platform::AlertBox::openCount(), 1);
    EXPECT_EQ(platform::LinkOpener::recordedLinks().size(), 2u);
}

}  // namespace
