#include "game/state/Identity.h"

#include <cmath>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SettingsStore.h"
#include "game/state/StoreKeys.h"

namespace {
engine::SettingsStore& store() { return engine::SettingsStore::getInstance(); }

const char* const kGeneratedPrefix = "zorvstudio";
}  // namespace

Identity& Identity::get() {
    static Identity* identity = new Identity();
    return *identity;
}

void Identity::clear() {
    email_.clear();
    name_.clear();
    country_.clear();
    gender_.clear();
}

void Identity::load() {
    email_ = store().getString(StoreKeys::kEmail, "");
    name_ = store().getString(StoreKeys::kName, "");
    gender_ = store().getString(StoreKeys::kGender, "");
    if (email_.empty()) {
        email_ = generate();
        store().setString(StoreKeys::kEmail, email_);
    }
}

void Identity::setEmail(const std::string& value) {
    email_ = value;
    store().setString(StoreKeys::kEmail, value);
}

void Identity::setName(const std::string& value) {
    name_ = value;
    store().setString(StoreKeys::kName, value);
}

bool Identity::hasRealEmail() const { return !email_.empty() && email_.find(kGeneratedPrefix) == std::string::npos; }

std::string Identity::generate() {
    double wall = engine::Clock::getInstance().wallTime();
    int u = static_cast<int>((wall - std::floor(wall)) * 1000000.0);
    if (u > 999999) u = 999999;
    if (u < 0) u = 0;
    int r = engine::randomInt(1, 1000);
    engine::logDebug("email time %d and %d", u, r);
    return kGeneratedPrefix + std::to_string(u) + std::to_string(r);
}
