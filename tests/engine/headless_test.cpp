// Headless runs: the glimzo binary playing scripts (shots, dumps, bad lines, quit) and the harness's clock,
// seed and lifecycle.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/EngineTestKit.h"
#include "engine/FileUtils.h"
#include "engine/Action.h"
#include "engine/Clock.h"
#include "engine/Harness.h"
#include "engine/NotificationCenter.h"
#include "engine/MainThread.h"
#include "engine/Random.h"

using namespace engine;

namespace {

// Plays scripts through the game binary in a shell and checks its exit code, its merged output and
// the files it leaves, then drives the same engine inside the test process through Harness and
// AppHost. BinaryRun gives each binary run its own folder. The in-process tests build a harness
// first and then reach the clock, director and notification centre as singletons, so what they
// read there belongs to the harness alive at that moment. Simulated time moves only when a test
// asks for a wait or a frame, which is why positions and clock values can be checked almost
// exactly.
struct RunResult {
    int exitCode;
    std::string output;
};

// A fresh folder for one run of the game binary.
class BinaryRun {
public:
    // mkdtemp fills in the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal. The slash added to the result lets callers append bare file
    // names to dir.
    BinaryRun() {
        char pattern[] = "/tmp/glimzo-run-XXXXXX";
        dir = mkdtemp(pattern);
        dir += "/";
    }
    // The whole folder goes here, so shots, dumps and logs must be read while the BinaryRun is
    // still alive.
    ~BinaryRun() { std::filesystem::remove_all(dir); }
    // Writes the script into the run's folder, starts the binary through popen and collects what
    // it prints until the pipe closes. Because a shell parses the command, extra can hold several
    // options separated by spaces. The exit code stays -1 if the pipe cannot be opened or the
    // command does not exit normally, so such a run never passes for a success.
    RunResult play(const std::string& script, const std::string& extra = "") {
        std::string scriptPath = testkit::writeTempFile(dir, "script.txt", script);
        const char* bin = std::getenv("GLIMZO_BINARY");
        // popen captures standard output only; 2>&1 sends error text down the same pipe, so a
        // failed expectation can print both. Without GLIMZO_BINARY the binary is looked up in the
        // working directory.
        std::string cmd = std::string(bin ? bin : "./glimzo") + " --headless --data-dir " + dir + "data --script " +
                          scriptPath + " " + extra + " 2>&1";
        RunResult r{-1, ""};
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return r;
        // Reading to the end before pclose keeps the child from blocking on a full pipe.
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
        // pclose waits for the command and returns a wait status, which has to be unpacked with
        // the W macros before it is an exit code.
        int status = pclose(p);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    std::string dir;
};

// A file that cannot be opened gives an empty string, so the caller's own parse or search check
// reports the failure.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(HeadlessBinary, playsAScriptEndToEndAndWritesAShotAndADump) {
    BinaryRun run;
    // The script mixes whole-line comments, a trailing comment and an empty line with the
    // commands, so the parser has to skip all of these and still reach the shot and the dump at
    // the end.
    std::string script =
        "# a comment line\n"
        "tap 360 640   # trailing comment\n"
        "press 100 100\nmove 120 130\nrelease 120 130\n"
        "wait 1\n"
        "key Return\ntext hello world\n"
        "background\nwait 0.5\nforeground\n"
        "\n"
        "shot " + run.dir + "frame.png\n"
        "dump " + run.dir + "state.json\n";
    RunResult r = run.play(script, "--seed 7 --clock 1700000000 --window 405x720 --backend http://127.0.0.1:9");
    ASSERT_EQ(r.exitCode, 0) << r.output;

    // The window is 405x720, yet the picture must measure 720x1280: a shot covers the design area
    // at its own size, whatever the window.
    SDL_Surface* shot = IMG_Load((run.dir + "frame.png").c_str());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, 720);
    EXPECT_EQ(shot->h, 1280);
    SDL_FreeSurface(shot);

