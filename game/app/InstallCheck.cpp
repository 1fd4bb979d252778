#include "game/app/InstallCheck.h"

#include <cstdio>
#include <string>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "game/dialogs/Dialog.h"
#include "game/social/NativeAdapter.h"
#include "game/state/DataGameManager.h"

namespace {
const float kButtonScale = 1.4f;
const float kButtonY = 10;
const int kButtonFont = 25;
const int kDialogZ = 2;

Events* waitingInstall() {
    Events* event = DataGameManager::getInstance()->getCurrentEvent();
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
    parent->addChild(dialog, kDialogZ);
    dialog->show();
}

// Pays the waiting reward now and refreshes every coin label; the coins paid (0 when already paid).
int pay() {
    return DataGameManager::getInstance()->completeInstallEvent();
}

// The foreground reward: "You've installed game from Event %s, get %d coin!" on `scene`.
void payAndTell(engine::Node* scene, const Events& event) {
    const std::string name = event.getName();
    const int reward = event.getReward();
    pay();
    char text[512];
    std::snprintf(text, sizeof text, "You've installed game from Event %s, get %d coin!", name.c_str(), reward);
    present(scene, text, "OK", nullptr);
}

void askAgain() {
    // The answer belongs to the event of this moment: another check may have paid it meanwhile.
    Events* event = waitingInstall();
    if (!event) return;
    engine::Node* scene = engine::Director::getInstance().runningScene();
    if (NativeAdapter::isAppInstalled(event->getPackage())) {
        payAndTell(scene, *event);
    } else {
        present(scene, "Game is not installed. Please check if game is installed, and restart game.", "OK",
                nullptr);
    }
}
}  // namespace

namespace InstallCheck {

void onForeground() {
    Events* event = waitingInstall();
    if (!event || event->getIdEvent() == 0) return;
    const bool installed = NativeAdapter::isAppInstalled(event->getPackage());
    engine::Node* scene = engine::Director::getInstance().runningScene();
    if (installed) {
        payAndTell(scene, *event);
        return;
    }
    present(scene, "Have you installed game from Event?", "Yes", [] { askAgain(); }, "No", nullptr);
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
    present(menu, text, "OK", nullptr);
    return true;
}

}  // namespace InstallCheck
