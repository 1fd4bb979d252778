// The seven-day ladder as a player meets it: the first launch, a gift collected yesterday, today
// or late last night, missed days, the wrap after day 7, many menus on one day, collecting (once)
// and the coin fly-in's labels. The wall clock and zone are the fixture's (Tokyo).
#include "engine/Audio.h"
#include "engine/Clock.h"
#include "engine/NotificationCenter.h"
#include "tests/game/menu_fixture.h"

using namespace menutime;

namespace {
// The tick is a child that exists only on a ticked box, so its presence under that name is the
// whole test.
bool hasTick(const BoxBonus* box) { return box->childWithName("tick") != nullptr; }
}  // namespace

class DailyBonus : public MenuFixture {
protected:
    // A menu built at `now` after the store was left as an earlier session would leave it.
    HelloWorld* menuAt(double now, double timeBonus, int timeDaily) {
        // The store and the clock are set before the rebuild because building the menu is what
        // works out today's step and may write it back. timeDailyStep is left alone, so an advance
        // already made on the same day still counts.
        settings().setDouble("timeBonus", timeBonus);
        settings().setInt("timeDaily", timeDaily);
        setClock(now);
        return rebuildMenu();
    }
    int todayIndex(DialogDailyBonus* d) {
        // Compares pointers, as todayBox is one of the seven boxes. The -1 for no match equals
        // none of the expected days, so it shows up as a failure.
        for (int i = 0; i < 7; ++i)
            if (d->boxes[i] == d->todayBox) return i;
        return -1;
    }
    void tapTodayCoin(DialogDailyBonus* d) { harness->tapNode(d->todayBox->coinButton); }
};

TEST_F(DailyBonus, theFirstLaunchOffersTheFirstDayAndShowsTheStartingBalance) {
    HelloWorld* m = menu();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->dailyBonus, nullptr);
    EXPECT_TRUE(m->dailyBonus->isShown());
    // The fixture has built one menu by now, and building a menu is what counts as an opening.
    EXPECT_EQ(settings().getInt("numOPEN", 0), 1);
    EXPECT_EQ(m->lbCoin->getString(), "200");
    EXPECT_EQ(todayIndex(m->dailyBonus), 0);
    EXPECT_EQ(m->dailyBonus->todayBox->getCoin(), 50);
    EXPECT_EQ(m->dailyBonus->todayBox->dayLabel->getString(), "Today");
    EXPECT_TRUE(m->dailyBonus->isClaimable());
    EXPECT_GT(m->dailyBonus->todayBox->coinButton->runningActionCount(), 0u) << "today's coin pulses";
    // On a first launch the ladder starts at day 1 without a write, because a step forward needs
    // an earlier collection.
    EXPECT_FALSE(settings().has("timeDaily")) << "no advance before anything was collected";

    // Each day pays 30 more than the one before, starting at 50: day 7 is 50 + 6 * 30 = 230.
    const int coins[7] = {50, 80, 110, 140, 170, 200, 230};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(m->dailyBonus->boxes[i]->getCoin(), coins[i]) << i;
    // Boxes count from 0 and labels from 1, so box 6 reads Day 7. Box 0 is today's and reads Today
    // in place of its number.
    EXPECT_EQ(m->dailyBonus->boxes[6]->dayLabel->getString(), "Day 7");
    EXPECT_EQ(m->dailyBonus->boxes[3]->dayLabel->getString(), "Day 4");

    // The panel slides in from the left and settles in the middle.
    EXPECT_LT(m->dailyBonus->frame->positionX(), 0);
    // The slide is over after 1.1 seconds. 360 and 640 are the middle of the 720 by 1280 window.
    harness->wait(1.1);
    EXPECT_FLOAT_EQ(m->dailyBonus->frame->positionX(), 360);
    EXPECT_FLOAT_EQ(m->dailyBonus->frame->positionY(), 640);
}

