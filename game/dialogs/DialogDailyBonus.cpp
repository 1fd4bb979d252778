#include "game/dialogs/DialogDailyBonus.h"

#include "engine/Action.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "game/state/DataGameManager.h"
#include "game/state/Wallet.h"
#include "game/ui/Assets.h"
#include "game/ui/PlaySound.h"

namespace {
const char* const kTitle = "res/DailyGift/titleGift.png";
const char* const kBoxToday = "res/DailyGift/boxtoday.png";
const char* const kBoxDay = "res/DailyGift/boxday.png";
const char* const kBoxSeven = "res/DailyGift/day7.png";
const char* const kDayTag = "res/DailyGift/day.png";
const char* const kTick = "res/DailyGift/okSign.png";
const char* const kOkButton = "res/DailyGift/btnOk.png";
const char* const kBonusSound = "sound/bonus.mp3";
// The pulse runs on a coin button and the delayed close on the dialog itself; the tags let either
// be stopped by name without touching other actions.
const int kPulseTag = 71;
const int kHideTag = 72;
const int kDays = DailyBonusRules::kDays;
const float kRibbonTitleY = 85;
// The panel's centre line: the panel is drawn twice as wide, and everything on it stands on it.
const float kCentreX = 309;
const engine::Vec2 kReminderAt(kCentreX, 820);
// Days 1 to 6 stand in three columns and two rows around the centre line: day 1's centre, then
// the steps between them.
const float kBoxColumnStep = 170;
const float kBoxRowStep = 250;
// With centre 309 and step 170 the columns stand at x 139, 309 and 479; the rows stand at y 680
// and 430.
const engine::Vec2 kFirstBoxAt(kCentreX - kBoxColumnStep, 680);
const engine::Vec2 kSeventhBoxAt(kCentreX, 230);
// Where a collected day's tick sits in its box (the wide seventh box has its own place).
const engine::Vec2 kTickAt(135, 100);
const engine::Vec2 kSeventhTickAt(500, 100);
const engine::Vec2 kOkAt(kCentreX, 90);

void addTick(BoxBonus* box, const engine::Vec2& at, int z) {
    engine::RefPtr<engine::Sprite> tick = engine::Sprite::create(kTick);
    tick->setName("tick");
    tick->setPosition(at);
    box->addChild(tick, z);
}
}  // namespace

// --- BoxBonus

engine::RefPtr<BoxBonus> BoxBonus::create(bool isToday) {
    engine::RefPtr<BoxBonus> box(new BoxBonus());
    if (!box->init(isToday)) return nullptr;
    return box;
}

bool BoxBonus::init(bool isToday) {
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    // The local counted pointers keep the label and the button alive until addChild at the end.
    // The raw members rely on that, so an early return in between would leave them dangling.
    engine::RefPtr<engine::Label> amount = engine::Label::createTrueType("", Assets::kFont, 40);
    amount->setPosition(75, 45);
    amount->setTextColor(engine::Color4B(255, 255, 255, 255));
    coinLabel = amount.get();

    engine::RefPtr<engine::Button> button = engine::Button::create(Assets::kCoin);
    button->setPosition(75, 105);
    button->setName("coinButton");
    coinButton = button.get();

    setTexture(isToday ? kBoxToday : kBoxDay);

    engine::RefPtr<engine::Label> day = engine::Label::createTrueType("", Assets::kFont, 30);
    day->setPosition(75, 175);
    day->setTextColor(engine::Color4B(0, 0, 0, 255));
    addChild(day, 1);
    dayLabel = day.get();

    addChild(coinButton);
    addChild(coinLabel);
    return true;
}

void BoxBonus::setDay(const std::string& text) { dayLabel->setString(text); }

void BoxBonus::setCoin(int amount) {
    coin = amount;
    coinLabel->setString(std::to_string(amount));
}

// Moves the children init has made, so it must follow create. The day label was added at 1 there,
// which keeps it above the tag added here without an order.
void BoxBonus::setDaySeven() {
    setTexture(kBoxSeven);
    coinButton->setPosition(264, 68);
    coinLabel->setPosition(345, 68);
    engine::RefPtr<engine::Sprite> tag = engine::Sprite::create(kDayTag);
    tag->setPosition(80, 78);
    addChild(tag);
    dayLabel->setPosition(80, 88);
}

// --- DialogDailyBonus

engine::RefPtr<DialogDailyBonus> DialogDailyBonus::create(const std::string& framePath) {
    engine::RefPtr<DialogDailyBonus> dialog(new DialogDailyBonus());
    if (!dialog->initLayer()) return nullptr;
    dialog->initRenderer(framePath);
    return dialog;
}

