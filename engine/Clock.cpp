/*
 * Supplies frame time and wall time in two modes. The automatic mode derives both from the system
 * clocks, through an offset and a start mark; the manual mode stores them as sums that advance()
 * moves. frameTime_ changes only in beginFrame() and reset().
 */
#include "engine/Clock.h"

#include <chrono>
#include <cstdlib>

namespace engine {

Clock& Clock::getInstance() {
    static Clock* instance = new Clock();
    return *instance;
}

Clock::Clock() { reset(); }

double Clock::systemSeconds() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double Clock::monotonicSeconds() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Clock::reset() {
    manual_ = false;
    wallOffset_ = 0;
    startMonotonic_ = monotonicSeconds();
    manualElapsed_ = 0;
    manualWall_ = systemSeconds();
    frameTime_ = 0;
}

void Clock::setManual(bool manual) {
    if (manual == manual_) return;
    if (manual) {
        // Must run before manual_ flips, because wallTime() still has to read the automatic clock
        // here.
        manualWall_ = wallTime();
        manualElapsed_ = frameTime_;
    } else {
        // Solves for the offset that lets the time continue where it stood: a manual wall time of
        // 1000 with the system at 5000 gives -4000, so wallTime() goes on from 1000.
        wallOffset_ = manualWall_ - systemSeconds();
        startMonotonic_ = monotonicSeconds() - manualElapsed_;
    }
    manual_ = manual;
}

void Clock::setWallClock(double epochSeconds) {
    if (manual_)
        manualWall_ = epochSeconds;
    else
        wallOffset_ = epochSeconds - systemSeconds();
}

void Clock::advance(double seconds) {
    if (!manual_ || seconds <= 0) return;
    manualWall_ += seconds;
    manualElapsed_ += seconds;
}

void Clock::beginFrame() { frameTime_ = manual_ ? manualElapsed_ : monotonicSeconds() - startMonotonic_; }

double Clock::wallTime() const { return manual_ ? manualWall_ : systemSeconds() + wallOffset_; }

std::tm Clock::localTime(int64_t epochSeconds) {
    std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

void Clock::setTimeZone(const std::string& zone) {
    if (zone.empty())
        unsetenv("TZ");
    else
        setenv("TZ", zone.c_str(), 1);
    tzset();
}

}  // namespace engine