// Each row leaves the store as an earlier session would, builds a menu at a given moment and
// checks the day, the offer, the stored values and the ticks together.
TEST_F(DailyBonus, theLastCollectionDecidesTheDayShownAndWhetherTheMenuOffersIt) {
    struct Case {
        const char* what;
        double collected;
        int storedDay;
        double now;
        bool offered;
        int today;
    };
    // A gap of several days moves the ladder one step and no more: collected on the 15th at step
    // 2, the menu of the 18th shows 3, not 5. A stored 9 is first brought into range as 9 - 7 = 2
    // and then moves on to 3.
    const Case cases[] = {
        {"collected 23:59 yesterday", kNov14At2359, 0, kNov15At1000, true, 1},
        {"collected this morning", kNov15Midnight + 3600, 2, kNov15At1000, false, 2},
        {"collected three days before", kNov15Midnight + 3600, 2, kNov18At1200, true, 3},
        {"day 7 collected yesterday", kNov14At2359, 6, kNov15At1000, true, 0},
        {"collected just before midnight, first menu after it", kNov14At2359, 3, kNov15Midnight + 1, true, 4},
        {"a stored day past the ladder's end", kNov14At2359, 9, kNov15At1000, true, 3},
    };
    for (const Case& c : cases) {
        // Starts each row on a fresh store. An advance noted by the row before could otherwise
        // hold back the one expected here.
        boot();
        HelloWorld* m = menuAt(c.now, c.collected, c.storedDay);
        ASSERT_NE(m, nullptr) << c.what;
        DialogDailyBonus* d = m->dailyBonus;
        EXPECT_EQ(d->isShown(), c.offered) << c.what;
        EXPECT_EQ(d->isClaimable(), c.offered) << c.what;
        EXPECT_EQ(todayIndex(d), c.today) << c.what;
        EXPECT_EQ(settings().getInt("timeDaily", -1), c.today) << c.what;
        // timeBonus is the moment of the last collection. If an advance touched it, the menu would
        // take the gift for collected and stop offering it.
        EXPECT_EQ(settings().getDouble("timeBonus", 0), c.collected)
            << c.what << ": an advance never moves it";
        // Boxes before today carry a tick and those after it do not. Today's box is skipped
        // because its tick depends on whether the gift was taken, which is checked after the loop.
        for (int i = 0; i < 6; ++i) {
            if (i == c.today) continue;
            EXPECT_EQ(hasTick(d->boxes[i]), i < c.today) << c.what << " box " << i;
        }
        EXPECT_EQ(hasTick(d->todayBox), !c.offered) << c.what;
        if (c.today != 6) {
            EXPECT_FALSE(hasTick(d->boxes[6])) << c.what;
        }
    }
}

TEST_F(DailyBonus, localMidnightIsTheStartOfTheLocalDayInEveryZoneAndSeason) {
    // Expected values worked out from the zone database; moments are local wall times.
    struct Case {
        const char* zone;
        const char* moment;
        int64_t at;
        int64_t midnight;
    };
    // On days when the clocks change, noon is not 12 hours after the start of the day. In Paris it
    // is 39600 seconds, 11 hours, on 29 March and 46800 seconds, 13 hours, on 25 October, so a
    // fixed offset or a plain subtraction of the wall time would miss.
    const Case cases[] = {
        {"Europe/Paris", "2026-01-15 10:00 winter", 1768467600, 1768431600},
        {"Europe/Paris", "2026-07-15 00:30 summer", 1784068200, 1784066400},
        {"Europe/Paris", "2026-07-15 10:00 summer", 1784102400, 1784066400},
        {"UTC", "2026-07-15 00:30", 1784075400, 1784073600},
        {"Australia/Sydney", "2026-01-15 00:30 southern summer", 1768397400, 1768395600},
        {"Australia/Sydney", "2026-07-15 23:30 southern winter", 1784122200, 1784037600},
        {"Europe/Paris", "2026-03-29 12:00, clocks went forward at 02:00", 1774778400, 1774738800},
        {"Europe/Paris", "2026-10-25 12:00, clocks went back at 03:00", 1792926000, 1792879200},
        {"Europe/Paris", "2026-10-25 02:30, the hour that comes twice", 1792888200, 1792879200},
        {"Australia/Sydney", "2026-04-05 12:00, clocks went back", 1775354400, 1775307600},
        {"Australia/Sydney", "2026-10-04 12:00, clocks went forward", 1791075600, 1791036000},
        {"America/Santiago", "2026-09-06 12:00, no 00:00 that day: the day starts at 01:00", 1788706800, 1788667200},
        {"America/Santiago", "2026-04-05 12:00, clocks went back at 00:00", 1775404800, 1775361600},
    };
    for (const Case& c : cases) {
        // The zone belongs to the whole process, so it is set again for each row before
        // localMidnight is asked.
        engine::Clock::setTimeZone(c.zone);
        EXPECT_EQ(static_cast<int64_t>(localMidnight(c.at)), c.midnight) << c.zone << " " << c.moment;
    }
    // Puts back the fixture's zone for the tests that run after this one in the same process. The
    // loop uses EXPECT, so a wrong row does not skip this line.
    engine::Clock::setTimeZone("Asia/Tokyo");
}

