#include "game/dialogs/Dialog.h"

#include <algorithm>

#include "engine/Director.h"
#include "engine/Sprite.h"
#include "game/ui/Assets.h"

namespace {
const char* const kButtonNormal = "res/trelmo/framebutton.png";
const char* const kButtonPressed = "res/trelmo/framebutton_click.png";
const char* const kCloseButton = "res/x.png";
// An alpha of 170 out of 255 is about two thirds opaque, so the scene stays faintly visible behind
// the panel.
const engine::Color4B kVeil(0, 0, 0, 170);
const engine::Color4B kTitleOutline(0, 0, 0, 255);
const engine::Color3B kThirdTitle(255, 20, 20);
// Room kept between the body text and each side of the panel (its border and some air).
const float kBodyMargin = 60;
}  // namespace

Dialog::Dialog() = default;

// The layer comes first because initRenderer centres the panel by the content size that initLayer
// sets. The result is null when the visible area has no width or height, and the dialog still
// needs show() before it takes touches.
engine::RefPtr<Dialog> Dialog::create(const std::string& framePath) {
    engine::RefPtr<Dialog> dialog(new Dialog());
    if (!dialog->initLayer()) return nullptr;
    dialog->initRenderer(framePath);
    return dialog;
}

// With auto-hide on, any text button added later closes the notice before its own callback runs.
// The caller adds the buttons and shows it.
engine::RefPtr<Dialog> Dialog::createNotice(const std::string& title, const std::string& content) {
    engine::RefPtr<Dialog> dialog = create(Assets::kMessageFrame);
    if (!dialog) return nullptr;
    dialog->setTitleText(title);
    dialog->setContentText(content);
    dialog->setAutoHide(true);
    return dialog;
}

bool Dialog::initLayer() {
    const engine::Size visible = engine::Director::getInstance().visibleSize();
    if (visible.width <= 0 || visible.height <= 0) return false;
    setContentSize(visible);
    setColor(engine::Color3B(kVeil.r, kVeil.g, kVeil.b));
    setOpacity(kVeil.a);
    return true;
}

bool Dialog::initRenderer(const std::string& framePath) {
    engine::RefPtr<engine::Label> title =
        engine::Label::createTrueType("", Assets::kFont, 60, engine::Size(400, 0), engine::TextAlignment::Center);
    title->setLineSpacing(15);
    title->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    titleLabel = title.get();

    engine::RefPtr<engine::Label> body =
        engine::Label::createTrueType("", Assets::kFont, 40, engine::Size(600, 0), engine::TextAlignment::Center);
    body->setLineSpacing(15);
    body->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    contentLabel = body.get();

    engine::RefPtr<engine::NineSliceSprite> panel = engine::NineSliceSprite::create(framePath);
    panel->setPosition(contentSize().width / 2, contentSize().height / 2);
    panel->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    frame = panel.get();

    const engine::Size fs = frame->contentSize();
    // The body wraps inside the panel's border, centred under the title: 600 wide it would run
    // over the border of a panel narrower than 600 plus its margins.
    if (fs.width > 0) body->setDimensions(std::min(600.0f, fs.width - 2 * kBodyMargin), 0);
    title->setPosition(fs.width * 0.5f, fs.height - 80);
    body->setPosition(fs.width * 0.5f, fs.height - 250);
    frame->addChild(title);
    frame->addChild(body);
    addChild(frame);

    // Shown, the dialog holds the keyboard focus among its own buttons.
    setFocusScope(true);
    if (!touchListener) {
        touchListener = engine::TouchListener::create();
        touchListener->setSwallowsTouches(true);
        touchListener->onTouchBegan = [this](const engine::Touch& touch) { return onBoardTouchBegan(touch); };
    }
    return true;
}

void Dialog::setTitleText(const std::string& text) {
    if (titleLabel) titleLabel->setString(text);
}

void Dialog::setContentText(const std::string& text) {
    if (contentLabel) contentLabel->setString(text);
}

engine::RefPtr<engine::Button> Dialog::makeTextButton(const char* text, float scale, int fontSize) {
    engine::RefPtr<engine::Button> button = engine::Button::create(kButtonNormal, kButtonPressed);
    button->setScale(scale);
    button->setTitleFontName(Assets::kFont);
    button->setTitleFontSize(static_cast<float>(fontSize));
    button->setTitleText(text ? text : "");
    return button;
}

// `slot` points at one of the dialog's callback members and is read at the press, so a callback
// replaced after the button was made still takes effect.
void Dialog::attachTextButtonHandler(engine::Button* button, Callback* slot) {
    button->addTouchEventListener([this, slot](engine::Widget*, engine::WidgetTouch type) {
        if (type != engine::WidgetTouch::Ended) return;
        // The callback may remove the dialog; keep it alive until the handler returns.
        engine::RefPtr<Dialog> keep(this);
        // The copy lets the callback assign a new function to its own slot without destroying the
        // one running. Hiding comes before the call, so a callback that shows this dialog again is
        // not undone.
        Callback callback = *slot;
        if (autoHide) hide();
        if (callback) callback();
    });
    if (frame) frame->addChild(button);
}

void Dialog::createBtnOneRenderer(const char* text, Callback callback, float scale, float y, int fontSize) {
    engine::RefPtr<engine::Button> button = makeTextButton(text, scale, fontSize);
    onBtnOne = std::move(callback);
    button->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    button->enableTitleOutline(kTitleOutline, 2);
    button->setPosition(frame ? frame->contentSize().width * 0.5f : 0, y);
    btnOne = button.get();
    attachTextButtonHandler(btnOne, &onBtnOne);
}

