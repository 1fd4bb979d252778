/*
 * Gives platform tests a clean, repeatable surrounding: a temporary writable directory, a clock
 * moved by hand, default settings, and empty plugins and host bridge. SetUp builds this state and
 * TearDown undoes it, because these objects are shared by the whole process. In between, pump
 * moves time on frame by frame and runs the queued main-thread work, which is how delayed
 * callbacks reach a test. The free functions handle files and read single pixels from a harness
 * frame.
 */
#include "platform_fixture.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/Harness.h"
#include "platform/LinkOpener.h"

namespace platform_test {

std::string makeTempDir() {
    // mkdtemp writes the final name into this array, so it cannot be a constant. On failure the
    // result is empty, which SetUp checks.
    char pattern[] = "/tmp/glimzo-platform-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return made ? std::string(made) + "/" : std::string();
}

void removeTree(const std::string& path) {
    // Keeps an empty path, "/" or "/tmp/" (5 characters) from being deleted. Below, FTW_DEPTH
    // visits contents before their directory, which must be empty to be removed, and FTW_PHYS does
    // not follow symbolic links.
    if (path.size() < 6) return;
    ::nftw(
        path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

engine::Color4B framePixel(engine::Harness& harness, float x, float y) {
    std::vector<uint8_t> rgba = harness.framePixels();
    // Rows are stored from the top, while y counts from the bottom: y 0 is row 1279 and y 1270 is
    // row 9.
    int px = static_cast<int>(x), py = 1279 - static_cast<int>(y);
    size_t i = (static_cast<size_t>(py) * 720 + px) * 4;
    return engine::Color4B(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]);
}

void PlatformTest::SetUp() {
    dir_ = makeTempDir();
    ASSERT_FALSE(dir_.empty());
    engine::FileUtils::getInstance().setWritableDir(dir_);
    engine::Clock::getInstance().setManual(true);
    // A fixed time of day makes results that depend on it the same in each run.
    engine::Clock::getInstance().setWallClock(1700000000);
    engine::Clock::getInstance().beginFrame();
    platform::Config::setCurrent(platform::Config::defaults());
    platform::resetPlugins();
    platform::HostBridge::instance().clear();
    platform::LinkOpener::clearRecordedLinks();
    // Work left by an earlier test is run off here, so it cannot show up in this test's events.
    // The loop repeats because queued work may queue more.
    while (engine::drainMainThreadQueue() > 0) {
    }
}

void PlatformTest::TearDown() {
    engine::Director::getInstance().reset();
    platform::resetPlugins();
    platform::HostBridge::instance().clear();
    while (engine::drainMainThreadQueue() > 0) {
    }
    platform::Config::setCurrent(platform::Config::defaults());
    removeTree(dir_);
}

void PlatformTest::pump(double seconds) {
    const double step = 1.0 / 60.0;
    // Adding 0.5 rounds to the nearest frame: 0.1 seconds gives 6 frames even if the division
    // comes out slightly below 6.
    int frames = static_cast<int>(seconds / step + 0.5);
    for (int i = 0; i < frames; ++i) {
        engine::Clock::getInstance().advance(step);
        engine::Clock::getInstance().beginFrame();
        engine::drainMainThreadQueue();
    }
}

}  // namespace platform_test
