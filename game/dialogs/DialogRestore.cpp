#include "game/dialogs/DialogRestore.h"

#include <algorithm>

#include "engine/Director.h"
#include "engine/Log.h"
#include "game/backend/Trelmo.h"
#include "game/dialogs/DialogBackup.h"
#include "game/state/DataGameManager.h"
#include "game/state/Progress.h"
#include "game/ui/Assets.h"
#include "game/ui/Navigation.h"

namespace {
const char* const kFieldPicture = "res/itemhelp.png";
const engine::Color4B kRed(255, 80, 80, 255);
const engine::Color4B kGreen(120, 255, 120, 255);
const engine::Color4B kWhite(255, 255, 255, 255);
const float kPanelWidth = 660;

// Caps the level at one below Progress::kMaxLevelNumber, so a snapshot standing at that number
// reads one lower. Only the text is capped; applySnapshot gets the snapshot unchanged.
std::string holds(const backup::Snapshot& s) {
    const int level = std::min(s.level, Progress::kMaxLevelNumber - 1);
    return "level " + std::to_string(level) + " and " + DataGameManager::formatCoins(s.coins) + " coins";
}
}  // namespace

namespace {
// A progress was replaced and the screens have not been built anew since.
bool gReplacedUnderScreens = false;
}  // namespace

engine::RefPtr<DialogRestore> DialogRestore::create(const std::string& framePath) {
    engine::RefPtr<DialogRestore> dialog(new DialogRestore());
    if (!dialog->initLayer()) return nullptr;
    dialog->initRenderer(framePath);
    dialog->createBtnX();
    if (dialog->btnX) dialog->btnX->setName("btnX");
    return dialog;
}

bool DialogRestore::initRenderer(const std::string& framePath) {
    Dialog::initRenderer(framePath);
    setName("DialogRestore");
    DialogBackup::layTallPanel(this, "Restore");

    engine::RefPtr<engine::Label> info = engine::Label::createTrueType(
        "", Assets::kFont, 30, engine::Size(580, 0), engine::TextAlignment::Center);
    info->setName("infoLabel");
    info->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    info->setTextColor(kWhite);
    info->setPosition(kPanelWidth / 2, 445);
    infoLabel = info.get();
    frame->addChild(info);

    engine::RefPtr<engine::EditBox> box = engine::EditBox::create(engine::Size(560, 119), kFieldPicture);
    box->setName("codeBox");
    box->setPosition(kPanelWidth / 2, 335);
    box->setFontName(Assets::kFont);
    box->setFontSize(56);
    box->setFontColor(engine::Color3B(255, 255, 255));
    box->setMaxLength(11);  // ten characters and the dash they are shown with
    box->setPlaceHolder("ABCDE-FGHJK");
    box->setReturnType(engine::ReturnKey::Done);
    box->setInputMode(engine::InputKind::Any);
    // The box calls back into this dialog from here on; hide() has to undo it.
    box->setDelegate(this);
    codeBox = box.get();
    frame->addChild(box);

    engine::RefPtr<engine::Label> message = engine::Label::createTrueType(
        "", Assets::kFont, 30, engine::Size(580, 0), engine::TextAlignment::Center);
    message->setName("messageLabel");
    message->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    message->setPosition(kPanelWidth / 2, 195);
    messageLabel = message.get();
    frame->addChild(message);

    // One button serves all three steps: onReplace while confirming, otherwise onCheck, which also
    // handles the OK of the last step.
    btnOne = DialogBackup::addPanelButton(this, "btnOne", "CHECK", 0.66f, engine::Vec2(kPanelWidth / 2, 80),
                                          [this] { step == Step::Confirming ? onReplace() : onCheck(); });
    btnTwo = DialogBackup::addPanelButton(this, "btnTwo", "CANCEL", 0.66f, engine::Vec2(kPanelWidth * 0.7f, 80),
                                          [this] { onCancel(); });
    // Comes last because showStep uses both labels, the field and both buttons.
    showStep(Step::Typing);
    return true;
}

// The typing step leaves the message line's text alone, so a caller that returns to it must set or
// clear the message itself.
void DialogRestore::showStep(Step next) {
    step = next;
    const float width = kPanelWidth;
    switch (next) {
        case Step::Typing:
            infoLabel->setString("Type the backup code from your other device.");
            codeBox->setVisible(true);
            btnOne->setTitleText("CHECK");
            btnOne->setPositionX(width * 0.5f);
            btnTwo->setVisible(false);
            break;
        case Step::Confirming:
            infoLabel->setString("Code " + backup::displayCode(checkedCode) + " holds " + holds(found) + ".");
            codeBox->setVisible(false);
            say("It replaces the progress and coins on this device. The code works once.", true);
            // Must follow say(), which has just turned the line green; this text is neither a
            // success nor an error.
            messageLabel->setTextColor(kWhite);
            btnOne->setTitleText("REPLACE");
            // Two buttons share the row evenly about the middle at 330: 0.3 of 660 is 198 and
            // btnTwo's 0.7 is 462, each 132 away.
            btnOne->setPositionX(width * 0.3f);
            btnTwo->setVisible(true);
            break;
        case Step::Restored:
            infoLabel->setString("Progress restored: " + holds(found) + ".");
            say("Tap OK to go on from the main menu.", true);
            codeBox->setVisible(false);
            btnOne->setTitleText("OK");
            btnOne->setPositionX(width * 0.5f);
            btnTwo->setVisible(false);
            break;
    }
    infoLabel->setPositionY(next == Step::Restored ? 420 : 445);
    // The field is 119 high around y 335, so it covers 275.5 to 394.5. While typing, the message
    // sits below it at 195; in the other steps the field is hidden and the message moves up into
    // its place.
    messageLabel->setPositionY(next == Step::Confirming ? 330 : next == Step::Restored ? 320 : 195);
}

