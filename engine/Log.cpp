/*
 * Formats a line first, then hands it to standard error, the file and the sink under one mutex, so
 * lines from different threads do not mix. The setters take the same mutex.
 */
#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {
namespace {
std::mutex gMutex;
FILE* gFile = nullptr;
bool gStderr = true;
LogSink gSink = nullptr;
void* gSinkUser = nullptr;
}  // namespace

void log(const char* format, ...) {
    char stackBuf[1024];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(stackBuf, sizeof stackBuf, format, args);
    va_end(args);
    std::string line;
    if (n < 0) {
        line = format;
    } else if (static_cast<size_t>(n) < sizeof stackBuf) {
        line.assign(stackBuf, n);
    } else {
        // `n` excludes the terminator, so 1023 characters still fit above and 1024 come here. The
        // first pass used up `args`, hence the copy.
        std::vector<char> big(n + 1);
        vsnprintf(big.data(), big.size(), format, copy);
        line.assign(big.data(), n);
    }
    va_end(copy);

    std::lock_guard<std::mutex> lock(gMutex);
    if (gStderr) fprintf(stderr, "%s\n", line.c_str());
    if (gFile) {
        fprintf(gFile, "%s\n", line.c_str());
        fflush(gFile);
    }
    // Runs with the lock held, so a sink must not call log or the setters.
    if (gSink) gSink(line, gSinkUser);
}

void setLogFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFile) fclose(gFile);
    gFile = path.empty() ? nullptr : fopen(path.c_str(), "a");
}

void setLogToStderr(bool enabled) {
    std::lock_guard<std::mutex> lock(gMutex);
    gStderr = enabled;
}

void setLogSink(LogSink sink, void* user) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSink = sink;
    gSinkUser = user;
}

}  // namespace engine
