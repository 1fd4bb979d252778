// The result overlay after a win: the rewarded-video offer and its reward, and the rest of the
// puzzle screen's own services (ask-a-friend screenshot, desktop keys, kept aspect on any window).
#include "tests/game/play_fixture.h"

#include <sys/stat.h>

#include "engine/NotificationCenter.h"
#include "game/dialogs/Dialog.h"

// Plays the puzzle screen through the fixture's harness and checks what follows a solved word,
// along with the screen's sharing, keyboard, navigation and layout. Each test boots its own game,
// then reaches the overlay by spelling the word and waiting, or calls its show directly. Ad events
// are fed by hand through the ads plug-in's listener, and outcomes are read from settings, labels,
// nodes and the plug-ins' call logs. Many checks depend on how much time has been waited, so
// moving a wait can change what a later line sees.
class Result : public PlayFixture {
protected:
    void winAndShow() {
        spell(word());
        harness->wait(2.6);
        ASSERT_TRUE(resultLayer()->isVisible());
    }
};

TEST_F(Result, theVideoOfferShowsInAboutEightOfTenResultsWhenAVideoIsAllowed) {
    boot();
    ResultLayer* result = resultLayer();
    // Set before the first show, because the offer is decided anew on each show.
    plugins.ads->setAvailable("adreward", true);
    int offered = 0;
    const int runs = 400;
    for (int i = 0; i < runs; ++i) {
        result->show(nullptr, 20);
        offered += result->btnVideo->isVisible() ? 1 : 0;
        if (result->btnVideo->isVisible()) {
            // With an offer, Next hangs by its right edge at x 340 and leaves the right side free;
            // without one it sits at the middle, x 360.
            EXPECT_EQ(result->btnNext->anchorPoint(), engine::Vec2(1, 0.5f));
            EXPECT_EQ(result->btnNext->position(), engine::Vec2(340, 250));
        } else {
            EXPECT_EQ(result->btnNext->position(), engine::Vec2(360, 250));
        }
        result->hide();
    }
    // At 80 % the expected count is 320 of 400, with a standard deviation of 8, so the bounds of
    // 280 and 360 lie five deviations away on either side.
    EXPECT_GT(offered, runs * 70 / 100);
    EXPECT_LT(offered, runs * 90 / 100);

    plugins.ads->setAvailable("adreward", false);
    // If availability were ignored, 50 shows in a row without an offer would be practically
    // impossible at 80 %.
    for (int i = 0; i < 50; ++i) {
        result->show(nullptr, 20);
        EXPECT_FALSE(result->btnVideo->isVisible());
        EXPECT_FALSE(result->btnVideo->isEnabled());
        EXPECT_EQ(result->btnNext->anchorPoint(), engine::Vec2(0.5f, 0.5f));
        result->hide();
    }
}

TEST_F(Result, aWatchedVideoPaysTwentyHalfASecondAfterTheRewardAndTheLabelFollows) {
    boot();
    plugins.ads->setAvailable("adreward", true);
    // Retry until the 80 % draw offers the video (the seed is fixed, so this is repeatable).
    ResultLayer* result = resultLayer();
    spell(word());
    harness->wait(2.6);
    for (int i = 0; i < 20 && !result->btnVideo->isVisible(); ++i) {
        result->hide();
        result->show(nullptr, 20);
        harness->wait(1.1);
    }
    ASSERT_TRUE(result->btnVideo->isVisible());
    // Read after the win and the retries, so that the later difference holds only the video's
    // coins.
    const int before = settings().getInt("gqv_coin", 0);

    int posts = 0;
    // The callback holds a reference to the local counter, so the observer has to be removed
    // before this test returns.
    engine::NotificationCenter::getInstance().addObserver(this, "event_update_coin", [&](void*) { ++posts; });
    harness->tapNode(result->btnVideo);
    EXPECT_EQ(plugins.ads->log.count("show"), 1u);
    EXPECT_EQ(plugins.ads->log.last("show")->args.at(0), "adreward");
    EXPECT_FALSE(result->btnVideo->isVisible());
    EXPECT_EQ(result->btnNext->position(), engine::Vec2(360, 250));

    // The plug-in reports an amount of 1, yet 20 coins are paid: the payout does not follow the
    // reported amount. The checks at 0.4 s and 0.6 s bracket the half-second delay.
    plugins.ads->listener()->reward("adreward", "coins", 1);
    harness->wait(0.4);
    EXPECT_EQ(settings().getInt("gqv_coin", 0), before);
    harness->wait(0.2);
    EXPECT_EQ(settings().getInt("gqv_coin", 0), before + 20);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(label("lbCoin")->getString(), std::to_string(before + 20));
    engine::NotificationCenter::getInstance().removeAllObservers(this);

    // Within 120 s a second video cannot start: the offer is not made, and a forced press changes nothing.
    result->hide();
    result->show(nullptr, 20);
    EXPECT_FALSE(result->btnVideo->isVisible());
    // The button is forced visible because a successful press hides it; still being visible
    // afterwards, with the show count still 1, proves the press was refused.
    result->btnVideo->setVisible(true);
    result->pressVideo();
    EXPECT_TRUE(result->btnVideo->isVisible());
    EXPECT_EQ(plugins.ads->log.count("show"), 1u);
}

