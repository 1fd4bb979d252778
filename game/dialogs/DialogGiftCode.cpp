#include "game/dialogs/DialogGiftCode.h"

#include <cstdio>
#include <map>
#include <vector>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "game/backend/BackendAnswers.h"
#include "game/backend/Trelmo.h"
#include "game/dialogs/WaitDialog.h"
#include "game/state/DataGameManager.h"
#include "game/state/GiftCodes.h"
#include "game/ui/Assets.h"
#include "platform/Plugins.h"

namespace {
const char* const kFieldPicture = "res/itemhelp.png";
const int kMaxCodeLength = 15;
const float kMessageMargin = 60;
const engine::Color4B kRed(255, 0, 0, 255);
const engine::Color4B kGreen(0, 255, 0, 255);
const char* const kSystemError = "System error. Please try again.";
const char* const kUsed = "Giftcode is used.";

// Gift requests in flight from any dialog: the one wait indicator goes when the last answer came.
int gSendsInFlight = 0;

// The codes in flight, each with the dialogs waiting for its answer (the one that sent it first).
// A code is sent once until its answer is in, however often it is sent meanwhile from this or a
// reopened dialog: a second request would spend a second use of a limited code.
std::map<std::string, std::vector<engine::RefPtr<DialogGiftCode>>>& codesInFlight() {
    static std::map<std::string, std::vector<engine::RefPtr<DialogGiftCode>>> inFlight;
    return inFlight;
}

void showWait() {
    const engine::Size visible = engine::Director::getInstance().visibleSize();
    if (WaitDialog* wait = WaitDialog::getInstance())
        wait->showAtPos(engine::Vec2(visible.width / 2, visible.height / 2 - 80));
}

// The count must be lowered before this is called. With two requests out, the first answer brings
// it to 1 and the indicator stays; the second brings it to 0 and it goes.
void removeWait() {
    if (gSendsInFlight > 0) return;
    if (WaitDialog* wait = WaitDialog::getInstance()) wait->remove();
}
}  // namespace

engine::RefPtr<DialogGiftCode> DialogGiftCode::create(const std::string& framePath) {
    engine::RefPtr<DialogGiftCode> dialog(new DialogGiftCode());
    if (!dialog->initLayer()) return nullptr;
    dialog->initRenderer(framePath);
    dialog->createBtnX();
    if (dialog->btnX) dialog->btnX->setName("btnX");
    return dialog;
}

bool DialogGiftCode::initRenderer(const std::string& framePath) {
    Dialog::initRenderer(framePath);
    setName("DialogGiftCode");
    isSending = false;
    const engine::Size panel = frame->contentSize();

    engine::RefPtr<engine::EditBox> box = engine::EditBox::create(engine::Size(600, 119), kFieldPicture);
    box->setName("codeBox");
    box->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    box->setPosition(panel.width / 2, panel.height / 2 + 20);
    box->setFontName(Assets::kFont);
    box->setFontSize(60);
    box->setFontColor(engine::Color3B(255, 255, 255));
    box->setMaxLength(kMaxCodeLength);
    box->setPlaceHolder("Enter code here");
    box->setReturnType(engine::ReturnKey::Done);
    box->setInputMode(engine::InputKind::Any);
    box->setDelegate(this);
    codeBox = box.get();
    frame->addChild(box);

    engine::RefPtr<engine::Label> message = engine::Label::createTrueType("", Assets::kFont, 30);
    message->setName("messageLabel");
    message->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    message->setTextColor(kRed);
    // Pure red and green on the blue panel need a dark edge to be read; long messages wrap
    // inside the panel instead of running into its rim.
    message->setOutline(engine::Color4B(20, 24, 48, 255), 3);
    message->setDimensions(panel.width - 2 * kMessageMargin, 0);
    message->setHorizontalAlignment(engine::TextAlignment::Center);
    message->setPosition(panel.width / 2, panel.height / 2 - 80);
    messageLabel = message.get();
    frame->addChild(message);

    createBtnOneRenderer("SEND", [this] { onSend(); }, 1.0f, 60, 30);
    if (btnOne) btnOne->setName("btnSend");
    return true;
}

void DialogGiftCode::say(const std::string& text, bool good) {
    // The label is null until initRenderer has made it.
    if (!messageLabel) return;
    messageLabel->setTextColor(good ? kGreen : kRed);
    messageLabel->setString(text);
}

void DialogGiftCode::onSend() {
    if (isSending) return;
    const std::string text = codeBox ? codeBox->getText() : std::string();
    if (text.empty()) {
        say("Please type giftcode.", false);
        return;
    }
    // The indicator is shown before the used check, so the used branch has to take it away again.
    // It does so through removeWait, which leaves it standing while another dialog's request is
    // still out.
    showWait();
    if (DataGameManager::getInstance()->isGiftCodeUsed(text)) {
        say(kUsed, false);
        removeWait();
    } else {
        sendGiftCode(text);
    }
    // Reached for a used code as well as for a sent one, but not for an empty box.
    platform::analytics().logEvent("SendGiftCode", {{"giftcode", text}});
}

