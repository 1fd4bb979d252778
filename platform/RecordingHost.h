// A recording stand-in for the host activity, for game tests: registers the five host methods on
// the HostBridge, records every call with its arguments, and answers the two queries with values
// the test sets. Removing it (destruction) leaves those methods unregistered.
#pragma once

#include <set>
#include <string>

#include "platform/CallLog.h"

namespace platform {

class RecordingHost {
public:
    RecordingHost();
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    // What isInternetAvailable answers (true until set).
    void setOnline(bool online) { online_ = online; }
    // Package ids that isAppInstalled answers true for.
    void setInstalled(const std::string& packageId, bool installed);

    // Calls by method name: "isInternetAvailable", "isAppInstalled" (id), "openLink" (link),
    // "rateApp", "showAlert" (message, title, link, "1"/"0").
    CallLog log;

private:
    bool online_ = true;
    std::set<std::string> installed_;
};

}  // namespace platform
