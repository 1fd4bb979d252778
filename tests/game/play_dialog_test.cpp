// The dialog base and the wait indicator over a running puzzle screen: button layouts, auto-hide,
// both close buttons, touches swallowed only while shown, and the reused spinning indicator.
#include "tests/game/play_fixture.h"

#include "game/dialogs/Dialog.h"
#include "game/dialogs/WaitDialog.h"

// Puts message boxes and the wait indicator on a running puzzle screen and checks where their
// parts stand and which touches they let through. addDialog builds a box with one to three buttons
// and adds it to the scene without calling show(), so a test decides when it starts to block
// input. Button presses end up in the caller's list, which must outlive the box's use. The wait
// indicator is a single shared object that is attached to the running scene and detached again.
class Dialogs : public PlayFixture {
protected:
    // A message box on the puzzle screen, the way the other screens build theirs.
    Dialog* addDialog(int buttons, std::vector<std::string>* pressed) {
        engine::RefPtr<Dialog> d = Dialog::create("res/trelmo/bg_trelmo.png");
        EXPECT_NE(d, nullptr);
        d->setTitleText("Info");
        d->setContentText("Body");
        const char* names[] = {"one", "two", "three"};
        for (int i = 0; i < buttons; ++i) {
            std::string name = names[i];
            // The name is captured by value because the callback runs long after this loop pass
            // has ended; the list is captured as a pointer so that presses reach the test.
            auto cb = [pressed, name] { pressed->push_back(name); };
            // The y grows with the index, 10 for the first button and 17 for the second, so a test
            // can tell which call's value was used.
            if (i == 0) d->createBtnOneRenderer("Yes", cb, 1.4f, 10 + 7 * i, 25);
            if (i == 1) d->createBtnTwoRenderer("No", cb, 1.4f, 10 + 7 * i, 25);
            if (i == 2) d->createBtnThreeRenderer("Maybe", cb, 1.4f, 99, 25);
        }
        scene()->addChild(d, 2);
        harness->frame();
        // The local reference ends here, and the scene's child list keeps the box alive behind the
        // raw pointer.
        return d.get();
    }
};

TEST_F(Dialogs, buttonLayoutsFollowTheNumberOfButtons) {
    boot();
    std::vector<std::string> pressed;
    Dialog* one = addDialog(1, &pressed);
    // The size is taken from the first box and reused for the others, which are built on the same
    // panel picture.
    const float w = one->frame->contentSize().width, h = one->frame->contentSize().height;
    EXPECT_EQ(one->frame->position(), engine::Vec2(360, 640));
    EXPECT_EQ(one->btnOne->position(), engine::Vec2(w * 0.5f, 10));
    EXPECT_FLOAT_EQ(one->btnOne->scale(), 1.4f);
    EXPECT_EQ(one->titleLabel->position(), engine::Vec2(w * 0.5f, h - 80));
    EXPECT_EQ(one->contentLabel->position(), engine::Vec2(w * 0.5f, h - 250));

    Dialog* two = addDialog(2, &pressed);
    EXPECT_EQ(two->btnOne->position(), engine::Vec2(w * 0.3f, 17)) << "both at the second call's y";
    EXPECT_EQ(two->btnTwo->position(), engine::Vec2(w * 0.7f, 17));

    Dialog* three = addDialog(3, &pressed);
    // With three buttons the y values passed in no longer count: the buttons stack in the middle,
    // 100 apart, measured from the panel's top.
    EXPECT_EQ(three->btnOne->position(), engine::Vec2(w * 0.5f, h - 220));
    EXPECT_EQ(three->btnTwo->position(), engine::Vec2(w * 0.5f, h - 320));
    EXPECT_EQ(three->btnThree->position(), engine::Vec2(w * 0.5f, h - 420));
    EXPECT_EQ(three->btnThree->titleColor(), engine::Color3B(255, 20, 20));

    // Long texts wrap at 400 (title) and, for the body, at 600 or 60 short of each side of the
    // panel, whichever is narrower, around the labels' fixed middles.
    three->setContentText(std::string(300, 'w') + " " + std::string(10, 'x'));
    harness->frame();
    // A panel 700 wide would give 580, and one 800 wide would be capped at 600.
    EXPECT_FLOAT_EQ(three->contentLabel->contentSize().width, std::min(600.0f, w - 120));
    EXPECT_GT(three->contentLabel->lines().size(), 1u);
    EXPECT_EQ(three->contentLabel->position(), engine::Vec2(w * 0.5f, h - 250));
    EXPECT_FLOAT_EQ(three->titleLabel->contentSize().width, 400);
    const engine::Rect body = three->contentLabel->worldBoundingBox(), panel = three->frame->worldBoundingBox();
    EXPECT_GE(body.minX(), panel.minX() + 60);
    EXPECT_LE(body.maxX(), panel.maxX() - 60);
}

