// The chapter and level selection as a player meets it: what a new player and an advanced one
// see, folding and unfolding chapters, where the list starts, choosing a level, and where the
// back, home and Escape keys lead.
#include "engine/widgets/ListView.h"
#include "game/app/ItemChapter.h"
#include "game/app/ItemLevel.h"
#include "game/play/GameScene.h"
#include "game/state/DataGameManager.h"
#include "tests/game/menu_fixture.h"

// Opens the selection over stored progress and looks at it through its list, where chapters and
// level rows are items side by side. Tests store progress first, then call open(), then find items
// by number, because an item's index moves whenever a chapter above it folds or unfolds.
class LevelSelect : public MenuFixture {
protected:
    // A selection screen opened from `screen` (1 menu, 2 puzzle) with the stored progress.
    LevelScene* open(int screen = ScreenMenu) {
        // Set before the scene is made, because opening the selection changes the current screen
        // to 3, and the back button depends on where the player came from.
        DataGameManager::getInstance()->setCurrentScreen(screen);
        show(LevelScene::createScene(10));
        return layer();
    }
    // Looked up in the running scene on each call, so it follows a newly opened selection and
    // gives nullptr once another scene has taken over. The list helpers dereference it and need
    // the selection on screen.
    LevelScene* layer() const {
        engine::Scene* s = harness->scene();
        return s ? dynamic_cast<LevelScene*>(findName(s, "LevelScene")) : nullptr;
    }
    engine::ListView* list() const { return layer()->listView; }
    // The items of the list as "C1" for chapters and level numbers for rows.
    std::vector<std::string> items() const {
        // Keeps the list's order, so a test can compare folding results as a whole: with chapter 1
        // unfolded it starts C1, 1, 2 and has C2 after 25.
        std::vector<std::string> out;
        for (size_t i = 0; i < list()->itemCount(); ++i) {
            if (auto* c = dynamic_cast<ItemChapter*>(list()->getItem(i)))
                out.push_back("C" + std::to_string(c->chapterNumber));
            else if (auto* l = dynamic_cast<ItemLevel*>(list()->getItem(i)))
                out.push_back(std::to_string(l->levelNumber));
        }
        return out;
    }
    ItemChapter* chapter(int number) const {
        for (size_t i = 0; i < list()->itemCount(); ++i)
            if (auto* c = dynamic_cast<ItemChapter*>(list()->getItem(i)); c && c->chapterNumber == number)
                return c;
        return nullptr;
    }
    // Gives nullptr when the row is not in the list, as for a folded chapter; unfold the chapter
    // before using the result.
    ItemLevel* row(int number) const {
        for (size_t i = 0; i < list()->itemCount(); ++i)
            if (auto* l = dynamic_cast<ItemLevel*>(list()->getItem(i)); l && l->levelNumber == number)
                return l;
        return nullptr;
    }
    // Brings item `index` into view and taps it.
    void tapItem(size_t index) {
        // Items outside the view cannot be tapped, so the item's centre is brought to the middle
        // of the view's height. The frame that follows lets the new position take effect before
        // the tap is aimed.
        list()->jumpToItem(index, engine::Vec2(0, 0.5f), engine::Vec2(0.5f, 0.5f));
        harness->frame();
        harness->tapNode(list()->getItem(index));
    }
    // The index is worked out at the moment of the tap: chapter 2 is item 1 when chapter 1 is
    // folded and item 26 when it is unfolded.
    void tapChapter(int number) { tapItem(static_cast<size_t>(list()->getIndex(chapter(number)))); }
    static bool finished(ItemLevel* r) { return MenuFixture::findName(r, "finished") != nullptr; }
};

