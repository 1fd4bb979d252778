// Reads the server's answer to a desktop push poll ({"id": 0} for nothing, or one queued
// notification with its id, title, message and the notification's JSON text). DesktopPush uses
// it for every answer; it is fuzzed, since the text comes from the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct PushAnswer {
    enum class Kind {
        Nothing,   // {"id": 0}: nothing queued for this device within the wait
        Push,      // a notification to deliver
        Skipped,   // a notification with a readable id whose content is unusable: acknowledged, not shown
        Unusable,  // no readable id: the answer counts as a failed poll
    };
    Kind kind = Kind::Unusable;
    uint64_t id = 0;
    std::string title;           // for the banner: the answer's title, else the payload's, else the message
    std::string message;         // the answer's message, else the payload's body
    std::string notification;    // the whole notification as JSON text, as the game's listener reads it
    std::string additionalData;  // payload.additionalData as JSON text; empty when there is none
    std::string why;             // for Skipped and Unusable: what was wrong, for the log line
};

// Outside texts larger than these are refused (the notification carries a quiz pack's document,
// whose pictures travel by address, so a megabyte is far beyond any real one).
constexpr size_t kMaxNotificationBytes = 1 << 20;
constexpr size_t kMaxPushTitleBytes = 1024;
constexpr size_t kMaxPushMessageBytes = 4096;

// Reads `size` bytes of answer text. Never fails in any other way than by its Kind.
PushAnswer readPushAnswer(const char* data, size_t size);
inline PushAnswer readPushAnswer(const std::string& text) { return readPushAnswer(text.data(), text.size()); }

}  // namespace platform
