#include "game/play/KeepAspect.h"

#include "engine/Director.h"
#include "engine/Node.h"
#include "game/play/PuzzleRules.h"

void keepAspect(engine::Node* widget) {
    if (!widget) return;
    const engine::Size frame = engine::Director::getInstance().frameSize();
    const PuzzleRules::AspectFactors f = PuzzleRules::aspectFactors(frame.width, frame.height);
    widget->setScale(widget->scaleX() * f.x, widget->scaleY() * f.y);
}
