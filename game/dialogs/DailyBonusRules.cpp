#include "game/dialogs/DailyBonusRules.h"

#include <ctime>

#include "engine/Clock.h"

double localMidnight(int64_t epochSeconds) {
    const std::tm local = engine::Clock::localTime(epochSeconds);
    std::tm day{};
    day.tm_year = local.tm_year;
    day.tm_mon = local.tm_mon;
    day.tm_mday = local.tm_mday;
    // The zone's own rules decide whether summer time is on at 00:00; a flag of 0 would put
    // midnight an hour late on summer days, and a gift taken before 01:00 could be taken again.
    day.tm_isdst = -1;
    return static_cast<double>(std::mktime(&day));
}

namespace DailyBonusRules {

Ladder ladderFor(const Stored& stored, double todayMidnight) {
    Ladder ladder;
    ladder.storedDay = stored.day;
    if (stored.day < 0 || stored.day >= kDays) {
        ladder.storedDay = ((stored.day % kDays) + kDays) % kDays;
        ladder.dayOutOfRange = true;
    }
    ladder.day = ladder.storedDay;
    double last = stored.lastCollected;
    if (last != 0 && last < todayMidnight) {
        if (stored.lastStep < todayMidnight) {
            ladder.day = (ladder.day + 1) % kDays;
            ladder.advances = true;
        }
        last = todayMidnight;
    }
    ladder.claimable = last == 0 || last <= todayMidnight;
    return ladder;
}

int coinsOfDay(int index) { return index == kDays - 1 ? 230 : 50 + 30 * index; }

}  // namespace DailyBonusRules
