#include "game/app/ItemLevel.h"

#include "engine/Director.h"
#include "engine/SettingsStore.h"
#include "engine/Sprite.h"
#include "game/play/GameScene.h"
#include "game/state/DataGameManager.h"
#include "game/state/LevelManager.h"
#include "game/state/Progress.h"
#include "game/ui/Navigation.h"

namespace {
const char* const kRowPicture = "res/stage/empty_level.png";
const char* const kReplay = "res/stage/restart.png";
const char* const kReplayPressed = "res/stage/restart_1.png";
const char* const kStart = "res/stage/start.png";
const char* const kStartPressed = "res/stage/start_1.png";
const char* const kFinished = "res/stage/finished.png";
const char* const kLocked = "res/stage/locked.png";
const engine::Color3B kClosedTint(190, 196, 206);
const char* const kSystemFont = "Arial";
// "Level 351" centred at x 100 of the bar keeps clear of the bar's rounded left end at this size.
const float kFontSize = 36;
}  // namespace

engine::RefPtr<ItemLevel> ItemLevel::create(const std::string& picture, int levelNumber) {
    engine::RefPtr<ItemLevel> item(new ItemLevel());
    if (!item->init(picture, levelNumber)) return nullptr;
    // The list reports taps on rows through their touch.
    item->setTouchEnabled(true);
    return item;
}

// With maxLevelOpen at 30, level 29 is solved, level 30 is next and level 31 is closed.
ItemLevel::Status ItemLevel::statusOf(int number, int maxLevelOpen) {
    if (number < maxLevelOpen) return Status::Solved;
    if (number == maxLevelOpen) return Status::Next;
    return Status::Closed;
}

void ItemLevel::playLevel(int number) {
    Progress::chooseLevel(number);
    engine::RefPtr<GameScene> scene = GameScene::create();
    Navigation::fadeTo(scene);
}

bool ItemLevel::init(const std::string& picture, int number) {
    levelNumber = number;
    setName("level_" + std::to_string(number));
    loadTexture(kRowPicture);
    const engine::Size row = contentSize();

    engine::RefPtr<engine::ImageView> bar = engine::ImageView::create(picture);
    bar->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    bar->setPosition(row.width / 2, row.height / 2);
    addChild(bar);

    engine::RefPtr<engine::Label> text =
        engine::Label::createSystemFont("Level " + std::to_string(number), kSystemFont, kFontSize);
    text->setTextColor(engine::Color4B(0, 0, 0, 255));
    text->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    text->setPosition(100, 68);
    bar->addChild(text);
    label = text.get();

    status_ = statusOf(number, Progress::maxLevelOpen());
    if (status_ != Status::Closed) {
        const bool solved = status_ == Status::Solved;
        engine::RefPtr<engine::Button> button =
            engine::Button::create(solved ? kReplay : kStart, solved ? kReplayPressed : kStartPressed);
        button->setName(solved ? "replay" : "start");
        button->setPosition(458, 68);
        button->addTouchEventListener([number](engine::Widget*, engine::WidgetTouch type) {
            if (type == engine::WidgetTouch::Ended) playLevel(number);
        });
        bar->addChild(button);
        button_ = button.get();
        if (solved) {
            engine::RefPtr<engine::Sprite> mark = engine::Sprite::create(kFinished);
            mark->setName("finished");
            mark->setPosition(300, 68);
            bar->addChild(mark);
        }
    } else {
        // A closed level has no button; it is told apart from the next one to play by a greyed
        // bar and a padlock where the button would stand.
        bar->setColor(kClosedTint);
        engine::RefPtr<engine::Sprite> lock = engine::Sprite::create(kLocked);
        lock->setName("locked");
        lock->setPosition(458, 68);
        bar->addChild(lock);
    }
    setOpacityCascades(true);
    return true;
}
