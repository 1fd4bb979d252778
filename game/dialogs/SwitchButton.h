// An on/off switch: a sprite showing the "on" picture, with the "off" picture laid over it while
// the switch is off. A tap that begins on it toggles it when it ends, wherever the finger is
// lifted, and runs the matching callback. The settings dialog's sound and music switches use it.
#pragma once

#include <functional>
#include <string>

#include "engine/EventDispatcher.h"
#include "engine/Sprite.h"

class SwitchButton : public engine::Sprite {
public:
    // A switch that starts on; null when `onPicture` cannot be loaded.
    static engine::RefPtr<SwitchButton> create(const std::string& onPicture, const std::string& offPicture);

    // Makes the (empty) off picture, a child at z-order 1 with tag -1.
    void initRenderer();
    // Gives the off picture its file and centres it on the switch.
    void loadTextures(const std::string& offPicture);
    // Sets the state without running a callback.
    void onPressStateChangedToOn();
    void onPressStateChangedToOff();
    // Registers the swallowing touch listener at the switch's place in the scene graph.
    void addEvents();
    // Toggles and runs the callback of the new state.
    void touchEvent(const engine::Touch& touch, const engine::Vec2& location);

    bool isOn = true;
    engine::Sprite* offSprite = nullptr;
    std::function<void()> offCallback;
    std::function<void()> onCallback;

protected:
    SwitchButton() = default;

private:
    engine::RefPtr<engine::TouchListener> listener_;
};