// Turns a single centred button into a pair: on a panel 600 wide, button one moves to x 180 and
// this one stands at 420, both at `y`. Button one must already exist, or it will be placed at the
// centre later.
void Dialog::createBtnTwoRenderer(const char* text, Callback callback, float scale, float y, int fontSize) {
    engine::RefPtr<engine::Button> button = makeTextButton(text, scale, fontSize);
    onBtnTwo = std::move(callback);
    const float width = frame ? frame->contentSize().width : 0;
    button->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    button->enableTitleOutline(kTitleOutline, 2);
    if (btnOne) btnOne->setPosition(width * 0.3f, y);
    button->setPosition(width * 0.7f, y);
    btnTwo = button.get();
    attachTextButtonHandler(btnTwo, &onBtnTwo);
}

// Call this after the other two, since it moves only buttons that already exist. On a panel 600
// high they end up at 380, 280 and 180.
void Dialog::createBtnThreeRenderer(const char* text, Callback callback, float scale, float y, int fontSize) {
    (void)y;  // the three buttons always stand in a column
    engine::RefPtr<engine::Button> button = makeTextButton(text, scale, fontSize);
    onBtnThree = std::move(callback);
    button->setTitleColor(kThirdTitle);
    const engine::Size fs = frame ? frame->contentSize() : engine::Size();
    if (btnOne) btnOne->setPosition(fs.width * 0.5f, fs.height - 220);
    if (btnTwo) btnTwo->setPosition(fs.width * 0.5f, fs.height - 320);
    button->setPosition(fs.width * 0.5f, fs.height - 420);
    btnThree = button.get();
    attachTextButtonHandler(btnThree, &onBtnThree);
}

void Dialog::show() {
    setVisible(true);
    // A repeated show() must not register the same listener twice.
    if (touchListener && !touchListener->isRegistered())
        engine::Director::getInstance().eventDispatcher().addListener(touchListener, this);
}

namespace {
void stopActionsBelow(engine::Node* node) {
    for (const auto& child : node->children()) {
        child->stopAllActions();
        stopActionsBelow(child.get());
    }
}
}  // namespace

void Dialog::setVisible(bool visible) {
    // Its own actions are left: a dialog's close is often a sequence on itself that hides it.
    if (!visible && isVisible()) stopActionsBelow(this);
    engine::ColorLayer::setVisible(visible);
}

// The dialog stays attached to its parent, so show() can bring it back.
void Dialog::hide() {
    setVisible(false);
    if (touchListener) engine::Director::getInstance().eventDispatcher().removeListener(touchListener.get());
}

// A new dialog that was never shown is not counted, because its listener is unregistered.
bool Dialog::isShown() const { return isVisible() && touchListener && touchListener->isRegistered(); }

void Dialog::addChildFrame(engine::Node* node) {
    if (frame && node) frame->addChild(node);
}

void Dialog::createBtnX() {
    addCloseButton(engine::Vec2(20, 10), 1, [this]() { hide(); });
}

// Unlike the version without a callback, this one does not hide the dialog; the callback has to do
// so.
void Dialog::createBtnX(Callback callback) {
    onBtnX = std::move(callback);
    addCloseButton(engine::Vec2(20, 10), 2, [this]() {
        Callback callback = onBtnX;
        if (callback) callback();
    });
}

// `inset` is measured from the panel's upper right corner: (20, 10) on a 600 by 400 panel gives
// (580, 390). `onPress` must not be empty, as it is called unchecked; a null `picture` selects the
// standard cross.
void Dialog::addCloseButton(const engine::Vec2& inset, int z, Callback onPress, const char* picture) {
    engine::RefPtr<engine::Button> button = engine::Button::create(picture ? picture : kCloseButton);
    const engine::Size fs = frame ? frame->contentSize() : engine::Size();
    button->setPosition(fs.width - inset.x, fs.height - inset.y);
    button->addTouchEventListener(
        [this, onPress = std::move(onPress)](engine::Widget*, engine::WidgetTouch type) {
            if (type != engine::WidgetTouch::Ended) return;
            engine::RefPtr<Dialog> keep(this);
            onPress();
        });
    btnX = button.get();
    if (frame) frame->addChild(btnX, z);
}

// `at` is in the panel's coordinates, while `titleY` is in the ribbon's own.
void Dialog::addRibbon(const char* titlePicture, const engine::Vec2& at, float titleY) {
    engine::RefPtr<engine::Sprite> ribbon = engine::Sprite::create(Assets::kRibbon);
    ribbon->setPosition(at);
    engine::RefPtr<engine::Sprite> title = engine::Sprite::create(titlePicture);
    title->setPosition(306, titleY);
    ribbon->addChild(title);
    if (frame) frame->addChild(ribbon);
}

bool Dialog::onBoardTouchBegan(const engine::Touch& touch) {
    (void)touch;
    // Claiming every touch, with swallowing on, is what makes the dialog modal.
    return true;
}

// Hides at most one dialog per call and tells whether it did; `root` itself is not tested. Each
// child's subtree is searched before the child, so a dialog nested in another closes first. An
// invisible child is skipped with everything below it.
bool Dialog::hideTopDialog(engine::Node* root) {
    if (!root) return false;
    // Children are kept in drawing order: the last one is on top.
    const auto& children = root->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        engine::Node* child = it->get();
        if (!child->isVisible()) continue;
        if (hideTopDialog(child)) return true;
        if (auto* dialog = dynamic_cast<Dialog*>(child); dialog && dialog->isShown()) {
            dialog->hide();
            return true;
        }
    }
    return false;
}
