// The puzzle screens' sound effects, played once at pitch 1, pan 0 and gain 1 under the player's
// effects volume. Buttons, letter buttons, hint rows and the result overlay use them.
#pragma once

#include <functional>

#include "engine/widgets/Widget.h"

// "sound/button.mp3", the touch-began sound of every button.
void playButtonSound();
// Any effect file of the resources.
void playEffectOnce(const char* file);
// The usual button behaviour: the button sound when a touch begins on `widget`, `action` when it
// is released on it.
void onTapWithSound(engine::Widget* widget, std::function<void()> action);
