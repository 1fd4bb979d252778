// The vertical list view: item order after insert and remove, jumping to an item, selection
// events, dragging with bounce and fling, the wheel, swallowing and clipping.
#include <algorithm>

#include "engine/widgets/Button.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/ListView.h"
#include "widgets_fixture.h"

using namespace engine;
using widgets_test::WidgetTest;

namespace {

// A 200 x 300 view at x 260..460, y 500..800 (anchor (0.5, 1) at (360, 800), as the selection
// screen places its list), filled with 100-high rows named "0", "1", ...
class ListTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        widgets_test::addSolidPicture("test/row.png", 200, 100, Color4B(200, 120, 0, 255));
        list = ListView::create();
        list->setDirection(ListDirection::Vertical);
        list->setScrollBarEnabled(false);
        list->setContentSize(Size(200, 300));
        list->setAnchorPoint(Vec2(0.5f, 1.0f));
        list->setPosition(360, 800);
        list->addEventListener([this](ListView* l, ListEvent t) {
            selections.push_back({t, l->selectedIndex()});
        });
        scene_->addChild(list.get());
    }

    RefPtr<ImageView> row(const std::string& name) {
        auto item = ImageView::create("test/row.png");
        item->setName(name);
        item->setTouchEnabled(true);
        return item;
    }
    void fill(int count) {
        for (int i = 0; i < count; ++i) list->appendItem(row(std::to_string(i)).get());
    }
    std::string names() const {
        std::string out;
        for (size_t i = 0; i < list->itemCount(); ++i)
            out += (out.empty() ? "" : ",") + list->getItem(i)->name();
        return out;
    }
    // The world y of an item's top edge.
    float topOf(size_t index) const { return list->getItem(index)->worldBoundingBox().maxY(); }

    RefPtr<ListView> list;
    std::vector<std::pair<ListEvent, long>> selections;
};

using S = ListEvent;

}  // namespace

TEST_F(ListTest, appendInsertAndRemoveKeepTheOrderAndLayItemsOutTopToBottom) {
    fill(3);
    EXPECT_EQ(names(), "0,1,2");
    list->insertItem(row("a").get(), 1);
    EXPECT_EQ(names(), "0,a,1,2");
    list->insertItem(row("first").get(), 0);
    list->insertItem(row("end").get(), 99);  // past the end: appended
    EXPECT_EQ(names(), "first,0,a,1,2,end");
    list->removeItem(2);
    EXPECT_EQ(names(), "first,0,1,2,end");
    list->removeItem(5);  // past the end: nothing happens
    list->removeItem(99);
    EXPECT_EQ(names(), "first,0,1,2,end");
    EXPECT_EQ(list->itemCount(), 5u);
    EXPECT_EQ(list->getItem(5), nullptr);
    EXPECT_EQ(list->getIndex(list->getItem(3)), 3);

    // Rows stand edge to edge from the view's top edge downwards.
    for (size_t i = 0; i < list->itemCount(); ++i) EXPECT_FLOAT_EQ(topOf(i), 800 - 100.0f * i) << i;
    EXPECT_FLOAT_EQ(list->maxScrollOffset(), 200);

    RefPtr<Node> removed = list->getItem(0);
    list->removeItem(0);
    EXPECT_EQ(removed->parent(), nullptr);
    EXPECT_FLOAT_EQ(topOf(0), 800);
    list->removeAllItems();
    EXPECT_EQ(list->itemCount(), 0u);
}

TEST_F(ListTest, jumpBringsTheItemAnchorToTheViewRatioPointWithinTheScrollRange) {
    fill(10);  // 1000 high in a 300 view: offsets 0..700
    struct Case {
        size_t index;
        Vec2 ratio, anchor;
        float offset;
    };
    const Case cases[] = {
        // Centre of row 5 (container y 450 from the bottom... 500..400 from the top) at the view's bottom.
        {5, {0, 0}, {0.5f, 0.5f}, 250}, {5, {0, 1}, {0.5f, 1.0f}, 500},  // its top at the view's top
        {5, {0, 0.5f}, {0, 0.5f}, 400},                                  // its middle in the view's middle
        {0, {0, 0}, {0.5f, 0.5f}, 0},    // would need to scroll above the top: clamped
        {9, {0, 1}, {0.5f, 1.0f}, 700},  // would need to scroll below the end: clamped
        {8, {0, 0}, {0.5f, 0.5f}, 550},
    };
    for (const Case& c : cases) {
        list->jumpToItem(c.index, c.ratio, c.anchor);
        EXPECT_FLOAT_EQ(list->scrollOffset(), c.offset) << c.index << " " << c.ratio.y << " " << c.anchor.y;
    }
    list->jumpToItem(5, {0, 0}, {0.5f, 0.5f});
    // The centre of row 5 is now exactly on the view's lower edge (y 500).
    EXPECT_FLOAT_EQ(list->getItem(5)->worldBoundingBox().midY(), 500);
    list->jumpToItem(10, {0, 1}, {0, 1});  // past the end: ignored
    list->jumpToItem(1000, {0, 1}, {0, 1});
    EXPECT_FLOAT_EQ(list->scrollOffset(), 250);
}

