#include "game/ui/KeepAspect.h"

#include "engine/Director.h"
#include "engine/Node.h"

AspectFactors aspectFactors(float frameWidth, float frameHeight) {
    AspectFactors f;
    if (frameWidth <= 0 || frameHeight <= 0) return f;
    const float design = 720.0f / 1280.0f;
    const float device = frameWidth / frameHeight;
    // A 1080 x 1280 frame gives 0.84375 against 0.5625, so x becomes about 0.667 and y stays 1.
    if (device > design)
        f.x = design / device;
    else
        f.y = device / design;
    return f;
}

void keepAspect(engine::Node* widget) {
    if (!widget) return;
    // Under the letterbox nothing is stretched, so there is nothing to undo.
    if (engine::Director::getInstance().fitPolicy() != engine::FitPolicy::ExactFit) return;
    const engine::Size frame = engine::Director::getInstance().frameSize();
    const AspectFactors f = aspectFactors(frame.width, frame.height);
    widget->setScale(widget->scaleX() * f.x, widget->scaleY() * f.y);
}
