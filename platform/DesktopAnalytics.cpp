/*
 * Turns each named event into one JSON object and appends it to a file. For every event, logEvent
 * formats the line with the user id set last, opens the file, writes and closes it, so nothing is
 * buffered between events or needs flushing at exit. A failed write does not stop the caller.
 */
#include "platform/DesktopAnalytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/Log.h"
#include "platform/TextUtil.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace platform {

DesktopAnalytics::DesktopAnalytics(std::string path) : path_(std::move(path)) {}

// An empty path_ is resolved again on each call and not stored.
std::string DesktopAnalytics::path() const { return path_.empty() ? writablePath("analytics.jsonl") : path_; }

void DesktopAnalytics::init() { engine::log("analytics: events go to %s", path().c_str()); }

void DesktopAnalytics::setUserId(const std::string& userId) { userId_ = userId; }

// This writer adds no line breaks between tokens and escapes those inside strings, so an event
// stays on one line. An empty userId is written as null, not as an empty string.
std::string DesktopAnalytics::formatLine(const std::string& name, const AnalyticsParams& params, double seconds,
                                         const std::string& userId) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    auto text = [&w](const std::string& s) {
        std::string valid = toValidUtf8(s);
        w.String(valid.c_str(), static_cast<rapidjson::SizeType>(valid.size()));
    };
    w.StartObject();
    w.Key("name");
    text(name);
    w.Key("params");
    w.StartObject();
    for (const auto& [key, value] : params) {
        std::string k = toValidUtf8(key);
        w.Key(k.c_str(), static_cast<rapidjson::SizeType>(k.size()));
        text(value);
    }
    w.EndObject();
    w.Key("time");
    text(isoTimeUtc(seconds));
    w.Key("user_id");
    if (userId.empty())
        w.Null();
    else
        text(userId);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void DesktopAnalytics::logEvent(const std::string& name, const AnalyticsParams& params) {
    if (name.empty()) {
        engine::log("analytics: an event without a name was dropped");
        return;
    }
    std::string line = formatLine(name, params, wallClockSeconds(), userId_) + "\n";
    std::string file = path();
    // One write on an O_APPEND descriptor, so lines from overlapping runs never interleave.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // Saved before close, which may overwrite errno.
    int err = errno;
    if (fd >= 0) ::close(fd);
    // Only the first failure is logged, but later events still try to write.
    if (!ok && !reportedFailure_) {
        reportedFailure_ = true;
        engine::log("analytics: cannot append to %s (%s); events are not kept", file.c_str(), std::strerror(err));
    }
}

}  // namespace platform
