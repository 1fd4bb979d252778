#include "platform/TextUtil.h"

#include <cstdio>
#include <ctime>

#include "engine/Clock.h"
#include "engine/FileUtils.h"
#include "engine/Utf8.h"
#include "protocol/UrlEncode.h"

namespace platform {

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string toValidUtf8(const std::string& text) { return engine::validUtf8(text); }

std::string percentEncode(const std::string& text) { return protocol::urlEncode(text, protocol::HexCase::Upper); }

std::string writablePath(const std::string& name) { return engine::FileUtils::getInstance().writableDir() + name; }

double wallClockSeconds() { return engine::Clock::getInstance().wallTime(); }

std::string isoTimeUtc(double seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace platform
