#include "platform/AlertBox.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "platform/LinkOpener.h"
#include "platform/OverlayKit.h"

namespace platform {
namespace {

using engine::Color4B;
using engine::Rect;
using engine::Vec2;

// The list's own reference keeps root alive, so its address stays a unique key until the entry is
// erased.
struct OpenAlert {
    engine::RefPtr<engine::Node> root;
    std::string link;
    bool closeOnOpen;
};

std::vector<OpenAlert>& openAlerts() {
    static std::vector<OpenAlert> alerts;
    return alerts;
}

// `text` cut to at most `maxBytes` on a character boundary, with an ellipsis when cut, so that
// outside texts (a notification's data, say) cannot grow the box past the screen.
std::string clip(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[end] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx) the
    // cut moves back, so with a limit of 120 a three-byte character starting at byte 119 is
    // dropped whole and 119 bytes remain before the ellipsis.
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "\xE2\x80\xA6";
}

// A flag that lives as long as the process, for the tap handlers (alerts have no owner object).
std::shared_ptr<bool>& aliveFlag() {
    static std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    return alive;
}

// Drops alerts whose overlay the director no longer has (a reset between runs).
void forgetVanished() {
    const auto& overlays = engine::Director::getInstance().overlays();
    auto& alerts = openAlerts();
    alerts.erase(std::remove_if(alerts.begin(), alerts.end(),
                                [&](const OpenAlert& a) {
                                    return std::none_of(overlays.begin(), overlays.end(),
                                                        [&](const engine::RefPtr<engine::Node>& o) {
                                                            return o.get() == a.root.get();
                                                        });
                                }),
                 alerts.end());
}

void closeAlert(engine::Node* root) {
    auto& alerts = openAlerts();
    for (auto it = alerts.begin(); it != alerts.end(); ++it) {
        if (it->root.get() == root) {
            // Erasing the entry drops the list's reference; this one keeps the node valid for
            // removeOverlay.
            engine::RefPtr<engine::Node> keep = it->root;
            alerts.erase(it);
            engine::Director::getInstance().removeOverlay(keep.get());
            return;
        }
    }
}

void openLinkOf(engine::Node* root) {
    for (const OpenAlert& a : openAlerts()) {
        if (a.root.get() != root) continue;
        // Copied because closeAlert erases the entry that a refers to; the return then leaves the
        // loop before its invalidated iterator is used.
        std::string link = a.link;
        bool close = a.closeOnOpen;
        LinkOpener::open(link);
        if (close) closeAlert(root);
        return;
    }
}

}  // namespace

engine::Node* AlertBox::show(const std::string& message, const std::string& title, const std::string& link,
                             bool closeOnOpen) {
    forgetVanished();
    engine::log("host: alert \"%s\": %s", title.c_str(), message.c_str());

    auto root = makeBox(Color4B(0, 0, 0, 150), Rect(0, 0, 720, 1280), "alert");
    root->setFocusScope(true);
    const float width = 600;
    // The box grows with its texts: measure them first.
    // The title on one line, cut at the box's width: a notification's title may be any text,
    // a whole pack document among them.
    auto heading = makeLineTextCentred(title, 36, Color4B(20, 20, 28, 255), Vec2(0, 0), width - 60);
    heading->setName("alert_title");
    heading->updateTexture();
    auto body = makeText(clip(message, 400), 30, Color4B(40, 40, 48, 255), Vec2(0, 0), width - 60);
    body->setName("alert_message");
    body->updateTexture();
    const float titleHeight = std::max(44.f, heading->contentSize().height);
    const float bodyHeight = std::max(36.f, body->contentSize().height);
    const float buttonsTop = 40 + 90;
    const float height = buttonsTop + 40 + bodyHeight + 30 + titleHeight + 40;
    const float x = (720 - width) / 2, y = std::max(20.f, (1280 - height) / 2);

    auto panel = makeBox(Color4B(250, 250, 252, 255), Rect(x, y, width, height), "alert_box");
    heading->setPosition(Vec2(width / 2, height - 40 - titleHeight / 2));
    panel->addChild(heading.get());
    body->setPosition(Vec2(width / 2, buttonsTop + 40 + bodyHeight / 2));
    panel->addChild(body.get());

    bool hasLink = !link.empty();
    float buttonWidth = hasLink ? 240 : 300;
    auto ok = makeButton("OK", Rect(hasLink ? width / 2 + 20 : (width - buttonWidth) / 2, 40, buttonWidth, 90),
                         Color4B(38, 132, 238, 255), "alert_ok");
    panel->addChild(ok.get());
    std::vector<engine::Node*> buttons{ok.get()};
    if (hasLink) {
        auto open = makeButton("Open", Rect(width / 2 - 20 - buttonWidth, 40, buttonWidth, 90),
                               Color4B(46, 160, 90, 255), "alert_open");
        panel->addChild(open.get());
        buttons.push_back(open.get());
    }
    root->addChild(panel.get());

    engine::Node* rootPtr = root.get();
    listenForTaps(rootPtr, true, buttons,
                  [rootPtr](int index) {
                      if (index == 0)
                          closeAlert(rootPtr);
                      else if (index == 1)
                          openLinkOf(rootPtr);
                  },
                  aliveFlag());
    openAlerts().push_back(OpenAlert{root, link, closeOnOpen});
    root->setLocalZOrder(kOverlayLayerAlerts);
    engine::Director::getInstance().addOverlay(root);
    return rootPtr;
}

int AlertBox::openCount() {
    forgetVanished();
    return static_cast<int>(openAlerts().size());
}

bool AlertBox::pressOk() {
    forgetVanished();
    if (openAlerts().empty()) return false;
    closeAlert(openAlerts().back().root.get());
    return true;
}

bool AlertBox::pressOpen() {
    forgetVanished();
    if (openAlerts().empty() || openAlerts().back().link.empty()) return false;
    openLinkOf(openAlerts().back().root.get());
    return true;
}

}  // namespace platform
