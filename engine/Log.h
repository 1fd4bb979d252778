// The engine's log: printf-style lines written to standard error and, once a file is set, appended
// to a log file. Each line carries the local time (to the millisecond) and its level:
//   2027-01-01 17:34:36.123 INFO  host: ...
// Debug lines are written only when the level is lowered to Debug (the game's --verbose). The
// file is capped: past its limit it is renamed with ".1" (one older file kept) and started again.
// Safe to call from any thread.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

namespace engine {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// Writes one line at Info level (a newline is added). Format as printf.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same at the other levels.
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Lines below `level` are dropped (default Info).
void setLogLevel(LogLevel level);
LogLevel logLevel();

// Also append every later line to `path`; an empty path stops writing the file. The file is kept
// under `maxBytes`: when a line would pass it, the file becomes `path`.1 (replacing an older one).
constexpr size_t kDefaultLogFileBytes = 1024 * 1024;
void setLogFile(const std::string& path, size_t maxBytes = kDefaultLogFileBytes);

// Silences standard error (the file, if any, still receives lines); tests use this for noisy cases.
void setLogToStderr(bool enabled);

// Observes every line written, without its time and level (tests use this to check a line was
// logged). Null removes it.
using LogSink = void (*)(const std::string& line, void* user);
void setLogSink(LogSink sink, void* user);

// `url` with the values of the query parameters named in `names` replaced by "***", for logging
// an address that carries a player's personal data ("...?name=***&country=***").
std::string maskQueryValues(const std::string& url, std::initializer_list<const char*> names);

}  // namespace engine
