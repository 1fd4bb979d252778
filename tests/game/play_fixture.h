// Boots the whole game headlessly on a fresh data folder with the recording plug-ins, opens the
// puzzle screen on the stored level and plays it by taps, like a player would. Shared by the
// puzzle-screen scenario tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Harness.h"
#include "engine/SettingsStore.h"
#include "game/app/GameApplication.h"
#include "game/backend/Trelmo.h"
#include "game/play/DialogHelp.h"
#include "game/play/GameScene.h"
#include "game/play/ResultLayer.h"
#include "game/ui/Navigation.h"
#include "platform/RecordingPlugins.h"
#include "support/GameTestKit.h"

class PlayFixture : public ::testing::Test {
protected:
    void TearDown() override {
        harness.reset();
        platform::resetPlugins();
    }

    // Boots the game (extra command-line options in `args`), lets `seed` write settings as an
    // earlier session would have, and opens a fresh puzzle screen on the stored level.
    void boot(const std::vector<std::string>& args = {},
              const std::function<void(engine::SettingsStore&)>& seed = {}) {
        // One game at a time: a second boot in a test ends the first one before it starts.
        harness.reset();
        platform::resetPlugins();
        plugins = platform::installRecordingPlugins();
        std::vector<std::string> all = {"--clock", "1700000000", "--seed", "7"};
        // Named every time: a folder given to an earlier boot of this process must not linger.
        const char* resources = std::getenv("GLIMZO_RESOURCES");
        if (resources && std::find(args.begin(), args.end(), "--resources") == args.end())
            all.insert(all.end(), {"--resources", resources});
        all.insert(all.end(), args.begin(), args.end());
        harness = std::make_unique<engine::Harness>(gametest::freshGame, all);
        ASSERT_TRUE(harness->booted());
        Trelmo::GI()->lastInterstitialTime = 0;
        Trelmo::GI()->lastRewardTime = 0;
        // The screens the puzzle screen leads to are stood in for by the tests that need them.
        Navigation::install(nullptr);
        if (seed) seed(settings());
        openPuzzle();
    }

    // A new puzzle screen on the stored values, as the menu or the level selection makes one.
    void openPuzzle() {
        engine::RefPtr<GameScene> made = GameScene::create();
        ASSERT_NE(made, nullptr);
        engine::Director::getInstance().replaceScene(made);
        harness->frame();
        ASSERT_EQ(scene(), made.get());
    }

    GameScene* scene() const { return dynamic_cast<GameScene*>(harness->scene()); }
    // The puzzle screen's parts, found by name in the running scene.
    AnswerRow* answerRow() const { return harness->find<AnswerRow>("answerRow"); }
    ResultLayer* resultLayer() const { return harness->find<ResultLayer>("resultLayer"); }
    DialogHelp* dialogHelp() const { return harness->find<DialogHelp>("dialogHelp"); }
    engine::Button* btnHelp() const { return harness->find<engine::Button>("btnHelp"); }
    engine::Sprite* picture(int which) const {
        return harness->find<engine::Sprite>(which == 1 ? "picture1" : "picture2");
    }
    engine::Label* label(const std::string& name) const { return harness->find<engine::Label>(name); }
    // The letter buttons on the screen, in the order they were laid out.
    std::vector<ButtonText*> letterButtons() const { return harness->findAllOf<ButtonText>(); }
    engine::SettingsStore& settings() const { return harness->settings(); }

    // The first shown letter button with `letter`, or null.
    ButtonText* shownButton(const std::string& letter) const {
        for (ButtonText* b : letterButtons())
            if (b->isVisible() && b->text == letter) return b;
        return nullptr;
    }
    // Taps the first shown button with `letter`.
    void tapLetter(const std::string& letter) {
        ButtonText* b = shownButton(letter);
        ASSERT_NE(b, nullptr) << "no shown button " << letter;
        harness->tapNode(b);
    }
    void spell(const std::string& word) {
        for (char c : word) tapLetter(std::string(1, c));
    }
    // The current level's word without spaces.
    std::string word() const {
        std::string w = scene()->currentLevel()->getAnswer();
        w.erase(std::remove(w.begin(), w.end(), ' '), w.end());
        return w;
    }
    // The row's letters ('.' for an empty slot).
    std::string rowText() const {
        std::string s;
        for (AnswerRect* r : answerRow()->listAnswerRect) s += r->isEmpty ? "." : r->text;
        return s;
    }
    int shownButtons() const {
        int n = 0;
        for (ButtonText* b : letterButtons()) n += b->isVisible() ? 1 : 0;
        return n;
    }
    // Analytics events recorded so far, as "name key=value ...".
    std::vector<std::string> analytics(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& c : plugins.analytics->log.calls()) {
            if (c.args.empty() || c.args[0] != name) continue;
            std::string line = c.args[0];
            for (size_t i = 1; i < c.args.size(); ++i) line += " " + c.args[i];
            out.push_back(line);
        }
        return out;
    }
    // Opens the hint dialog and waits for the panel to settle.
    void openHints() {
        harness->tapNode(btnHelp());
        harness->wait(1.1);
    }
    // Taps the buy button of the hint row `title`.
    void buyHint(const std::string& title) {
        for (ItemHelp* item : dialogHelp()->items())
            if (item->title == title) {
                harness->tapNode(item->btnBuy);
                return;
            }
        FAIL() << "no hint row " << title;
    }

    platform::RecordingPlugins plugins;
    std::unique_ptr<engine::Harness> harness;
};
