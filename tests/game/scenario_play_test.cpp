// A new player's road through the puzzles: level 1 from a fresh data folder played and won by
// taps, the result overlay and NEXT, replays, the chapter change, the end of the last chapter,
// and the letters taken back or refused on the way.
#include "tests/game/play_fixture.h"

#include <climits>

#include "engine/Label.h"
#include "engine/NotificationCenter.h"
#include "game/state/DataGameManager.h"
#include "game/state/LevelManager.h"
#include "game/state/Progress.h"

namespace {
std::string labelText(engine::Label* label) { return label ? label->getString() : "<none>"; }
}  // namespace

class PuzzleRoad : public PlayFixture {};

TEST_F(PuzzleRoad, aNewPlayerWinsLevelOneByTapsAndNextLaysOutLevelTwo) {
    boot();
    GameScene* s = scene();
    EXPECT_EQ(labelText(label("lbLevel")), "LV 1");
    EXPECT_EQ(labelText(label("lbCoin")), "200");
    EXPECT_EQ(word(), "HOTDOG");
    EXPECT_EQ(letterButtons().size(), 12u);
    EXPECT_EQ(answerRow()->listAnswerRect.size(), 6u);
    EXPECT_FALSE(settings().has("curLevel")) << "laying out a level writes nothing";

    spell("HOTDO");
    EXPECT_EQ(rowText(), "HOTDO.");
    EXPECT_FALSE(s->isInputLocked());
    tapLetter("G");

    // Stored at once, before the overlay.
    EXPECT_TRUE(s->isInputLocked());
    EXPECT_EQ(settings().getInt("curLevel", 0), 2);
    EXPECT_EQ(settings().getInt("curChap", 0), 1);
    EXPECT_EQ(settings().getInt("maxLevelOpen", 0), 2);
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 220);
    EXPECT_EQ(labelText(label("lbCoin")), "220");
    EXPECT_EQ(labelText(label("lbSuggest")).rfind("Meaning: ", 0), 0u);
    EXPECT_NE(labelText(label("lbSuggest")).find(s->currentLevel()->getSuggest().substr(0, 10)),
              std::string::npos);

    // Between the win and the overlay letters are refused.
    const int shown = shownButtons();
    tapLetter("A");
    EXPECT_EQ(shownButtons(), shown);

    harness->wait(1.4);
    EXPECT_FALSE(resultLayer()->isVisible());
    EXPECT_EQ(answerRow()->parent(), s) << "the row stays on the scene until the overlay is called";
    harness->wait(0.2);
    EXPECT_EQ(answerRow()->parent(), resultLayer()) << "the overlay took the row";
    EXPECT_FALSE(resultLayer()->isVisible()) << "visible one second after show";
    harness->wait(1.0);
    ASSERT_TRUE(resultLayer()->isVisible());
    EXPECT_EQ(labelText(resultLayer()->rewardLabel), "+20");
    EXPECT_TRUE(resultLayer()->cup->isVisible());
    EXPECT_FLOAT_EQ(answerRow()->positionY(), 600);

    harness->wait(1.0);
    harness->tapNode(resultLayer()->btnNext);
    EXPECT_FALSE(resultLayer()->isVisible());
    EXPECT_FALSE(s->isInputLocked());
    EXPECT_EQ(labelText(label("lbLevel")), "LV 2");
    EXPECT_EQ(word(), "TEAPOT");
    EXPECT_EQ(s->currentLevel()->getFileName1(), "figures/tea.png");
    EXPECT_EQ(rowText(), "......");
    EXPECT_EQ(labelText(label("lbSuggest")), "");
    EXPECT_EQ(answerRow()->parent(), s);
    EXPECT_EQ(shownButtons(), 12);
    EXPECT_EQ(plugins.ads->log.count("show"), 0u) << "no interstitial is loaded in the double";
}

TEST_F(PuzzleRoad, aReplayedLevelPaysFiveAndKeepsTheOpenedLevel) {
    boot({}, [](engine::SettingsStore& st) {
        st.setInt("curLevel", 1);
        st.setInt("maxLevelOpen", 5);
        st.setInt("gqv_coin", 300);
    });
    spell(word());
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 305);
    EXPECT_EQ(settings().getInt("maxLevelOpen", 0), 5);
    EXPECT_EQ(settings().getInt("curLevel", 0), 2) << "a replay still moves on to the next level";
    harness->wait(2.6);
    EXPECT_EQ(labelText(resultLayer()->rewardLabel), "+5");
}

