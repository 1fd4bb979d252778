// The keyboard focus of the engine's widgets: what it lands on, the scope a dialog makes, the ring
// drawn round the focused widget and gone after a tap, Enter pressing only a shown focus.
#include "engine/KeyboardFocus.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/ImageView.h"
#include "tests/engine/widgets_fixture.h"

using engine::Button;
using engine::Vec2;

namespace {
class KeyboardFocusTest : public widgets_test::WidgetTest {
protected:
    engine::KeyboardFocus& focus() { return engine::Director::getInstance().keyboardFocus(); }
    // A 100 x 60 button centred at (x, y) that counts its presses.
    Button* button(engine::Node* parent, const std::string& name, float x, float y, int* presses) {
        auto b = Button::create("focus-white");
        b->setName(name);
        b->setPosition(x, y);
        b->addTouchEventListener([presses](engine::Widget*, engine::WidgetTouch t) {
            if (t == engine::WidgetTouch::Ended) ++*presses;
        });
        parent->addChild(b);
        return b.get();
    }
    std::string focusedName() {
        engine::Node* n = focus().focused();
        return n ? n->name() : "(none)";
    }
    void SetUp() override {
        WidgetTest::SetUp();
        widgets_test::addSolidPicture("focus-white", 100, 60, engine::Color4B(255, 255, 255, 255));
    }
    void TearDown() override {
        focus().reset();
        WidgetTest::TearDown();
    }
};
}  // namespace

TEST_F(KeyboardFocusTest, tabGoesInReadingOrderArrowsGoTheirWayAndEnterPressesTheFocusedOne) {
    int a = 0, b = 0, c = 0, d = 0;
    button(scene_.get(), "c", 200, 400, &c);
    button(scene_.get(), "b", 500, 900, &b);
    button(scene_.get(), "a", 200, 900, &a);
    button(scene_.get(), "d", 500, 400, &d);
    // A picture that only keeps touches from what lies below is no stop.
    auto backdrop = engine::ImageView::create("focus-white");
    backdrop->setTouchEnabled(true);
    backdrop->setPosition(360, 100);
    scene_->addChild(backdrop);

    EXPECT_FALSE(focus().handleKey("Return", false)) << "no ring yet: Enter is the screen's";
    EXPECT_TRUE(focus().handleKey("Tab", false));
    EXPECT_EQ(focusedName(), "a");
    focus().handleKey("Tab", false);
    EXPECT_EQ(focusedName(), "b");
    focus().handleKey("Tab", false);
    EXPECT_EQ(focusedName(), "c");
    focus().handleKey("Tab", false);
    EXPECT_EQ(focusedName(), "d");
    focus().handleKey("Tab", false);
    EXPECT_EQ(focusedName(), "a") << "Tab goes round";
    focus().handleKey("Tab", true);
    EXPECT_EQ(focusedName(), "d");
    focus().handleKey("Up", false);
    EXPECT_EQ(focusedName(), "b");
    focus().handleKey("Left", false);
    EXPECT_EQ(focusedName(), "a");
    focus().handleKey("Left", false);
    EXPECT_EQ(focusedName(), "a") << "nothing further left";
    EXPECT_TRUE(focus().handleKey("Return", false));
    EXPECT_TRUE(focus().handleKey("Space", false));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b + c + d, 0);

    // The ring is drawn round the focused button, a few pixels outside it.
    draw();
    const engine::Color4B clear(40, 40, 60, 255), white(255, 255, 255, 255);
    EXPECT_EQ(pixel(145, 900), white) << "the ring's light stroke, 5 px left of the button";
    EXPECT_NE(pixel(141, 900), white) << "its dark stroke outside that";
    EXPECT_NE(pixel(141, 900), clear);
    EXPECT_EQ(pixel(130, 900), clear);
    EXPECT_EQ(pixel(145, 400), clear) << "no ring round the other buttons";

    // A tap hides it (the host does so for every click); Enter is the screen's again.
    focus().hideRing();
    EXPECT_EQ(focus().focused(), nullptr);
    EXPECT_FALSE(focus().handleKey("Return", false));
    // Other keys are never the focus's.
    EXPECT_FALSE(focus().handleKey("A", false));
    EXPECT_FALSE(focus().handleKey("Escape", false));
}

TEST_F(KeyboardFocusTest, aShownDialogHoldsTheFocusAmongItsOwnButtonsAndGivesItBackWhenHidden) {
    int menu = 0, ok = 0, cancel = 0;
    button(scene_.get(), "menu", 360, 900, &menu);
    auto dialog = engine::Layer::create();
    dialog->setFocusScope(true);
    scene_->addChild(dialog);
    button(dialog.get(), "ok", 250, 500, &ok);
    button(dialog.get(), "cancel", 470, 500, &cancel);

    focus().handleKey("Tab", false);
    EXPECT_EQ(focusedName(), "ok");
    for (int i = 0; i < 3; ++i) focus().handleKey("Tab", false);
    EXPECT_EQ(focusedName(), "cancel") << "the menu's button below the dialog is out of reach";
    focus().handleKey("Return", false);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(menu, 0);

    dialog->setVisible(false);
    EXPECT_EQ(focusedName(), "menu") << "the ring moves to the screen under the dialog";
}
