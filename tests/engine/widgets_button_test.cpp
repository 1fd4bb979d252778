// Buttons and image views: which touch events they report, the pressed look, swallowing and
// the disabled state.
#include "engine/widgets/Button.h"
#include "engine/widgets/ImageView.h"
#include "widgets_fixture.h"

using namespace engine;
using widgets_test::WidgetTest;

namespace {

// Puts a button with three pictures into the scene and records the events it reports, in order.
// Each picture has a single colour (blue, green or grey), so one pixel of a drawn frame tells
// which look is showing.
class ButtonTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The pictures must be known before Button::create, which looks them up by these names.
        widgets_test::addSolidPicture("test/normal.png", 200, 100, Color4B(0, 0, 255, 255));
        widgets_test::addSolidPicture("test/pressed.png", 200, 100, Color4B(0, 255, 0, 255));
        widgets_test::addSolidPicture("test/disabled.png", 200, 100, Color4B(128, 128, 128, 255));
        button = Button::create("test/normal.png", "test/pressed.png", "test/disabled.png");
        button->setPosition(360, 640);  // covers x 260..460, y 590..690
        // The callback stays with the button itself and not with its place in the scene, so it
        // still reports after the button is removed and added back.
        button->addTouchEventListener([this](Widget*, WidgetTouch t) { events.push_back(t); });
        scene_->addChild(button.get());
    }
    RefPtr<Button> button;
    std::vector<WidgetTouch> events;
};

using E = WidgetTouch;

}  // namespace

TEST_F(ButtonTest, reportsEndedOnlyWhenTheTouchEndsOnTheButton) {
    struct Case {
        const char* what;
        std::vector<Vec2> path;  // press at the first point, move through the middle, release at the last
        std::vector<E> expected;
    };
    // The first point decides whether there are events at all, and the last one whether the touch
    // ends as Ended or Cancelled. In between, Moved is reported off the button as well, as the
    // slide to y 800 shows.
    const Case cases[] = {
        {"tap on it", {{360, 640}, {360, 640}}, {E::Began, E::Ended}},
        {"slide within it", {{300, 620}, {400, 660}, {420, 670}}, {E::Began, E::Moved, E::Ended}},
        {"slide off and release outside",
         {{360, 640}, {360, 800}, {360, 900}},
         {E::Began, E::Moved, E::Cancelled}},
        {"slide off and back on", {{360, 640}, {600, 640}, {380, 650}}, {E::Began, E::Moved, E::Ended}},
        {"begin beside it", {{100, 640}, {360, 640}, {360, 640}}, {}},
    };
    for (const Case& c : cases) {
        events.clear();
        press(c.path.front().x, c.path.front().y);
        // Skips the first and last points, which are the press and the release, so a path of two
        // points makes no move.
        for (size_t i = 1; i + 1 < c.path.size(); ++i) move(c.path[i].x, c.path[i].y);
        release(c.path.back().x, c.path.back().y);
        EXPECT_EQ(events, c.expected) << c.what;
    }
}

TEST_F(ButtonTest, showsThePressedPictureOnlyWhileHeldOnIt) {
    draw();
    EXPECT_TRUE(widgets_test::near(pixel(360, 640), Color4B(0, 0, 255, 255)));
    press(360, 640);
    EXPECT_EQ(button->currentLook(), Button::Look::Pressed);
    draw();
    EXPECT_TRUE(widgets_test::near(pixel(360, 640), Color4B(0, 255, 0, 255)));
    move(360, 900);  // off the button: back to normal while still held
    // The look follows the finger while the touch is held, without waiting for the release: off
    // the button it is normal, back on it pressed.
    EXPECT_EQ(button->currentLook(), Button::Look::Normal);
    move(360, 650);
    EXPECT_EQ(button->currentLook(), Button::Look::Pressed);
    release(360, 650);
    draw();
    EXPECT_TRUE(widgets_test::near(pixel(360, 640), Color4B(0, 0, 255, 255)));
}

TEST_F(ButtonTest, withoutAPressedPictureZoomsTheNormalOneButKeepsItsHitArea) {
    auto plain = Button::create("test/normal.png");
    plain->setPosition(360, 300);  // x 260..460, y 250..350
    scene_->addChild(plain.get());
    press(360, 300);
    draw();
    // Just outside the normal edge the zoomed picture shows.
    EXPECT_TRUE(widgets_test::near(pixel(262 - 6, 300), Color4B(0, 0, 255, 255)));
    // The zoom applies to the picture, not the node, so the hit area keeps its size. The pixel
    // read above lies at x 256, four beyond the edge at 260, so the picture must grow by more than
    // 4 percent to reach it.
    EXPECT_EQ(plain->scale(), 1.0f);
    release(360, 300);
    draw();
    EXPECT_FALSE(widgets_test::near(pixel(262 - 6, 300), Color4B(0, 0, 255, 255)));
}

TEST_F(ButtonTest, swallowsTheTouchesItClaimsAndLetsOthersThrough) {
    int below = 0;
    auto listener = TouchListener::create();
    // The comma expression counts the touch and then claims it.
    listener->onTouchBegan = [&](const Touch&) { return ++below, true; };
    dispatcher().addListener(listener, 30);  // the letter buttons' priority: after the scene graph
    tap(360, 640);
    EXPECT_EQ(below, 0);
    tap(100, 100);
    EXPECT_EQ(below, 1);
    // The button still gets its touch first but no longer keeps it from the listener, so the count
    // goes from 1 to 2.
    button->setSwallowsTouches(false);
    tap(360, 640);
    EXPECT_EQ(below, 2);
}

