// The busy indicator: one picture spinning a full turn every two seconds over the running scene
// while a network request runs (the gift-code check). One process-wide instance, reused.
#pragma once

#include "engine/Sprite.h"

class WaitDialog : public engine::Sprite {
public:
    // The one indicator, made from "res/loadingicon.png" on first use; null when the picture
    // cannot be loaded.
    static WaitDialog* getInstance();

    // Shows it spinning at `position` on top of the running scene (z-order 10).
    void showAtPos(const engine::Vec2& position);
    // Stops the spin and takes it out of the scene.
    void remove();

    static WaitDialog* waitDialog;
};
