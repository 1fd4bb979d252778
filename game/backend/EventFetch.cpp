#include "game/backend/EventFetch.h"

#include <cstdio>

#include "engine/FileUtils.h"
#include "engine/SettingsStore.h"
#include "game/backend/BackendAnswers.h"
#include "game/state/PromotionEvents.h"
#include "game/state/StoreKeys.h"

EventFetch& EventFetch::get() {
    static EventFetch* fetch = new EventFetch();
    return *fetch;
}

std::string EventFetch::pictureName(int id) {
    char name[32];
    std::snprintf(name, sizeof name, "event_%d", id);
    return name;
}

bool EventFetch::take(const std::string& body) {
    backend::EventAnswer answer = backend::readEvent(body);

    engine::SettingsStore::getInstance().setString(StoreKeys::kEvents, "");
    PromotionEvents::get().reload();
    if (!answer.parsed) return false;
    Events* event = PromotionEvents::get().current();
    if (answer.hasId) {
        event->setIdEvent(answer.id);
        setPicturePath(engine::FileUtils::getInstance().writableDir() + pictureName(answer.id) + ".jpg");
    }
    if (answer.hasBanner) event->setLinkBanner(answer.banner);
    if (answer.hasLinkEvent) event->setLinkEvent(answer.linkEvent);
    if (answer.hasName) event->setName(answer.name);
    if (answer.hasType) event->setTypeEvent(answer.type);
    if (answer.hasReward) event->setReward(answer.reward);
    if (!answer.hasPackage) return false;
    event->setPackage(answer.package);
    return true;
}