void DialogRestore::say(const std::string& text, bool good) {
    messageLabel->setTextColor(good ? kGreen : kRed);
    messageLabel->setString(text);
}

void DialogRestore::onCheck() {
    if (isSending) return;
    if (step == Step::Restored) {
        hide();  // which goes on from a fresh main menu
        return;
    }
    const std::string code = backup::canonicalCode(codeBox->getText());
    if (code.empty()) {
        say(codeBox->getText().empty() ? "Please type the backup code." : "A backup code has 10 letters and digits.",
            false);
        return;
    }
    checkedCode = code;
    send(false);
}

void DialogRestore::onReplace() {
    // Claiming is possible only from the confirming step, so a code is not used up before its
    // contents were shown.
    if (isSending || step != Step::Confirming) return;
    send(true);
}

void DialogRestore::onCancel() {
    if (isSending) return;
    // Clears the confirmation text. The field keeps what was typed, so the same code can be
    // checked again.
    say("", true);
    showStep(Step::Typing);
}

void DialogRestore::send(bool claim) {
    isSending = true;
    DialogBackup::showBusy();
    engine::RefPtr<DialogRestore> self(this);
    // Stored before it is sent, so that a lost answer or a kill cannot lose the code's progress.
    const std::string claimId = claim ? backup::startClaim(checkedCode).claimId : std::string();
    engine::HttpClient::getInstance().postJson(
        Trelmo::backendUrl(backup::kRestorePath), claim ? "restore" : "restore-check",
        backup::restoreBody(checkedCode, claim, claimId),
        [self, claim](engine::HttpClient*, engine::HttpResponse* response) { self->onAnswer(claim, response); });
}

void DialogRestore::onAnswer(bool claim, engine::HttpResponse* response) {
    isSending = false;
    DialogBackup::hideBusy();
    const bool transferred = response && (response->succeeded || response->responseCode >= 400);
    const backup::RestoreAnswer answer = backup::readRestoreAnswer(
        transferred, response ? response->responseCode : 0, response ? response->bodyText() : std::string());
    if (claim && answer.outcome == backup::RestoreAnswer::SystemError) {
        // The claim may have reached the server: REPLACE sends the same claim again, and the
        // next start does if the player leaves.
        say(DialogBackup::kSystemError, false);
        return;
    }
    backup::PendingClaim pending;
    if (!claim && answer.outcome == backup::RestoreAnswer::Used && backup::pendingClaim(&pending) &&
        pending.code == checkedCode) {
        // This device's own claim used the code and its answer never arrived: finish it.
        send(true);
        return;
    }
    if (claim && answer.outcome != backup::RestoreAnswer::Found) backup::dropClaim();
    if (answer.outcome != backup::RestoreAnswer::Found) {
        showStep(Step::Typing);
        switch (answer.outcome) {
            case backup::RestoreAnswer::Unknown: say("This code is unknown or has expired.", false); break;
            case backup::RestoreAnswer::Used: say("This code was used already.", false); break;
            case backup::RestoreAnswer::Braked: say("Too many wrong codes. Please try again later.", false); break;
            case backup::RestoreAnswer::Refused: say("This backup cannot be restored. Nothing changed.", false); break;
            default: say(DialogBackup::kSystemError, false); break;
        }
        return;
    }
    found = answer.snapshot;
    if (!claim) {
        showStep(Step::Confirming);
        return;
    }
    if (!backup::finishClaim(found)) {
        // Nothing was written and the claim is kept: REPLACE sends it again.
        say(DialogBackup::kSystemError, false);
        return;
    }
    gReplacedUnderScreens = true;
    say("", true);
    showStep(Step::Restored);
}

void DialogRestore::hide() {
    if (touchListener) engine::Director::getInstance().eventDispatcher().removeListener(touchListener.get());
    if (codeBox) {
        codeBox->endEditing();
        codeBox->setDelegate(nullptr);
    }
    engine::RefPtr<DialogRestore> keep(this);
    removeFromParent(true);
    leaveIfRestored();
}

void DialogRestore::resetForLaunch() { gReplacedUnderScreens = false; }

void DialogRestore::leaveIfRestored() {
    if (!gReplacedUnderScreens) return;
    gReplacedUnderScreens = false;
    Navigation::goToMainMenu();
}

void DialogRestore::editBoxEditingDidBegin(engine::EditBox* box) {
    if (box) box->setPlaceHolder("");
}

// An edit makes the last error stale, so the message line is emptied.
void DialogRestore::editBoxTextChanged(engine::EditBox*, const std::string&) { say("", true); }