TEST_F(ListTest, jumpInAListShorterThanTheViewStaysAtTheTop) {
    fill(2);
    list->jumpToItem(1, {0, 0}, {0.5f, 0.5f});
    EXPECT_FLOAT_EQ(list->scrollOffset(), 0);
    EXPECT_FLOAT_EQ(topOf(0), 800);
}

TEST_F(ListTest, tapOnAnItemReportsSelectionStartAndEndWithItsIndex) {
    fill(10);
    tap(360, 650);  // row 1 (y 600..700)
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[0], std::make_pair(S::SelectionStart, 1L));
    EXPECT_EQ(selections[1], std::make_pair(S::SelectionEnd, 1L));
    list->jumpToItem(6, {0, 1}, {0.5f, 1});  // row 6 now at the top
    selections.clear();
    tap(360, 790);
    EXPECT_EQ(selections.back(), std::make_pair(S::SelectionEnd, 6L));
}

TEST_F(ListTest, dragOnAnItemScrollsCancelsTheItemsTouchAndEndsNoSelection) {
    fill(10);
    std::vector<WidgetTouch> itemEvents;
    static_cast<Widget*>(list->getItem(1))->addTouchEventListener([&](Widget*, WidgetTouch t) {
        itemEvents.push_back(t);
    });
    press(360, 650);
    move(360, 655);  // within the threshold: not a drag yet
    EXPECT_FLOAT_EQ(list->scrollOffset(), 0);
    move(360, 700);
    move(360, 750);
    EXPECT_FLOAT_EQ(list->scrollOffset(), 100);
    release(360, 750);
    EXPECT_EQ(selections, (std::vector<std::pair<S, long>>{{S::SelectionStart, 1}}));
    // The row heard the small moves before the drag, then the cancel, and never an end.
    ASSERT_GE(itemEvents.size(), 2u);
    EXPECT_EQ(itemEvents.front(), WidgetTouch::Began);
    EXPECT_EQ(itemEvents.back(), WidgetTouch::Cancelled);
    EXPECT_EQ(std::count(itemEvents.begin(), itemEvents.end(), WidgetTouch::Ended), 0);
    EXPECT_EQ(std::count(itemEvents.begin(), itemEvents.end(), WidgetTouch::Cancelled), 1);
}

TEST_F(ListTest, aButtonInsideARowActsOnATapButNotOnADrag) {
    fill(10);
    widgets_test::addSolidPicture("test/start.png", 60, 60, Color4B(0, 200, 0, 255));
    auto start = Button::create("test/start.png");
    start->setPosition(150, 50);
    list->getItem(1)->addChild(start.get());
    int pressed = 0;
    start->addTouchEventListener([&](Widget*, WidgetTouch t) { pressed += t == WidgetTouch::Ended; });
    const Vec2 at = start->worldBoundingBox().origin + Vec2(30, 30);
    tap(at.x, at.y);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(selections.back(), std::make_pair(S::SelectionEnd, 1L));
    press(at.x, at.y);
    move(at.x, at.y + 40);
    move(at.x, at.y);  // back on the button, but the touch became a scroll
    release(at.x, at.y);
    EXPECT_EQ(pressed, 1);
}

TEST_F(ListTest, dragPastTheTopBouncesBackWhenBounceIsOn) {
    fill(10);
    list->setBounces(true);
    press(360, 650);
    move(360, 600);
    move(360, 500);  // 150 down from a list at its top
    EXPECT_LT(list->scrollOffset(), 0);
    EXPECT_GT(list->scrollOffset(), -150);  // pulled with resistance
    release(360, 500);
    wait(1.5);
    EXPECT_FLOAT_EQ(list->scrollOffset(), 0);
    EXPECT_FALSE(list->isScrolling());

    list->setBounces(false);
    press(360, 650);
    move(360, 600);
    move(360, 500);
    EXPECT_FLOAT_EQ(list->scrollOffset(), 0);
    release(360, 500);
}

