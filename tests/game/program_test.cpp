// The glimzo program as a player or a packager starts it: its options (checked, --version,
// --help), its fixed name whatever the executable is called, and what its log holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

struct Outcome {
    int code = -1;
    std::string out;  // standard output and standard error together
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs `program` with `args` (each quoted), with `env` prefixed ("NAME=value ..."), and returns
// its exit code and output.
Outcome run(const std::string& program, const std::vector<std::string>& args, const std::string& env = "") {
    std::string cmd = env + " " + quoted(program);
    for (const auto& a : args) cmd += " " + quoted(a);
    cmd += " 2>&1";
    Outcome o;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return o;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
    int status = pclose(p);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

std::string binary() {
    const char* b = std::getenv("GLIMZO_BINARY");
    return b ? b : "./glimzo";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/program-test-XXXXXX";
        if (char* d = mkdtemp(pattern)) path = d;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

TEST(Program, answersVersionAndHelpAndRefusesWrongOptionsWithExitTwo) {
    Outcome v = run(binary(), {"--version"});
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out, "glimzo 1.0.0\n");

    Outcome h = run(binary(), {"--help"});
    EXPECT_EQ(h.code, 0);
    for (const char* option : {"--data-dir DIR", "--resources DIR", "--window WxH", "--fullscreen", "--verbose",
                               "--backend URL", "--headless --script FILE", "--version", "--help"})
        EXPECT_NE(h.out.find(option), std::string::npos) << option;

    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    };
    const Case cases[] = {
        {{"--bogus"}, "glimzo: unknown option '--bogus'"},
        {{"--bogus=1"}, "glimzo: unknown option '--bogus=1'"},
        {{"-x"}, "glimzo: unknown option '-x'"},
        {{"--data-dir"}, "glimzo: option '--data-dir' needs a value"},
        {{"--headless", "--script"}, "glimzo: option '--script' needs a value"},
        {{"stray"}, "glimzo: unexpected argument 'stray'"},
    };
    for (const Case& c : cases) {
        Outcome o = run(binary(), c.args);
        EXPECT_EQ(o.code, 2) << c.firstLine;
        EXPECT_EQ(o.out.substr(0, o.out.find('\n')), c.firstLine);
        EXPECT_NE(o.out.find("usage: glimzo [options]"), std::string::npos) << o.out;
    }
}

TEST(Program, startedThroughASymlinkNamedGzItIsStillGlimzo) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    std::string link = tmp.path + "/gz";
    ASSERT_EQ(symlink(binary().c_str(), link.c_str()), 0);
    std::string data = tmp.path + "/data", script = tmp.path + "/s.txt";
    std::ofstream(script) << "wait 1\ndump " << tmp.path << "/dump.json\n";
    // A variable named after the link must not be what is read; the game's own is.
    Outcome o = run(link, {"--headless", "--data-dir", data, "--script", script}, "GZ_RESOURCES=/nonexistent");
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_TRUE(std::filesystem::exists(data + "/glimzo.log"));
    EXPECT_FALSE(std::filesystem::exists(data + "/gz.log"));
    EXPECT_EQ(o.out.find("cannot load"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("cannot open"), std::string::npos) << o.out;
    EXPECT_NE(readFile(tmp.path + "/dump.json").find("\"kind\""), std::string::npos);
}

TEST(Program, everyLogLineHasATimeAndALevelAndThePlayersDataStaysOutOfIt) {
    TempDir tmp;
    std::string data = tmp.path + "/data", script = tmp.path + "/s.txt";
    std::ofstream(script) << "wait 2\n";
    Outcome plain = run(binary(), {"--headless", "--data-dir", data, "--script", script});
    ASSERT_EQ(plain.code, 0) << plain.out;
    std::string log = readFile(data + "/glimzo.log");
    ASSERT_FALSE(log.empty());
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (DEBUG|INFO |WARN |ERROR) .*)");
    std::istringstream lines(log);
    for (std::string l; std::getline(lines, l);) EXPECT_TRUE(std::regex_match(l, line)) << l;
    // The app-info request names the player's identity and country; the log masks both.
    EXPECT_NE(log.find("urlinfo "), std::string::npos);
    EXPECT_NE(log.find("user=***"), std::string::npos) << log;
    EXPECT_NE(log.find("country=***"), std::string::npos) << log;
    EXPECT_EQ(log.find("Trelmo GI start"), std::string::npos);
    EXPECT_EQ(log.find("email time"), std::string::npos);

    // --verbose adds the debug lines, and still masks the player's data.
    std::string data2 = tmp.path + "/data2";
    Outcome verbose = run(binary(), {"--headless", "--verbose", "--data-dir", data2, "--script", script});
    ASSERT_EQ(verbose.code, 0) << verbose.out;
    std::string vlog = readFile(data2 + "/glimzo.log");
    EXPECT_NE(vlog.find("DEBUG Trelmo GI start"), std::string::npos);
    EXPECT_NE(vlog.find("DEBUG email time"), std::string::npos);
    EXPECT_NE(vlog.find("user=***"), std::string::npos);
}
