#include "game/app/InstallCheck.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "game/dialogs/Dialog.h"
#include "game/social/NativeAdapter.h"
#include "game/state/PromotionEvents.h"

namespace {
const float kButtonScale = 1.4f;
const float kButtonY = 10;
const int kButtonFont = 25;
const int kDialogZ = 2;

Events* waitingInstall() {
    Events* event = PromotionEvents::get().current();
    if (!event || event->getTypeEvent() != Events::Install || event->getStateEvent() != Events::StateClicked)
        return nullptr;
    return event;
}

void present(engine::Node* parent, const std::string& content, const char* one, Dialog::Callback onOne,
             const char* two = nullptr, Dialog::Callback onTwo = nullptr) {
    if (!parent) return;
    engine::RefPtr<Dialog> dialog = Dialog::createNotice("Info", content);
    if (!dialog) return;
    dialog->setName("installDialog");
    dialog->createBtnOneRenderer(one, std::move(onOne), kButtonScale, kButtonY, kButtonFont);
    if (two) dialog->createBtnTwoRenderer(two, std::move(onTwo), kButtonScale, kButtonY, kButtonFont);
    // Above every dialog already open there (settings, the daily bonus...), or it would be
    // drawn under them and go unseen.
    int z = kDialogZ;
    for (const auto& child : parent->children()) z = std::max(z, child->localZOrder() + 1);
    parent->addChild(dialog, z);
    dialog->show();
}

// Runs `show` with the scene the player will see: the running one, or, while scenes change
// (a fade), the next one once it runs on its own; a dialog added to the scene being left would
// go with it. The wait is a timer on a hidden overlay, which runs through the fade.
void onSceneOfNow(std::function<void(engine::Node* scene)> show) {
    engine::Director& director = engine::Director::getInstance();
    if (!director.isChangingScene()) {
        show(director.runningScene());
        return;
    }
    engine::RefPtr<engine::Node> waiter = engine::Node::create();
    waiter->setName("installDialogWait");
    waiter->setVisible(false);
    engine::Node* node = waiter.get();
    director.addOverlay(waiter);
    // Checked every frame until the new scene runs on its own.
    node->schedule(
        [node, show = std::move(show)](float) {
            engine::Director& d = engine::Director::getInstance();
            if (d.isChangingScene()) return;
            // Copied out first: unscheduling may let go of this very closure.
            std::function<void(engine::Node*)> run = show;
            engine::RefPtr<engine::Node> keep(node);
            keep->unschedule("scene");
            d.removeOverlay(keep.get());
            run(d.runningScene());
        },
        0, "scene");
}

// Pays the waiting reward now and refreshes every coin label; the coins paid (0 when already paid).
int pay() {
    return PromotionEvents::get().completeInstall();
}

// The foreground reward, paid at once: "You've installed game from Event %s, get %d coin!" on
// the scene the player sees.
void payAndTell(const Events& event) {
    const std::string name = event.getName();
    const int reward = event.getReward();
    pay();
    char text[512];
    std::snprintf(text, sizeof text, "You've installed game from Event %s, get %d coin!", name.c_str(), reward);
    const std::string content = text;
    onSceneOfNow([content](engine::Node* scene) { present(scene, content, "OK", nullptr); });
}

void askAgain() {
    // The answer belongs to the event of this moment: another check may have paid it meanwhile.
    Events* event = waitingInstall();
    if (!event) return;
    if (NativeAdapter::isAppInstalled(event->getPackage())) {
        payAndTell(*event);
    } else {
        onSceneOfNow([](engine::Node* scene) {
            present(scene, "Game is not installed. Please check if game is installed, and restart game.", "OK",
                    nullptr);
        });
    }
}
}  // namespace

namespace InstallCheck {

void onForeground() {
    Events* event = waitingInstall();
    if (!event || event->getIdEvent() == 0) return;
    const bool installed = NativeAdapter::isAppInstalled(event->getPackage());
    if (installed) {
        payAndTell(*event);
        return;
    }
    onSceneOfNow([](engine::Node* scene) {
        present(scene, "Have you installed game from Event?", "Yes", [] { askAgain(); }, "No", nullptr);
    });
}

bool onMenuBuild(engine::Node* menu) {
    Events* event = waitingInstall();
    if (!event || !NativeAdapter::isAppInstalled(event->getPackage())) return false;
    engine::log("isInstall");
    const std::string name = event->getName();
    const int reward = event->getReward();
    pay();
    char text[512];
    std::snprintf(text, sizeof text, "You get %d coin from Event %s", reward, name.c_str());
    // The dialog hangs on the menu passed in, which is still being built and need not be the
    // running scene yet.
    present(menu, text, "OK", nullptr);
    return true;
}

}  // namespace InstallCheck
