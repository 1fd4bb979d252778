// The "Backup / Restore" pop-up of the settings dialog. BACKUP sends this device's progress to
// our server, which answers a backup code; the code is shown large with a COPY button and the
// day it expires, and kept on the device (the next backup replaces it). RESTORE opens the
// restore pop-up (DialogRestore) on top.
#pragma once

#include <functional>
#include <string>

#include "engine/HttpClient.h"
#include "game/backend/ProgressBackup.h"
#include "game/dialogs/Dialog.h"

class DialogBackup : public Dialog {
public:
    // The dialog with the panel `framePath` and the base close button; null when the layer
    // cannot be made. The caller adds it and shows it.
    static engine::RefPtr<DialogBackup> create(const std::string& framePath);

    bool initRenderer(const std::string& framePath) override;
    // BACKUP: sends the snapshot; taps are ignored until its answer has been handled.
    void onBackup();
    void onBackupAnswer(engine::HttpResponse* response);
    // COPY: puts the shown code on the clipboard.
    void onCopy();
    // RESTORE: the restore pop-up on top of this one.
    void openRestore();
    // Stops claiming touches and takes the dialog out of its parent; an answer still in flight
    // keeps it alive and is still stored.
    void hide() override;

    // The panel both backup pop-ups use: the notice frame stretched to 660 x 620, the title in
    // its top band, the close button in its corner.
    static void layTallPanel(Dialog* dialog, const std::string& title);
    // The busy indicator while a backup request runs, and its removal.
    static void showBusy();
    static void hideBusy();
    // An orange text button of the panel centred at `at`, named `name`; a release runs `action`.
    static engine::Button* addPanelButton(Dialog* dialog, const char* name, const char* title, float scale,
                                          const engine::Vec2& at, std::function<void()> action);
    // The message of a failed request (no answer, a slow server, a bad answer).
    static const char* const kSystemError;

    bool isSending = false;
    engine::Label* infoLabel = nullptr;
    engine::Label* codeLabel = nullptr;
    engine::Label* expiryLabel = nullptr;
    engine::Label* messageLabel = nullptr;
    engine::Button* copyButton = nullptr;

protected:
    DialogBackup() = default;

private:
    // Shows the stored code (if any, and not expired) or the invitation to make one, and asks
    // the server what the code is now (`ask`: not for a code it has just made).
    void showStoredCode(bool ask = true);
    // The server's word on stored `code`: used, expired or unknown there, it is shown so (dim,
    // without COPY); live or no answer changes nothing.
    void showCodeStatus(const std::string& code, const backup::CodeStatus& status);
    void say(const std::string& text, bool good);
};
