#include "game/play/PlaySound.h"

#include "engine/Audio.h"

void playEffectOnce(const char* file) { engine::Audio::getInstance().playEffect(file, false, 1.0f, 0.0f, 1.0f); }

void playButtonSound() { playEffectOnce("sound/button.mp3"); }

void onTapWithSound(engine::Widget* widget, std::function<void()> action) {
    widget->addTouchEventListener([action = std::move(action)](engine::Widget*, engine::WidgetTouch type) {
        if (type == engine::WidgetTouch::Began)
            playButtonSound();
        else if (type == engine::WidgetTouch::Ended && action)
            action();
    });
}