// In a window of 720 by 1280 the panel waits at (-360, 640). show moves it to (360, 640), so just
// x changes and it comes straight in from the left.
void DialogDailyBonus::park() {
    const engine::Size window = contentSize();
    frame->setPosition(-0.5f * window.width, 0.5f * window.height);
}

// One beat takes a second: half up to 1.2, half back to 1.0. Stopping it midway leaves the button
// at a size in between, so whoever stops it must also reset the scale.
void DialogDailyBonus::startPulse(engine::Button* button) {
    auto pulse = engine::RepeatForever::create(
        engine::Sequence::create({engine::ScaleTo::create(0.5f, 1.2f), engine::ScaleTo::create(0.5f, 1.0f)}));
    pulse->setTag(kPulseTag);
    button->runAction(pulse);
}

bool DialogDailyBonus::initRenderer(const std::string& framePath) {
    Dialog::initRenderer(framePath);
    setName("DialogDailyBonus");
    // The panel is drawn as wide as the content's centre line (x 309) asks for, so the reminder,
    // the OK button and the boxes stand on its middle and the seventh box inside its border.
    frame->setContentSize(engine::Size(2 * kCentreX, frame->contentSize().height));
    park();
    const engine::Size panel = frame->contentSize();
    addRibbon(kTitle, engine::Vec2(panel.width * 0.5f, panel.height), kRibbonTitleY);
    addReminder();
    // The ladder has to be read and claimable_ set before the boxes are built, because both box
    // steps choose between pulse and tick by it.
    const DailyBonusRules::Ladder ladder = takeTodaysStep();
    claimable_ = ladder.claimable;
    addFirstSixDays(ladder.day);
    addSeventhDay(ladder.day);
    addOkButton();
    setVisible(false);
    return true;
}

void DialogDailyBonus::addReminder() {
    engine::RefPtr<engine::Label> reminder =
        engine::Label::createTrueType("Don't forget Daily Bonus", Assets::kFont, 40);
    reminder->setPosition(kReminderAt);
    frame->addChild(reminder);
}

DailyBonusRules::Ladder DialogDailyBonus::takeTodaysStep() {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    // Kept for the dialog's life: onClickGift compares the last collection with this midnight.
    todayMidnight = localMidnight(engine::Clock::getInstance().now());
    DailyBonusRules::Stored stored;
    stored.day = store.getInt(StoreKeys::kTimeDaily, 0);
    stored.lastCollected = store.getDouble(StoreKeys::kTimeBonus, 0.0);
    stored.lastStep = store.getDouble(StoreKeys::kTimeDailyStep, 0.0);
    const DailyBonusRules::Ladder ladder = DailyBonusRules::ladderFor(stored, todayMidnight);
    if (ladder.dayOutOfRange)
        engine::log("daily bonus: stored timeDaily %d is outside 0..6; using day index %d", stored.day,
                    ladder.storedDay);
    // Building the dialog is enough to move the ladder on, even if it is not opened. The new day
    // and the date of its step share one transaction, so neither is saved without the other.
    if (ladder.advances) {
        engine::SettingsStore::Transaction tx(store);
        store.setInt(StoreKeys::kTimeDaily, ladder.day);
        store.setDouble(StoreKeys::kTimeDailyStep, todayMidnight);
    }
    return ladder;
}

// today counts from 0, the names from 1. For i = 4, box_5 gets column 4 % 3 = 1 and row 4 / 3 = 1,
// so it stands at (309, 430). Earlier days are ticked by their index alone; with today = 6 no box
// matches here and all six get a tick.
void DialogDailyBonus::addFirstSixDays(int today) {
    for (int i = 0; i < kDays - 1; ++i) {
        engine::RefPtr<BoxBonus> box = BoxBonus::create(i == today);
        box->setName("box_" + std::to_string(i + 1));
        box->setPosition(kFirstBoxAt.x + kBoxColumnStep * (i % 3), kFirstBoxAt.y - kBoxRowStep * (i / 3));
        if (i == today) {
            box->setDay("Today");
            todayBox = box.get();
            if (claimable_) {
                startPulse(box->coinButton);
                // The handler stays on after collecting. A further tap reaches onClickGift again,
                // where the stored time stops a second payment.
                box->coinButton->addTouchEventListener([this](engine::Widget*, engine::WidgetTouch type) {
                    if (type != engine::WidgetTouch::Ended) return;
                    playEffectOnce(kBonusSound);
                    onClickGift();
                });
            } else {
                addTick(box.get(), kTickAt, 0);
            }
        } else {
            box->setDay("Day " + std::to_string(i + 1));
            if (i < today) addTick(box.get(), kTickAt, 0);
        }
        box->setCoin(DailyBonusRules::coinsOfDay(i));
        boxes[i] = box.get();
        frame->addChild(box);
    }
}

