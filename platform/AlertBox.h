// The desktop host's alert box: a director overlay with a veil, a title, a message, an "OK"
// button and, when a link is given, an "Open" button that opens the link. Several alerts stack,
// the newest on top. Shown by the host's showAlert method (push notifications, update notices).
#pragma once

#include <string>

#include "engine/Node.h"

namespace platform {

class AlertBox {
public:
    // Shows an alert. `closeOnOpen`: whether "Open" also closes the box (the host's alert flag;
    // false keeps an update notice up after its store page was opened). Returns the overlay.
    static engine::Node* show(const std::string& message, const std::string& title, const std::string& link,
                              bool closeOnOpen);
    // How many alerts are on screen.
    static int openCount();
    // Closes the newest alert as its OK button would (false when none is open).
    static bool pressOk();
    // Presses the newest alert's "Open" (false when none is open or it has no link).
    static bool pressOpen();
};

}  // namespace platform
