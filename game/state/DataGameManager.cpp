#include "game/state/DataGameManager.h"

#include <cstdio>
#include <cstdlib>

#include "game/state/BackendPort.h"
#include "game/state/LevelManager.h"
#include "game/state/Progress.h"

namespace {

// Digits with a comma between each group of three, counted from the right.
std::string groupDigits(long long n) {
    std::string digits = std::to_string(n);
    std::string out;
    // Length of the short first group, 0 when the digits divide evenly. For 12345 it is 2, so the
    // comma falls before index 2: "12,345".
    int lead = static_cast<int>(digits.size()) % 3;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (static_cast<int>(i) - lead) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Expects n >= 0. The K form and the M form from 100 million up cut the remainder, while the
// two-decimal forms round: 199999 gives "199K", 1999999 gives "2.00M" and 2147483647 gives
// "2.15B".
std::string formatMagnitude(long long n) {
    char buf[32];
    if (n < 100000LL) return groupDigits(n);
    if (n < 1000000LL)
        std::snprintf(buf, sizeof buf, "%lldK", n / 1000);
    else if (n < 100000000LL)
        std::snprintf(buf, sizeof buf, "%.2fM", static_cast<double>(n) / 1000000.0);
    else if (n < 1000000000LL)
        std::snprintf(buf, sizeof buf, "%lldM", n / 1000000);
    else
        std::snprintf(buf, sizeof buf, "%.2fB", static_cast<double>(n) / 1000000000.0);
    return buf;
}
}  // namespace

DataGameManager* DataGameManager::getInstance() {
    static DataGameManager* instance = new DataGameManager();
    return instance;
}

DataGameManager::DataGameManager() { reset(); }

// Defaulted here, after GiftDocument is complete, because destroying the owned document needs the
// full type.
DataGameManager::~DataGameManager() = default;

void DataGameManager::reset() {
    isPlaying = false;
    QuizPackRun::get().clear();
    GiftCodes::get().reset();
    Identity::get().clear();
    PromotionEvents::get().reset();
    BackendSwitches::get().reset();
    currentScreen = ScreenMenu;
}

void DataGameManager::initData() {
    // A launch starts from the start values, also when a process launches twice (tests do).
    Identity::get().clear();
    BackendSwitches::get().startLaunch();
    initEvent();
    // Built before the identity is loaded, so the request's user is empty, as the backend expects.
    if (BackendPort* backend = BackendPort::installed()) backend->requestAppInfo();

    Identity::get().load();

    LevelManager::getInstance()->initChapter(Progress::storedChapter());
    GiftCodes::get().load();
}

std::string DataGameManager::formatCoins(int count) {
    // Widened before the sign is flipped, since the lowest int has no positive counterpart in int.
    long long n = count;
    if (n < 0) return "-" + formatMagnitude(-n);
    return formatMagnitude(n);
}
