// The engine's log: printf-style lines written to standard error and, once a file is set, appended
// to a log file in the writable folder. Safe to call from any thread.
#pragma once

#include <string>

namespace engine {

// Writes one line (a newline is added). Format as printf.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Also append every later line to `path`; an empty path stops writing the file.
void setLogFile(const std::string& path);

// Silences standard error (the file, if any, still receives lines); tests use this for noisy cases.
void setLogToStderr(bool enabled);

// Observes every line written (tests use this to check a line was logged). Null removes it.
using LogSink = void (*)(const std::string& line, void* user);
void setLogSink(LogSink sink, void* user);

}  // namespace engine
