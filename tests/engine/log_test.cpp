// The engine's log: levels, the capped file with one older copy, and masking of personal values in
// request addresses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Log.h"

namespace {
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct LogFileScope {
    std::string dir;
    LogFileScope() {
        char pattern[] = "/tmp/log-test-XXXXXX";
        if (char* d = mkdtemp(pattern)) dir = d;
        engine::setLogToStderr(false);
    }
    ~LogFileScope() {
        engine::setLogFile("");
        engine::setLogLevel(engine::LogLevel::Info);
        engine::setLogToStderr(true);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};
}  // namespace

TEST(Log, debugLinesOnlyAtTheDebugLevelAndEveryLineNamesItsLevel) {
    LogFileScope scope;
    std::string path = scope.dir + "/a.log";
    engine::setLogFile(path);
    engine::logDebug("hidden %d", 1);
    engine::log("shown %d", 2);
    engine::logWarning("careful");
    engine::logError("broken");
    engine::setLogLevel(engine::LogLevel::Debug);
    engine::logDebug("now shown");
    engine::setLogFile("");
    std::string text = readAll(path);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_NE(text.find(" INFO  shown 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" WARN  careful\n"), std::string::npos);
    EXPECT_NE(text.find(" ERROR broken\n"), std::string::npos);
    EXPECT_NE(text.find(" DEBUG now shown\n"), std::string::npos);
}

TEST(Log, theFileStaysUnderItsCapWithOneOlderFileKept) {
    LogFileScope scope;
    std::string path = scope.dir + "/g.log";
    const size_t cap = 4096;
    engine::setLogFile(path, cap);
    for (int i = 0; i < 500; ++i) engine::log("line %04d of some length to fill the file quickly", i);
    engine::setLogFile("");
    EXPECT_LE(std::filesystem::file_size(path), cap);
    EXPECT_LE(std::filesystem::file_size(path + ".1"), cap);
    EXPECT_FALSE(std::filesystem::exists(path + ".2"));
    // The newest line is in the current file; the older file holds the lines just before.
    EXPECT_NE(readAll(path).find("line 0499"), std::string::npos);
    EXPECT_EQ(readAll(path).find("line 0000"), std::string::npos);
    // A file already past the cap at start (an older version's) is moved aside, not grown.
    { std::ofstream(path) << std::string(cap + 10, 'x'); }
    engine::setLogFile(path, cap);
    engine::log("fresh");
    engine::setLogFile("");
    EXPECT_LT(std::filesystem::file_size(path), 100u);
}

TEST(Log, maskQueryValuesHidesTheNamedValuesOnly) {
    struct Case {
        const char* url;
        const char* masked;
    };
    const Case cases[] = {
        {"http://h/p.php?name=Ann%20Lee&gmail=a%40b.c&country=FR&male=1&v=2",
         "http://h/p.php?name=***&gmail=***&country=***&male=***&v=2"},
        {"http://h/p.php?cmd=0&user=zorv1&country=", "http://h/p.php?cmd=0&user=***&country=***"},
        {"http://h/p.php", "http://h/p.php"},
        {"http://h/p.php?username=x&flag", "http://h/p.php?username=x&flag"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::maskQueryValues(c.url, {"name", "gmail", "country", "male", "user"}), c.masked);
}
