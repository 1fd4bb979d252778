#include "game/ui/CoinIcon.h"

#include "engine/Sprite.h"
#include "game/ui/Assets.h"

namespace {
// The coin fills most of the pill's height and sits on its left end, clear of a count up to
// "99,999" centred at x 125 and of the level badge beside the bar on the puzzle screen.
const float kCoinHeight = 44;
const float kCoinX = 20;
}  // namespace

void addCoinIcon(engine::Node* bar) {
    if (!bar) return;
    engine::RefPtr<engine::Sprite> coin = engine::Sprite::create(Assets::kCoin);
    const float h = coin->contentSize().height;
    if (h > 0) coin->setScale(kCoinHeight / h);
    coin->setPosition(kCoinX, bar->contentSize().height / 2);
    coin->setName("coinIcon");
    bar->addChild(coin);
}
