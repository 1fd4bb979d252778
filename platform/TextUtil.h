// Small text helpers shared by the desktop plug-ins: trimming, UTF-8 repair before JSON writing,
// percent encoding for the addresses they build, and the writable-folder paths they keep files in.
#pragma once

#include <string>

namespace platform {

// `text` without its leading and trailing spaces, tabs, carriage returns and line feeds.
std::string trim(const std::string& text);

// `text` with every invalid UTF-8 sequence replaced by U+FFFD, so a JSON writer never emits
// broken output from outside text.
std::string toValidUtf8(const std::string& text);

// Percent-encodes everything except unreserved characters (RFC 3986).
std::string percentEncode(const std::string& text);

// A file in the engine's writable folder.
std::string writablePath(const std::string& name);

// Current wall-clock time in seconds since the epoch, as the engine's clock gives it.
double wallClockSeconds();

// `seconds` since the epoch as "YYYY-MM-DDTHH:MM:SSZ".
std::string isoTimeUtc(double seconds);

}  // namespace platform
