// The settings pop-up of the main menu and the puzzle screen: sound and music switches kept in
// the settings store and applied to the audio at once, and a column of buttons that depends on
// the screen it was opened from: "Choose Level", then "To Main Menu" (puzzle screen) or "Invite
// Friend" (main menu), "Backup / Restore" and "Gift Code". Its panel slides in from the left and
// out again.
#pragma once

#include <functional>
#include <string>

#include "game/dialogs/Dialog.h"
#include "game/dialogs/SwitchButton.h"

class DialogSeting : public Dialog {
public:
    // A hidden dialog with the panel picture `framePath` and its close button; null when the
    // layer cannot be made. The caller adds it to its scene and shows it.
    static engine::RefPtr<DialogSeting> create(const std::string& framePath);

    bool initRenderer(const std::string& framePath) override;
    // The close button in the panel's top-right corner.
    void createBtnX() override;
    // Stops claiming touches, slides the panel out, then hides the dialog.
    void hide() override;
    // Shows the dialog and slides the panel to the middle of the screen.
    void show() override;

    SwitchButton* soundSwitch = nullptr;
    SwitchButton* musicSwitch = nullptr;

protected:
    DialogSeting() = default;

private:
    engine::Button* addTextButton(const char* title, float y, std::function<void()> action);
    void openGiftCode();
    void openBackup();
};
