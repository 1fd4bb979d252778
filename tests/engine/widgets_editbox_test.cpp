// The single-line edit box: focus by a tap, typed text, Backspace and Return, the maximum
// length in characters, input modes and the delegate's events.
#include "engine/widgets/Button.h"
#include "engine/widgets/EditBox.h"
#include "widgets_fixture.h"

using namespace engine;
using widgets_test::WidgetTest;

namespace {

// Writes down every delegate call as one short string.
class RecordingDelegate : public EditBoxListener {
public:
    void editBoxEditingDidBegin(EditBox*) override { calls.push_back("begin"); }
    void editBoxEditingDidEnd(EditBox*) override { calls.push_back("end"); }
    void editBoxTextChanged(EditBox*, const std::string& text) override {
        // The new text is stored with the event, so one list checks both order and content; a
        // field emptied by Backspace leaves a bare "changed:".
        calls.push_back("changed:" + text);
    }
    void editBoxReturn(EditBox*) override { calls.push_back("return"); }
    std::vector<std::string> calls;
};

// A 600 x 119 field (the gift-code field's size) at x 60..660, y 580..699.
class EditBoxTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        widgets_test::addSolidPicture("test/field.png", 60, 60, Color4B(30, 30, 160, 255));
        box = EditBox::create(Size(600, 119), "test/field.png");
        box->setPosition(360, 640);
        box->setFontSize(60);
        box->setFontColor(Color3B(255, 255, 255));
        box->setPlaceHolder("Enter code here");
        box->setPlaceholderFontColor(Color3B(180, 180, 180));
        // This limit holds for each test that sets none of its own, such as the one that cuts the
        // alphabet at "O".
        box->setMaxLength(15);
        box->setReturnType(ReturnKey::Done);
        box->setInputMode(InputKind::Any);
        box->setDelegate(&delegate);
        scene_->addChild(box.get());
    }
    void type(const std::string& text) { dispatcher().dispatchTextInput(text); }
    void key(const std::string& name) { dispatcher().dispatchKeyPressed(name); }

    // Declared before box and so destroyed after it, because the box is given a plain pointer to
    // it.
    RecordingDelegate delegate;
    RefPtr<EditBox> box;
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(EditBoxTest, tapFocusesThenTypingBackspaceAndReturnReachTheDelegateInOrder) {
    type("ignored");  // no focus yet
    EXPECT_EQ(box->getText(), "");
    tap(360, 640);
    EXPECT_TRUE(box->isEditing());
    EXPECT_TRUE(dispatcher().isTextInputWanted());
    type("ab");
    type("c");
    key("Backspace");
    key("Return");
    // Return first ends the editing and then reports itself, so "end" stands before "return". The
    // text sent before the tap left no entry.
    EXPECT_EQ(delegate.calls, (Calls{"begin", "changed:ab", "changed:abc", "changed:ab", "end", "return"}));
    EXPECT_EQ(box->getText(), "ab");
    EXPECT_FALSE(box->isEditing());
    EXPECT_FALSE(dispatcher().isTextInputWanted());
    type("zz");  // after Return the field takes nothing
    key("Backspace");
    EXPECT_EQ(box->getText(), "ab");
}

TEST_F(EditBoxTest, maximumLengthCountsCharactersNotBytes) {
    struct Case {
        int max;
        std::vector<std::string> typed;
        std::string expected;
    };
    const Case cases[] = {
        {15, {"GIFT2024CODE1234"}, "GIFT2024CODE123"},  // one paste, cut at 15
        {5, {"ab", "çdéfg"}, "abçdé"},                  // 5 characters, 7 bytes
        {3, {"日本語テキスト"}, "日本語"},              // three-byte characters
        {4, {"😀😀", "😀😀😀"}, "😀😀😀😀"},                     // four-byte characters
        {0, {"no limit at all, none at all"}, "no limit at all, none at all"},
    };
    for (const Case& c : cases) {
        // The cases share one box, so text left over would use up part of the next limit.
        box->setText("");
        // A limit of 0 means none: the last case keeps all its 28 characters.
        box->setMaxLength(c.max);
        box->beginEditing();
        // Each string is sent as one input, and an input that is too long is cut, not refused:
        // with a limit of 5, "ab" leaves three places, so "çdéfg" adds "çdé" and loses "fg".
        for (const auto& t : c.typed) type(t);
        EXPECT_EQ(box->getText(), c.expected) << c.max;
        box->endEditing();
    }
}

TEST_F(EditBoxTest, aFullFieldReportsNoChangeAndBackspaceRemovesAWholeCharacter) {
    box->setMaxLength(3);
    box->beginEditing();
    // These are 1 + 2 + 3 bytes but three characters, which fills the field.
    type("aé€");
    delegate.calls.clear();
    type("x");
    EXPECT_TRUE(delegate.calls.empty());
    key("Backspace");
    EXPECT_EQ(box->getText(), "aé");
    key("Backspace");
    key("Backspace");
    EXPECT_EQ(box->getText(), "");
    key("Backspace");  // nothing left: no event
    // Four Backspaces give three events. A cut by bytes would have left part of "€" or "é" in the
    // text.
    EXPECT_EQ(delegate.calls, (Calls{"changed:aé", "changed:a", "changed:"}));
}

