// Command-line options as the engine reads them.
#include <gtest/gtest.h>

#include "engine/CommandLine.h"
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

namespace {
engine::ParsedCommandLine parse(std::vector<std::string> args) {
    static const std::vector<engine::OptionSpec> specs = {
        {"data-dir", true, "--data-dir DIR"}, {"headless", false, "--headless"}, {"verbose", false, "", 'v'},
        {"help", false, "--help", 'h'},       {"version", false, "--version"},
    };
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return engine::parseCommandLine(int(argv.size()), argv.data(), specs, "prog");
}
}  // namespace

TEST(CommandLine, takesSpacedAndInlineValuesAndNamesWhatIsWrong) {
    using O = engine::ParsedCommandLine::Outcome;
    auto ok = parse({"--data-dir", "/a", "--headless", "-v"});
    ASSERT_EQ(ok.outcome, O::Run);
    EXPECT_EQ(ok.options.get("data-dir"), "/a");
    EXPECT_TRUE(ok.options.has("headless"));
    EXPECT_TRUE(ok.options.has("verbose"));
    EXPECT_EQ(parse({"--data-dir=/b"}).options.get("data-dir"), "/b");
    // A value may start with dashes when it is asked for.
    EXPECT_EQ(parse({"--data-dir", "--odd"}).options.get("data-dir"), "--odd");
    EXPECT_EQ(parse({"--version"}).outcome, O::Version);
    EXPECT_EQ(parse({"-h"}).outcome, O::Help);
    // Parsing twice in one process starts afresh.
    EXPECT_EQ(parse({"--headless"}).outcome, O::Run);

    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--nope"}, "prog: unknown option '--nope'"},
        {{"-q"}, "prog: unknown option '-q'"},
        {{"--data-dir"}, "prog: option '--data-dir' needs a value"},
        {{"--headless", "extra"}, "prog: unexpected argument 'extra'"},
    };
    for (const Case& c : cases) {
        auto r = parse(c.args);
        EXPECT_EQ(r.outcome, O::Error) << c.error;
        EXPECT_EQ(r.error, c.error);
    }
}
