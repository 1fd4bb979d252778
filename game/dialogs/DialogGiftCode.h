// The gift-code pop-up the settings dialog opens: a text field, a SEND button and a one-line
// message. The backend checks the typed code and answers with the coins it is worth; codes of
// the once-per-device kind are remembered so they cannot be redeemed twice on this device.
#pragma once

#include <string>

#include "engine/HttpClient.h"
#include "engine/widgets/EditBox.h"
#include "game/dialogs/Dialog.h"

class DialogGiftCode : public Dialog, public engine::EditBoxListener {
public:
    // The dialog with the panel `framePath` and the base close button; null when the layer
    // cannot be made. The caller adds it and shows it.
    static engine::RefPtr<DialogGiftCode> create(const std::string& framePath);

    // The panel with the field, the message line and SEND.
    bool initRenderer(const std::string& framePath) override;
    // SEND: checks the typed code locally, then asks the backend.
    void onSend();
    // Sends the request for `code`; SEND is ignored until its answer has been handled. A code
    // already in flight from any dialog is not sent again: this dialog waits for that answer.
    void sendGiftCode(const std::string& code);
    // The answer: pays, remembers once-per-device codes, and says what happened, here and in
    // every dialog that waited for the same code.
    void onSendGiftCode(engine::HttpClient* client, engine::HttpResponse* response);
    // Stops claiming touches and takes the dialog out of its parent; an answer still in flight
    // keeps it alive and is still paid.
    void hide() override;

    void editBoxEditingDidBegin(engine::EditBox* box) override;

    std::string sentCode;
    bool isSending = false;
    engine::EditBox* codeBox = nullptr;
    engine::Label* messageLabel = nullptr;

protected:
    DialogGiftCode() = default;

private:
    void handleAnswer(engine::HttpClient* client, engine::HttpResponse* response);
    void say(const std::string& text, bool good);
    void endSending();
};