    rapidjson::Document dump;
    dump.Parse(readFile(run.dir + "state.json").c_str());
    ASSERT_FALSE(dump.HasParseError());
    ASSERT_TRUE(dump.IsObject());
    ASSERT_TRUE(dump.HasMember("settings") && dump["settings"].IsObject());
    ASSERT_TRUE(dump.HasMember("overlays") && dump["overlays"].IsArray());
    ASSERT_TRUE(dump.HasMember("nodes") && dump["nodes"].IsObject());
    const auto& root = dump["nodes"];
    for (const char* key : {"kind", "name", "tag", "box", "z", "opacity", "children"})
        EXPECT_TRUE(root.HasMember(key)) << key;
    ASSERT_TRUE(root["box"].IsArray());
    ASSERT_EQ(root["box"].Size(), 4u);
    // Elements 2 and 3 of a box are its width and height, and the root spans the full design area.
    EXPECT_EQ(root["box"][2].GetDouble(), 720.0);
    EXPECT_EQ(root["box"][3].GetDouble(), 1280.0);

    EXPECT_TRUE(std::filesystem::exists(run.dir + "data/settings.db"));
    EXPECT_TRUE(std::filesystem::exists(run.dir + "data/glimzo.log"));
}

TEST(HeadlessBinary, aBadLineStopsTheRunNamingItsLineNumber) {
    struct Case {
        const char* line3;
        const char* mentions;
    } cases[] = {
        {"jump 10 10", "unknown command 'jump'"},
        {"tap 10", "two numbers"},
        {"tap 10 ten", "'ten' is not a number"},
        {"wait -1", "wait"},
        {"wait", "one number"},
        {"quit now", "no arguments"},
        {"shot", "file name"},
        {"key Escpae", "no key is named 'Escpae'"},
    };
    for (const auto& c : cases) {
        BinaryRun run;
        // The shot on the line after the bad one is a tripwire: if its file exists, the run
        // carried on past the error.
        std::string marker = run.dir + "reached.png";
        RunResult r = run.play(std::string("# header\nwait 0.1\n") + c.line3 + "\nshot " + marker + "\n");
        EXPECT_NE(r.exitCode, 0) << c.line3;
        EXPECT_NE(r.output.find("line 3"), std::string::npos) << c.line3 << ": " << r.output;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.line3 << ": " << r.output;
        EXPECT_FALSE(std::filesystem::exists(marker)) << c.line3;
    }
}

