// The daily bonus's rules as plain functions over plain values: which step of the seven-day
// ladder today is, whether today's gift can still be collected, whether the ladder moves on now,
// and each day's coins. DialogDailyBonus reads the store, asks these and lays the boxes out by
// the answer, so the rules are tested without a dialog or a store.
#pragma once

#include <cstdint>

// The start of the local calendar day holding `epochSeconds`, in seconds since the epoch, with
// summer time as the zone has it at that moment (where the clocks jump at midnight, the day's
// first existing second).
double localMidnight(int64_t epochSeconds);

namespace DailyBonusRules {

constexpr int kDays = 7;

// What the store holds: "timeDaily" (the ladder's step), "timeBonus" (when a gift was last
// collected, 0 for never) and "timeDailyStep" (the midnight of the day the ladder last moved on).
struct Stored {
    int day = 0;
    double lastCollected = 0;
    double lastStep = 0;
};

// Today's place on the ladder.
struct Ladder {
    // The step today stands on, 0..6.
    int day = 0;
    // The stored step as read: modulo 7 when it was outside 0..6 (then `dayOutOfRange`).
    int storedDay = 0;
    bool dayOutOfRange = false;
    // The ladder moves on today: "timeDaily" becomes `day` and "timeDailyStep" today's midnight.
    bool advances = false;
    // Today's gift has not been collected yet.
    bool claimable = false;
};

// The ladder on the day that starts at `todayMidnight`. It moves one step on the first look of
// a day after the last collection; later looks on the same day find the step taken.
Ladder ladderFor(const Stored& stored, double todayMidnight);

// The coins of day `index` (0 = day 1): 50, 80, ... 200, and 230 on the seventh day.
int coinsOfDay(int index);

}  // namespace DailyBonusRules