void DialogGiftCode::sendGiftCode(const std::string& code) {
    sentCode = code;
    isSending = true;
    ++gSendsInFlight;
    auto& inFlight = codesInFlight();
    auto waiting = inFlight.find(code);
    if (waiting != inFlight.end()) {
        // Already asked (from a dialog closed meanwhile, or another one): this dialog waits for
        // that answer and shows it; nothing more is sent.
        engine::log("gift code: %s is being checked already; waiting for that answer", code.c_str());
        waiting->second.push_back(engine::RefPtr<DialogGiftCode>(this));
        return;
    }
    inFlight[code].push_back(engine::RefPtr<DialogGiftCode>(this));
    Trelmo* client = Trelmo::GI();
    std::string url = Trelmo::backendUrl(backend::giftCodePath(client->getTypeOs(), client->getPackage(), code));
    // The dialog stays alive until its answer has been handled, also when the player closed it.
    engine::RefPtr<DialogGiftCode> self(this);
    engine::HttpClient::getInstance().get(url, "giftcode",
                                          [self](engine::HttpClient* http, engine::HttpResponse* response) {
                                              self->onSendGiftCode(http, response);
                                          });
}

void DialogGiftCode::onSendGiftCode(engine::HttpClient* client, engine::HttpResponse* response) {
    handleAnswer(client, response);
    // The dialogs that waited for the same answer say what this one said, and are free again.
    auto& inFlight = codesInFlight();
    auto waiting = inFlight.find(sentCode);
    if (waiting == inFlight.end()) return;
    std::vector<engine::RefPtr<DialogGiftCode>> dialogs = std::move(waiting->second);
    inFlight.erase(waiting);
    for (const auto& other : dialogs) {
        if (other.get() == this) continue;
        if (other->messageLabel && messageLabel) {
            other->messageLabel->setTextColor(messageLabel->textColor());
            other->messageLabel->setString(messageLabel->getString());
        }
        other->endSending();
    }
}

void DialogGiftCode::handleAnswer(engine::HttpClient* client, engine::HttpResponse* response) {
    (void)client;
    if (!response) {
        engine::log("no response");
        say(kSystemError, false);
        endSending();
        return;
    }
    engine::log("responseis %ld", response->responseCode);
    if (!response->succeeded) {
        engine::log("failed");
        engine::log("error buffer: %s", response->errorText.c_str());
        say(kSystemError, false);
        endSending();
        return;
    }

    const backend::GiftAnswer answer = backend::readGiftAnswer(response->bodyText());
    char paid[64];
    std::snprintf(paid, sizeof paid, "You get %d coin from giftcode.", answer.coins);
    switch (answer.outcome) {
        case backend::GiftAnswer::NotArray:
            break;
        case backend::GiftAnswer::Wrong:
            say("Giftcode is wrong, or is used. Please try again.", false);
            break;
        case backend::GiftAnswer::Short:
            // Coins without a kind: no rule says how to pay it, so nothing is paid.
            say(kSystemError, false);
            break;
        case backend::GiftAnswer::Paid:
            // Kind 1 pays once per device, kind 0 every time.
            if (answer.kind == 1 || answer.kind == 0) {
                if (GiftCodes::get().pay(sentCode, answer.coins, answer.kind == 1) == GiftCodes::Payment::Paid)
                    say(paid, true);
                else
                    say(kUsed, false);
            }
            break;
    }
    endSending();
}

// Must run exactly once for each sendGiftCode, whatever the outcome. The test keeps the count from
// falling below zero.
void DialogGiftCode::endSending() {
    isSending = false;
    if (gSendsInFlight > 0) --gSendsInFlight;
    removeWait();
}

// Editing is ended while the delegate is still set, and then the link is cut, so the box no longer
// calls a dialog that is going away. keep holds the dialog until the return, because leaving the
// parent may drop its last counted reference.
void DialogGiftCode::hide() {
    if (touchListener) engine::Director::getInstance().eventDispatcher().removeListener(touchListener.get());
    if (codeBox) {
        codeBox->endEditing();
        codeBox->setDelegate(nullptr);
    }
    engine::RefPtr<DialogGiftCode> keep(this);
    removeFromParent(true);
}

void DialogGiftCode::editBoxEditingDidBegin(engine::EditBox* box) {
    // Clears the hint as soon as typing starts, and it is not put back when the box is left empty.
    if (box) box->setPlaceHolder("");
}
