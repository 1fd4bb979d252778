#include "engine/Log.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace engine {
namespace {
std::mutex gMutex;
FILE* gFile = nullptr;
std::string gPath;
size_t gMaxBytes = kDefaultLogFileBytes;
size_t gFileBytes = 0;
bool gStderr = true;
LogSink gSink = nullptr;
void* gSinkUser = nullptr;
std::atomic<int> gLevel{int(LogLevel::Info)};

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "DEBUG";
        case LogLevel::Info: return "INFO ";
        case LogLevel::Warning: return "WARN ";
        case LogLevel::Error: return "ERROR";
    }
    return "INFO ";
}

std::string format(const char* fmt, va_list args) {
    char stackBuf[1024];
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(stackBuf, sizeof stackBuf, fmt, args);
    std::string line;
    if (n < 0) {
        line = fmt;
    } else if (static_cast<size_t>(n) < sizeof stackBuf) {
        line.assign(stackBuf, size_t(n));
    } else {
        std::vector<char> big(size_t(n) + 1);
        vsnprintf(big.data(), big.size(), fmt, copy);
        line.assign(big.data(), size_t(n));
    }
    va_end(copy);
    return line;
}

// "2027-01-01 17:34:36.123 INFO  "
std::string prefix(LogLevel level) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &local);
    char buf[64];
    size_t n = strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    snprintf(buf + n, sizeof buf - n, ".%03d %s ", int(tv.tv_usec / 1000), levelName(level));
    return buf;
}

// Called with gMutex held: the current file becomes "<path>.1" and a new one starts.
void rotate() {
    if (gFile) fclose(gFile);
    std::string older = gPath + ".1";
    std::rename(gPath.c_str(), older.c_str());
    gFile = fopen(gPath.c_str(), "w");
    gFileBytes = 0;
}

void write(LogLevel level, const char* fmt, va_list args) {
    if (int(level) < gLevel.load()) return;
    std::string message = format(fmt, args);
    std::string line = prefix(level) + message + "\n";
    std::lock_guard<std::mutex> lock(gMutex);
    if (gStderr) fputs(line.c_str(), stderr);
    if (gFile) {
        if (gFileBytes > 0 && gFileBytes + line.size() > gMaxBytes) rotate();
        if (gFile) {
            fputs(line.c_str(), gFile);
            fflush(gFile);
            gFileBytes += line.size();
        }
    }
    if (gSink) gSink(message, gSinkUser);
}
}  // namespace

#define ENGINE_LOG_AT(level)          \
    va_list args;                     \
    va_start(args, format);           \
    write(level, format, args);       \
    va_end(args)

void log(const char* format, ...) { ENGINE_LOG_AT(LogLevel::Info); }
void logDebug(const char* format, ...) { ENGINE_LOG_AT(LogLevel::Debug); }
void logWarning(const char* format, ...) { ENGINE_LOG_AT(LogLevel::Warning); }
void logError(const char* format, ...) { ENGINE_LOG_AT(LogLevel::Error); }
#undef ENGINE_LOG_AT

void setLogLevel(LogLevel level) { gLevel.store(int(level)); }
LogLevel logLevel() { return LogLevel(gLevel.load()); }

void setLogFile(const std::string& path, size_t maxBytes) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFile) fclose(gFile);
    gFile = nullptr;
    gPath = path;
    gMaxBytes = maxBytes > 0 ? maxBytes : kDefaultLogFileBytes;
    gFileBytes = 0;
    if (path.empty()) return;
    gFile = fopen(path.c_str(), "a");
    struct stat st;
    if (gFile && stat(path.c_str(), &st) == 0) gFileBytes = size_t(st.st_size);
    // A file left over a size already past the cap starts the run with a fresh one.
    if (gFile && gFileBytes >= gMaxBytes) rotate();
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

std::string maskQueryValues(const std::string& url, std::initializer_list<const char*> names) {
    size_t query = url.find('?');
    if (query == std::string::npos) return url;
    std::string out = url.substr(0, query + 1);
    size_t start = query + 1;
    while (start <= url.size()) {
        size_t end = url.find('&', start);
        if (end == std::string::npos) end = url.size();
        std::string pair = url.substr(start, end - start);
        size_t eq = pair.find('=');
        std::string key = pair.substr(0, eq);
        bool masked = false;
        for (const char* n : names) masked = masked || key == n;
        if (masked && eq != std::string::npos) pair = key + "=***";
        out += pair;
        if (end < url.size()) out += '&';
        start = end + 1;
    }
    return out;
}

}  // namespace engine