void DialogDailyBonus::addSeventhDay(int today) {
    // Always made with the plain picture, even when it is today's, since setDaySeven replaces the
    // picture anyway.
    engine::RefPtr<BoxBonus> seventh = BoxBonus::create(false);
    seventh->setName("box_7");
    seventh->setPosition(kSeventhBoxAt);
    if (today == kDays - 1) {
        seventh->setDay("Today");
        todayBox = seventh.get();
        if (claimable_) {
            startPulse(seventh->coinButton);
            // The seventh day's coin plays no sound of its own.
            seventh->coinButton->addTouchEventListener([this](engine::Widget*, engine::WidgetTouch type) {
                if (type == engine::WidgetTouch::Ended) onClickGift();
            });
        } else {
            addTick(seventh.get(), kSeventhTickAt, 1);
        }
    } else {
        seventh->setDay("Day 7");
    }
    seventh->setCoin(DailyBonusRules::coinsOfDay(kDays - 1));
    seventh->setDaySeven();
    boxes[kDays - 1] = seventh.get();
    frame->addChild(seventh);
}

void DialogDailyBonus::addOkButton() {
    engine::RefPtr<engine::Button> ok = engine::Button::create(kOkButton);
    ok->setName("btnOk");
    ok->setPosition(kOkAt);
    ok->addTouchEventListener([this](engine::Widget*, engine::WidgetTouch type) {
        if (type == engine::WidgetTouch::Ended) hide(0.2f);
    });
    frame->addChild(ok);
}

void DialogDailyBonus::show() {
    // A show cancels a close still waiting from the last tap.
    stopActionWithTag(kHideTag);
    Dialog::show();
    frame->stopAllActions();
    // Hiding stopped the Today coin's pulse; it pulses again while the gift waits.
    if (claimable_ && todayBox && todayBox->coinButton) {
        todayBox->coinButton->stopActionWithTag(kPulseTag);
        todayBox->coinButton->setScale(1.0f);
        startPulse(todayBox->coinButton);
    }
    const engine::Size window = contentSize();
    frame->runAction(engine::EaseBackOut::create(
        engine::MoveTo::create(1.0f, engine::Vec2(window.width * 0.5f, window.height * 0.5f))));
}

// The listener goes at once, so the screen below takes touches again while the panel is still in
// view. Each call replaces the waiting close, and the last one counts: a gift tap sets 2 seconds,
// and OK half a second later closes 0.2 seconds after that, not at the 2. The timer runs on the
// dialog, so stopping the frame's actions does not cancel it.
void DialogDailyBonus::hide(float delay) {
    if (touchListener) engine::Director::getInstance().eventDispatcher().removeListener(touchListener.get());
    stopActionWithTag(kHideTag);
    auto finish = engine::RunCallback::create([this] {
        setVisible(false);
        frame->stopAllActions();
        park();
    });
    auto later = engine::Sequence::create({engine::Delay::create(delay), finish});
    later->setTag(kHideTag);
    runAction(later);
}

// Runs through the same tagged sequence with no delay, so it also cuts short a longer close still
// waiting.
void DialogDailyBonus::hide() { hide(0.0f); }

void DialogDailyBonus::onClickGift() {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    const double last = store.getDouble(StoreKeys::kTimeBonus, 0.0);
    if (todayBox && (last == 0 || last < todayMidnight)) {
        // The coins and the moment of collection reach the file together, so a crash can neither
        // pay the gift without marking it taken nor mark it taken unpaid.
        engine::SettingsStore::Transaction tx(store);
        if (owner) {
            owner->onEffectGetDailyBonus(
                engine::Vec2(todayBox->positionX() + 51, todayBox->positionY() + 161), todayBox->getCoin());
        } else {
            // Without a menu to fly the coins to, they are still paid.
            Wallet::credit(todayBox->getCoin());
        }
        store.setDouble(StoreKeys::kTimeBonus, static_cast<double>(engine::Clock::getInstance().now()));
        todayBox->coinButton->stopActionWithTag(kPulseTag);
        todayBox->coinButton->setScale(1.0f);
        // The seventh box is wide: its tick stands where a box built after collecting shows it.
        addTick(todayBox, todayBox == boxes[kDays - 1] ? kSeventhTickAt : kTickAt, 1);
        claimable_ = false;
    }
    hide(2.0f);
}
