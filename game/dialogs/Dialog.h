// The base of every pop-up: a black veil (alpha 170) over the whole window with a framed panel in
// its middle holding a title, a body text, up to three text buttons and an optional close button.
// While shown it claims every touch that reaches it, so the screen below cannot be played. Plain
// message boxes are bare Dialogs; the hint, settings, daily-bonus and gift-code dialogs derive.
#pragma once

#include <functional>
#include <string>

#include "engine/EventDispatcher.h"
#include "engine/Label.h"
#include "engine/NineSliceSprite.h"
#include "engine/Scene.h"
#include "engine/widgets/Button.h"

class Dialog : public engine::ColorLayer {
public:
    using Callback = std::function<void()>;

    // A dialog with the panel picture `framePath`; null when the layer cannot be made.
    static engine::RefPtr<Dialog> create(const std::string& framePath);
    // A plain message box in the notices' look ("res/trelmo/bg_trelmo.png", text buttons that
    // hide it before acting, no close button); null when the layer cannot be made.
    static engine::RefPtr<Dialog> createNotice(const std::string& title, const std::string& content);

    // Builds the panel, the title and body labels and the (unregistered) touch listener.
    virtual bool initRenderer(const std::string& framePath);
    // The title and body texts.
    void setTitleText(const std::string& text);
    void setContentText(const std::string& text);
    // Text button one, centred at `y` in the panel.
    void createBtnOneRenderer(const char* text, Callback callback, float scale, float y, int fontSize);
    // Text button two; buttons one and two then stand at 30 % and 70 % of the panel's width at `y`.
    void createBtnTwoRenderer(const char* text, Callback callback, float scale, float y, int fontSize);
    // Text button three (red title); the three then stand in a column 100 apart below the top;
    // `y` is not used.
    void createBtnThreeRenderer(const char* text, Callback callback, float scale, float y, int fontSize);
    // Shows the dialog and starts claiming touches (call show and hide in turn).
    virtual void show();
    // Hides the dialog and stops claiming touches; it stays in the node tree.
    virtual void hide();
    // Made invisible by any road (hide, a subclass's own close, a caller), a dialog stops every
    // action on the nodes under it: nothing is seen of them, and a pulse left running would keep
    // the window drawing. A subclass restarts what it needs when it is shown again.
    void setVisible(bool visible) override;
    // Adds `node` to the panel.
    void addChildFrame(engine::Node* node);
    // The close button in the panel's top-right corner that hides the dialog.
    virtual void createBtnX();
    // The close button that runs `callback` instead of hiding.
    void createBtnX(Callback callback);
    // When true, text buttons hide the dialog before their callback runs.
    void setAutoHide(bool flag) { autoHide = flag; }
    // The veil's touch handler: claims every touch so nothing below receives it.
    bool onBoardTouchBegan(const engine::Touch& touch);

    // True while show()'s listener is registered.
    bool isShown() const;
    // Hides the topmost shown dialog under `root` (what Escape does first on every screen); false
    // when none is shown.
    static bool hideTopDialog(engine::Node* root);

    engine::NineSliceSprite* frame = nullptr;
    engine::Label* titleLabel = nullptr;
    engine::Label* contentLabel = nullptr;
    bool autoHide = false;
    engine::Button* btnOne = nullptr;
    engine::Button* btnTwo = nullptr;
    engine::Button* btnThree = nullptr;
    engine::Button* btnX = nullptr;
    Callback onBtnOne;
    Callback onBtnTwo;
    Callback onBtnThree;
    Callback onBtnX;
    engine::RefPtr<engine::TouchListener> touchListener;

protected:
    Dialog();
    // The veil: black at alpha 170 over the whole window.
    bool initLayer();
    // The close button (becomes `btnX`), centred `inset` in from the panel's top-right corner,
    // drawn at `z` in the panel; a release on it runs `onPress`. `picture` replaces the usual one.
    void addCloseButton(const engine::Vec2& inset, int z, Callback onPress, const char* picture = nullptr);
    // The ribbon across the panel's top, centred at `at` in the panel, carrying the title
    // picture `titlePicture` at (306, `titleY`) in the ribbon.
    void addRibbon(const char* titlePicture, const engine::Vec2& at, float titleY);

private:
    engine::RefPtr<engine::Button> makeTextButton(const char* text, float scale, int fontSize);
    void attachTextButtonHandler(engine::Button* button, Callback* slot);
};