TEST_F(ListTest, flingKeepsScrollingAfterReleaseAndStopsInsideTheRange) {
    fill(30);  // offsets 0..2700
    list->setBounces(true);
    press(360, 550);
    frame();
    move(360, 600);
    frame();
    move(360, 650);
    release(360, 650);
    float atRelease = list->scrollOffset();
    EXPECT_FLOAT_EQ(atRelease, 100);
    wait(0.2);
    EXPECT_GT(list->scrollOffset(), atRelease + 50);
    wait(5);
    EXPECT_FALSE(list->isScrolling());
    EXPECT_GE(list->scrollOffset(), 0);
    EXPECT_LE(list->scrollOffset(), list->maxScrollOffset());
    // A fling towards the end of a short list comes to rest at the end.
    list->jumpToItem(29, {0, 0}, {0, 0});
    press(360, 550);
    frame();
    move(360, 650);
    release(360, 650);
    wait(5);
    EXPECT_FLOAT_EQ(list->scrollOffset(), list->maxScrollOffset());
}

TEST_F(ListTest, wheelScrollsOnlyOverTheList) {
    fill(10);
    dispatcher().dispatchScroll({360, 650}, 0, -1);  // wheel towards the player: further down the list
    EXPECT_GT(list->scrollOffset(), 0);
    float after = list->scrollOffset();
    dispatcher().dispatchScroll({100, 100}, 0, -1);
    EXPECT_FLOAT_EQ(list->scrollOffset(), after);
    for (int i = 0; i < 50; ++i) dispatcher().dispatchScroll({360, 650}, 0, 1);
    EXPECT_FLOAT_EQ(list->scrollOffset(), 0);
}

TEST_F(ListTest, touchesOnTheListPassThroughWhenItDoesNotSwallow) {
    fill(2);  // rows fill y 600..800; 500..600 is empty list area
    int below = 0;
    auto listener = TouchListener::create();
    listener->onTouchBegan = [&](const Touch&) { return ++below, true; };
    dispatcher().addListener(listener, 30);
    tap(360, 550);
    EXPECT_EQ(below, 0);  // a list swallows by default
    list->setSwallowsTouches(false);
    tap(360, 550);
    EXPECT_EQ(below, 1);
}

TEST_F(ListTest, itemsOutsideTheViewAreClippedAndTakeNoTouches) {
    fill(10);
    list->jumpToItem(3, {0, 1}, {0, 1});  // rows 3..5 shown; row 2 sits just above the view
    draw(Color4B(0, 0, 0, 255));
    EXPECT_TRUE(widgets_test::near(pixel(360, 780), Color4B(200, 120, 0, 255)));
    EXPECT_TRUE(widgets_test::near(pixel(360, 820), Color4B(0, 0, 0, 255)));  // row 2 lies here, clipped
    EXPECT_TRUE(widgets_test::near(pixel(360, 480), Color4B(0, 0, 0, 255)));  // row 6 lies here
    tap(360, 850);
    tap(360, 450);
    EXPECT_TRUE(selections.empty());
}

TEST_F(ListTest, itemsMayBeRemovedFromInsideTheSelectionCallback) {
    fill(10);
    // Folding a chapter: a tap on row 0 removes the three rows after it.
    list->addEventListener([this](ListView* l, ListEvent t) {
        if (t != S::SelectionEnd) return;
        for (int i = 0; i < 3; ++i) l->removeItem(static_cast<size_t>(l->selectedIndex()) + 1);
        l->jumpToItem(static_cast<size_t>(l->selectedIndex()) + 3, {0, 0}, {0.5f, 0.5f});
    });
    tap(360, 750);
    EXPECT_EQ(names(), "0,4,5,6,7,8,9");
    EXPECT_FLOAT_EQ(list->scrollOffset(), 50);
}

TEST_F(ListTest, aRowRemovedWhileHeldDoesNotLeaveTheListDeaf) {
    fill(10);
    press(360, 650);  // row 1
    list->removeItem(1);
    release(360, 650);
    selections.clear();
    tap(360, 750);
    EXPECT_EQ(selections, (std::vector<std::pair<S, long>>{{S::SelectionStart, 0}, {S::SelectionEnd, 0}}));
    press(360, 650);
    move(360, 700);
    move(360, 750);
    EXPECT_FLOAT_EQ(list->scrollOffset(), 100);
    release(360, 750);
}