TEST_F(Dialogs, autoHideHidesBeforeTheCallbackAndTheCloseButtonsDifferInWhatTheyDo) {
    boot();
    std::vector<std::string> pressed;
    Dialog* d = addDialog(2, &pressed);
    d->show();
    harness->tapNode(d->btnOne);
    EXPECT_EQ(pressed, std::vector<std::string>{"one"});
    EXPECT_TRUE(d->isShown()) << "auto-hide is off by default";

    bool shownDuringCallback = true;
    // Assigning the handler directly replaces the one addDialog installed, so "two" is not added
    // to the list. The flag starts as true, so a false afterwards shows both that the handler ran
    // and that the box was already hidden.
    d->onBtnTwo = [&] { shownDuringCallback = d->isShown(); };
    d->setAutoHide(true);
    harness->tapNode(d->btnTwo);
    EXPECT_FALSE(shownDuringCallback);
    EXPECT_FALSE(d->isVisible());

    d->show();
    bool closed = false;
    d->createBtnX([&] { closed = true; });
    EXPECT_EQ(d->btnX->localZOrder(), 2);
    EXPECT_EQ(d->btnX->position(), engine::Vec2(d->frame->contentSize().width - 20, d->frame->contentSize().height - 10));
    harness->tapNode(d->btnX);
    EXPECT_TRUE(closed);
    // Auto-hide is still on from above, yet it does not apply to the close button; a caller
    // passing its own callback has to hide the box itself.
    EXPECT_TRUE(d->isShown()) << "the callback form does not hide";

    // The first box is still shown at this point, and the new one is added over it at the same z
    // order.
    Dialog* plain = addDialog(1, &pressed);
    plain->createBtnX();
    EXPECT_EQ(plain->btnX->localZOrder(), 1);
    plain->show();
    harness->tapNode(plain->btnX);
    EXPECT_FALSE(plain->isVisible());
}

TEST_F(Dialogs, aShownDialogSwallowsEveryTouchAndAnUnshownOneOnlyItsButtons) {
    boot();
    std::vector<std::string> pressed;
    Dialog* box = addDialog(1, &pressed);
    // Added without show(): visible, its button works, the letters below still play.
    EXPECT_TRUE(box->isVisible());
    tapLetter("H");
    EXPECT_EQ(rowText().substr(0, 1), "H");
    // The button answers although show() was never called, since being visible is enough for that.
    harness->tapNode(box->btnOne);
    EXPECT_EQ(pressed.size(), 1u);

    box->show();
    // The button is looked up once and the pointer kept, so the same tap can be tried while the
    // box is shown and again after it is hidden.
    ButtonText* o = shownButton("O");
    harness->tapNode(o);
    harness->tapNode(btnHelp());
    harness->key("O");
    // The letter tap and the O key both had no effect, so the second slot is still empty.
    EXPECT_EQ(rowText().substr(0, 2), "H.");
    EXPECT_FALSE(dialogHelp()->isShown());

    box->hide();
    harness->tapNode(o);
    EXPECT_EQ(rowText().substr(0, 2), "HO");
    box->show();
    box->hide();
    // Tapping a filled slot takes its letter back. A touch listener left over from either show()
    // would swallow this tap and leave "HO".
    harness->tapNode(answerRow()->listAnswerRect[1]);
    EXPECT_EQ(rowText().substr(0, 2), "H.") << "show and hide in turn leave nothing registered";
}

TEST_F(Dialogs, theWaitIndicatorIsOneObjectThatSpinsAgainAfterEachRemove) {
    boot();
    WaitDialog* wait = WaitDialog::getInstance();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(WaitDialog::getInstance(), wait);
    wait->showAtPos(engine::Vec2(360, 640));
    EXPECT_EQ(wait->parent(), scene());
    // Order 10 puts the indicator above the message boxes, which addDialog adds at 2.
    EXPECT_EQ(wait->localZOrder(), 10);
    harness->wait(0.5);
    // Half a second is a quarter of the two-second turn, so 90 degrees.
    EXPECT_NEAR(wait->rotation(), 90, 1.0);
    harness->wait(1.5);
    // By now 0.5 + 1.5 = 2 seconds have passed; the remainder accepts 360 as well as an angle that
    // restarted at 0.
    EXPECT_NEAR(std::fmod(wait->rotation(), 360.0f), 0, 1.0) << "a full turn every two seconds";

    wait->remove();
    EXPECT_EQ(wait->parent(), nullptr);
    // The spin has to stop on removal, or the next showAtPos would add a second one to the same
    // object.
    EXPECT_EQ(wait->runningActionCount(), 0u);
    wait->showAtPos(engine::Vec2(100, 100));
    EXPECT_EQ(wait->parent(), scene());
    harness->wait(0.5);
    EXPECT_GT(wait->runningActionCount(), 0u);
    wait->remove();
}
