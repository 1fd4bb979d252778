#include "game/dialogs/DialogBackup.h"

#include "engine/Clock.h"
#include "engine/Clipboard.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "game/backend/ProgressBackup.h"
#include "game/backend/Trelmo.h"
#include "game/dialogs/DialogRestore.h"
#include "game/dialogs/WaitDialog.h"
#include "game/ui/Assets.h"

const char* const DialogBackup::kSystemError = "System error. Please try again.";

namespace {
const engine::Size kPanel(660, 620);
// The notice frame's top band and rounded border stay as drawn; its middle stretches.
const engine::Rect kStretch(60, 160, 540, 200);
const engine::Color4B kRed(255, 80, 80, 255);
const engine::Color4B kGreen(120, 255, 120, 255);
const engine::Color4B kWhite(255, 255, 255, 255);
const engine::Color4B kGold(255, 230, 90, 255);
// A code that works no more.
const engine::Color4B kDim(170, 185, 205, 255);
const char* const kInvite = "Save your progress on our server, then restore it on another device with the code.";
}  // namespace

engine::RefPtr<DialogBackup> DialogBackup::create(const std::string& framePath) {
    engine::RefPtr<DialogBackup> dialog(new DialogBackup());
    if (!dialog->initLayer()) return nullptr;
    dialog->initRenderer(framePath);
    dialog->createBtnX();
    if (dialog->btnX) dialog->btnX->setName("btnX");
    return dialog;
}

// Expects a dialog whose base initRenderer has run, since the frame and both labels are used
// unchecked. The title lands at (330, 552), from 660 / 2 and 620 - 68. The base body label is
// hidden because the pop-up places its own labels.
void DialogBackup::layTallPanel(Dialog* d, const std::string& title) {
    d->frame->setCapInsets(kStretch);
    d->frame->setContentSize(kPanel);
    d->titleLabel->setDimensions(600, 0);
    d->titleLabel->setString(title);
    d->titleLabel->setPosition(kPanel.width / 2, kPanel.height - 68);
    d->contentLabel->setVisible(false);
}

// Without a WaitDialog instance no indicator appears, and the request goes on all the same.
void DialogBackup::showBusy() {
    const engine::Size visible = engine::Director::getInstance().visibleSize();
    if (WaitDialog* wait = WaitDialog::getInstance()) wait->showAtPos(engine::Vec2(visible.width / 2, visible.height / 2 - 130));
}

void DialogBackup::hideBusy() {
    if (WaitDialog* wait = WaitDialog::getInstance()) wait->remove();
}

// The label is already a child of the frame when it is returned, so the caller can keep a raw
// pointer: the frame's reference holds it.
static engine::RefPtr<engine::Label> addLabel(engine::Node* frame, const char* name, float size, float y,
                                              const engine::Color4B& color) {
    engine::RefPtr<engine::Label> label =
        engine::Label::createTrueType("", Assets::kFont, size, engine::Size(580, 0), engine::TextAlignment::Center);
    label->setName(name);
    label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    label->setTextColor(color);
    label->setPosition(kPanel.width / 2, y);
    frame->addChild(label);
    return label;
}

bool DialogBackup::initRenderer(const std::string& framePath) {
    Dialog::initRenderer(framePath);
    setName("DialogBackup");
    layTallPanel(this, "Backup / Restore");

    infoLabel = addLabel(frame, "infoLabel", 30, 440, kWhite).get();
    codeLabel = addLabel(frame, "codeLabel", 72, 380, kGold).get();
    codeLabel->setOutline(engine::Color4B(30, 60, 120, 255), 3);
    expiryLabel = addLabel(frame, "expiryLabel", 28, 305, kWhite).get();
    messageLabel = addLabel(frame, "messageLabel", 28, 160, kRed).get();

    copyButton = addPanelButton(this, "btnCopy", "COPY", 0.5f, engine::Vec2(kPanel.width / 2, 235), [this] { onCopy(); });
    // These fill the base's button fields without createBtnOneRenderer, so their handlers look at
    // neither autoHide nor onBtnOne and onBtnTwo. They stand at x 198 and 462, which is 30 % and
    // 70 % of 660.
    btnOne = addPanelButton(this, "btnBackup", "BACKUP", 0.66f, engine::Vec2(kPanel.width * 0.3f, 80), [this] { onBackup(); });
    btnTwo = addPanelButton(this, "btnRestore", "RESTORE", 0.66f, engine::Vec2(kPanel.width * 0.7f, 80),
                            [this] { openRestore(); });
    // Comes last because it writes to the info, code and expiry labels and to the COPY button.
    showStoredCode();
    return true;
}

engine::Button* DialogBackup::addPanelButton(Dialog* dialog, const char* name, const char* title, float scale,
                                            const engine::Vec2& at, std::function<void()> action) {
    engine::RefPtr<engine::Button> button = engine::Button::create(Assets::kTextButton);
    button->setName(name);
    button->setScale(scale);
    button->setTitleFontSize(46);
    button->setTitleText(title);
    button->setPosition(at);
    // The dialog is captured as a raw pointer because the button hangs in that dialog's own frame;
    // a counted reference here would make the two hold each other.
    button->addTouchEventListener([dialog, action = std::move(action)](engine::Widget*, engine::WidgetTouch type) {
        if (type != engine::WidgetTouch::Ended) return;
        // The action may take the dialog out of the scene; it stays alive until the handler returns.
        engine::RefPtr<Dialog> keep(dialog);
        action();
    });
    dialog->frame->addChild(button);
    return button.get();
}

