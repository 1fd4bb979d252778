#include "game/dialogs/Banner.h"

#include "engine/Director.h"
#include "engine/Log.h"

engine::RefPtr<Banner> Banner::create(const std::string& picturePath) {
    engine::RefPtr<Banner> banner(new Banner());
    if (picturePath.empty() || !banner->setTexture(picturePath)) {
        engine::log("banner: the picture \"%s\" cannot be loaded", picturePath.c_str());
        return nullptr;
    }
    return banner;
}

Banner::~Banner() {
    if (clickListener) engine::Director::getInstance().eventDispatcher().removeListener(clickListener.get());
}

void Banner::addEvents(std::function<void()> callback) {
    onClick = std::move(callback);
    if (clickListener) engine::Director::getInstance().eventDispatcher().removeListener(clickListener.get());
    clickListener = engine::TouchListener::create();
    clickListener->setSwallowsTouches(true);
    clickListener->onTouchBegan = [this](const engine::Touch& touch) {
        if (!isTouchInside(touch.location())) return false;
        // The click may hide and release the dialog that holds this banner.
        engine::RefPtr<Banner> keep(this);
        std::function<void()> action = onClick;
        if (action) action();
        return true;
    };
    engine::Director::getInstance().eventDispatcher().addListener(clickListener, this);
}

bool Banner::isTouchInside(const engine::Vec2& location) const {
    // The box in the parent's space, its lower-left corner taken to world space; the panel is not
    // scaled, so the size carries over unchanged.
    engine::Rect box = boundingBox();
    engine::Vec2 corner = parent() ? parent()->nodeToWorldSpace(box.origin) : box.origin;
    return location.x >= corner.x && location.x <= corner.x + box.size.width && location.y >= corner.y &&
           location.y <= corner.y + box.size.height;
}
