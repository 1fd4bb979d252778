// A fresh player who never touches the mouse: from the first launch through the daily bonus, the
// level list, level 1 with a hint bought, the settings and the gift-code dialog, with Tab, the
// arrow keys, Enter, Space, typed text and Escape only.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Director.h"
#include "engine/Harness.h"
#include "engine/KeyboardFocus.h"
#include "engine/SettingsStore.h"
#include "engine/widgets/EditBox.h"
#include "platform/Plugins.h"
#include "platform/RecordingPlugins.h"
#include "tests/support/GameTestKit.h"

namespace {

class KeyboardPlay : public ::testing::Test {
protected:
    void SetUp() override {
        plugins = platform::installRecordingPlugins();
        harness = std::make_unique<engine::Harness>(
            gametest::freshGame, std::vector<std::string>{"--clock", "1700010000", "--tz", "Asia/Tokyo", "--seed", "7"});
        ASSERT_TRUE(harness->booted());
    }
    void TearDown() override {
        harness.reset();
        platform::resetPlugins();
    }
    // Presses each key of `keys` (space-separated SDL names) in turn.
    void keys(const std::string& names) {
        size_t start = 0;
        while (start < names.size()) {
            size_t end = names.find(' ', start);
            if (end == std::string::npos) end = names.size();
            if (end > start) harness->key(names.substr(start, end - start));
            start = end + 1;
        }
    }
    engine::Node* focused() const { return engine::Director::getInstance().keyboardFocus().focused(); }
    std::string focusedName() const {
        engine::Node* n = focused();
        if (!n) return "(none)";
        if (!n->name().empty()) return n->name();
        auto text = n->dumpText();
        return text ? *text : n->dumpKind();
    }
    std::string sceneName() const {
        engine::Scene* s = harness->scene();
        if (!s) return "";
        // The scenes wrap their layer: the named child tells which screen it is.
        if (!s->name().empty()) return s->name();
        for (auto& c : s->children())
            if (!c->name().empty()) return c->name();
        return "";
    }
    int coins() const { return engine::SettingsStore::getInstance().getInt("gqv_coin", -1); }

    platform::RecordingPlugins plugins;
    std::unique_ptr<engine::Harness> harness;
};

}  // namespace

TEST_F(KeyboardPlay, aFreshPlayerGoesFromTheDailyBonusToTheGiftCodeDialogWithKeysOnly) {
    harness->wait(1);
    // No ring until the first key: mouse play looks as before.
    EXPECT_EQ(focused(), nullptr);

    // The daily bonus: the first Tab shows the ring on today's gift, Enter collects it.
    keys("Tab");
    EXPECT_EQ(focusedName(), "coinButton");
    keys("Return");
    harness->wait(3);
    EXPECT_EQ(coins(), 250);

    // The menu: the ring went to its first button; PLAY is the next.
    EXPECT_EQ(focusedName(), "btnSettings");
    keys("Tab");
    EXPECT_EQ(focusedName(), "btnPlay");
    keys("space");
    harness->wait(2);

    // The puzzle screen: the settings button, then the level list through "Choose Level".
    EXPECT_EQ(focusedName(), "btnBack");
    keys("Right Right");
    EXPECT_EQ(focusedName(), "btnSettings");
    keys("Return");
    harness->wait(1);
    EXPECT_EQ(focusedName(), "btnX") << "the dialog's own buttons hold the focus";
    keys("Tab Tab Tab");
    EXPECT_EQ(focusedName(), "Choose Level");
    keys("Return");
    harness->wait(2);

    // The level list: down to chapter 1, then to level 1's start button; further down the list
    // scrolls so that the focused row shows.
    EXPECT_EQ(focusedName(), "btnHome");
    keys("Down");
    EXPECT_EQ(focusedName(), "chapter_1");
    keys("Down");
    EXPECT_EQ(focusedName(), "start");
    keys("Down");
    ASSERT_EQ(focusedName(), "chapter_2");
    engine::Node* list = harness->findByName("levelList");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->worldBoundingBox().containsPoint(engine::Harness::centreOf(focused())))
        << "the list scrolled to the focused row";
    keys("Up");
    EXPECT_EQ(focusedName(), "chapter_1");
    keys("Down");
    EXPECT_EQ(focusedName(), "start");
    keys("Return");
    harness->wait(2);

    // Level 1: the hint dialog, "Reveal One Letter" bought for 30 coins.
    EXPECT_EQ(engine::SettingsStore::getInstance().getInt("currentLevel", 1), 1);
    keys("Tab Tab Tab Tab");
    EXPECT_EQ(focusedName(), "btnHelp");
    keys("Return");
    harness->wait(1);
    keys("Down Down");
    keys("Return");
    harness->wait(1.5);
    EXPECT_EQ(coins(), 220);

    // The letter keys still type into the answer row; a typed letter takes the ring away, so
    // that Enter is the screen's own again ("NEXT" once the word is solved).
    EXPECT_EQ(focusedName(), "btnBack");
    keys("H");
    EXPECT_EQ(focused(), nullptr);

    // The settings dialog again, then its gift-code dialog; the code typed, SEND pressed.
    keys("Tab");
    EXPECT_EQ(focusedName(), "btnBack");
    keys("Right Right Return");
    harness->wait(1);
    keys("Shift+Tab");
    EXPECT_EQ(focusedName(), "Gift Code") << "Shift+Tab goes round to the last button";
    keys("Return");
    harness->wait(1);
    keys("Tab");
    EXPECT_EQ(focusedName(), "codeBox");
    keys("Return");
    harness->text("WELCOME50");
    keys("Return");
    keys("Tab");
    EXPECT_EQ(focusedName(), "btnSend");
    keys("Return");
    harness->wait(1);
    auto* code = harness->find<engine::EditBox>("codeBox");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->getText(), "WELCOME50");
    EXPECT_NE(harness->findByText("System error. Please try again."), nullptr) << "SEND asked the (absent) server";

    // Escape closes the top dialog as before, and the ring goes back to what is under it.
    keys("Escape");
    harness->wait(1);
    EXPECT_NE(focusedName(), "btnSend");
}

TEST_F(KeyboardPlay, aWordTypedWhileTheRingShowsLeavesEnterToTheResultsNext) {
    harness->wait(1);
    keys("Tab Return");
    harness->wait(3);
    keys("Tab Return");
    harness->wait(2);
    ASSERT_EQ(focusedName(), "btnBack") << "the ring is on the puzzle's back button";
    keys("H O T D O G");
    harness->wait(3);
    EXPECT_EQ(engine::SettingsStore::getInstance().getInt("curLevel", 0), 2);
    // Enter is "NEXT" on the result overlay, not the back button the ring was left on.
    keys("Return");
    harness->wait(2);
    EXPECT_NE(harness->findByName("btnBack"), nullptr) << "still on the puzzle screen";
    EXPECT_EQ(harness->findByName("HelloWorld"), nullptr) << "not back on the menu";
}
