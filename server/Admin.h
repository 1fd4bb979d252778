// `glimzo-server admin`: works on the database directly, never over HTTP. Sets app
// configurations, adds, lists and retires house ads and events (copying their pictures into
// the media folder), creates and shows gift codes, lists players and push ids, queues quiz packs
// for the push channel, and seeds the demo content. Used by main() and by the tests.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace glimzo::server {

// Exit codes, for scripts.
enum AdminExit {
    kAdminOk = 0,
    kAdminFailed = 1,    // database or file failure
    kAdminUsage = 2,     // bad command line or bad value
    kAdminNotFound = 3,  // no such code, ad or event
    kAdminExists = 4,    // the gift code exists already
};

// `args` are the words after "admin". Output for people and scripts goes to `out`, errors to
// `err`, one line each.
int runAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage text of the admin commands.
std::string adminUsage();

// Parses an expiry date: "YYYY-MM-DD" (the code is good through that day, UTC) or
// "YYYY-MM-DDTHH:MM:SSZ" (good until that instant). False for anything else.
bool parseExpiry(const std::string& text, int64_t* epoch);

}  // namespace glimzo::server
