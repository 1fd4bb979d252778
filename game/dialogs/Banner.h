// A downloaded promotion picture that opens a store link when touched: the body of the house-ad
// and event dialogs (DialogMessage). The touch fires on touch-down inside the picture and is
// swallowed; touches outside it are left to the dialog's veil.
#pragma once

#include <functional>
#include <string>

#include "engine/EventDispatcher.h"
#include "engine/Sprite.h"

class Banner : public engine::Sprite {
public:
    // A banner showing `picturePath`; null when the picture cannot be loaded.
    static engine::RefPtr<Banner> create(const std::string& picturePath);
    ~Banner() override;

    // Keeps `callback` as the click action and starts listening for touches on the picture.
    void addEvents(std::function<void()> callback);
    // True when a touch at `location` (world coordinates) lies on the picture.
    bool isTouchInside(const engine::Vec2& location) const;

    std::function<void()> onClick;
    // The store link the click opens.
    std::string link;
    engine::RefPtr<engine::TouchListener> clickListener;

protected:
    Banner() = default;
};