TEST_F(ButtonTest, disabledOrHiddenTakesNoTouchesAndShowsItsDisabledPicture) {
    int below = 0;
    auto listener = TouchListener::create();
    listener->onTouchBegan = [&](const Touch&) { return ++below, true; };
    dispatcher().addListener(listener, 30);

    button->setEnabled(false);
    draw();
    EXPECT_TRUE(widgets_test::near(pixel(360, 640), Color4B(128, 128, 128, 255)));
    tap(360, 640);
    EXPECT_TRUE(events.empty());
    // A disabled button does not swallow either, so the touch reaches the listener behind it.
    EXPECT_EQ(below, 1);

    // Enabled again first, so that hiding alone explains the silence below.
    button->setEnabled(true);
    button->setVisible(false);
    tap(360, 640);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(below, 2);
}

TEST_F(ButtonTest, titleIsDrawnInItsMiddleAndIsWhatTheDumpShows) {
    button->setTitleText("NEXT");
    button->setTitleFontSize(40);
    button->setTitleColor(Color3B(255, 255, 0));
    button->enableTitleOutline(Color4B(0, 0, 0, 255), 2);
    EXPECT_EQ(button->dumpText().value_or(""), "NEXT");
    EXPECT_EQ(button->dumpKind(), "Button");
    // The position is in the button's own coordinates: the middle of its 200 x 100 area, wherever
    // the button stands.
    EXPECT_EQ(button->titleLabel()->position(), Vec2(100, 50));
    EXPECT_TRUE(button->children().empty());  // the title is not a node of its own
    draw();
    // Counts pixels near yellow instead of testing fixed points, since the letter shapes depend on
    // the font.
    int yellow = 0;
    for (int x = 260; x < 460; ++x)
        for (int y = 600; y < 680; ++y)
            yellow += widgets_test::near(pixel(x, y), Color4B(255, 255, 0, 255), 40);
    EXPECT_GT(yellow, 100);
}

TEST_F(ButtonTest, mayRemoveItselfFromItsOwnCallback) {
    // This replaces the fixture's callback and does not add to it: with both in place each event
    // would be recorded twice.
    button->addTouchEventListener([this](Widget* sender, WidgetTouch t) {
        events.push_back(t);
        if (t == WidgetTouch::Ended) sender->removeFromParent();
    });
    // Keeps the button alive after it leaves the scene, so that its parent can still be checked.
    RefPtr<Button> watcher = button;
    button = nullptr;
    tap(360, 640);
    EXPECT_EQ(watcher->parent(), nullptr);
    EXPECT_EQ(events, (std::vector<E>{E::Began, E::Ended}));
    // Drops the last reference, so the second tap runs with the button destroyed.
    watcher = nullptr;
    tap(360, 640);  // nothing left to hear it
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(ButtonTest, missingPictureLogsAndGivesAnEmptyButton) {
    widgets_test::LogCapture log;
    auto broken = Button::create("res/none/missing.png");
    ASSERT_NE(broken, nullptr);
    // A missing picture still gives a usable object with no size, so callers need no null check
    // for it.
    EXPECT_EQ(broken->contentSize(), Size(0, 0));
    EXPECT_EQ(log.countContaining("missing.png"), 1);
    scene_->addChild(broken.get());
    draw();  // draws nothing, and does not crash
}

TEST_F(ButtonTest, imageViewReportsTouchesOnlyOnceSwitchedOn) {
    auto image = ImageView::create("test/normal.png");
    image->setPosition(360, 300);
    std::vector<E> seen;
    image->addTouchEventListener([&](Widget*, WidgetTouch t) { seen.push_back(t); });
    scene_->addChild(image.get());
    EXPECT_EQ(image->contentSize(), Size(200, 100));
    tap(360, 300);
    // Unlike a button, an image view takes no touches until they are switched on, even with a
    // callback set.
    EXPECT_TRUE(seen.empty());
    image->setTouchEnabled(true);
    tap(360, 300);
    press(360, 300);
    release(50, 50);
    EXPECT_EQ(seen, (std::vector<E>{E::Began, E::Ended, E::Began, E::Cancelled}));
    EXPECT_EQ(image->dumpKind(), "ImageView");
}

TEST_F(ButtonTest, listensAgainAfterBeingRemovedWithCleanupAndAddedBack) {
    RefPtr<Button> keep = button;
    button->removeFromParent(true);
    // Clean-up takes away the listeners of a node, so the button must register its own again on
    // entering the scene.
    scene_->addChild(button.get());
    tap(360, 640);
    EXPECT_EQ(events, (std::vector<E>{E::Began, E::Ended}));
}

TEST_F(ButtonTest, disabledWhileHeldForgetsThatTouchAndWorksAgainOnceEnabled) {
    press(360, 640);
    button->setEnabled(false);
    EXPECT_EQ(button->currentLook(), Button::Look::Disabled);
    // The release reports neither Ended nor Cancelled, because disabling the button has already
    // dropped the touch.
    release(360, 640);
    EXPECT_EQ(events, (std::vector<E>{E::Began}));
    button->setEnabled(true);
    tap(360, 640);
    // The second Began belongs to the new tap, so nothing of the dropped touch is left to block
    // it.
    EXPECT_EQ(events, (std::vector<E>{E::Began, E::Began, E::Ended}));
}
