// The current promotion event: the one Events record the game holds, loaded from "events" at
// launch and whenever the backend's answers clear that key, stored back when the application
// goes to the background, and paid once when the promoted game is found installed. The state
// store forwards its event names here; the backend client, the install checks, the banner
// dialogs and the main menu's ad step use it.
#pragma once

#include <memory>

#include "game/state/Events.h"

class PromotionEvents {
public:
    // The one holder of the process.
    static PromotionEvents& get();

    // Replaces the current event with the one stored under "events" (blank when none or
    // unreadable); the old record goes first.
    void reload();
    // The current event; after the first reload there always is one (blank when none is stored).
    Events* current() const { return current_.get(); }
    // Pays the current event's install reward once: the event becomes done, its reward is added
    // and the record stored, all at this moment (the coin notice with them), so that neither a
    // crash nor a second check can lose or repeat the reward. Returns the coins paid (0 when the
    // event was not waiting for its install).
    int completeInstall();
    // The background step: stores the current event, when it is one (its id is not 0).
    void saveAtBackground() const;
    // No event at all, as in a process that has not launched.
    void reset() { current_.reset(); }

private:
    PromotionEvents() = default;

    std::unique_ptr<Events> current_;
};
