/*
 * Keeps a single spinning sprite and moves it to whichever scene is running when it is shown.
 * getInstance makes it on first use, showAtPos attaches it and starts the spin, and remove stops
 * the spin and detaches it, leaving it ready for another show.
 */
#include "game/dialogs/WaitDialog.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Renderer.h"

namespace {
const char* const kPicture = "res/loadingicon.png";
}

WaitDialog* WaitDialog::waitDialog = nullptr;

WaitDialog* WaitDialog::getInstance() {
    // Limits loading to one attempt: after a failure later calls return null without trying or
    // logging again.
    static bool tried = false;
    if (!waitDialog && !tried) {
        tried = true;
        engine::RefPtr<engine::Texture> texture = engine::TextureCache::getInstance().addImage(kPicture);
        if (!texture) {
            engine::log("wait indicator: %s cannot be loaded", kPicture);
            return nullptr;
        }
        WaitDialog* made = new WaitDialog();
        made->setTexture(texture);
        made->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        made->retain();  // kept until the process ends
        waitDialog = made;
    }
    return waitDialog;
}

void WaitDialog::showAtPos(const engine::Vec2& position) {
    setVisible(true);
    setPosition(position);
    // Showing it twice in a row must not stack two spins, which together would turn it 360 degrees
    // a second instead of 180.
    stopAllActions();
    engine::Scene* scene = engine::Director::getInstance().runningScene();
    if (scene && parent() != scene) {
        // Holds a reference across the move, since leaving the old parent gives up the one that
        // parent held.
        engine::RefPtr<WaitDialog> keep(this);
        if (parent()) removeFromParent(true);
        scene->addChild(this, 10);
    }
    // Started once on the stage, so the spin begins from a fresh action every time.
    runAction(engine::RepeatForever::create(
        engine::Sequence::create({engine::RotateBy::create(1.0f, 180), engine::RotateBy::create(1.0f, 180)})));
}

void WaitDialog::remove() {
    stopAllActions();
    engine::RefPtr<WaitDialog> keep(this);
    removeFromParent(true);
    engine::Scene* scene = engine::Director::getInstance().runningScene();
    if (scene && parent() == scene) scene->removeChild(this, true);
}