void DialogBackup::showStoredCode(bool ask) {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    const std::string code = backup::canonicalCode(store.getString(backup::kStoredCode, ""));
    const double expires = store.getDouble(backup::kStoredExpiry, 0.0);
    const bool live = !code.empty() && expires > engine::Clock::getInstance().now();
    infoLabel->setString(live ? "Your backup code:" : kInvite);
    infoLabel->setPositionY(live ? 460 : 400);
    codeLabel->setString(live ? backup::displayCode(code) : "");
    expiryLabel->setString(live ? "Works once, until " + backup::formatDay(static_cast<int64_t>(expires)) + "." : "");
    codeLabel->setTextColor(kGold);
    copyButton->setVisible(live);
    // What this device knows may be old: the code may have been restored on another device.
    // The server's look uses nothing; its answer replaces the line under the code.
    if (live && ask) {
        engine::RefPtr<DialogBackup> self(this);
        backup::askCodeStatus(code, [self, code](const backup::CodeStatus& status) { self->showCodeStatus(code, status); });
    }
}

void DialogBackup::showCodeStatus(const std::string& code, const backup::CodeStatus& status) {
    // A backup made meanwhile has replaced the code asked about.
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    if (backup::canonicalCode(store.getString(backup::kStoredCode, "")) != code) return;
    std::string line;
    switch (status.state) {
        case backup::CodeStatus::Used: line = "This code was used already."; break;
        case backup::CodeStatus::Expired:
            line = "This code expired on " + backup::formatDay(status.expires > 0 ? status.expires
                                                               : static_cast<int64_t>(store.getDouble(backup::kStoredExpiry, 0))) + ".";
            break;
        case backup::CodeStatus::Unknown: line = "This code is unknown or has expired."; break;
        default: return;  // live, or no answer: what the device knows stands
    }
    engine::log("backup: the stored code is %s at the server",
                status.state == backup::CodeStatus::Used ? "used" : status.state == backup::CodeStatus::Expired ? "expired" : "unknown");
    infoLabel->setString("Your last backup code:");
    expiryLabel->setString(line);
    codeLabel->setTextColor(kDim);
    copyButton->setVisible(false);
}

void DialogBackup::say(const std::string& text, bool good) {
    messageLabel->setTextColor(good ? kGreen : kRed);
    messageLabel->setString(text);
}

// isSending is raised before the post and lowered first thing in onBackupAnswer, so a second tap
// meanwhile does nothing.
void DialogBackup::onBackup() {
    if (isSending) return;
    isSending = true;
    say("", true);
    showBusy();
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    // The stored code goes along without a look at its expiry, and as an empty string when none is
    // stored.
    const std::string body =
        backup::backupBody(backup::takeSnapshot(), backup::canonicalCode(store.getString(backup::kStoredCode, "")));
    // The dialog stays alive until its answer has been handled, also when the player closed it.
    engine::RefPtr<DialogBackup> self(this);
    engine::HttpClient::getInstance().postJson(
        Trelmo::backendUrl(backup::kBackupPath), "backup", body,
        [self](engine::HttpClient*, engine::HttpResponse* response) { self->onBackupAnswer(response); });
}

void DialogBackup::onBackupAnswer(engine::HttpResponse* response) {
    isSending = false;
    hideBusy();
    const backup::BackupAnswer answer =
        response ? backup::readBackupAnswer(response->succeeded, response->bodyText()) : backup::BackupAnswer();
    if (!answer.ok) {
        if (response && response->responseCode == 429) {
            say("Too many backups. Please try again later.", false);
        } else {
            if (response) engine::log("backup failed: HTTP %ld", response->responseCode);
            say(kSystemError, false);
        }
        return;
    }
    {
        engine::SettingsStore::Transaction tx;
        engine::SettingsStore& store = engine::SettingsStore::getInstance();
        store.setString(backup::kStoredCode, answer.code);
        store.setDouble(backup::kStoredExpiry, static_cast<double>(answer.expires));
    }
    showStoredCode(false);
    say("Backup saved. A new backup replaces this code.", true);
}

void DialogBackup::onCopy() {
    const std::string code = backup::canonicalCode(engine::SettingsStore::getInstance().getString(backup::kStoredCode, ""));
    if (code.empty()) return;
    // Said only when the system clipboard took it; otherwise the player must write it down.
    if (engine::Clipboard::setText(backup::displayCode(code)))
        say("The code is copied.", true);
    else
        say("Copying failed. Please write the code down.", false);
}

void DialogBackup::openRestore() {
    // No restore can be opened while a snapshot is on its way.
    if (isSending) return;
    engine::RefPtr<DialogRestore> dialog = DialogRestore::create(Assets::kMessageFrame);
    if (!dialog) return;
    addChild(dialog, 1);
    dialog->show();
}

void DialogBackup::hide() {
    if (touchListener) engine::Director::getInstance().eventDispatcher().removeListener(touchListener.get());
    engine::RefPtr<DialogBackup> keep(this);
    removeFromParent(true);
    DialogRestore::leaveIfRestored();
}
