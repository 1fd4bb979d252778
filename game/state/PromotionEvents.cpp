#include "game/state/PromotionEvents.h"

#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "game/state/StoreKeys.h"
#include "game/state/Wallet.h"

PromotionEvents& PromotionEvents::get() {
    static PromotionEvents* holder = new PromotionEvents();
    return *holder;
}

void PromotionEvents::reload() {
    std::string stored = engine::SettingsStore::getInstance().getString(StoreKeys::kEvents, "");
    engine::log("strEvent %s", stored.c_str());
    current_.reset();
    current_ = std::make_unique<Events>(Events::fromJSON(stored));
}

int PromotionEvents::completeInstall() {
    Events* event = current_.get();
    if (!event || event->getStateEvent() == Events::StateDone) return 0;
    const int reward = event->getReward();
    // The done state and the coins reach the file together, or neither does.
    engine::SettingsStore::Transaction tx;
    event->setState(Events::StateDone);
    Wallet::credit(reward);
    event->saveJSON();
    return reward;
}

void PromotionEvents::saveAtBackground() const {
    if (current_ && current_->getIdEvent() != 0) current_->saveJSON();
}
