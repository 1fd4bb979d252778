// The switches and ids the backend works with, none of them stored: the promotion chance in
// tenths ("showad"), the id of the event of the day and the store-review flag, which the
// app-info answer sets; the push service's device id, which the push listener sets and the
// push-id report sends; and the link the menu's share attaches. The state store forwards its
// accessors of these names here.
#pragma once

#include <string>

class BackendSwitches {
public:
    // The one set of the process.
    static BackendSwitches& get();

    // The app-info answer's values back to their start (0, -1, false): the start of a launch,
    // before the request is sent.
    void startLaunch();
    // Every value back to its start, as in a process that has not launched.
    void reset();

    int showAd() const { return showAd_; }
    void setShowAd(int value) { showAd_ = value; }
    // The backend's current event id: -1 until the configuration arrives, 0 for no event.
    int eventId() const { return eventId_; }
    void setEventId(int value) { eventId_ = value; }
    bool isReview() const { return isReview_; }
    void setReview(bool value) { isReview_ = value; }
    const std::string& pushId() const { return pushId_; }
    void setPushId(const std::string& value) { pushId_ = value; }
    // The game's web page unless something set another.
    const std::string& shareLink() const { return shareLink_; }
    void setShareLink(const std::string& value) { shareLink_ = value; }

private:
    BackendSwitches() { reset(); }

    int showAd_ = 0;
    int eventId_ = -1;
    bool isReview_ = false;
    std::string pushId_;
    std::string shareLink_;
};
