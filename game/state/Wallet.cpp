#include "game/state/Wallet.h"

#include <climits>

#include "engine/NotificationCenter.h"
#include "engine/SettingsStore.h"
#include "game/state/StoreKeys.h"

namespace Wallet {

namespace {
engine::SettingsStore& store() { return engine::SettingsStore::getInstance(); }
void notify() { engine::NotificationCenter::getInstance().post(kEventUpdateCoin); }
}  // namespace

int balance() { return store().getInt(StoreKeys::kCoin, StoreKeys::kCoinDefault); }

void change(int delta) {
    long long sum = static_cast<long long>(balance()) + delta;
    // Saturate instead of wrapping: a wrapped int would turn a huge balance negative.
    if (sum > INT_MAX) sum = INT_MAX;
    if (sum < INT_MIN) sum = INT_MIN;
    store().setInt(StoreKeys::kCoin, static_cast<int>(sum));
}

void credit(int amount, Notice notice) {
    change(amount);
    if (notice == Notice::Post) notify();
}

void spend(int price) {
    change(-price);
    notify();
}

void restore(int coins) {
    store().setInt(StoreKeys::kCoin, coins);
    notify();
}

}  // namespace Wallet
