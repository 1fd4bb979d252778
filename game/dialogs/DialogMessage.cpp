#include "game/dialogs/DialogMessage.h"

#include <cstdio>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "game/backend/BackendAnswers.h"
#include "game/backend/Trelmo.h"
#include "game/social/NativeAdapter.h"
#include "game/state/DataGameManager.h"
#include "platform/Plugins.h"

namespace {
const char* const kVerticalFrame = "res/trelmo/vertical_frame.png";
const char* const kClosePicture = "res/trelmo/xClose.png";

void logIdEvent(const char* name, int id) {
    // Room for the longest 32-bit value: -2147483648 takes 11 characters plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", id);
    platform::analytics().logEvent(name, {{"idEvent", text}});
}
}  // namespace

engine::RefPtr<DialogMessage> DialogMessage::create(const std::string& framePath) {
    engine::RefPtr<DialogMessage> dialog(new DialogMessage());
    if (!dialog->initLayer()) return nullptr;
    dialog->initRenderer(framePath);
    dialog->setName("DialogMessage");
    dialog->createBtnX();
    return dialog;
}

engine::RefPtr<DialogMessage> DialogMessage::createVerticalBanner(const std::string& picturePath,
                                                                  const std::string& link) {
    engine::RefPtr<DialogMessage> dialog = create(kVerticalFrame);
    // When the picture fails, the frame already built is released as `dialog` goes out of scope.
    if (!dialog || !dialog->showWithBanner(picturePath, link)) return nullptr;
    return dialog;
}

engine::RefPtr<DialogMessage> DialogMessage::createVerticalEvent(const std::string& picturePath,
                                                                 const std::string& link) {
    engine::RefPtr<DialogMessage> dialog = create(kVerticalFrame);
    if (!dialog || !dialog->showWithBannerEvent(picturePath, link)) return nullptr;
    return dialog;
}

bool DialogMessage::placeBanner(const std::string& picturePath, const std::string& link,
                                std::function<void()> onClick) {
    engine::RefPtr<Banner> picture = Banner::create(picturePath);
    // A picture that does not load gives no dialog at all: a frame around nothing is no ad.
    if (!picture) return false;
    show();
    picture->setName("banner");
    picture->link = link;
    const engine::Size panel = frame->contentSize();
    // Centred on the middle of the panel, so the frame's edges lie over the picture's.
    picture->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    picture->setPosition(panel.width * 0.5f, panel.height * 0.5f);
    frame->addChild(picture, -1);
    banner = picture.get();
    // The handlers capture a plain `this`: the picture hangs below the dialog, so a counted
    // reference here would keep the dialog alive for good.
    banner->addEvents(std::move(onClick));
    return true;
}

bool DialogMessage::showWithBanner(const std::string& picturePath, const std::string& link) {
    return placeBanner(picturePath, link, [this] {
        NativeAdapter::install(banner->link);
        // Logged before hide(), because analyticsId is a member and hide() can drop the last
        // reference to the dialog.
        logIdEvent("BannerAd", analyticsId);
        hide();
    });
}

bool DialogMessage::showWithBannerEvent(const std::string& picturePath, const std::string& link) {
    return placeBanner(picturePath, link, [this] {
        NativeAdapter::install(banner->link);
        Events* event = DataGameManager::getInstance()->getCurrentEvent();
        if (!event) return;
        // An Install event only becomes clicked, and showEvents refuses just StateDone, so it can
        // be offered again; other types are done after one tap.
        event->setState(event->getTypeEvent() != Events::Install ? Events::StateDone : Events::StateClicked);
        const int id = event->getIdEvent();
        hide();
        logIdEvent("BannerEvent", id);
    });
}

void DialogMessage::createBtnX() {
    addCloseButton(engine::Vec2(20, 10), 1, [this]() { hide(); }, kClosePicture);
    if (btnX) btnX->setName("btnX");
}

void DialogMessage::hide() {
    if (touchListener) engine::Director::getInstance().eventDispatcher().removeListener(touchListener.get());
    // Leaving the parent can release the last reference, so this one keeps the dialog alive until
    // the method returns.
    engine::RefPtr<DialogMessage> keep(this);
    removeFromParent(true);
    if (Events* event = DataGameManager::getInstance()->getCurrentEvent()) event->isShowing = false;
}

// The backend client's two dialog builders live with the dialog they build, so that the client
// stays below the dialogs.

engine::RefPtr<DialogMessage> DialogMessage::createHouseAd(const Trelmo& client) {
    const std::string path = client.getPathImageTrelmo();
    if (path.empty() || !engine::FileUtils::getInstance().fileExists(path)) return nullptr;
    if (client.getUniqIdAppTrelmo().empty()) return nullptr;
    if (NativeAdapter::isAppInstalled(client.getUniqIdAppTrelmo())) return nullptr;
    engine::RefPtr<DialogMessage> dialog = createVerticalBanner(path, client.getLinkDownloadGameTrelmo());
    if (dialog) dialog->analyticsId = backend::leadingInt(client.getIdAppTrelmo());
    return dialog;
}

engine::RefPtr<DialogMessage> DialogMessage::createEventBanner(const Trelmo& client) {
    Events* event = DataGameManager::getInstance()->getCurrentEvent();
    if (!client.getIsLoadFinish() || !event || event->getStateEvent() == Events::StateDone) return nullptr;
    engine::RefPtr<DialogMessage> dialog = createVerticalEvent(client.getPathImageEvent(), event->getLinkEvent());
    if (!dialog) return nullptr;
    event->isShowing = true;
    return dialog;
}