TEST_F(PuzzleRoad, winningLevelTwentyFiveOpensChapterTwoAndItsFirstPuzzle) {
    boot({}, [](engine::SettingsStore& st) {
        st.setInt("curLevel", 25);
        st.setInt("maxLevelOpen", 25);
    });
    EXPECT_EQ(labelText(label("lbLevel")), "LV 25");
    spell(word());
    EXPECT_EQ(settings().getInt("curChap", 0), 2);
    EXPECT_EQ(settings().getInt("curLevel", 0), 26);
    EXPECT_EQ(settings().getInt("maxChapOpen", 0), 2);
    EXPECT_EQ(LevelManager::getInstance()->getCurrentChapter(), 2) << "chapter 2's file is loaded at the win";

    harness->wait(2.6);
    harness->tapNode(resultLayer()->btnNext);
    EXPECT_EQ(labelText(label("lbLevel")), "LV 26");
    std::unique_ptr<Level> first = LevelManager::getInstance()->getLevelContent(2, 26);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(scene()->currentLevel()->getAnswer(), first->getAnswer());
}

TEST_F(PuzzleRoad, levelTwentyFourStaysInChapterOne) {
    boot({}, [](engine::SettingsStore& st) {
        st.setInt("curLevel", 24);
        st.setInt("maxLevelOpen", 24);
    });
    spell(word());
    EXPECT_EQ(settings().getInt("curChap", 0), 1);
    EXPECT_EQ(settings().getInt("curLevel", 0), 25);
    EXPECT_EQ(settings().getInt("maxChapOpen", 1), 1);
}

TEST_F(PuzzleRoad, theScreenMarksItselfCurrentAndFollowsCoinChangesOnlyWhileOnTheStage) {
    boot();
    engine::RefPtr<GameScene> s(scene());
    engine::Label* coins = label("lbCoin");  // kept: the scene, held here, keeps it alive off the stage
    EXPECT_EQ(DataGameManager::getInstance()->getCurrentScreen(), ScreenGame);
    EXPECT_TRUE(DataGameManager::getInstance()->getIsPlaying());

    settings().setInt("gqv_coin", 777);
    engine::NotificationCenter::getInstance().post(kEventUpdateCoin);
    EXPECT_EQ(labelText(coins), "777");

    engine::Director::getInstance().replaceScene(engine::Scene::create());
    harness->frame();
    ASSERT_NE(harness->scene(), s.get());
    EXPECT_FALSE(DataGameManager::getInstance()->getIsPlaying());
    settings().setInt("gqv_coin", 900);
    engine::NotificationCenter::getInstance().post(kEventUpdateCoin);
    EXPECT_EQ(labelText(coins), "777") << "a screen off the stage no longer listens";
}

TEST_F(PuzzleRoad, aFullWrongRowWaitsAndSlotTapsGiveLettersBack) {
    boot();
    // HOTDOG from a pool O T H N G A D E O A L D: fill the row with a wrong last letter.
    spell("HOTDOA");
    EXPECT_EQ(rowText(), "HOTDOA");
    EXPECT_FALSE(scene()->isInputLocked());
    EXPECT_EQ(settings().getInt("curLevel", 1), 1);
    const int shown = shownButtons();
    tapLetter("L");
    EXPECT_EQ(shownButtons(), shown) << "a full row refuses letters and the button stays";

    // Tapping the second slot (an O) gives it back: the first hidden O button of the pool shows.
    AnswerRect* second = answerRow()->listAnswerRect[1];
    harness->tapNode(second);
    EXPECT_EQ(rowText(), "H.TDOA");
    EXPECT_TRUE(letterButtons()[0]->isVisible()) << "pool order, not the button that was tapped";
    EXPECT_FALSE(letterButtons()[8]->isVisible());

    // The next letter fills the hole; then the last slot is corrected and the word wins.
    tapLetter("O");
    harness->tapNode(answerRow()->listAnswerRect[5]);
    EXPECT_EQ(rowText(), "HOTDO.");
    tapLetter("G");
    EXPECT_EQ(settings().getInt("curLevel", 0), 2);

    // Taps on empty slots and beside the row change nothing.
    boot();
    harness->tapNode(answerRow()->listAnswerRect[0]);
    harness->tap(360, 480);
    EXPECT_EQ(rowText(), "......");
    EXPECT_EQ(shownButtons(), 12);
}

