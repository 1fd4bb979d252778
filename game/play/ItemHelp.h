// One hint row of the hint dialog: the row picture with the hint's icon, its name and a buy button
// showing the price in coins. Releasing the buy button runs the hint when the player has more
// coins than the price. Made by DialogHelp, five times.
#pragma once

#include <functional>
#include <string>

#include "engine/Label.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/ImageView.h"

class ItemHelp : public engine::ImageView {
public:
    // A row from the picture `rowPicture` for the hint `title` with icon `iconPicture` and `price`.
    static engine::RefPtr<ItemHelp> create(const std::string& rowPicture, const std::string& title,
                                           const std::string& iconPicture, int price);

    // What the buy button does on release: the hint when affordable; logs the view-item event.
    void onBuyReleased();

    int price = 0;
    std::string title;
    engine::Label* lbTitle = nullptr;
    engine::Button* btnBuy = nullptr;
    std::function<void()> onBuy;

private:
    bool init(const std::string& rowPicture, const std::string& title, const std::string& iconPicture, int price);
};
