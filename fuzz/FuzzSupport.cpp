#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "platform/AnalyticsPlugin.h"
#include "platform/Plugins.h"

namespace fuzz {
namespace {

// Every level lookup logs an analytics event; millions of runs must not fill a file with them.
class SilentAnalytics : public platform::AnalyticsPlugin {
public:
    void init() override {}
    void setUserId(const std::string&) override {}
    void logEvent(const std::string&, const platform::AnalyticsParams&) override {}
};

std::string& folderPath() {
    static std::string path;
    return path;
}

}  // namespace

const std::string& folder() { return folderPath(); }

void fuzzSetUp() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::setLogToStderr(std::getenv("GLIMZO_FUZZ_LOG") != nullptr);
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("glimzo-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "level");
    folderPath() = dir.string() + "/";
    engine::FileUtils::getInstance().setWritableDir(folderPath());
    engine::FileUtils::getInstance().setResourceDir(folderPath());
    engine::SettingsStore::getInstance().open(":memory:");
    platform::setAnalyticsPlugin(std::make_shared<SilentAnalytics>());
    // The folder goes when the process ends normally; a crashing run leaves it for inspection.
    std::atexit([] { std::filesystem::remove_all(folderPath()); });
}

}  // namespace fuzz