TEST_F(PuzzleRoad, aDoubleTapOnNextPlacesNoLetterOnTheNextPuzzle) {
    boot();
    spell(word());
    harness->wait(2.6);
    ASSERT_TRUE(resultLayer()->isVisible());
    const engine::Vec2 at = engine::Harness::centreOf(resultLayer()->btnNext);

    // NEXT covers the upper row: level 2 has a letter button right under the point.
    harness->tap(at.x, at.y);
    ASSERT_EQ(word(), "TEAPOT");
    ButtonText* under = nullptr;
    for (ButtonText* b : letterButtons())
        if (b->worldBoundingBox().containsPoint(at)) under = b;
    ASSERT_NE(under, nullptr);

    // The second tap of the double tap, and a quick tap on a slot, reach nothing.
    harness->wait(0.1);
    harness->tap(at.x, at.y);
    harness->tapNode(answerRow()->listAnswerRect[0]);
    EXPECT_EQ(rowText(), "......");
    EXPECT_EQ(shownButtons(), 12);
    EXPECT_TRUE(under->isVisible());

    // A moment later the same point is a plain letter tap again.
    harness->wait(0.5);
    harness->tap(at.x, at.y);
    EXPECT_FALSE(under->isVisible());
    EXPECT_EQ(rowText(), under->text + ".....");
}

TEST_F(PuzzleRoad, theGameEndsAtLevelThreeHundredSixtySevenWithTheNoticeAndPaysOnce) {
    boot({}, [](engine::SettingsStore& st) {
        st.setInt("curChap", 15);
        st.setInt("curLevel", 367);
        st.setInt("maxLevelOpen", 367);
        st.setInt("maxChapOpen", 15);
        st.setInt("gqv_coin", 1000);
    });
    ASSERT_NE(scene()->currentLevel(), nullptr);
    spell(word());
    EXPECT_EQ(settings().getInt("curLevel", 0), 368);
    EXPECT_EQ(settings().getInt("maxLevelOpen", 0), 368);
    EXPECT_EQ(settings().getInt("curChap", 0), 15);
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 1020);
    harness->wait(2.6);
    harness->tapNode(resultLayer()->btnNext);
    GameScene* s = scene();
    EXPECT_EQ(s->currentLevel(), nullptr) << "no puzzle is served past the last one";
    EXPECT_EQ(answerRow(), nullptr);
    EXPECT_TRUE(label("lbNotice")->isVisible());
    EXPECT_EQ(label("lbNotice")->getString(), "Well done!\nYou have solved every puzzle.");
    EXPECT_EQ(labelText(label("lbLevel")), "LV 367");
    EXPECT_FALSE(btnHelp()->isVisible());

    // Reopening the screen on that state shows the notice again and pays nothing.
    openPuzzle();
    EXPECT_TRUE(label("lbNotice")->isVisible());
    EXPECT_EQ(labelText(label("lbLevel")), "LV 367");
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 1020);

    // The top bar and the keys still answer.
    harness->tapNode(harness->findByName("levelBadge"));
    harness->tapNode(harness->findByName("btnBack"));
    harness->key("Escape");
    harness->text("A");
    harness->key("Backspace");
    harness->wait(1.0);
    EXPECT_NE(scene(), nullptr);
    EXPECT_EQ(settings().getInt("curLevel", 0), 368);
}

TEST_F(PuzzleRoad, aPlayerStoredPastTheLastLevelByAnOlderBuildIsShownTheNoticeWithNothingChanged) {
    struct Stored {
        int chapter, level;
    };
    for (const Stored& stored : {Stored{15, 368}, Stored{15, 372}, Stored{16, 376}}) {
        SCOPED_TRACE("stored level " + std::to_string(stored.level));
        boot({}, [&](engine::SettingsStore& st) {
            st.setInt("curChap", stored.chapter);
            st.setInt("curLevel", stored.level);
            st.setInt("maxLevelOpen", stored.level);
            st.setInt("maxChapOpen", stored.chapter);
            st.setInt("gqv_coin", 777);
        });
        GameScene* s = scene();
        EXPECT_EQ(s->currentLevel(), nullptr);
        EXPECT_EQ(label("lbNotice")->getString(), "Well done!\nYou have solved every puzzle.");
        EXPECT_EQ(labelText(label("lbLevel")), "LV 367");
        harness->wait(1.0);
        EXPECT_EQ(settings().getInt("gqv_coin", 0), 777);
        EXPECT_EQ(settings().getInt("curLevel", 0), stored.level);
        EXPECT_EQ(settings().getInt("curChap", 0), stored.chapter);
        EXPECT_EQ(settings().getInt("maxLevelOpen", 0), stored.level);
        EXPECT_EQ(settings().getInt("maxChapOpen", 0), stored.chapter);
    }
}