TEST_F(LevelSelect, aNewPlayerSeesChapterOneUnfoldedWithOnlyLevelOneToStart) {
    open();
    ASSERT_NE(layer(), nullptr);
    EXPECT_EQ(DataGameManager::getInstance()->getCurrentScreen(), 3);
    // Fifteen chapter items plus the 25 rows of chapter 1, the only one unfolded.
    EXPECT_EQ(list()->itemCount(), 15u + 25u);
    EXPECT_TRUE(chapter(1)->expanded);
    EXPECT_EQ(chapter(1)->pictureName(), "res/stage/chapter_open.png");
    EXPECT_EQ(chapter(1)->label->getString(), "CHAPTER 1");
    for (int c = 2; c <= 15; ++c) {
        EXPECT_EQ(chapter(c)->pictureName(), "res/stage/chapter_lock.png") << c;
        EXPECT_FALSE(chapter(c)->expanded);
    }
    EXPECT_EQ(row(1)->status(), ItemLevel::Status::Next);
    EXPECT_EQ(row(1)->actionButton()->name(), "start");
    // A level that is not open yet has no button at all, rather than a disabled one, so callers
    // must expect nullptr here.
    for (int n = 2; n <= 25; ++n) EXPECT_EQ(row(n)->actionButton(), nullptr) << n;
    EXPECT_EQ(row(7)->label->getString(), "Level 7");
    EXPECT_EQ(list()->scrollOffset(), 0) << "the list cannot scroll above its top";
}

TEST_F(LevelSelect, aPlayerOnLevelTwentySixSeesChapterOneSolved) {
    settings().setInt("maxChapOpen", 2);
    settings().setInt("maxLevelOpen", 26);
    settings().setInt("curChap", 2);
    settings().setInt("curLevel", 26);
    open();
    EXPECT_EQ(chapter(2)->pictureName(), "res/stage/chapter_open.png");
    EXPECT_EQ(chapter(3)->pictureName(), "res/stage/chapter_lock.png");
    EXPECT_TRUE(chapter(2)->expanded);
    EXPECT_FALSE(chapter(1)->expanded);
    EXPECT_EQ(row(26)->actionButton()->name(), "start");
    EXPECT_EQ(row(27)->actionButton(), nullptr);
    // Closed rows look closed: a padlock, which the next and the solved ones do not show.
    auto locked = [](ItemLevel* r) { return MenuFixture::findName(r, "locked") != nullptr; };
    EXPECT_TRUE(locked(row(27)));
    EXPECT_FALSE(locked(row(26)));

    tapChapter(1);
    ASSERT_TRUE(chapter(1)->expanded);
    for (int n = 1; n <= 25; ++n) {
        ASSERT_NE(row(n), nullptr) << n;
        EXPECT_EQ(row(n)->actionButton()->name(), "replay") << n;
        EXPECT_TRUE(finished(row(n))) << n;
        EXPECT_FALSE(locked(row(n))) << n;
    }
    EXPECT_FALSE(finished(row(26)));
}

TEST_F(LevelSelect, tappingAChapterFoldsAndUnfoldsItsRowsBelowIt) {
    open();
    tapChapter(1);
    EXPECT_FALSE(chapter(1)->expanded);
    // The 25 rows leave the list altogether instead of being hidden, so the count drops from 40 to
    // 15.
    EXPECT_EQ(list()->itemCount(), 15u);

    tapChapter(1);
    EXPECT_TRUE(chapter(1)->expanded);
    // The whole order is compared, because a count of 40 would also be reached with the rows in
    // the wrong place.
    std::vector<std::string> expected = {"C1"};
    for (int n = 1; n <= 25; ++n) expected.push_back(std::to_string(n));
    for (int c = 2; c <= 15; ++c) expected.push_back("C" + std::to_string(c));
    EXPECT_EQ(items(), expected);

    // A closed chapter further down unfolds too; the list brings the chapter's index + 5 to the
    // view's bottom edge: 10 chapter rows above it (120 each, chapter 1 folded again) and
    // four level rows (146 each), centre of the fifth.
    tapChapter(1);
    // With chapter 1 folded, chapter 10 is item 9 and its rows start at item 10 with level 9 * 25
    // + 1 = 226. A locked chapter can be unfolded to look at, but its rows offer no button.
    tapChapter(10);
    EXPECT_TRUE(chapter(10)->expanded);
    EXPECT_EQ(list()->itemCount(), 15u + 25u);
    EXPECT_EQ(row(226)->actionButton(), nullptr) << "its rows are closed";
    EXPECT_EQ(list()->getIndex(row(226)), 10);
    // Chapter 10's index 9 plus 5 is item 14, its fifth row. That row's centre lies at 1200 + 584
    // + 73 = 1857, and taking off the view's height of 1000 leaves an offset of 857.
    EXPECT_NEAR(list()->scrollOffset(), 10 * 120 + 4 * 146 + 73 - 1000, 0.5);
    EXPECT_TRUE(chapter(1) && !chapter(1)->expanded);
}

