// The one clock of the game: frame time (seconds since start, advanced once per frame) and wall
// time (epoch seconds). Desktop runs follow the system clock (shifted by `--clock` when given);
// headless runs are manual: time moves only when a script or test advances it, so day changes
// and 40 s or 120 s rules are testable without waiting. Also sets the local time zone.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace engine {

class Clock {
public:
    static Clock& getInstance();

    // Manual clocks move only through advance(); automatic ones follow the system.
    void setManual(bool manual);
    bool isManual() const { return manual_; }
    // Sets the wall clock to `epochSeconds` now (automatic clocks keep running from there).
    void setWallClock(double epochSeconds);
    // Advances a manual clock (frame and wall time); ignored by automatic clocks.
    void advance(double seconds);
    // The host marks each frame; frame time is read once per frame so all code sees one value.
    void beginFrame();

    // Seconds since the clock was reset, as of the current frame.
    double frameTime() const { return frameTime_; }
    // Wall-clock time in epoch seconds (fractional).
    double wallTime() const;
    // Whole epoch seconds.
    int64_t now() const { return static_cast<int64_t>(wallTime()); }
    // Local calendar time of `epochSeconds` in the current zone.
    static std::tm localTime(int64_t epochSeconds);
    // Sets TZ and re-reads it (tzset).
    static void setTimeZone(const std::string& zone);
    // Back to an automatic clock at the system time.
    void reset();

private:
    Clock();
    double systemSeconds() const;
    double monotonicSeconds() const;

    bool manual_ = false;
    double manualWall_ = 0;      // manual: the wall time
    double manualElapsed_ = 0;   // manual: seconds since reset
    double wallOffset_ = 0;      // automatic: added to the system time
    double startMonotonic_ = 0;  // automatic: monotonic time at reset
    double frameTime_ = 0;
};

}  // namespace engine
