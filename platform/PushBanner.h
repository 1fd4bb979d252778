// The desktop's notification banner: an arriving push shows as a card across the top of the
// window for 8 s, above the scene, dialogs and alerts but below full-screen ads. A tap on it opens
// the notification, as a tap on a phone's notification does; banners that arrive meanwhile wait
// their turn. DesktopPush owns one and hands it every push it delivers.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/Node.h"

namespace platform {

class PushBanner {
public:
    // Runs with the notification's JSON text when the player taps its banner.
    using OpenHandler = std::function<void(const std::string& notification)>;

    static constexpr float kShowSeconds = 8.0f;
    // Banners waiting beyond this many are dropped (oldest first, logged): pushes are rare, and
    // a flood must not queue minutes of banners.
    static constexpr size_t kMaxWaiting = 16;

    explicit PushBanner(OpenHandler onOpen);
    // Takes a shown banner off the screen.
    ~PushBanner();
    PushBanner(const PushBanner&) = delete;
    PushBanner& operator=(const PushBanner&) = delete;

    // Shows the banner now, or after those already shown or waiting. `seen` runs once the
    // player has had it: shown its full time, or opened (or, never shown, dropped from a full
    // queue); not when it is taken away unfinished (a quit, a kill, the end of a run).
    void enqueue(const std::string& title, const std::string& message, const std::string& notification,
                 std::function<void()> seen = {});
    // The banner on screen (an overlay named "push_banner"), or null.
    engine::Node* shown();
    // Banners waiting behind the one shown.
    size_t waitingCount() const { return waiting_.size(); }
    // Opens the shown banner as a tap on it would; false when none is shown.
    bool open();

private:
    struct Entry {
        std::string title, message, notification;
        std::function<void()> seen;
    };
    void showNext();
    // Takes the shown banner away (its `seen` having run) and shows the next.
    void close();

    OpenHandler onOpen_;
    std::deque<Entry> waiting_;
    Entry current_;
    engine::RefPtr<engine::Node> root_;
    std::shared_ptr<bool> alive_;
};

}  // namespace platform
