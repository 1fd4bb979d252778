#include "engine/widgets/EditBox.h"

#include <algorithm>

#include <cmath>

#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/widgets/Utf8.h"

namespace engine {

namespace {

// Does not own the field. endEditing(), onExit() and the destructor each clear it, so it cannot
// outlive the field it points to.
EditBox* gFocused = nullptr;

// Space between the frame and the text: at least this, and a quarter of the field's height, so that
// large text in a tall field keeps clear of the frame's rounded corners.
constexpr float kPadding = 12.0f;
float paddingFor(const Size& field) { return std::max(kPadding, field.height * 0.25f); }
constexpr float kCaretWidth = 3.0f;
const char* const kCaretTimer = "caretBlink";  // one call at each change of the blink

bool isFontFile(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

}  // namespace

EditBox* EditBox::focused() { return gFocused; }

EditBox::EditBox() {
    setTouchEnabled(true);
    label_ = Label::createSystemFont("", "", fontSize_);
    // Anchored at its left edge, so the label's x is where the text starts; placeParts() and
    // draw() rely on this.
    label_->setAnchorPoint(Vec2(0, 0.5f));
}

EditBox::~EditBox() {
    if (gFocused == this) gFocused = nullptr;
    // Text input was switched on for this field, so it is switched off here if editing never
    // ended; the delegate is not told.
    if (editing_) Director::getInstance().eventDispatcher().setTextInputWanted(false);
}

RefPtr<EditBox> EditBox::create(const Size& size, const std::string& background) {
    RefPtr<EditBox> box = makeRef<EditBox>();
    if (!background.empty()) {
        box->background_ = NineSliceSprite::create(background);
        // A sprite without a texture is dropped, and the null pointer then makes placeParts() and
        // draw() skip the background.
        if (!box->background_->texture()) box->background_ = nullptr;
    }
    // Must come after the background is made, since placeParts() sizes and centres it from here.
    box->setContentSize(size);
    box->refreshLabel();
    return box;
}

void EditBox::setContentSize(const Size& size) {
    Widget::setContentSize(size);
    placeParts();
}

void EditBox::placeParts() {
    const Size size = contentSize();
    if (background_) {
        background_->setContentSize(size);
        background_->setPosition(size.width / 2, size.height / 2);
    }
    if (label_) label_->setPosition(paddingFor(size), size.height / 2);
}

void EditBox::setText(const std::string& text) {
    // The limit counts characters, not bytes: with a limit of 3, "abcd" is stored as "abc".
    std::string cut = maxLength_ > 0 ? utf8::truncate(text, static_cast<size_t>(maxLength_)) : text;
    if (cut == text_) return;
    text_ = cut;
    refreshLabel();
}

void EditBox::setPlaceHolder(const std::string& text) {
    placeholder_ = text;
    refreshLabel();
}

void EditBox::setPlaceholderFontColor(const Color3B& color) {
    placeholderColor_ = color;
    refreshLabel();
}

void EditBox::setPlaceholderFontSize(float size) {
    placeholderFontSize_ = size;
    refreshLabel();
}

void EditBox::setFontSize(float size) {
    fontSize_ = size;
    refreshLabel();
}

void EditBox::setFontColor(const Color3B& color) {
    fontColor_ = color;
    refreshLabel();
}

void EditBox::setFontName(const std::string& fontName) {
    fontName_ = fontName;
    if (isFontFile(fontName))
        label_->setFontFile(fontName);
    else
        label_->setSystemFontName(fontName);
}

// Text already in the field is not cut here; the new limit counts from the next setText() or typed
// character.
void EditBox::setMaxLength(int count) { maxLength_ = count; }

// Text and placeholder share the label, so string, colour and size are all set again each time;
// otherwise the look of one would carry over to the other. A placeholder size of 0 or less falls
// back to the text's size.
void EditBox::refreshLabel() {
    if (text_.empty()) {
        label_->setString(placeholder_);
        label_->setTextColor(Color4B(placeholderColor_, 255));
        label_->setFontSize(placeholderFontSize_ > 0 ? placeholderFontSize_ : fontSize_);
    } else {
        label_->setString(text_);
        label_->setTextColor(Color4B(fontColor_, 255));
        label_->setFontSize(fontSize_);
    }
}

void EditBox::onOwnTouch(WidgetTouch type, const Touch& touch) {
    (void)touch;
    // A tap, not a touch that slid off the field, gives the focus.
    if (type == WidgetTouch::Ended) beginEditing();
}

void EditBox::beginEditing() {
    if (editing_) return;
    // The delegate may release the last outside reference to the field during a call; this one
    // keeps it alive until the method returns.
    RefPtr<EditBox> keep(this);
    // The old field must end first: its stopListening() switches text input off, and doing that
    // after the call below would leave this field without input.
    if (gFocused && gFocused != this) gFocused->endEditing();
    editing_ = true;
    gFocused = this;
    restartCaret();
    EventDispatcher& dispatcher = Director::getInstance().eventDispatcher();
    // Both listeners are made on the first focus and kept; later rounds only register them again.
    if (!keyboard_) {
        keyboard_ = KeyboardListener::create();
        keyboard_->onTextInput = [this](const std::string& typed) { insertText(typed); };
        keyboard_->onKeyPressed = [this](const std::string& key) { onKey(key); };
    }
    if (!outsideTap_) {
        // Hears every touch before the scene; a touch outside the field ends editing and goes on.
        outsideTap_ = TouchListener::create();
        outsideTap_->onTouchBegan = [this](const Touch& t) {
            if (editing_ && !hitTestWidget(t.location())) endEditing();
            return false;
        };
    }
    if (!keyboard_->isRegistered()) dispatcher.addListener(keyboard_, this);
    if (!outsideTap_->isRegistered()) dispatcher.addListener(outsideTap_, -1, this);
    dispatcher.setTextInputWanted(true);
    if (delegate_) delegate_->editBoxEditingDidBegin(this);
}

void EditBox::restartCaret() {
    editStart_ = Clock::getInstance().frameTime();
    // The callback is empty because isCaretShown() works out the blink from the time alone. The
    // interval of 0.5 s matches the half-second phases used there.
    schedule([](float) {}, 0.5f, kCaretTimer);
}

void EditBox::stopListening() {
    unschedule(kCaretTimer);
    EventDispatcher& dispatcher = Director::getInstance().eventDispatcher();
    if (keyboard_ && keyboard_->isRegistered()) dispatcher.removeListener(keyboard_.get());
    if (outsideTap_ && outsideTap_->isRegistered()) dispatcher.removeListener(outsideTap_.get());
    dispatcher.setTextInputWanted(false);
}

void EditBox::endEditing() {
    if (!editing_) return;
    RefPtr<EditBox> keep(this);
    // The state is cleared before the delegate hears of it, so a delegate that calls endEditing()
    // again returns at once, and one that calls beginEditing() starts afresh.
    editing_ = false;
    if (gFocused == this) gFocused = nullptr;
    stopListening();
    if (delegate_) delegate_->editBoxEditingDidEnd(this);
}

void EditBox::onExit() {
    // Leaving the stage drops the focus quietly: the owner may be going away too.
    if (editing_) {
        editing_ = false;
        if (gFocused == this) gFocused = nullptr;
        stopListening();
    }
    Widget::onExit();
}

// Judges one UTF-8 character by itself, without looking at the text around it, so Decimal lets
// "1.2.3" through. The modes without a case of their own take every printable ASCII character.
bool EditBox::accepts(const std::string& ch) const {
    // More than one byte means a character outside ASCII.
    if (ch.size() != 1) {
        // Letters beyond ASCII: fine for free text, never for numbers.
        return inputMode_ != InputKind::Numeric && inputMode_ != InputKind::Decimal &&
               inputMode_ != InputKind::PhoneNumber;
    }
    unsigned char c = static_cast<unsigned char>(ch[0]);
    if (c < 0x20 || c == 0x7F) return false;  // control characters and line breaks: a single line
    bool digit = c >= '0' && c <= '9';
    switch (inputMode_) {
        case InputKind::Numeric:
            return digit;
        case InputKind::Decimal:
            return digit || c == '.';
        case InputKind::PhoneNumber:
            return digit || c == '+' || c == '-' || c == '(' || c == ')' || c == ' ' || c == '*' || c == '#';
        default:
            return true;
    }
}

// Builds the new text in a copy and tells the delegate once per call, not once per character.
// Refused characters are skipped and use up none of the limit: in Numeric mode "1a2" adds "12".
// With a limit of 5 and "abc" in the field, typing "defg" adds "de" and stops.
void EditBox::insertText(const std::string& typed) {
    if (!editing_) return;
    RefPtr<EditBox> keep(this);
    std::string next = text_;
    size_t count = utf8::length(next);
    bool changed = false;
    for (const std::string& ch : utf8::characters(typed)) {
        if (maxLength_ > 0 && count >= static_cast<size_t>(maxLength_)) break;
        if (!accepts(ch)) continue;
        next += ch;
        ++count;
        changed = true;
    }
    restartCaret();  // the caret stays lit while typing
    if (!changed) return;
    text_ = next;
    refreshLabel();
    if (delegate_) delegate_->editBoxTextChanged(this, text_);
}

void EditBox::deleteBackward() {
    restartCaret();
    if (text_.empty()) return;
    RefPtr<EditBox> keep(this);
    // Drops a whole character, which may be several bytes, so the text stays valid UTF-8.
    text_ = utf8::dropLast(text_);
    refreshLabel();
    if (delegate_) delegate_->editBoxTextChanged(this, text_);
}

void EditBox::onKey(const std::string& key) {
    if (!editing_) return;
    if (key == "Backspace") {
        deleteBackward();
    } else if (key == "Return" || key == "Keypad Enter") {
        // endEditing() already calls the delegate, which may let go of the field; the reference
        // keeps it valid for editBoxReturn() afterwards.
        RefPtr<EditBox> keep(this);
        endEditing();
        if (delegate_) delegate_->editBoxReturn(this);
    }
}

bool EditBox::isCaretShown() const {
    if (!editing_) return false;
    double t = Clock::getInstance().frameTime() - editStart_;
    // Each second since the last restart is half lit, half dark: 1.3 s leaves 0.3 and shows the
    // caret, 1.7 s leaves 0.7 and hides it.
    return std::fmod(std::max(0.0, t), 1.0) < 0.5;
}

void EditBox::draw(Renderer& renderer, const AffineTransform& world) {
    const Size size = contentSize();
    const uint8_t opacity = displayedOpacity();
    if (background_) {
        background_->setOpacity(opacity);
        background_->visit(renderer, world, opacity);
    }
    // Text wider than the field shows its end, where the caret is.
    const float padding = paddingFor(size);
    const float room = size.width - 2 * padding - kCaretWidth;
    const float textWidth = text_.empty() ? 0 : label_->contentSize().width;
    const float x = padding + std::min(0.0f, room - textWidth);
    label_->setPositionX(x);
    label_->setOpacity(opacity);
    renderer.pushClip(
        world.applyToRect(Rect(padding * 0.5f, 0, std::max(0.0f, size.width - padding), size.height)));
    label_->visit(renderer, world, opacity);
    if (isCaretShown()) {
        const float h = fontSize_ * 1.1f;
        renderer.drawSolidRect(Rect(x + textWidth + 1, (size.height - h) / 2, kCaretWidth, h), world,
                               Color4B(fontColor_, opacity));
    }
    renderer.popClip();
}

}  // namespace engine
