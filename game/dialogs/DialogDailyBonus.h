// The daily bonus: a seven-day ladder of coin gifts in a pop-up. Seven boxes show each day's
// coins; the current day's box pulses until its coin is tapped, once per calendar day, which
// hands the coins to the main menu's fly-in. The main menu builds it on every build, opens it by
// itself when today's gift is still waiting, and opens it from its daily button at any time.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/widgets/Button.h"
#include "game/dialogs/DailyBonusRules.h"
#include "game/dialogs/Dialog.h"

// Who receives the collected coins: the main menu, which credits them and flies a coin from
// `position` (a point in its own coordinates) to its coin bar. The dialog knows the menu only
// through this, so the dialogs do not depend on the scenes above them.
class DailyBonusOwner {
public:
    virtual void onEffectGetDailyBonus(const engine::Vec2& position, int amount) = 0;

protected:
    ~DailyBonusOwner() = default;
};

// One day's box: the day's name, a tappable coin and the coin amount.
class BoxBonus : public engine::Sprite {
public:
    // A box with the today picture or the plain one.
    static engine::RefPtr<BoxBonus> create(bool isToday);
    // The day's name ("Day 3", "Day 7", "Today").
    void setDay(const std::string& text);
    void setCoin(int amount);
    int getCoin() const { return coin; }
    // The wide look of the seventh day.
    void setDaySeven();

    engine::Button* coinButton = nullptr;
    engine::Label* dayLabel = nullptr;
    engine::Label* coinLabel = nullptr;
    int coin = 0;

protected:
    BoxBonus() = default;
    bool init(bool isToday);
};

class DialogDailyBonus : public Dialog {
public:
    // A hidden dialog with the panel picture `framePath`; null when the layer cannot be made.
    static engine::RefPtr<DialogDailyBonus> create(const std::string& framePath);

    // Builds the ribbon, the seven boxes and the OK button from the stored ladder; advances the
    // ladder once on the first build of a new calendar day.
    bool initRenderer(const std::string& framePath) override;
    // Shows the dialog and slides the panel in from the left.
    void show() override;
    // Stops claiming touches now and hides (and parks the panel) `delay` seconds later.
    void hide(float delay);
    // Hides at once (Escape and other generic closers).
    void hide() override;
    // Collects today's gift when it has not been collected yet, then closes two seconds later.
    void onClickGift();

    // True when today's gift can still be collected by this dialog.
    bool isClaimable() const { return claimable_; }

    DailyBonusOwner* owner = nullptr;
    BoxBonus* todayBox = nullptr;
    double todayMidnight = 0;
    // The seven boxes, first day first.
    BoxBonus* boxes[7] = {};

protected:
    DialogDailyBonus() = default;

private:
    void park();
    void startPulse(engine::Button* coinButton);
    // The build steps: the reminder line; today's step of the ladder (stored when it moves on);
    // the boxes of days 1 to 6 and of day 7, with `today` marked; the OK button.
    void addReminder();
    DailyBonusRules::Ladder takeTodaysStep();
    void addFirstSixDays(int today);
    void addSeventhDay(int today);
    void addOkButton();

    bool claimable_ = false;
};
