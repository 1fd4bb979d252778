#include "platform/PushBanner.h"

#include <cctype>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "platform/OverlayKit.h"

namespace platform {
namespace {

using engine::Color4B;
using engine::Rect;
using engine::Vec2;

// The game's colours: the navy of its coin bar, a light-blue rim like its dialog frames, and the
// coin yellow for the mark.
const Color4B kRim(150, 206, 255, 255);
const Color4B kCard(16, 42, 92, 255);
const Color4B kMark(255, 200, 48, 255);
const Color4B kMarkText(16, 42, 92, 255);
const Color4B kAppName(255, 214, 92, 255);
const Color4B kTitle(255, 255, 255, 255);
const Color4B kMessage(196, 222, 252, 255);
const Color4B kHandle(120, 160, 214, 255);

// Card geometry in the 720 x 1280 design area.
const float kMargin = 14;
const float kWidth = 720 - 2 * kMargin;
const float kHeight = 144;
const float kRimWidth = 3;
const float kMarkSide = 80;
const float kTextLeft = 20 + kMarkSide + 22;
const float kTextWidth = kWidth - kTextLeft - 24;
const float kSlideSeconds = 0.25f;

// The application's name as the view shows it, for the line above the title.
std::string appName() {
    std::string name = engine::Director::getInstance().viewTitle();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

PushBanner::PushBanner(OpenHandler onOpen)
    : onOpen_(std::move(onOpen)), alive_(std::make_shared<bool>(true)) {}

PushBanner::~PushBanner() {
    *alive_ = false;
    if (root_) engine::Director::getInstance().removeOverlay(root_.get());
}

engine::Node* PushBanner::shown() {
    // A director reset (the end of a run) takes overlays away without asking.
    if (root_ && !engine::Director::getInstance().isInOverlay(root_.get())) root_ = nullptr;
    return root_.get();
}

void PushBanner::enqueue(const std::string& title, const std::string& message,
                         const std::string& notification, std::function<void()> seen) {
    if (waiting_.size() >= kMaxWaiting) {
        engine::log("push: more than %zu banners waiting; the oldest, \"%s\", is dropped", kMaxWaiting,
                    waiting_.front().title.c_str());
        std::function<void()> dropped = std::move(waiting_.front().seen);
        waiting_.pop_front();
        if (dropped) dropped();
    }
    waiting_.push_back(Entry{title, message, notification, std::move(seen)});
    if (!shown()) showNext();
}

void PushBanner::showNext() {
    if (waiting_.empty()) return;
    current_ = std::move(waiting_.front());
    waiting_.pop_front();

    const float top = 1280 - kMargin - kHeight;
    auto root = makeBox(kRim, Rect(kMargin, 1280, kWidth, kHeight), "push_banner");
    root->setLocalZOrder(kOverlayLayerNotificationBanner);
    root->addChild(
        makeBox(kCard, Rect(kRimWidth, kRimWidth, kWidth - 2 * kRimWidth, kHeight - 2 * kRimWidth)).get());

    // The application's mark: its initial on a coin-yellow tile, as a phone shows an app icon.
    std::string name = appName();
    auto mark = makeBox(kMark, Rect(20, (kHeight - kMarkSide) / 2, kMarkSide, kMarkSide), "push_banner_mark");
    std::string font = gameFont();
    auto initial = engine::Label::createTrueType(name.empty() ? "!" : name.substr(0, 1), font, 50);
    initial->setTextColor(kMarkText);
    initial->setAnchorPoint(Vec2(0.5f, 0.5f));
    initial->setPosition(Vec2(kMarkSide / 2, kMarkSide / 2));
    mark->addChild(initial.get());
    root->addChild(mark.get());

    const bool hasMessage = !current_.message.empty() && current_.message != current_.title;
    const float titleY = hasMessage ? 78 : 62;
    if (!name.empty()) {
        auto app =
            makeLineText(name, font, 20, kAppName, Vec2(kTextLeft, hasMessage ? 117 : 102), kTextWidth);
        root->addChild(app.get());
    }
    std::string title = current_.title.empty() ? std::string("New notification") : current_.title;
    auto heading = makeLineText(title, font, 32, kTitle, Vec2(kTextLeft, titleY), kTextWidth);
    heading->setName("push_banner_title");
    root->addChild(heading.get());
    if (hasMessage) {
        auto body = makeLineText(current_.message, font, 24, kMessage, Vec2(kTextLeft, 41), kTextWidth);
        body->setName("push_banner_message");
        root->addChild(body.get());
    }
    // The handle a phone draws under its notifications.
    root->addChild(makeBox(kHandle, Rect((kWidth - 64) / 2, 10, 64, 4)).get());

    std::weak_ptr<bool> alive = alive_;
    engine::Node* node = root.get();
    listenForTaps(
        node, false, {node},
        [this](int index) {
            if (index == 0) open();
        },
        alive);
    // Slides in from above, stays, and goes by itself once its time is up.
    root->runAction(engine::EaseBackOut::create(engine::MoveTo::create(kSlideSeconds, Vec2(kMargin, top))));
    // A timer rather than a delay action: a window with nothing moving sleeps until it is due.
    root->runLater(
        [this, alive, node](float) {
            if (alive.expired() || !*alive.lock() || root_.get() != node) return;
            // Shown its full time: the player has had it.
            std::function<void()> seen = std::move(current_.seen);
            current_.seen = nullptr;
            if (seen) seen();
            close();
        },
        kShowSeconds, "push_banner_hide");
    root_ = engine::RefPtr<engine::Node>(root.get());
    engine::log("push: banner \"%s\" shown", title.c_str());
    engine::Director::getInstance().addOverlay(root);
}

void PushBanner::close() {
    if (root_) {
        engine::RefPtr<engine::Node> keep = root_;
        root_ = nullptr;
        engine::Director::getInstance().removeOverlay(keep.get());
    }
    showNext();
}

bool PushBanner::open() {
    if (!shown()) return false;
    std::string notification = current_.notification;
    engine::log("push: banner \"%s\" opened", current_.title.c_str());
    std::function<void()> seen = std::move(current_.seen);
    current_.seen = nullptr;
    if (seen) seen();
    // The next banner comes up before the game reacts, as a phone's next notification would.
    close();
    if (onOpen_) onOpen_(notification);
    return true;
}

}  // namespace platform
