// Desktop analytics: every event becomes one JSON line (name, parameters, time, user id) appended
// to "analytics.jsonl" in the writable folder, where a developer can read or process it.
#pragma once

#include <string>

#include "platform/AnalyticsPlugin.h"

namespace platform {

class DesktopAnalytics : public AnalyticsPlugin {
public:
    // `path` empty: "analytics.jsonl" in the writable folder, resolved when the first event comes.
    explicit DesktopAnalytics(std::string path = "");

    void init() override;
    void setUserId(const std::string& userId) override;
    void logEvent(const std::string& name, const AnalyticsParams& params) override;

    // The JSON line (without newline) an event is written as, at time `seconds`.
    static std::string formatLine(const std::string& name, const AnalyticsParams& params, double seconds,
                                  const std::string& userId);

private:
    std::string path() const;

    std::string path_;
    std::string userId_;
    bool reportedFailure_ = false;
};

}  // namespace platform