TEST_F(Result, aSecondShowAfterHideStartsTheDecorationsAgain) {
    boot();
    winAndShow();
    ResultLayer* result = resultLayer();
    harness->wait(1.0);
    EXPECT_FLOAT_EQ(result->cup->scale(), 1.0f);
    harness->tapNode(result->btnNext);
    EXPECT_FALSE(result->cup->isVisible());
    // Hiding puts the cup back to its small starting scale, without which the next show would have
    // nothing to grow from.
    EXPECT_FLOAT_EQ(result->cup->scale(), 0.4f);
    EXPECT_EQ(result->childWithName("answerRow"), nullptr) << "the solved row is discarded";
    harness->wait(0.5);
    winAndShow();
    // Checked straight after the win's wait, while the ribbon is still growing; any further wait
    // before this line could let it reach full size.
    EXPECT_LT(result->ribbon->scale(), 1.0f);
    harness->wait(0.6);
    EXPECT_FLOAT_EQ(result->ribbon->scale(), 1.0f);
    // Slots of the shown row appear one after another.
    std::vector<AnswerRect*> slots = answerRow()->listAnswerRect;
    EXPECT_GT(slots.front()->opacity(), slots.back()->opacity());
}

TEST_F(Result, askAFriendSavesTheScreenWithoutTheTopBarAndHandsItToTheShareSheet) {
    boot();
    harness->tapNode(harness->findByName("btnAskFriend"));
    EXPECT_EQ(analytics("share"), std::vector<std::string>{"share content_type=picture item_id=askfriend"});
    // The picture is handed over after the tap, so frames must run before the share log is read.
    harness->frame();
    harness->frame();
    ASSERT_EQ(plugins.share->log.count("share"), 1u);
    const auto& args = plugins.share->log.last("share")->args;
    EXPECT_EQ(args.at(0), "Help me find a hidden word!");
    EXPECT_EQ(args.at(1), "Duovex Puzzle");
    // The separator is added only when the data folder lacks one, so the expected path matches
    // either form.
    EXPECT_EQ(args.at(2), harness->dataDir() + (harness->dataDir().back() == '/' ? "" : "/") + "Image_Save.png");
    struct stat st {};
    ASSERT_EQ(stat(args.at(2).c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1000);
    // PNG header: width 720, height 1080.
    FILE* f = fopen(args.at(2).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // A PNG opens with an 8-byte signature, a 4-byte length and the 4-byte IHDR name, so the width
    // is at bytes 16 to 19 and the height at 20 to 23, high byte first. For 720 the bytes are 0,
    // 0, 2, 208: 2 * 256 + 208.
    unsigned char head[24];
    ASSERT_EQ(fread(head, 1, 24, f), 24u);
    fclose(f);
    EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], 720);
    EXPECT_EQ((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23], 1080);
}

TEST_F(Result, theKeyboardPlaysLikeTapsWithoutChangingWhatTapsDo) {
    boot();
    harness->text("ho");
    harness->key("T");
    EXPECT_EQ(rowText(), "HOT...");
    // Tapping the second slot returns its O. Typing O again refills that gap, so the placing order
    // becomes H, T, O, and Backspace must take the O although T stands further right.
    harness->tapNode(answerRow()->listAnswerRect[1]);
    harness->key("O");
    EXPECT_EQ(rowText(), "HOT...");
    harness->key("Backspace");
    EXPECT_EQ(rowText(), "H.T...") << "Backspace gives back the letter placed last, not the rightmost";
    harness->key("Backspace");
    harness->key("Backspace");
    EXPECT_EQ(rowText(), "......");
    // Backspace on an empty row must leave it empty.
    harness->key("Backspace");
    harness->key("Z");
    EXPECT_EQ(rowText(), "......") << "a letter with no shown button does nothing";

    harness->key("Return");
    EXPECT_EQ(scene()->currentLevel()->getAnswer(), "HOT DOG") << "Enter does nothing without the overlay";
    harness->text(word());
    harness->wait(2.6);
    // With the overlay up, Return acts as Next and moves on to level 2.
    harness->key("Return");
    EXPECT_EQ(label("lbLevel")->getString(), "LV 2");
    harness->key("Escape");
    harness->wait(1.0);
    EXPECT_NE(scene(), nullptr) << "without a main menu Escape keeps the puzzle screen";
}

