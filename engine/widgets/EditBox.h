// A single-line text field: a nine-slice background, the typed text or a placeholder, and a
// blinking caret while it has the focus. A tap focuses it; typed text arrives through the
// keyboard's text-input events, Backspace removes the last character, Return ends editing, and
// a tap elsewhere ends it too. Its delegate hears editing began / ended, text changed and
// return. The gift-code dialog uses it.
#pragma once

#include <string>

#include "engine/Label.h"
#include "engine/NineSliceSprite.h"
#include "engine/widgets/Widget.h"

namespace engine {

class EditBox;
class KeyboardListener;

// What the field's owner hears; every method does nothing by default.
class EditBoxListener {
public:
    virtual ~EditBoxListener() = default;
    // The field took the focus.
    virtual void editBoxEditingDidBegin(EditBox* box) { (void)box; }
    // The field lost the focus (Return, a tap elsewhere, another field focused).
    virtual void editBoxEditingDidEnd(EditBox* box) { (void)box; }
    // The player typed or deleted something; `text` is the new text.
    virtual void editBoxTextChanged(EditBox* box, const std::string& text) {
        (void)box;
        (void)text;
    }
    // The player pressed Return (after editing ended).
    virtual void editBoxReturn(EditBox* box) { (void)box; }
};

// The label of the return key on a phone keyboard; desktop keeps it for the port.
enum class ReturnKey { Default, Done, Send, Search, Go, Next };
// Which characters the field takes.
enum class InputKind { Any, EmailAddress, Numeric, PhoneNumber, Url, Decimal, SingleLine };

class EditBox : public Widget {
public:
    // A field of `size` with `background` as a nine-slice picture (default insets); a missing
    // picture logs a line and the field is drawn without a background.
    static RefPtr<EditBox> create(const Size& size, const std::string& background);
    EditBox();
    ~EditBox() override;

    // The text; setting it cuts it to the maximum length and tells no delegate.
    void setText(const std::string& text);
    const std::string& getText() const { return text_; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return placeholder_; }
    void setPlaceholderFontColor(const Color3B& color);
    void setPlaceholderFontSize(float size);
    void setFontSize(float size);
    void setFontColor(const Color3B& color);
    // A TTF file or system font name for the text and placeholder (default: the system font).
    void setFontName(const std::string& fontName);
    // At most `count` characters (UTF-8 characters, not bytes); 0 or less means no limit.
    void setMaxLength(int count);
    int getMaxLength() const { return maxLength_; }
    void setReturnType(ReturnKey type) { returnType_ = type; }
    ReturnKey getReturnType() const { return returnType_; }
    void setInputMode(InputKind mode) { inputMode_ = mode; }
    InputKind getInputMode() const { return inputMode_; }
    // The delegate is not owned; set null before it goes.
    void setDelegate(EditBoxListener* delegate) { delegate_ = delegate; }
    EditBoxListener* getDelegate() const { return delegate_; }

    // Focus. Beginning on one field ends editing on any other.
    void beginEditing();
    void endEditing();
    bool isEditing() const { return editing_; }
    // Whether the caret is drawn right now (it blinks twice a second while editing).
    bool isCaretShown() const;
    // The field with the focus, or null.
    static EditBox* focused();

    // The label showing the text or the placeholder (not a child node).
    Label* displayLabel() const { return label_.get(); }
    NineSliceSprite* background() const { return background_.get(); }

    void setContentSize(const Size& size) override;
    void onExit() override;
    void draw(Renderer& renderer, const AffineTransform& world) override;
    std::string dumpKind() const override { return "EditBox"; }
    // Enter on the focused field starts typing into it, as a click does.
    bool acceptsKeyboardFocus() const override { return isEnabled() && isTouchEnabled(); }

protected:
    void onOwnTouch(WidgetTouch type, const Touch& touch) override;

private:
    void insertText(const std::string& typed);
    void deleteBackward();
    void onKey(const std::string& key);
    void refreshLabel();
    bool accepts(const std::string& character) const;
    void stopListening();
    // The caret is lit from now on for half a second, then blinks; a timer at each change of the
    // blink asks for the frame that shows it (the window draws only on change).
    void restartCaret();
    void placeParts();

    std::string text_;
    std::string placeholder_;
    Color3B fontColor_{255, 255, 255};
    Color3B placeholderColor_{170, 170, 170};
    float fontSize_ = 24;
    float placeholderFontSize_ = -1;  // negative: the text's size
    std::string fontName_;
    int maxLength_ = 0;
    ReturnKey returnType_ = ReturnKey::Default;
    InputKind inputMode_ = InputKind::Any;
    EditBoxListener* delegate_ = nullptr;
    bool editing_ = false;
    double editStart_ = 0;
    RefPtr<NineSliceSprite> background_;
    RefPtr<Label> label_;
    RefPtr<KeyboardListener> keyboard_;
    RefPtr<TouchListener> outsideTap_;
};

}  // namespace engine
