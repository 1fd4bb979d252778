// The hint dialog of the puzzle screen: a panel that slides in from the left with five hints and
// their prices (remove a letter, reveal a letter, the two captions, the meaning). Buying one
// closes the dialog, carries the hint out on the game scene and takes the coins. GameScene makes
// one when it builds its screen and shows it again and again.
#pragma once

#include <string>
#include <vector>

#include "game/dialogs/Dialog.h"
#include "game/play/ItemHelp.h"

class HintOwner;

class DialogHelp : public Dialog {
public:
    // The dialog with the panel picture `framePath`; null when the layer cannot be made.
    static engine::RefPtr<DialogHelp> create(const std::string& framePath);

    // The panel off-screen left, the ribbon and the five hint rows.
    bool initRenderer(const std::string& framePath) override;
    // The close button at the panel's top right.
    void createBtnX() override;
    // Slides the panel in (1 s, overshooting a little) and starts claiming touches.
    void show() override;
    // Slides the panel out (0.5 s) and stops claiming touches at once.
    void hide() override;

    // The hint rows, top to bottom.
    const std::vector<ItemHelp*>& items() const { return items_; }

    HintOwner* gameScene = nullptr;

private:
    DialogHelp() = default;
    void buyRemoveLetter();
    void buyRevealLetter();
    void buyFirstPhoto();
    void buySecondPhoto();
    void buySuggest();
    // Takes the price from the wallet (whose notice refreshes the coin labels).
    void charge(int price);

    std::vector<ItemHelp*> items_;
};
