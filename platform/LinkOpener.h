// Opens links outside the game on the desktop. Only http, https and market links pass; a
// market://details link becomes the store's web address. The opener program (xdg-open) is started
// with fork and exec, the link as its one argument, never through a shell. Headless runs record
// the link instead (in memory and in "opened-links.txt" in the writable folder).
#pragma once

#include <string>
#include <vector>

namespace platform {

class LinkOpener {
public:
    struct Check {
        bool allowed = false;
        std::string address;  // what is opened (a market link mapped to the web)
        std::string reason;   // why it was refused
    };

    // Decides whether `link` may be opened and what address that opens.
    static Check check(const std::string& link, const std::string& storeWebUrl);

    // Checks and opens `link` under the current settings; false when it was refused or could
    // not be started (each with a log line).
    static bool open(const std::string& link);

    // Starts `program` with `args` (no shell), detached from the game: the game does not wait
    // for it and leaves no zombie. False with `error` set when it could not be started.
    static bool launchDetached(const std::string& program, const std::vector<std::string>& args,
                               std::string* error);

    // Links recorded by headless runs (oldest first), and a way for tests to forget them.
    static std::vector<std::string> recordedLinks();
    static void clearRecordedLinks();
};

}  // namespace platform
