// The real game and a real glimzo-server: a notification whose banner came up is not delivered
// until the player has had it. Killed while the banner shows, the game shows it again at its next
// start; once the banner has been shown its full time, never again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/GameProcess.h"
#include "support/ServerProcess.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(PushKill, aBannerCutShortByAKillComesBackAndOneShownItsFullTimeNeverDoes) {
    ServerProcess server;
    ASSERT_TRUE(server.seedDemo());
    ASSERT_TRUE(server.start());
    const fs::path root = fs::temp_directory_path() / ("glimzo_push_kill_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path data = root / "data";
    fs::create_directories(data);
    const std::string device = "0f6a1c2e-8b3d-4e5f-9a7b-1c2d3e4f5a6b";
    std::ofstream(data / "push-device-id.txt") << device << "\n";
    std::string pushId;
    ASSERT_EQ(server.admin({"push", "queue", "1", "--to", device, "--title", "Pack of the week"}, &pushId), 0);
    while (!pushId.empty() && (pushId.back() == '\n' || pushId.back() == ' ')) pushId.pop_back();
    const std::vector<std::string> args = {"--clock", "1700010000", "--tz", "Asia/Tokyo", "--backend", server.url()};
    const std::string banner = "push: banner \"Pack of the week\" shown";

    // Killed half a second after its banner came up (the poll is answered in real time, so the
    // run is repeated, a bounded number of times, until the banner had come before the kill).
    std::string log;
    for (int attempt = 0; attempt < 5 && count(log, banner) == 0; ++attempt) {
        const fs::path logPath = root / ("run1-" + std::to_string(attempt) + ".log");
        gametest::GameRun run = gametest::runGame(data.string(), "wait 1\nwait 0.5\nkill\n", args, logPath.string());
        ASSERT_TRUE(run.killed) << "exit code " << run.exitCode;
        log = readAll(logPath);
    }
    ASSERT_EQ(count(log, banner), 1u) << log;
    EXPECT_FALSE(fs::exists(data / "push-ack.txt")) << "nothing acknowledged while the banner showed";

    // The next start shows it again; this time it stays its full 8 s, and the game quits.
    const fs::path dump = root / "second.json";
    gametest::GameRun second = gametest::runGame(
        data.string(), "wait 1.5\ndump " + dump.string() + "\nshot " + (root / "second.png").string() + "\nwait 9\nquit\n",
        args, (root / "run2.log").string());
    ASSERT_TRUE(second.exited && second.exitCode == 0) << readAll(root / "run2.log");
    log = readAll(root / "run2.log");
    EXPECT_EQ(count(log, banner), 1u) << log;
    EXPECT_NE(readAll(dump).find("\"push_banner\""), std::string::npos) << "the banner is listed among the overlays";

    // And never again: the acknowledgement reaches the server (with the last poll, or the first
    // of the next start), which records the delivery.
    gametest::GameRun third = gametest::runGame(data.string(), "wait 3\nquit\n", args, (root / "run3.log").string());
    ASSERT_TRUE(third.exited && third.exitCode == 0);
    EXPECT_EQ(count(readAll(root / "run3.log"), banner), 0u) << readAll(root / "run3.log");
    std::string list;
    bool delivered = false;
    for (int i = 0; i < 50 && !delivered; ++i) {
        ASSERT_EQ(server.admin({"push", "list", "--all"}, &list), 0);
        std::istringstream rows(list);
        for (std::string row; std::getline(rows, row);)
            if (row.rfind(pushId + "\t", 0) == 0 && row.substr(row.rfind('\t') + 1).rfind("20", 0) == 0)
                delivered = true;
        if (!delivered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(delivered) << list;
    fs::remove_all(root);
}

}  // namespace
