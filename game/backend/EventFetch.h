// The promotion event of the day as the backend sends it: reads the event answer into the
// current event record (PromotionEvents) and keeps where the event's banner picture is saved,
// "event_<id>.jpg" in the writable folder. The backend client sends the request, downloads the
// banner and keeps its accessor of the picture path as a forward here; the main menu's ad step
// and the event dialog read them.
#pragma once

#include <string>

class EventFetch {
public:
    // The one event fetch of the process.
    static EventFetch& get();

    // No picture path, as at the start of a launch.
    void reset() { picturePath_.clear(); }

    // Takes an event answer: whatever the body holds, the stored event is cleared and the current
    // event becomes a blank record; a body that is a JSON object then fills it ("id" also sets
    // the picture path). True when the answer named the promoted game's package: its banner is
    // to be downloaded now.
    bool take(const std::string& body);
    // The picture name of an event, "event_<id>" (saved with ".jpg").
    static std::string pictureName(int id);

    // The event banner's full path in the writable folder, or empty.
    const std::string& picturePath() const { return picturePath_; }
    void setPicturePath(const std::string& value) { picturePath_ = value; }

private:
    EventFetch() = default;

    std::string picturePath_;
};
