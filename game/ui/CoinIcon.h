// The coin drawn at the left end of a coin bar, so the coin count's pill does not read like the
// level badge drawn from the same picture. The main menu and the puzzle screen put it on their
// coin bars.
#pragma once

#include "engine/Node.h"

// Adds the coin picture to `bar` (a "res/bar.png" sprite), left of the centred count label.
void addCoinIcon(engine::Node* bar);