TEST(HeadlessBinary, quitEndsTheRunAtOnceWithSuccess) {
    BinaryRun run;
    RunResult r = run.play("quit\nshot " + run.dir + "never.png\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(std::filesystem::exists(run.dir + "never.png"));
}

TEST(HeadlessHarness, waitMovesFrameTimeAndTheWallClockExactly) {
    Harness h(makeApp<testkit::BlankApp>, {"--clock", "1700000000", "--tz", "Asia/Tokyo"});
    ASSERT_TRUE(h.booted());
    Clock& clock = Clock::getInstance();
    EXPECT_EQ(clock.now(), 1700000000);
    auto n = Node::create();
    h.scene()->addChild(n);
    n->runAction(MoveBy::create(2.0f, Vec2(120, 0)));
    // Half of the two-second move is done, so x is half of 120. The next wait brings the total to
    // 120 seconds, and both the wall clock and the frame time must have advanced by exactly that.
    h.wait(1);
    EXPECT_NEAR(n->positionX(), 60, 1e-3);
    h.wait(119);
    EXPECT_EQ(clock.now(), 1700000120);
    EXPECT_NEAR(clock.frameTime(), 120, 1e-6);
    // 1700000120 is 2023-11-14 22:15:20 UTC: already the 15th in Tokyo (UTC+9).
    std::tm local = Clock::localTime(clock.now());
    EXPECT_EQ(local.tm_mday, 15);
    EXPECT_EQ(local.tm_hour, 7);
}

TEST(HeadlessHarness, theSameSeedGivesTheSameRandomNumbers) {
    std::vector<int> first, second;
    {
        // Each harness lives in its own block, so the first is gone before the second seeds the
        // generator again with 42.
        Harness h(makeApp<testkit::BlankApp>, {"--seed", "42"});
        for (int i = 0; i < 8; ++i) first.push_back(randomInt(1, 10));
    }
    {
        Harness h(makeApp<testkit::BlankApp>, {"--seed", "42"});
        for (int i = 0; i < 8; ++i) second.push_back(randomInt(1, 10));
    }
    EXPECT_EQ(first, second);
    for (int v : first) EXPECT_TRUE(v >= 1 && v <= 10);
}

namespace {
// The counter belongs to the test and is reached through a pointer, so it can still be read after
// the harness has destroyed the application.
struct CountingApp : testkit::BlankApp {
    explicit CountingApp(int* c) : count(c) {}
    void onEnterBackground() override {
        BlankApp::onEnterBackground();
        ++*count;
    }
    int* count;
};
}  // namespace

TEST(HeadlessHarness, backgroundStopsTheFramesAndQuittingRunsTheBackgroundStepFirst) {
    int backgrounds = 0;
    // The return type is spelled out because make_unique would otherwise make the lambda return a
    // pointer to CountingApp and not to Application.
    auto factory = [&]() -> std::unique_ptr<Application> { return std::make_unique<CountingApp>(&backgrounds); };
    {
        Harness h(factory);
        ASSERT_TRUE(h.booted());
        // Parts below the application hear each step after the application did.
        std::vector<std::string> heard;
        // Only the address of this variable matters: it is the key under which both observers are
        // registered and later removed.
        int owner = 0;
        NotificationCenter& centre = NotificationCenter::getInstance();
        // The text takes the counter's value at the moment of the notification. "background 1" in
        // the list thus proves that the application's own hook had already run.
        centre.addObserver(&owner, kEnteredBackgroundNotification,
                           [&](void*) { heard.push_back("background " + std::to_string(backgrounds)); });
        centre.addObserver(&owner, kEnteredForegroundNotification, [&](void*) { heard.push_back("foreground"); });
        auto n = Node::create();
        h.scene()->addChild(n);
        n->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
        h.background();
        h.background();  // already there: no second step
        h.wait(0.5);
        EXPECT_EQ(n->positionX(), 0);  // the animation is stopped
        h.foreground();
        // Half of the one-second move gives 30 of 60 units. The half second spent in the
        // background has not been caught up.
        h.wait(0.5);
        EXPECT_NEAR(n->positionX(), 30, 1e-3);
        EXPECT_EQ(backgrounds, 1);
        EXPECT_EQ(heard, (std::vector<std::string>{"background 1", "foreground"}));
        // The observers write into heard, which is destroyed before h because it was declared
        // later. They must be gone by then, since destroying h runs the background step once more.
        centre.removeAllObservers(&owner);
    }
    EXPECT_EQ(backgrounds, 2);  // the quit ran the background step

    backgrounds = 0;
    {
        Harness h(factory);
        h.background();
    }
    EXPECT_EQ(backgrounds, 1);  // quitting from the background does not repeat it
}

TEST(HeadlessHarness, eachFramePumpsPostedWorkBeforeTimersAndActions) {
    Harness h(makeApp<testkit::BlankApp>);
    ASSERT_TRUE(h.booted());
    std::vector<std::string> order;
    auto n = Node::create();
    h.scene()->addChild(n);
    // The three pieces of work are registered in the order timer, action, posted, so the expected
    // order comes from the frame and not from the order of registration.
    n->schedule([&](float) { order.push_back("timer"); }, 0, "t", 0);
    n->runAction(RunCallback::create([&] { order.push_back("action"); }));
    postToMainThread([&] { order.push_back("posted"); });
    h.frame();
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "timer", "action"}));
}

TEST(HeadlessHarness, keyNamesInAnyCaseArriveInSdlSpellingAndUnknownOnesPressNothing) {
    Harness h(makeApp<testkit::BlankApp>);
    ASSERT_TRUE(h.booted());
    std::vector<std::string> pressed;
    auto keys = KeyboardListener::create();
    keys->onKeyPressed = [&](const std::string& k) { pressed.push_back(k); };
    Director::getInstance().eventDispatcher().addListener(keys, h.scene());
    testkit::LogCapture log;
    // Six names go in and five presses come out: "a" arrives as "A", and the unknown name leaves
    // one log line in place of a press.
    for (const char* name : {"escape", "RETURN", "backspace", "a", "keypad enter", "NoSuchKey"}) h.key(name);
    EXPECT_EQ(pressed, (std::vector<std::string>{"Escape", "Return", "Backspace", "A", "Keypad Enter"}));
    EXPECT_EQ(log.countContaining("\"NoSuchKey\""), 1);
}