TEST_F(DailyBonus, aGiftTakenJustAfterMidnightOnASummerDayIsNotOfferedAgainThatDay) {
    boot({"--tz", "Europe/Paris"});
    // Midnight that day is 1784066400, half an hour earlier. Worked out with the winter offset it
    // would be 1784070000, after this tap, and the 10:00 menu would take the gift for yesterday's
    // and offer it again.
    const double at0030 = 1784068200;  // 2026-07-15 00:30 in Paris (summer time)
    const double at1000 = 1784102400;  // 10:00 the same day
    // 21:00 is 10800 seconds before midnight, so the gift of day 1 counts as yesterday's and this
    // menu moves on to day 2.
    HelloWorld* m = menuAt(at0030, 1784055600, 0);  // day 1 collected at 21:00 the evening before
    ASSERT_TRUE(m->dailyBonus->isShown());
    harness->wait(1.1);
    tapTodayCoin(m->dailyBonus);
    harness->wait(2.1);
    const int paid = settings().getInt("gqv_coin", 0);
    // The starting balance of 200 and the 80 coins of day 2.
    EXPECT_EQ(paid, 200 + 80);

    // Hands back the values the store already holds, so the clock is the one thing that differs
    // from the last menu.
    m = menuAt(at1000, settings().getDouble("timeBonus", 0), settings().getInt("timeDaily", 0));
    EXPECT_FALSE(m->dailyBonus->isShown()) << "collected today already";
    // A dialog that is not due can still be opened by hand, so the refusal to pay has to hold at
    // the coin and not just in the decision to show the dialog.
    m->dailyBonus->show();
    harness->wait(1.1);
    tapTodayCoin(m->dailyBonus);
    harness->wait(2.1);
    EXPECT_EQ(settings().getInt("gqv_coin", 0), paid) << "nothing paid twice";
    EXPECT_EQ(settings().getInt("timeDaily", -1), 1);
    engine::Clock::setTimeZone("Asia/Tokyo");
}

TEST_F(DailyBonus, manyMenusOnOneDayMoveTheLadderOnlyOnce) {
    // Collected on day 1 yesterday; today nothing is collected but the menu opens again and again.
    settings().setDouble("timeBonus", kNov14At2359);
    settings().setInt("timeDaily", 0);
    setClock(kNov15At1000);
    // The last collection stays at 23:59 on the 14th, so judged by that alone each of the eight
    // builds would move the ladder. The note of today's step lets the first build go from 0 to 1
    // and holds the other seven at 1.
    for (int build = 0; build < 8; ++build) {
        HelloWorld* m = rebuildMenu();
        EXPECT_EQ(settings().getInt("timeDaily", -1), 1) << "build " << build;
        EXPECT_EQ(todayIndex(m->dailyBonus), 1) << "build " << build;
        EXPECT_TRUE(m->dailyBonus->isShown());
    }
    // The next day still has nothing collected: one more step, once.
    setClock(kNov16At0900);
    for (int build = 0; build < 3; ++build) {
        rebuildMenu();
        EXPECT_EQ(settings().getInt("timeDaily", -1), 2) << "build " << build;
    }
    // One opening from the fixture's own menu, then 8 and 3 from the loops: 12 in all. Openings
    // are counted per menu, unlike ladder steps.
    EXPECT_EQ(settings().getInt("numOPEN", 0), 1 + 8 + 3);
}

