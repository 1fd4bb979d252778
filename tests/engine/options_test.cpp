// Command-line options as the engine reads them.
#include <gtest/gtest.h>

#include "engine/LaunchOptions.h"

using engine::LaunchOptions;

TEST(LaunchOptions, keepsEveryNamedValueIncludingOnesTheEngineDoesNotKnow) {
    // Twelve entries, matching the count passed below. "--headless" is followed by another option,
    // so it stays a flag. "--seed" takes "12x" as its value, which leaves "stray" as the only
    // positional word. Leading digits are not enough for getInt: "12x" yields the fallback -1, not
    // 12.
    const char* argv[] = {"glimzo",      "--headless", "--data-dir", "/tmp/d", "--backend=http://127.0.0.1:8080/",
                          "--notification", "{\"a\":1}", "--seed", "12x", "stray", "--clock", "1700000000"};
    LaunchOptions o(12, argv);
    EXPECT_TRUE(o.has("headless"));
    EXPECT_EQ(o.get("headless", "unset"), "");  // a flag: present, no value
    EXPECT_EQ(o.get("data-dir"), "/tmp/d");
    EXPECT_EQ(o.get("backend"), "http://127.0.0.1:8080/");
    EXPECT_EQ(o.get("notification"), "{\"a\":1}");
    EXPECT_EQ(o.getInt("seed", -1), -1);  // not a number
    EXPECT_EQ(o.getInt("clock", 0), 1700000000);
    EXPECT_EQ(o.get("missing", "fallback"), "fallback");
    EXPECT_EQ(o.positional(), std::vector<std::string>{"stray"});
}
