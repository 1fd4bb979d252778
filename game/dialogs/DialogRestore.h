// The restore pop-up: the player types a backup code from another device; CHECK shows what it
// holds (level and coins) and asks; REPLACE takes the snapshot from the server (the code works
// once) and writes it over this device's progress in one transaction, then OK refreshes the
// screens from the main menu. Opened by DialogBackup.
#pragma once

#include <string>

#include "engine/HttpClient.h"
#include "engine/widgets/EditBox.h"
#include "game/backend/ProgressBackup.h"
#include "game/dialogs/Dialog.h"

class DialogRestore : public Dialog, public engine::EditBoxListener {
public:
    static engine::RefPtr<DialogRestore> create(const std::string& framePath);

    bool initRenderer(const std::string& framePath) override;
    // CHECK: looks the typed code up without using it.
    void onCheck();
    // REPLACE: uses the code and writes its snapshot.
    void onReplace();
    // CANCEL: back to typing a code; nothing changed.
    void onCancel();
    void onAnswer(bool claim, engine::HttpResponse* response);
    // Closes the dialog; after a restore, goes on from a fresh main menu (leaveIfRestored).
    void hide() override;
    // The screens below a restore still show the progress it replaced (a puzzle screen would pay
    // its level and move the restored progress on), so once a progress was replaced, closing
    // this dialog or any dialog it was opened from (the backup pop-up, settings), by OK, a close
    // button or Escape, leads to a fresh main menu. Those dialogs' hide calls this.
    static void leaveIfRestored();
    // Forgets a restore of an earlier run (a new launch builds every screen anew).
    static void resetForLaunch();

    void editBoxEditingDidBegin(engine::EditBox* box) override;
    void editBoxTextChanged(engine::EditBox* box, const std::string& text) override;

    enum class Step { Typing, Confirming, Restored };
    Step step = Step::Typing;
    bool isSending = false;
    std::string checkedCode;       // the canonical code CHECK found
    backup::Snapshot found;        // what it holds
    engine::EditBox* codeBox = nullptr;
    engine::Label* infoLabel = nullptr;
    engine::Label* messageLabel = nullptr;

protected:
    DialogRestore() = default;

private:
    void send(bool claim);
    void showStep(Step next);
    void say(const std::string& text, bool good);
};