TEST_F(EditBoxTest, textSetByCodeIsCutToTheMaximumAndTellsNoDelegate) {
    box->setText("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(box->getText(), "ABCDEFGHIJKLMNO");
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(EditBoxTest, aTapElsewhereEndsEditingAndStillReachesWhatIsThere) {
    widgets_test::addSolidPicture("test/send.png", 200, 80, Color4B(0, 200, 0, 255));
    auto send = Button::create("test/send.png");
    send->setPosition(360, 300);
    int sent = 0;
    send->addTouchEventListener([&](Widget*, WidgetTouch t) {
        if (t != WidgetTouch::Ended) return;
        ++sent;
        // Checked inside the callback because the order matters: the field must already have lost
        // the focus when the button acts.
        EXPECT_FALSE(box->isEditing());
    });
    scene_->addChild(send.get());
    tap(360, 640);
    type("CODE");
    tap(360, 300);
    // Without this count, the check inside the callback could be skipped unnoticed if the button
    // never got the tap.
    EXPECT_EQ(sent, 1);
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(delegate.calls, (Calls{"begin", "changed:CODE", "end"}));
    tap(360, 640);  // a second tap on the field focuses it again
    EXPECT_TRUE(box->isEditing());
}

TEST_F(EditBoxTest, focusingAnotherFieldEndsEditingOnTheFirst) {
    RecordingDelegate second;
    auto other = EditBox::create(Size(600, 119), "test/field.png");
    other->setPosition(360, 300);
    other->setDelegate(&second);
    scene_->addChild(other.get());
    tap(360, 640);
    box->setDelegate(&delegate);
    // No tap is involved here: taking the focus in code must also end editing on the first field,
    // since the focus is shared by all fields.
    other->beginEditing();
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(EditBox::focused(), other.get());
    type("x");
    EXPECT_EQ(box->getText(), "");
    EXPECT_EQ(other->getText(), "x");
    EXPECT_EQ(delegate.calls, (Calls{"begin", "end"}));
}

TEST_F(EditBoxTest, inputModesFilterWhatCanBeTyped) {
    struct Case {
        InputKind mode;
        std::string expected;
    };
    const std::string typed = "a1.b2+é 3";
    const Case cases[] = {
        {InputKind::Any, "a1.b2+é 3"},     {InputKind::SingleLine, "a1.b2+é 3"},
        {InputKind::Numeric, "123"},       {InputKind::Decimal, "1.23"},
        {InputKind::PhoneNumber, "12+ 3"},
    };
    box->setMaxLength(0);
    for (const Case& c : cases) {
        box->setText("");
        box->setInputMode(c.mode);
        box->beginEditing();
        // Unwanted characters are dropped one at a time and the rest of the input is kept:
        // PhoneNumber loses "a", ".", "b" and "é" but keeps the plus sign and the space, giving
        // "12+ 3".
        type(typed);
        type("\n\t\x7f");  // line breaks and control characters never enter a single line
        EXPECT_EQ(box->getText(), c.expected) << int(c.mode);
        box->endEditing();
    }
}

TEST_F(EditBoxTest, showsThePlaceholderWhileEmptyAndABlinkingCaretWhileEditing) {
    // One label serves both purposes, showing either the placeholder in its own colour or the
    // typed text in the font colour, so this pointer is good for the whole test.
    Label* label = box->displayLabel();
    EXPECT_EQ(label->getString(), "Enter code here");
    EXPECT_EQ(label->textColor(), Color4B(180, 180, 180, 255));
    EXPECT_FALSE(box->isCaretShown());
    tap(360, 640);
    EXPECT_TRUE(box->isCaretShown());
    // 0.6 s is 36 frames and finds the caret hidden; 30 more frames, 1.1 s after the tap, find it
    // shown again.
    wait(0.6);
    EXPECT_FALSE(box->isCaretShown());
    wait(0.5);
    EXPECT_TRUE(box->isCaretShown());
    type("GIFT");
    EXPECT_EQ(label->getString(), "GIFT");
    EXPECT_EQ(label->textColor(), Color4B(255, 255, 255, 255));
    EXPECT_EQ(label->fontSize(), 60);
    key("Backspace");
    key("Backspace");
    key("Backspace");
    key("Backspace");
    // The placeholder returns as soon as the text is empty, although the field is still being
    // edited.
    EXPECT_EQ(label->getString(), "Enter code here");
}

TEST_F(EditBoxTest, leavingTheStageDropsTheFocusWithoutCallingTheDelegate) {
    tap(360, 640);
    delegate.calls.clear();
    // The fixture still holds a reference, so the box outlives its removal and can be checked
    // below.
    box->removeFromParent();
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(EditBox::focused(), nullptr);
    EXPECT_FALSE(dispatcher().isTextInputWanted());
    EXPECT_TRUE(delegate.calls.empty());
    type("x");
    EXPECT_EQ(box->getText(), "");
}
