/*
 * Builds the row once in init and afterwards only reacts to its buy button. The row's own picture
 * gives the size by which the icon, name and button are placed, so it is loaded before them. A
 * release reaches onBuyReleased, which compares the price with the current coin count and runs
 * onBuy; no coins are deducted here.
 */
#include "game/play/ItemHelp.h"

#include "engine/Sprite.h"
#include "game/state/DataGameManager.h"
#include "game/ui/Assets.h"
#include "game/ui/PlaySound.h"
#include "platform/Plugins.h"

namespace {
const char* const kBuyButton = "res/frame_btn.png";
// The outline width the engine draws when a label asks for "an outline" without a width.
const int kDefaultOutline = 1;
}  // namespace

engine::RefPtr<ItemHelp> ItemHelp::create(const std::string& rowPicture, const std::string& title,
                                          const std::string& iconPicture, int price) {
    engine::RefPtr<ItemHelp> row(new ItemHelp());
    if (!row->init(rowPicture, title, iconPicture, price)) return nullptr;
    return row;
}

bool ItemHelp::init(const std::string& rowPicture, const std::string& name, const std::string& iconPicture,
                    int cost) {
    loadTexture(rowPicture);
    setTouchEnabled(true);
    // The parameters have other names than the members they fill, and both members are set before
    // the labels below read them.
    price = cost;
    title = name;
    const engine::Size size = contentSize();

    engine::RefPtr<engine::Sprite> icon = engine::Sprite::create(iconPicture);
    icon->setPosition(45, size.height / 2);
    addChild(icon);

    engine::RefPtr<engine::Label> label = engine::Label::createSystemFont(title, "Arial", 30);
    label->setTextColor(engine::Color4B(255, 255, 255, 255));
    label->setOutline(engine::Color4B(255, 255, 255, 255), kDefaultOutline);
    // Anchored at its left edge, so names of different lengths begin at the same x.
    label->setAnchorPoint(engine::Vec2(0, 0.5f));
    label->setPosition(100, size.height / 2);
    addChild(label);
    lbTitle = label.get();
    setOpacityCascades(true);

    engine::RefPtr<engine::Button> buy = engine::Button::create(kBuyButton);
    buy->setScale(0.7f);
    buy->setPosition(size.width - 75, size.height / 2);
    onTapWithSound(buy.get(), [this] { onBuyReleased(); });
    addChild(buy);
    btnBuy = buy.get();

    engine::RefPtr<engine::Sprite> coin = engine::Sprite::create(Assets::kCoin);
    coin->setPosition(70, 52);
    // A child of the button, so the button's 0.7 scale applies to its position too: x = 70 lands
    // 49 units from the button's left edge.
    buy->addChild(coin);
    engine::RefPtr<engine::Label> cost_label = engine::Label::createTrueType(std::to_string(price), Assets::kFont, 50);
    cost_label->setTextColor(engine::Color4B(0, 0, 0, 255));
    cost_label->setOutline(engine::Color4B(0, 0, 0, 255), kDefaultOutline);
    cost_label->setPosition(130, 52);
    buy->addChild(cost_label);
    return true;
}

void ItemHelp::onBuyReleased() {
    // The row may be hidden or its dialog closed by the hint; keep it until the event is logged.
    engine::RefPtr<ItemHelp> keep(this);
    const std::string itemId = title;
    // The comparison is strict: at a price of 50, a player with 50 coins is refused and one with
    // 51 is served.
    if (price < DataGameManager::getInstance()->getCoin()) {
        // Runs a copy, so the call stays valid even if the hint replaces or clears onBuy.
        std::function<void()> action = onBuy;
        if (action) action();
    }
    // Logged on each release, whether or not the hint ran.
    platform::analytics().logEvent("view_item", {{"item_id", itemId}});
}