TEST(HeadlessHarness, aBadOptionIsNamedInTheLogFileAndTheRunGoesOn) {
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {{"--seed", "abc"}, {"--clock", "-5"}, {"--window", "0x5"}};
    for (const auto& c : cases) {
        std::string log;
        {
            Harness h(makeApp<testkit::BlankApp>, {c.name, c.value});
            EXPECT_TRUE(h.booted()) << c.name;
            // The log is copied to a string outside the block, so it can be searched after the
            // harness has shut down.
            log = readFile(h.dataDir() + engine::FileUtils::appName() + ".log");
        }
        EXPECT_NE(log.find(std::string(c.name) + " needs"), std::string::npos) << c.name << ": " << log;
    }
}

TEST(ExactFit, anyWindowShowsTheWholeDesignAreaStretched) {
    Harness h(makeApp<testkit::BlankApp>, {"--window", "1000x1000"});
    ASSERT_TRUE(h.booted());
    Director& d = Director::getInstance();
    EXPECT_EQ(d.frameSize(), Size(1000, 1000));
    EXPECT_EQ(d.visibleSize(), Size(720, 1280));
    EXPECT_EQ(d.visibleOrigin(), Vec2(0, 0));
    // The frame is stretched on each axis separately and y is flipped. In a 1280x720 frame, pixel
    // (320, 180) gives x = 320 * 720 / 1280 = 180 and y = 1280 - 180 * 1280 / 720 = 960.
    struct Case {
        Size frame;
        Vec2 pixel, design;
    } cases[] = {
        {{1000, 1000}, {500, 500}, {360, 640}}, {{1000, 1000}, {1000, 0}, {720, 1280}},
        {{405, 720}, {0, 720}, {0, 0}},         {{405, 720}, {202.5f, 360}, {360, 640}},
        {{1280, 720}, {320, 180}, {180, 960}},
    };
    for (const auto& c : cases) {
        d.setFrameSize(c.frame);
        Vec2 p = d.frameToDesign(c.pixel.x, c.pixel.y);
        EXPECT_NEAR(p.x, c.design.x, 1e-3);
        EXPECT_NEAR(p.y, c.design.y, 1e-3);
    }
}

TEST(WindowedHost, opensA405By720WindowAndStillShootsTheWholeDesignArea) {
    // Under SDL's dummy video driver a "window" needs no display.
    char pattern[] = "/tmp/glimzo-window-XXXXXX";
    std::string dir = std::string(mkdtemp(pattern)) + "/";
    // There is no --headless here, which is what makes this host open a window. The first entry
    // stands in the program name's place.
    const char* argv[] = {"glimzo", "--data-dir", dir.c_str()};
    {
        AppHost host{LaunchOptions(3, argv)};
        ASSERT_TRUE(host.boot(makeApp<testkit::BlankApp>));
        EXPECT_FALSE(host.isHeadless());
        EXPECT_EQ(Director::getInstance().frameSize(), Size(405, 720));
        // The bar covers y from 1180 to 1280, the top of the design area. The sample at y 1270
        // must therefore be green and the one at 1170 the black background.
        auto bar = ColorLayer::create(Color4B(0, 255, 0, 255), 720, 100);
        bar->setPosition(0, 1180);
        Director::getInstance().runningScene()->addChild(bar);
        // The bar has to be drawn by a frame before its pixels can be read back.
        host.frame(1.0 / 60);
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(host.readFramePixels(px, &w, &h));
        EXPECT_EQ(w, 720);
        EXPECT_EQ(h, 1280);
        EXPECT_EQ(testkit::framePixel(px, 700, 1270), Color4B(0, 255, 0, 255));
        EXPECT_EQ(testkit::framePixel(px, 700, 1170), Color4B(0, 0, 0, 255));
        // A click at the window's top-left pixel lands at the design area's top-left corner.
        EXPECT_EQ(Director::getInstance().frameToDesign(0, 0), Vec2(0, 1280));
    }
    std::filesystem::remove_all(dir);
}