TEST_F(LevelSelect, theLastChapterUnfoldsSeventeenRows) {
    open();
    tapChapter(15);
    const std::vector<std::string> all = items();
    // Eighteen items from the end: the chapter itself and its 17 rows. Chapter 15 starts at 14 *
    // 25 + 1 = 351 and stops at 367, short of a full 25.
    std::vector<std::string> tail(all.end() - 18, all.end());
    std::vector<std::string> expected = {"C15"};
    for (int n = 351; n <= 367; ++n) expected.push_back(std::to_string(n));
    EXPECT_EQ(tail, expected);
    tapChapter(15);
    // Chapter 1 stayed unfolded all along, so folding chapter 15 leaves 40 items.
    EXPECT_EQ(list()->itemCount(), 15u + 25u);
}

TEST_F(LevelSelect, theListOpensWithTheCurrentLevelJustAboveItsLowerEdge) {
    settings().setInt("maxLevelOpen", 20);
    settings().setInt("curLevel", 20);
    open();
    // Item 23 (three rows below level 20's row) has its centre on the view's bottom edge.
    EXPECT_NEAR(list()->scrollOffset(), 120 + 22 * 146 + 73 - 1000, 0.5);
    // With chapter 1 unfolded, level n is item n. Level 20's centre is three rows, 438 units,
    // above the lower edge, so its whole 146-unit row must lie inside the view.
    const engine::Rect view = list()->worldBoundingBox();
    const engine::Rect current = row(20)->worldBoundingBox();
    EXPECT_GE(current.minY(), view.minY());
    EXPECT_LE(current.maxY(), view.maxY());
}

TEST_F(LevelSelect, theMouseWheelAndADragScrollTheList) {
    open();
    const engine::Vec2 middle = centre(list());
    engine::Director::getInstance().eventDispatcher().dispatchScroll(middle, 0, -3);
    // Time for the wheel's movement to settle, so that the offset read next is a steady starting
    // point for the drag.
    harness->wait(0.5);
    const float afterWheel = list()->scrollOffset();
    EXPECT_GT(afterWheel, 0);

    // The press starts 200 below the middle and ends 100 above it. Moving in ten steps of 30 with
    // a frame after each makes it a drag and not a tap or a single jump.
    harness->press(middle.x, middle.y - 200);
    for (int i = 1; i <= 10; ++i) {
        harness->move(middle.x, middle.y - 200 + 30.0f * i);
        harness->frame();
    }
    harness->release(middle.x, middle.y + 100);
    harness->wait(1.0);
    // The finger travels 300 units; asking for more than 200 leaves room for the part used to
    // recognise the drag and for movement after release.
    EXPECT_GT(list()->scrollOffset(), afterWheel + 200);
}