TEST_F(DailyBonus, collectingPaysOnceTicksTheBoxAndClosesTwoSecondsLater) {
    // Stored step 1 and a collection yesterday make today step 2, which pays 110.
    HelloWorld* m = menuAt(kNov15At1000, kNov14At2359, 1);
    DialogDailyBonus* d = m->dailyBonus;
    harness->wait(1.1);
    ASSERT_EQ(todayIndex(d), 2);
    // Effects are told apart by their id, since the file name alone could be left from an earlier
    // play of the same sound.
    const unsigned before = engine::Audio::getInstance().lastEffect().id;
    tapTodayCoin(d);
    EXPECT_EQ(engine::Audio::getInstance().lastEffect().file, "sound/bonus.mp3");
    EXPECT_NE(engine::Audio::getInstance().lastEffect().id, before);
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 200 + 110) << "the coins are written at once";
    // The clock runs on with the harness, so the 1.1 seconds waited above are part of the expected
    // time.
    EXPECT_NEAR(settings().getDouble("timeBonus", 0), kNov15At1000 + 1.1, 1.0) << "the time of the tap";
    EXPECT_TRUE(hasTick(d->todayBox));
    EXPECT_EQ(d->todayBox->coinButton->runningActionCount(), 0u) << "the pulse stops";
    // Shown and visible are two states: the dialog stops taking touches at the tap but stays on
    // screen until the close two seconds later.
    EXPECT_FALSE(d->isShown()) << "touches pass at once";
    EXPECT_TRUE(d->isVisible());

    // A second tap before the dialog closes credits nothing.
    tapTodayCoin(d);
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 310);

    // The balance was saved at the tap, but the label follows when the flying coin has landed, so
    // it is read after the wait.
    harness->wait(1.6);
    EXPECT_EQ(m->lbCoin->getString(), "310");
    EXPECT_EQ(findName(m, "flyCoin"), nullptr) << "the flying coin is gone";
    // Together with the 1.6 seconds above this makes 2.1, just past the two-second close.
    harness->wait(0.5);
    EXPECT_FALSE(d->isVisible());
    EXPECT_LT(d->frame->positionX(), 0) << "parked again for the next show";

    // The menu built later today does not offer it; its today box carries the tick.
    HelloWorld* later = rebuildMenu();
    EXPECT_FALSE(later->dailyBonus->isShown());
    EXPECT_TRUE(hasTick(later->dailyBonus->todayBox));
    // Collected today, so the rebuild leaves the step at 2. It moves on with the first menu of the
    // next day.
    EXPECT_EQ(settings().getInt("timeDaily", -1), 2);
}

TEST_F(DailyBonus, theSeventhDayPaysWithoutTheSoundAndItsTickAfterwards) {
    HelloWorld* m = menuAt(kNov15At1000, kNov14At2359, 5);
    DialogDailyBonus* d = m->dailyBonus;
    // Stored step 5 moves on to 6, the last box, the one with a layout of its own.
    ASSERT_EQ(d->todayBox, d->boxes[6]);
    EXPECT_EQ(d->todayBox->dayLabel->getString(), "Today");
    harness->wait(1.1);
    // Kept to compare after the tap: the same id means that no effect was started in between.
    const unsigned before = engine::Audio::getInstance().lastEffect().id;
    tapTodayCoin(d);
    EXPECT_EQ(engine::Audio::getInstance().lastEffect().id, before) << "no sound on day 7";
    // The starting 200 and day 7's 230.
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 430);
    ASSERT_TRUE(hasTick(d->todayBox));
    // Copied by value, since the rebuild below replaces the menu and the old dialog is not to be
    // touched after it.
    const engine::Vec2 tickAtCollecting = d->todayBox->childWithName("tick")->position();

    // A dialog built after collecting shows the tick in the same place.
    setClock(kNov15At1000 + 600);
    HelloWorld* again = rebuildMenu();
    ASSERT_TRUE(hasTick(again->dailyBonus->boxes[6]));
    EXPECT_FALSE(again->dailyBonus->isShown());
    // The tick is placed by two roads, at the tap and when a dialog is built for a day already
    // collected. Both must arrive at the same point.
    EXPECT_EQ(again->dailyBonus->boxes[6]->childWithName("tick")->position(), engine::Vec2(500, 100));
    EXPECT_EQ(tickAtCollecting, engine::Vec2(500, 100));
}

