// Shared set-up for the menu, daily-bonus, level-selection and settings scenarios: the game booted
// headlessly in Tokyo (no daylight saving, local midnight 15:00 UTC) on a fixed wall clock, with
// recording plug-ins and a recording host, plus helpers to rebuild screens and find their nodes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Harness.h"
#include "engine/SettingsStore.h"
#include "engine/widgets/Button.h"
#include "game/app/GameApplication.h"
#include "game/app/HelloWorld.h"
#include "game/app/LevelScene.h"
#include "game/dialogs/DialogDailyBonus.h"
#include "game/social/ZorvFacebookListener.h"
#include "platform/Plugins.h"
#include "platform/RecordingHost.h"
#include "platform/RecordingPlugins.h"
#include "support/GameTestKit.h"

namespace menutime {
// Local times in Asia/Tokyo, as epoch seconds.
constexpr double kNov14At2359 = 1699973940;  // 2023-11-14 23:59
constexpr double kNov15Midnight = 1699974000;
constexpr double kNov15At1000 = 1700010000;
constexpr double kNov16At0900 = 1700092800;
constexpr double kNov18At1200 = 1700276400;
constexpr double kDay = 86400;
}  // namespace menutime

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override { boot(); }
    void TearDown() override {
        harness.reset();
        host.reset();
        platform::resetPlugins();
    }

    void boot(const std::vector<std::string>& extra = {}) {
        bootWithoutFrame(extra);
        harness->frame();
    }
    // Launched, with no frame run yet: the start-up requests are still in flight, so a test can
    // set up the stored state their answers meet.
    void bootWithoutFrame(const std::vector<std::string>& extra = {}) {
        harness.reset();
        host.reset();
        plugins = platform::installRecordingPlugins();
        host = std::make_unique<platform::RecordingHost>();
        std::vector<std::string> args = {"--clock", "1700010000", "--tz", "Asia/Tokyo", "--seed", "7"};
        args.insert(args.end(), extra.begin(), extra.end());
        harness = std::make_unique<engine::Harness>(gametest::freshGame, args);
        ASSERT_TRUE(harness->booted());
    }

    // The store the game uses; also reachable before the first boot, when there is no harness yet.
    engine::SettingsStore& settings() const { return engine::SettingsStore::getInstance(); }
    void setClock(double epoch) { engine::Clock::getInstance().setWallClock(epoch); }

    // Puts `scene` on the stage at once (no fade) and returns it.
    template <class T>
    T* show(engine::RefPtr<T> scene) {
        EXPECT_NE(scene, nullptr);
        if (!scene) return nullptr;
        engine::Director::getInstance().replaceScene(scene);
        harness->frame();
        return scene.get();
    }
    // A new main menu, built from the stored state as the back and home buttons build one.
    HelloWorld* rebuildMenu() { return show(HelloWorld::createScene()); }
    HelloWorld* menu() const { return dynamic_cast<HelloWorld*>(harness->scene()); }
    // Waits out a scene change made with the game's fade.
    void waitFade() { harness->wait(0.6); }

    // The button or label whose dump text is `text`, searched under `root`.
    static engine::Node* findText(engine::Node* root, const std::string& text) {
        if (!root) return nullptr;
        if (root->dumpText() && *root->dumpText() == text) return root;
        for (const auto& child : root->children())
            if (engine::Node* hit = findText(child.get(), text)) return hit;
        return nullptr;
    }
    static engine::Node* findName(engine::Node* root, const std::string& name) {
        if (!root) return nullptr;
        if (root->name() == name) return root;
        for (const auto& child : root->children())
            if (engine::Node* hit = findName(child.get(), name)) return hit;
        return nullptr;
    }
    // The world centre of a node's box, where a tap lands on it.
    static engine::Vec2 centre(const engine::Node* node) { return engine::Harness::centreOf(node); }

    platform::RecordingPlugins plugins;
    std::unique_ptr<platform::RecordingHost> host;
    std::unique_ptr<engine::Harness> harness;
};
