// The promotion dialog: a downloaded picture (a Banner) in a vertical frame over the veil, with
// a close button. The house ad and the promotion event of the main menu use it; a tap on the
// picture opens the promoted game's store page and closes the dialog.
#pragma once

#include <string>

#include "game/dialogs/Banner.h"
#include "game/dialogs/Dialog.h"

class Trelmo;

class DialogMessage : public Dialog {
public:
    // A dialog with the panel `framePath` and its close button; null when the layer cannot be made.
    static engine::RefPtr<DialogMessage> create(const std::string& framePath);
    // The house-ad dialog: the vertical frame around `picturePath`, a tap opening `link`. Null
    // when the picture cannot be loaded.
    static engine::RefPtr<DialogMessage> createVerticalBanner(const std::string& picturePath,
                                                              const std::string& link);
    // The event dialog: like the house ad, and a tap moves the current event on.
    static engine::RefPtr<DialogMessage> createVerticalEvent(const std::string& picturePath,
                                                             const std::string& link);
    // The house ad the backend client fetched, ready to add to a scene; null when its picture is
    // not on disk, its app is unknown or already installed, or the picture does not load.
    static engine::RefPtr<DialogMessage> createHouseAd(const Trelmo& client);
    // The banner of the stored promotion event; null when its picture is not ready, the event is
    // done, or the picture does not load. Marks the event as showing.
    static engine::RefPtr<DialogMessage> createEventBanner(const Trelmo& client);

    // Shows the dialog with the picture in the middle of the panel; false when the picture
    // cannot be loaded (the dialog then stays hidden and shows nothing).
    bool showWithBanner(const std::string& picturePath, const std::string& link);
    bool showWithBannerEvent(const std::string& picturePath, const std::string& link);

    // The close button ("res/trelmo/xClose.png") in the panel's top-right corner.
    void createBtnX() override;
    // Removes the dialog from its parent and clears the current event's showing flag.
    void hide() override;

    // The picture in the panel; null until shown.
    Banner* banner = nullptr;
    // The integer the "BannerAd" analytics event carries: the house ad's id when it is a number.
    int analyticsId = 0;

protected:
    DialogMessage() = default;

private:
    bool placeBanner(const std::string& picturePath, const std::string& link, std::function<void()> onClick);
};
