#include "game/social/ZorvOneSignalListner.h"

#include <memory>
#include <vector>

#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "game/social/NativeAdapter.h"
#include "game/state/BackendPort.h"
#include "game/state/DataGameManager.h"
#include "game/state/QuizPack.h"
#include "game/state/QuizPackRun.h"
#include "game/ui/Navigation.h"
#include "platform/Plugins.h"

ZorvOneSignalListner* ZorvOneSignalListner::createForLaunch() {
    // Growing the vector moves the owning pointers, not the listeners, so addresses handed out
    // earlier stay valid.
    static std::vector<std::unique_ptr<ZorvOneSignalListner>> made;
    made.push_back(std::make_unique<ZorvOneSignalListner>());
    return made.back().get();
}

void ZorvOneSignalListner::onIdsAvailable(const std::string& userId, const std::string& pushToken) {
    (void)pushToken;
    platform::analytics().setUserId(userId);
    DataGameManager::getInstance()->setIdOnesignal(userId);
    engine::SettingsStore::getInstance().setString(StoreKeys::kIdOnesignal, userId);
    if (BackendPort* backend = BackendPort::installed()) backend->reportPushId();
}

void ZorvOneSignalListner::onNotification(bool isActive, const std::string& message,
                                          const std::string& additionalData) {
    (void)isActive;
    NativeAdapter::showAlert("mes: " + message, "more: " + additionalData, "", true);
}

void ZorvOneSignalListner::onNotificationOpened(const std::string& jsonText) {
    const QuizPack::Notification n = QuizPack::readNotification(jsonText);
    if (!n.envelopeOk) {
        engine::log("push: opened notification ignored: %s", n.problem.c_str());
        return;
    }
    DataGameManager* data = DataGameManager::getInstance();
    if (data->getIsPlaying()) {
        engine::log("push: a puzzle is on the screen; the quiz pack is not opened");
        return;
    }
    if (!n.packOk) {
        engine::log("push: opened notification ignored: %s", n.problem.c_str());
        return;
    }
    // Nothing is played at this point, so whatever the run still holds is a pack whose loading
    // was left: the new pack starts a run of its own.
    QuizPackRun& run = QuizPackRun::get();
    run.reset();
    run.setLink(n.link);
    run.addDocument(n.quesArray);
    run.setPackSize(n.hasSize ? n.size : run.questionCount());
    Navigation::goToLoadingScene();
}

void ZorvOneSignalListner::sendNotification(const std::string& text) { (void)text; }
