// The desktop window: the letterboxed design area (drawing and input through one transform), the
// fullscreen shortcuts, the window remembered across runs, and the music silent while minimised.
// The windowed cases open a real SDL window on the dummy video driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <SDL.h>
#include <SDL_image.h>

#include "engine/Audio.h"
#include "engine/Sprite.h"
#include "engine/EventDispatcher.h"
#include "engine/SettingsStore.h"
#include "support/EngineTestKit.h"

using engine::Director;
using engine::FitPolicy;
using engine::Size;

namespace {
// A blank application that keeps its window under "win_" and letterboxes in blue.
class WindowApp : public testkit::BlankApp {
public:
    bool onLaunched() override {
        Director::getInstance().setDesignResolution(Size(720, 1280), FitPolicy::ShowAll);
        Director::getInstance().setLetterboxColor(engine::Color3B(10, 20, 200));
        return BlankApp::onLaunched();
    }
    std::string windowSettingsPrefix() const override { return "win_"; }
};

struct Folder {
    std::string path;
    Folder() {
        char pattern[] = "/tmp/window-test-XXXXXX";
        if (char* d = mkdtemp(pattern)) path = d;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

std::unique_ptr<engine::AppHost> bootWindowed(const std::string& dir, std::vector<std::string> extra) {
    std::vector<std::string> args = {"app", "--data-dir", dir};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    auto host = std::make_unique<engine::AppHost>(engine::LaunchOptions(int(argv.size()), argv.data()));
    if (!host->boot([] { return std::unique_ptr<engine::Application>(std::make_unique<WindowApp>()); }))
        return nullptr;
    return host;
}
}  // namespace

TEST(Window, theDesignAreaKeepsItsAspectAndInputGoesThroughTheSameTransform) {
    Director& d = Director::getInstance();
    d.reset();
    d.setDesignResolution(Size(720, 1280), FitPolicy::ShowAll);
    struct Case {
        float w, h;
        float x, y, aw, ah;  // where the design area lands, from the top-left corner
    };
    const Case cases[] = {
        {405, 720, 0, 0, 405, 720},       // the design aspect: no bars
        {1000, 600, 331, 0, 338, 600},    // wide: bars left and right
        {700, 700, 153, 0, 394, 700},     // square
        {720, 2000, 0, 360, 720, 1280},   // tall: bars above and below
        {1920, 1080, 656, 0, 608, 1080},  // fullscreen on a 1080p display
    };
    for (const Case& c : cases) {
        engine::Rect area = d.designAreaIn(c.w, c.h);
        EXPECT_FLOAT_EQ(area.origin.x, c.x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(area.origin.y, c.y) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(area.size.width, c.aw) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(area.size.height, c.ah) << c.w << "x" << c.h;
        d.setFrameSize(Size(c.w, c.h));
        // The area's corners are the design area's corners (y up), its centre the centre.
        engine::Vec2 topLeft = d.frameToDesign(area.origin.x, area.origin.y);
        engine::Vec2 bottomRight = d.frameToDesign(area.origin.x + area.size.width, area.origin.y + area.size.height);
        EXPECT_NEAR(topLeft.x, 0, 0.01);
        EXPECT_NEAR(topLeft.y, 1280, 0.01);
        EXPECT_NEAR(bottomRight.x, 720, 0.01);
        EXPECT_NEAR(bottomRight.y, 0, 0.01);
        // A click on a bar lands outside the design area, on no button.
        if (area.origin.x > 0) {
            EXPECT_LT(d.frameToDesign(area.origin.x / 2, c.h / 2).x, 0);
        }
    }
    d.reset();
}

TEST(Window, aWideWindowShowsBarsInTheLetterboxColourAroundTheDesignArea) {
    Folder dir;
    auto host = bootWindowed(dir.path, {"--window", "1000x600"});
    ASSERT_TRUE(host);
    testkit::addSolidPicture("white", 8, 8, engine::Color4B(255, 255, 255, 255));
    auto sprite = engine::Sprite::create("white");
    ASSERT_TRUE(sprite);
    sprite->setAnchorPoint(engine::Vec2(0, 0));
    sprite->setScale(720.0f / 8, 1280.0f / 8);
    Director::getInstance().runningScene()->addChild(sprite);
    std::string path = dir.path + "/window.png";
    ASSERT_TRUE(host->windowScreenshot(path));
    SDL_Surface* shot = IMG_Load(path.c_str());
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->w, 1000);
    EXPECT_EQ(shot->h, 600);
    auto pixel = [&](int x, int y) {
        Uint8 r, g, b;
        Uint32 v = *reinterpret_cast<Uint32*>(static_cast<Uint8*>(shot->pixels) + y * shot->pitch + x * 4);
        SDL_GetRGB(v, shot->format, &r, &g, &b);
        return engine::Color3B(r, g, b);
    };
    EXPECT_EQ(pixel(10, 300), engine::Color3B(10, 20, 200));   // left bar
    EXPECT_EQ(pixel(990, 300), engine::Color3B(10, 20, 200));  // right bar
    EXPECT_EQ(pixel(500, 300), engine::Color3B(255, 255, 255));
    EXPECT_EQ(pixel(335, 5), engine::Color3B(255, 255, 255));  // just inside the area's left edge
    SDL_FreeSurface(shot);
    host->shutdown();
}

TEST(Window, F11TogglesFullscreenEscapeLeavesItOnlyWhenNothingTakesItAndTheWindowIsRemembered) {
    Folder dir;
    {
        auto host = bootWindowed(dir.path, {"--window", "500x640"});
        ASSERT_TRUE(host);
        EXPECT_FALSE(host->isFullscreen());
        host->key("F11");
        EXPECT_TRUE(host->isFullscreen());
        // A screen that takes Escape keeps the fullscreen.
        auto keys = engine::KeyboardListener::create();
        int escapes = 0;
        keys->onKeyPressed = [&](const std::string& k) { escapes += k == "Escape"; };
        Director::getInstance().eventDispatcher().addListener(keys);
        host->key("Escape");
        EXPECT_EQ(escapes, 1);
        EXPECT_TRUE(host->isFullscreen());
        Director::getInstance().eventDispatcher().removeListener(keys.get());
        host->key("Escape");
        EXPECT_FALSE(host->isFullscreen());
        host->key("F11");
        host->shutdown();
    }
    {
        // The next run opens at the size and in the fullscreen of the last.
        engine::SettingsStore& store = engine::SettingsStore::getInstance();
        ASSERT_TRUE(store.open(dir.path + "/settings.db"));
        EXPECT_EQ(store.getInt("win_width"), 500);
        EXPECT_EQ(store.getInt("win_height"), 640);
        EXPECT_TRUE(store.getBool("win_fullscreen"));
        store.close();
        auto host = bootWindowed(dir.path, {});
        ASSERT_TRUE(host);
        EXPECT_TRUE(host->isFullscreen());
        host->shutdown();
    }
}

TEST(Window, theMusicPausesWhileMinimisedAndComesBackOnlyIfItWasPlaying) {
    Folder dir;
    auto host = bootWindowed(dir.path, {"--headless"});
    ASSERT_TRUE(host);
    engine::Audio& audio = engine::Audio::getInstance();
    audio.playMusic("sound/fun-time.mp3", true);
    ASSERT_TRUE(audio.isBackgroundMusicPlaying());
    host->enterBackground();
    EXPECT_TRUE(audio.isBackgroundMusicPaused());
    host->enterForeground();
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    // Music the player had paused stays paused.
    audio.pauseBackgroundMusic();
    host->enterBackground();
    host->enterForeground();
    EXPECT_TRUE(audio.isBackgroundMusicPaused());
    audio.stopBackgroundMusic();
    host->shutdown();
}
