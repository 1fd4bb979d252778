#include "game/dialogs/SwitchButton.h"

#include "engine/Director.h"

engine::RefPtr<SwitchButton> SwitchButton::create(const std::string& onPicture,
                                                  const std::string& offPicture) {
    engine::RefPtr<SwitchButton> button(new SwitchButton());
    button->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    if (!button->setTexture(onPicture)) return nullptr;
    button->initRenderer();
    // Has to follow initRenderer, because loadTextures returns at once while offSprite is null.
    button->loadTextures(offPicture);
    button->onPressStateChangedToOn();
    button->addEvents();
    return button;
}

void SwitchButton::initRenderer() {
    engine::RefPtr<engine::Sprite> off = engine::Sprite::create();
    off->setName("off");
    addChild(off, 1, -1);
    // A plain pointer: the child list keeps the sprite alive after the local reference goes.
    offSprite = off.get();
}

void SwitchButton::loadTextures(const std::string& offPicture) {
    if (!offSprite) return;
    offSprite->setTexture(offPicture);
    offSprite->setPosition(contentSize().width * 0.5f, contentSize().height * 0.5f);
}

void SwitchButton::onPressStateChangedToOn() {
    isOn = true;
    if (offSprite) offSprite->setVisible(false);
}

void SwitchButton::onPressStateChangedToOff() {
    isOn = false;
    if (offSprite) offSprite->setVisible(true);
}

void SwitchButton::addEvents() {
    if (listener_) return;
    // A tap toggles it, so Enter and Space on the focused switch do too.
    setKeyboardFocusable(true);
    listener_ = engine::TouchListener::create();
    listener_->setSwallowsTouches(true);
    listener_->onTouchBegan = [this](const engine::Touch& touch) {
        // The box in the parent's space, moved into the world by its lower-left corner.
        const engine::Rect box = boundingBox();
        engine::Vec2 corner = box.origin;
        if (parent()) corner = parent()->nodeToWorldSpace(corner);
        const engine::Rect world(corner.x, corner.y, box.size.width, box.size.height);
        return world.containsPoint(touch.location());
    };
    listener_->onTouchEnded = [this](const engine::Touch& touch) { touchEvent(touch, touch.location()); };
    engine::Director::getInstance().eventDispatcher().addListener(listener_, this);
}

void SwitchButton::touchEvent(const engine::Touch& touch, const engine::Vec2& location) {
    (void)touch;
    (void)location;
    if (isOn) {
        // The state changes before the callback runs, so a callback that reads isOn sees the new
        // value.
        onPressStateChangedToOff();
        if (offCallback) offCallback();
    } else {
        onPressStateChangedToOn();
        if (onCallback) onCallback();
    }
}
