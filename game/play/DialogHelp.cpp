#include "game/play/DialogHelp.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "game/play/HintOwner.h"
#include "game/state/DataGameManager.h"
#include "game/state/Wallet.h"
#include "platform/Plugins.h"

namespace {
const char* const kRowPicture = "res/itemhelp.png";
const char* const kRibbonText = "res/textHint.png";

const int kPriceRemove = 10;
const int kPriceReveal = 30;
const int kPricePhoto = 60;
const int kPriceSuggest = 60;
}  // namespace

engine::RefPtr<DialogHelp> DialogHelp::create(const std::string& framePath) {
    engine::RefPtr<DialogHelp> dialog(new DialogHelp());
    if (!dialog->initLayer()) return nullptr;
    dialog->initRenderer(framePath);
    dialog->createBtnX();
    return dialog;
}

bool DialogHelp::initRenderer(const std::string& framePath) {
    Dialog::initRenderer(framePath);
    const engine::Size window = contentSize();
    frame->setCapInsets(engine::Rect(291.5f, 409, 583, 100));
    frame->setContentSize(engine::Size(583, 930));
    // Start of the slide: in a window 720 units wide x is -360, and show moves it to 360.
    frame->setPosition(-window.width / 2, window.height / 2);

    addRibbon(kRibbonText, engine::Vec2(286, 890), 90);

    // A member pointer for each row lets one loop wire up every hint; a new hint needs a table
    // line and a buy method.
    struct Row {
        const char* title;
        const char* icon;
        int price;
        float y;
        void (DialogHelp::*buy)();
    };
    const Row rows[] = {
        {"Remove a Letter", "res/hintDel.png", kPriceRemove, 700, &DialogHelp::buyRemoveLetter},
        {"Reveal One Letter", "res/hintWord.png", kPriceReveal, 550, &DialogHelp::buyRevealLetter},
        {"Reveal 1st photo", "res/hintPic.png", kPricePhoto, 400, &DialogHelp::buyFirstPhoto},
        {"Reveal 2nd photo", "res/hintPic.png", kPricePhoto, 250, &DialogHelp::buySecondPhoto},
        {"Suggest for answer", "res/hintSug.png", kPriceSuggest, 100, &DialogHelp::buySuggest},
    };
    for (const Row& r : rows) {
        engine::RefPtr<ItemHelp> item = ItemHelp::create(kRowPicture, r.title, r.icon, r.price);
        // A row that cannot be made is left out, so an index in items_ matches the table only if
        // every row was built.
        if (!item) continue;
        item->setPosition(frame->contentSize().width * 0.5f, r.y);
        // Copied for the lambda, since the table is local and gone by the time a row is tapped.
        auto buy = r.buy;
        item->onBuy = [this, buy] {
            // A solved level (input stays locked until the next one) sells nothing: the rows can
            // still be tapped while the panel slides out after the win.
            if (gameScene && gameScene->isInputLocked()) {
                engine::log("hints: the level is solved, nothing is sold");
                return;
            }
            (this->*buy)();
        };
        frame->addChild(item);
        // A plain pointer; the frame holds the row as its child.
        items_.push_back(item.get());
    }
    return true;
}

void DialogHelp::createBtnX() {
    addCloseButton(engine::Vec2(50, 110), 0, [this]() { hide(); });
}

void DialogHelp::show() {
    Dialog::show();
    const engine::Size window = contentSize();
    // A slide-out still running would hide the dialog again when it ends.
    frame->stopAllActions();
    frame->runAction(engine::EaseBackOut::create(
        engine::MoveTo::create(1.0f, engine::Vec2(window.width / 2, window.height / 2))));
    platform::analytics().logEvent("view_item_list", {{"item_category", "help"}});
}

void DialogHelp::hide() {
    const engine::Size window = contentSize();
    // Ends a slide-in that is still running, which would otherwise pull the panel towards the
    // centre at the same time.
    frame->stopAllActions();
    // The dialog turns invisible in the last step, so it stays drawn for the 0.5 s of the slide.
    frame->runAction(engine::Sequence::create(
        {engine::MoveTo::create(0.5f, engine::Vec2(-window.width / 2, window.height / 2)),
         engine::RunCallback::create([this] { setVisible(false); })}));
    if (touchListener) engine::Director::getInstance().eventDispatcher().removeListener(touchListener.get());
}

void DialogHelp::charge(int price) {
    // The wallet's coin notice refreshes the scene's coin label.
    Wallet::spend(price);
}

void DialogHelp::buyRemoveLetter() {
    hide();
    // Charged on success: removeALetter returns false when there is no level or no button to
    // remove, and the hint then costs nothing.
    if (gameScene && gameScene->removeALetter()) charge(kPriceRemove);
}

void DialogHelp::buyRevealLetter() {
    hide();
    // helpOneWord returns true once the reveal is scheduled, so the 30 coins go at once and the
    // letter appears a second later.
    if (gameScene && gameScene->helpOneWord()) charge(kPriceReveal);
}

void DialogHelp::buyFirstPhoto() {
    hide();
    // The captions and the meaning report no result, so the scene's presence is the one condition
    // for the charge; without a scene the panel just closes.
    if (!gameScene) return;
    gameScene->revealFirstPhoto();
    charge(kPricePhoto);
}

void DialogHelp::buySecondPhoto() {
    hide();
    if (!gameScene) return;
    gameScene->revealSecondPhoto();
    charge(kPricePhoto);
}

void DialogHelp::buySuggest() {
    hide();
    if (!gameScene) return;
    // Sets the same line that a win fills in by itself, so buying it shows the meaning early.
    gameScene->revealSuggest();
    charge(kPriceSuggest);
}