TEST_F(LevelSelect, choosingALevelStoresItsChapterAndOpensThePuzzle) {
    settings().setInt("maxLevelOpen", 40);
    settings().setInt("maxChapOpen", 2);
    // Levels 25 and 26 sit on either side of the chapter boundary, where an off-by-one in the
    // chapter would show.
    const struct { int level, chapter; } cases[] = {{30, 2}, {25, 1}, {26, 2}, {1, 1}};
    for (const auto& c : cases) {
        // The current chapter is the one that opens unfolded, so this puts the wanted row into the
        // list. Starting from level 1 makes a later change of curLevel visible.
        settings().setInt("curChap", c.chapter);
        settings().setInt("curLevel", 1);
        open();
        ItemLevel* r = row(c.level);
        ASSERT_NE(r, nullptr) << c.level;
        // Taps the middle of the row, which is not on its button. This also scrolls the row into
        // view, which the tap on the button below relies on.
        tapItem(static_cast<size_t>(list()->getIndex(r)));
        EXPECT_EQ(settings().getInt("curLevel", 0), 1) << "a tap beside the button does nothing";
        harness->tapNode(r->actionButton());
        EXPECT_EQ(settings().getInt("curChap", 0), c.chapter) << c.level;
        EXPECT_EQ(settings().getInt("curLevel", 0), c.level) << c.level;
        // The choice is stored at once, but the puzzle replaces the selection only after the fade.
        waitFade();
        auto* game = dynamic_cast<GameScene*>(harness->scene());
        ASSERT_NE(game, nullptr) << c.level;
        EXPECT_EQ(harness->find<engine::Label>("lbLevel")->getString(), "LV " + std::to_string(c.level));
    }
}

TEST_F(LevelSelect, backReturnsWhereTheScreenWasOpenedFromAndHomeToTheMenu) {
    // Back and Escape depend on where the selection was opened from, while home leads to the menu
    // even from a puzzle.
    const struct {
        int from;
        const char* button;
        bool toPuzzle;
    } cases[] = {
        {ScreenMenu, "btnBack", false},
        {ScreenGame, "btnBack", true},
        {ScreenGame, "btnHome", false},
        {ScreenGame, "Escape", true},
    };
    for (const auto& c : cases) {
        open(c.from);
        if (std::string(c.button) == "Escape") {
            harness->key("Escape");
        } else {
            harness->tapNode(findName(layer(), c.button));
        }
        waitFade();
        if (c.toPuzzle) {
            EXPECT_NE(dynamic_cast<GameScene*>(harness->scene()), nullptr) << c.button << " from " << c.from;
        } else {
            EXPECT_NE(dynamic_cast<HelloWorld*>(harness->scene()), nullptr) << c.button << " from " << c.from;
        }
    }
}

TEST_F(LevelSelect, escapeUnderAFullScreenAdLeavesTheScreenBeneathAsItWas) {
    // The selection often opens under an interstitial; Escape pressed to get rid of the ad
    // must not move the player off the screen they chose, nor ask the menu's quit question.
    open(ScreenGame);
    // The test calls the ad listener itself, in the plugin's place, so the game believes an ad
    // covers the screen although none is drawn.
    plugins.ads->listener()->adViewWillPresentScreen("interestial");
    harness->key("Escape");
    // A scene change would need the fade to finish, so checking at once could miss a wrong one.
    waitFade();
    EXPECT_NE(layer(), nullptr) << "the selection stays under the ad";
    plugins.ads->listener()->adViewDidDismissScreen("interestial");
    harness->key("Escape");
    waitFade();
    EXPECT_NE(dynamic_cast<GameScene*>(harness->scene()), nullptr) << "with the ad gone Escape is back";

    HelloWorld* m = rebuildMenu();
    // The daily bonus is put away first, so that Escape reaches the menu itself and its quit
    // question.
    m->dailyBonus->hide(0);
    plugins.ads->listener()->adViewWillPresentScreen("interestial");
    harness->key("Escape");
    // The dialog may not exist before the question is first asked, so both a null pointer and a
    // hidden dialog count as not asked.
    EXPECT_TRUE(m->quitDialog == nullptr || !m->quitDialog->isShown());
    plugins.ads->listener()->adViewDidDismissScreen("interestial");
    harness->key("Escape");
    ASSERT_NE(m->quitDialog, nullptr);
    EXPECT_TRUE(m->quitDialog->isShown());
}
