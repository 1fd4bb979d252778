/*
 * Plays sound effects and ties the button sound and an action to a widget's touches.
 */
#include "game/ui/PlaySound.h"

#include "engine/Audio.h"
#include "game/ui/Assets.h"

void playEffectOnce(const char* file) { engine::Audio::getInstance().playEffect(file, false, 1.0f, 0.0f, 1.0f); }

void playButtonSound() { playEffectOnce(Assets::kButtonSound); }

void onTapWithSound(engine::Widget* widget, std::function<void()> action) {
    // The listener owns the action; an empty one still leaves the sound working.
    widget->addTouchEventListener([action = std::move(action)](engine::Widget*, engine::WidgetTouch type) {
        if (type == engine::WidgetTouch::Began)
            playButtonSound();
        else if (type == engine::WidgetTouch::Ended && action)
            action();
    });
}