TEST_F(DailyBonus, theDailyButtonOpensItAlsoWhenItIsNotDueAndOkClosesIt) {
    // Collected one minute past midnight, so today's gift is gone and the menu comes up without
    // the dialog.
    HelloWorld* m = menuAt(kNov15At1000, kNov15Midnight + 60, 0);
    ASSERT_FALSE(m->dailyBonus->isShown());
    harness->tapNode(findName(m, "btnDaily"));
    EXPECT_TRUE(m->dailyBonus->isShown());
    harness->wait(1.1);
    tapTodayCoin(m->dailyBonus);
    // The default of 200 lets the check hold when the balance has not been written yet.
    EXPECT_EQ(settings().getInt("gqv_coin", 200), 200) << "already collected today";
    // Longer than the two seconds after which a paid tap closes the dialog, so a close started by
    // the refused tap would show here.
    harness->wait(2.1);
    EXPECT_TRUE(m->dailyBonus->isShown()) << "a collected coin takes no tap";

    harness->tapNode(findName(m->dailyBonus, "btnOk"));
    EXPECT_FALSE(m->dailyBonus->isShown());
    // OK turns off isShown at once, and the panel leaves the screen within the next quarter of a
    // second.
    harness->wait(0.25);
    EXPECT_FALSE(m->dailyBonus->isVisible());
}

TEST_F(DailyBonus, okWithoutCollectingLeavesNothingMovingOnTheHiddenDialogSoTheMenuStaysStill) {
    HelloWorld* m = menu();
    harness->wait(1.1);
    engine::Button* coin = m->dailyBonus->todayBox->coinButton;
    ASSERT_GT(coin->runningActionCount(), 0u) << "today's coin pulses";
    harness->tapNode(findName(m->dailyBonus, "btnOk"));
    harness->wait(0.5);
    ASSERT_FALSE(m->dailyBonus->isVisible());
    EXPECT_EQ(coin->runningActionCount(), 0u) << "hiding the dialog stopped the pulse under it";
    // Frame after frame, nothing asks for the unchanged menu to be drawn again.
    engine::Director& director = engine::Director::getInstance();
    director.noteFrameDrawn();
    for (int i = 0; i < 30; ++i) {
        harness->frame();
        EXPECT_FALSE(director.needsRedraw()) << "frame " << i;
        director.noteFrameDrawn();
    }
    // Opened again from the menu, the gift still waits and its coin pulses again.
    harness->tapNode(findName(m, "btnDaily"));
    EXPECT_TRUE(m->dailyBonus->isShown());
    EXPECT_GT(coin->runningActionCount(), 0u);
    harness->wait(1.1);
    tapTodayCoin(m->dailyBonus);
    EXPECT_EQ(settings().getInt("gqv_coin", 200), 250);
}

TEST_F(DailyBonus, theFlyInShowsAPlainNumberUntilTheNextCoinNotice) {
    settings().setInt("gqv_coin", 1230);
    HelloWorld* m = rebuildMenu();
    EXPECT_EQ(m->lbCoin->getString(), "1,230");
    // Calls the menu's handler directly with a place and an amount, so no dialog or ladder day is
    // involved and 20 can be paid, which no day offers.
    m->onEffectGetDailyBonus(engine::Vec2(200, 800), 20);
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 1250);
    engine::Node* coin = findName(m, "flyCoin");
    ASSERT_NE(coin, nullptr);
    EXPECT_NE(findText(coin, "+20"), nullptr);
    harness->wait(1.6);
    // The fly-in writes the sum without the thousands comma. The label gets it back when the coin
    // notice makes the menu print the balance again.
    EXPECT_EQ(m->lbCoin->getString(), "1250");
    engine::NotificationCenter::getInstance().post("event_update_coin");
    EXPECT_EQ(m->lbCoin->getString(), "1,250");
}