TEST_F(PuzzleRoad, anyStoredMixOfChapterAndLevelPlaysTheStoredLevel) {
    // A chapter and level that disagree, as a kill between two separate writes once left them,
    // and a level far past the end: the level number decides the chapter.
    const struct {
        int curChap, curLevel;
        const char* badge;
        int chapter;
    } cases[] = {{3, 50, "LV 50", 2}, {1, 83, "LV 83", 4}, {15, 1, "LV 1", 1}, {-4, 26, "LV 26", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.badge);
        boot({}, [&](engine::SettingsStore& st) {
            st.setInt("curChap", c.curChap);
            st.setInt("curLevel", c.curLevel);
            st.setInt("maxLevelOpen", c.curLevel);
        });
        ASSERT_NE(scene()->currentLevel(), nullptr);
        EXPECT_FALSE(label("lbNotice")->isVisible());
        EXPECT_EQ(labelText(label("lbLevel")), c.badge);
        std::unique_ptr<Level> expected = LevelManager::getInstance()->getLevelContent(c.chapter, c.curLevel);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(scene()->currentLevel()->getAnswer(), expected->getAnswer());
        spell(word());
        EXPECT_EQ(settings().getInt("curLevel", 0), c.curLevel + 1);
        EXPECT_EQ(settings().getInt("curChap", 0), c.curLevel / 25 + 1);
    }
}

TEST_F(PuzzleRoad, aStoredLevelOfIntMaxShowsTheEndAndNothingOverflows) {
    boot({}, [](engine::SettingsStore& st) {
        st.setInt("curLevel", INT_MAX);
        st.setInt("maxLevelOpen", INT_MAX);
        st.setInt("maxChapOpen", INT_MAX);
    });
    EXPECT_EQ(scene()->currentLevel(), nullptr);
    EXPECT_NE(label("lbNotice")->getString().find("solved every puzzle"), std::string::npos);
    // The win step itself, reached with such a value, stores numbers inside their ranges.
    scene()->onWin();
    EXPECT_EQ(settings().getInt("curLevel", 0), Progress::kMaxLevelNumber + 1);
    EXPECT_GT(settings().getInt("gqv_coin", 0), 0);
}

TEST_F(PuzzleRoad, aPlayerGoesThroughAllThreeHundredSixtySevenLevelsByTaps) {
    boot();
    int coins = 200;
    for (int n = 1; n <= 367; ++n) {
        GameScene* s = scene();
        ASSERT_NE(s->currentLevel(), nullptr) << "level " << n;
        ASSERT_EQ(label("lbLevel")->getString(), "LV " + std::to_string(n));
        const std::string w = word();
        for (char c : w) {
            ButtonText* b = shownButton(std::string(1, c));
            ASSERT_NE(b, nullptr) << "level " << n << " offers no " << c << " for " << w;
            harness->tapNode(b);
        }
        coins += 20;
        ASSERT_EQ(settings().getInt("curLevel", 0), n + 1) << "level " << n;
        ASSERT_EQ(settings().getInt("maxLevelOpen", 0), n + 1);
        ASSERT_EQ(settings().getInt("curChap", 0), (n / 25) + 1);
        ASSERT_EQ(settings().getInt("gqv_coin", 0), coins);
        harness->wait(2.6);
        ASSERT_TRUE(resultLayer()->isVisible()) << "level " << n;
        harness->tapNode(resultLayer()->btnNext);
        // A player looks at the new pictures before tapping: the first moments take no letters.
        harness->wait(0.5);
    }
    EXPECT_EQ(settings().getInt("maxChapOpen", 0), 15);
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 200 + 367 * 20);
    EXPECT_EQ(label("lbLevel")->getString(), "LV 367");
    EXPECT_TRUE(label("lbNotice")->isVisible());
}