TEST_F(Result, backEscapeAndTheBadgeLeadThroughTheFadeToTheScreensBehindThem) {
    boot();
    // Stands in for the screens behind the puzzle screen and records what was asked for.
    struct Recorder : Navigation {
        explicit Recorder(std::vector<std::string>& made) : made(made) {}
        engine::RefPtr<engine::Scene> makeMainMenu() override {
            made.push_back("menu");
            return engine::Scene::create();
        }
        engine::RefPtr<engine::Scene> makeLevelSelection(int chance) override {
            made.push_back("levels " + std::to_string(chance));
            return engine::Scene::create();
        }
        engine::RefPtr<Dialog> makeSettingsDialog(const std::string& frame) override {
            made.push_back("settings " + frame);
            return Dialog::create(frame);
        }
        std::vector<std::string>& made;
    };
    std::vector<std::string> made;
    Navigation::install(std::make_unique<Recorder>(made));
    harness->tapNode(harness->findByName("btnSettings"));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], "settings res/bg_dialog.png");
    // The help dialog is also a Dialog, so it is excluded by identity; the parent and z-order
    // narrow the rest to the one just opened.
    auto settingsDialogs = harness->findAll([&](engine::Node* n) {
        auto* d = dynamic_cast<Dialog*>(n);
        return d && d != dialogHelp() && d->parent() == scene() && d->localZOrder() == 3;
    });
    ASSERT_EQ(settingsDialogs.size(), 1u);
    auto* settingsDialog = static_cast<Dialog*>(settingsDialogs[0]);
    EXPECT_TRUE(settingsDialog->isShown());
    settingsDialog->hide();

    harness->key("Escape");
    harness->frame();
    EXPECT_TRUE(engine::Director::getInstance().isInTransition()) << "through the fade";
    harness->wait(1.0);
    EXPECT_EQ(scene(), nullptr) << "the menu replaced the puzzle screen";
    EXPECT_EQ(made.back(), "menu");

    // The previous route replaced the puzzle scene, so each new route needs it opened again.
    openPuzzle();
    harness->tapNode(harness->findByName("levelBadge"));
    harness->wait(1.0);
    EXPECT_EQ(made.back(), "levels 10");
    EXPECT_EQ(scene(), nullptr);

    openPuzzle();
    harness->tapNode(harness->findByName("btnBack"));
    harness->wait(1.0);
    EXPECT_EQ(made.back(), "menu");
    EXPECT_EQ(scene(), nullptr);
    Navigation::install(nullptr);
}

TEST_F(Result, topBarButtonsKeepTheirProportionsOnWindowsOfAnyAspect) {
    // The design area is letterboxed, never stretched: no widget needs a correction on any window.
    struct Case {
        const char* window;
        float sx, sy;
    };
    const Case cases[] = {{"405x720", 1, 1}, {"1280x720", 1, 1}, {"600x1280", 1, 1}};
    for (const Case& c : cases) {
        boot({"--window", c.window});
        for (const char* name : {"btnSettings", "btnBack", "btnAskFriend"}) {
            engine::Node* n = harness->findByName(name);
            ASSERT_NE(n, nullptr);
            EXPECT_NEAR(n->scaleX(), c.sx, 1e-4) << c.window << " " << name;
            EXPECT_NEAR(n->scaleY(), c.sy, 1e-4) << c.window << " " << name;
        }
        EXPECT_FLOAT_EQ(harness->findByName("levelBadge")->scaleX(), 1);
        harness.reset();
        platform::resetPlugins();
    }
}

TEST_F(Result, aSolvedLevelSellsNoHintsAndAnInterstitialKeepsKeysFromTheGame) {
    boot();
    // Under a full-screen ad the game is paused: typed letters do not reach the puzzle.
    plugins.ads->listener()->adViewWillPresentScreen("interestial");
    harness->text("HOT");
    harness->key("D");
    // Six dots show that none of the four keys was kept for later either; the same letters work
    // once the ad is dismissed.
    EXPECT_EQ(rowText(), "......");
    plugins.ads->listener()->adViewDidDismissScreen("interestial");
    harness->text("HOT");
    EXPECT_EQ(rowText(), "HOT...");

    harness->text("DOG");
    harness->wait(2.6);
    ASSERT_TRUE(resultLayer()->isVisible());
    // The overlay takes no touches, so the hint button beneath it still hears a tap.
    harness->tapNode(btnHelp());
    harness->wait(1.1);
    EXPECT_FALSE(dialogHelp()->isVisible());
    EXPECT_EQ(rowText(), "HOTDOG");
    // The starting 200 plus 20 for the win: the tap on the hint button cost nothing.
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 220);
    harness->tapNode(resultLayer()->btnNext);
    harness->tapNode(btnHelp());
    harness->wait(0.1);
    EXPECT_TRUE(dialogHelp()->isShown()) << "the next level sells hints again";
}

TEST_F(Result, theOverlayHidesTheMeaningAndCaptionsUnderTheWordAndNextKeepsItsLettersShape) {
    boot();
    winAndShow();
    for (const char* name : {"lbSuggest", "lbFirstPhoto", "lbSecondPhoto"}) EXPECT_FALSE(label(name)->isVisible()) << name;
    ResultLayer* result = resultLayer();
    // The button is drawn at 70 % of its width; its title is not squeezed with it.
    engine::Label* title = result->btnNext->titleLabel();
    EXPECT_FLOAT_EQ(title->scaleX() * result->btnNext->scaleX(), title->scaleY());
    EXPECT_EQ(result->btnNext->scaleX(), 0.7f);
    harness->tapNode(result->btnNext);
    harness->wait(0.5);
    for (const char* name : {"lbSuggest", "lbFirstPhoto", "lbSecondPhoto"}) EXPECT_TRUE(label(name)->isVisible()) << name;
}