TEST_F(DailyBonus, thePanelsContentStandsOnItsMiddleAndTheFlyInStaysOnScreen) {
    // Step 5 moves on to day 7, so the wide box is today's and can be tapped further down for the
    // largest gift.
    HelloWorld* m = menuAt(kNov15At1000, kNov14At2359, 5);
    DialogDailyBonus* d = m->dailyBonus;
    harness->wait(1.1);
    const engine::Rect panel = d->frame->worldBoundingBox();
    const float middle = panel.midX();
    // Measures in world coordinates, so nodes with different parents can be compared with the
    // panel directly.
    auto midX = [](const engine::Node* n) { return n->worldBoundingBox().midX(); };
    EXPECT_NEAR(midX(findText(d->frame, "Don't forget Daily Bonus")), middle, 1);
    EXPECT_NEAR(midX(findName(d->frame, "btnOk")), middle, 1);
    // Three boxes to a row, so the middle ones are 3 * 0 + 1 = 1 and 3 * 1 + 1 = 4.
    for (int row = 0; row < 2; ++row) EXPECT_NEAR(midX(d->boxes[3 * row + 1]), middle, 1) << "row " << row;
    // Two centres equally far from the middle add up to twice the middle, whatever the gap between
    // the boxes.
    EXPECT_NEAR(midX(d->boxes[0]) + midX(d->boxes[2]), 2 * middle, 1);
    // The wide seventh box keeps clear of the panel's border (about 15 points of picture).
    const engine::Rect seventh = d->boxes[6]->worldBoundingBox();
    EXPECT_NEAR(seventh.midX(), middle, 1);
    EXPECT_GE(seventh.minX(), panel.minX() + 20);
    EXPECT_LE(seventh.maxX(), panel.maxX() - 20);

    // The widest gift's "+230" lands inside the window beside its coin.
    harness->tapNode(d->todayBox->coinButton);
    // Late in the flight but before its end: 1.6 seconds after a tap the coin is already removed,
    // and its label could not be measured.
    harness->wait(1.45);
    engine::Node* coin = findName(m, "flyCoin");
    ASSERT_NE(coin, nullptr);
    const engine::Rect label = findText(coin, "+230")->worldBoundingBox();
    EXPECT_LE(label.maxX(), 720);
    EXPECT_LE(label.maxY(), 1280);
}

// Checks the rules by themselves, as plain calculations on three stored numbers and a midnight,
// without a game, a store or a clock.
TEST(DailyBonusRules, theLadderMovesOnceADayAfterACollectionAndKnowsWhetherTodayIsStillOpen) {
    // A small round number keeps the table readable: 900 is yesterday, 1100 is today.
    const double midnight = 1000;
    struct Case {
        const char* what;
        // In order: the stored step, the time of the last collection and the midnight for which
        // the ladder last moved. A time of 0 means not yet.
        DailyBonusRules::Stored stored;
        // day is the step to show, and storedDay is the stored one brought into 0 to 6, before a
        // possible advance.
        int day, storedDay;
        bool outOfRange, advances, claimable;
    };
    // The edge is midnight itself: a collection at exactly 1000 does not move the ladder, yet
    // today's gift stays open. For a step of 9, storedDay is 2 and yesterday's collection makes
    // day 3. A step of -1 wraps to 6 and stays there, as nothing was collected.
    const Case cases[] = {
        {"never collected", {0, 0, 0}, 0, 0, false, false, true},
        {"collected yesterday", {2, 900, 0}, 3, 2, false, true, true},
        {"yesterday, step already taken today", {3, 900, 1000}, 3, 3, false, false, true},
        {"collected today", {3, 1100, 1000}, 3, 3, false, false, false},
        {"collected exactly at midnight", {3, 1000, 0}, 3, 3, false, false, true},
        {"day 7 wraps to day 1", {6, 900, 0}, 0, 6, false, true, true},
        {"a stored step past 6", {9, 900, 0}, 3, 2, true, true, true},
        {"a negative stored step", {-1, 0, 0}, 6, 6, true, false, true},
    };
    for (const Case& c : cases) {
        const DailyBonusRules::Ladder l = DailyBonusRules::ladderFor(c.stored, midnight);
        EXPECT_EQ(l.day, c.day) << c.what;
        EXPECT_EQ(l.storedDay, c.storedDay) << c.what;
        EXPECT_EQ(l.dayOutOfRange, c.outOfRange) << c.what;
        EXPECT_EQ(l.advances, c.advances) << c.what;
        EXPECT_EQ(l.claimable, c.claimable) << c.what;
    }
    const int coins[] = {50, 80, 110, 140, 170, 200, 230};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(DailyBonusRules::coinsOfDay(i), coins[i]) << "day " << i + 1;
}
