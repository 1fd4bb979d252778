/*
 * Drives the desktop push plug-in through a listener whose log counts each report by name. The
 * tests create a DesktopPush, call init and setListener in either order, and pump before counting
 * ids or opened notifications. The device id passes from one object to the next only through a
 * file in the fixture's folder. An opened notification also waits for a running scene, so the
 * tests that need one call runScene and then applyPendingScene.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/Scene.h"
#include "platform/DesktopPush.h"
#include "platform_fixture.h"

namespace {

using platform::DesktopPush;
using platform_test::PushEvents;

class PushTest : public platform_test::PlatformTest {};

TEST_F(PushTest, theDeviceIdIsMadeOnceAndKeptAcrossRuns) {
    std::string first;
    {
        // The inner block destroys the first object before the second is made, so the id can only
        // have come back from the file.
        DesktopPush push;
        PushEvents events;
        push.init();
        push.init();  // the launch order starts it twice
        push.setListener(&events);
        pump(0.1);
        ASSERT_EQ(events.log.count("ids"), 1u);
        first = events.log.last("ids")->args[0];
        EXPECT_EQ(first.size(), 36u);
        EXPECT_EQ(platform_test::readFile(path("push-device-id.txt")), first + "\n");
    }
    DesktopPush again;
    PushEvents events;
    again.init();
    again.setListener(&events);
    pump(0.1);
    ASSERT_EQ(events.log.count("ids"), 1u);
    EXPECT_EQ(events.log.last("ids")->args[0], first);
}

TEST_F(PushTest, idsAreReportedAfterStartWhicheverComesFirstListenerOrStart) {
    DesktopPush push;
    PushEvents events;
    push.setListener(&events);
    pump(0.1);
    EXPECT_EQ(events.log.count("ids"), 0u);  // not started yet: no id to report
    push.init();
    pump(0.1);
    EXPECT_EQ(events.log.count("ids"), 1u);
    // Asking again produces a second report, so the count goes from 1 to 2 without another init.
    push.idsAvailable();
    pump(0.1);
    EXPECT_EQ(events.log.count("ids"), 2u);
}

TEST_F(PushTest, aDamagedIdFileIsReplacedByAFreshId) {
    platform_test::writeFile(path("push-device-id.txt"), "not an id; rm -rf /\n");
    DesktopPush push;
    push.init();
    EXPECT_EQ(push.deviceId().size(), 36u);
    EXPECT_EQ(platform_test::readFile(path("push-device-id.txt")), push.deviceId() + "\n");
}

TEST_F(PushTest, aNotificationFileIsDeliveredAsOpenedOnceTheFirstSceneRuns) {
    std::string json = R"({"notification":{"payload":{"title":"Pack","additionalData":{"link":""}}}})";
    platform_test::writeFile(path("note.json"), json);
    DesktopPush push(path("note.json"));
    PushEvents events;
    push.init();
    push.setListener(&events);
    pump(0.5);
    EXPECT_EQ(events.log.count("opened"), 0u);  // no scene yet

    engine::Director::getInstance().runScene(engine::Scene::create());
    engine::Director::getInstance().applyPendingScene();
    pump(0.1);
    // The further second of pumping would expose a notification that is delivered twice.
    pump(1.0);
    ASSERT_EQ(events.log.count("opened"), 1u);
    EXPECT_EQ(events.log.last("opened")->args[0], json);
    EXPECT_FALSE(push.hasPendingNotification());

    // `--notification note.json` names a file in the working folder, not among the resources.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    // The object is built while the working folder is the fixture's, and the folder is changed
    // back before init, so the relative name must be resolved by the constructor.
    DesktopPush relative("note.json");
    ASSERT_EQ(::chdir(cwd), 0);
    PushEvents later;
    relative.setListener(&later);
    relative.init();
    pump(0.1);
    ASSERT_EQ(later.log.count("opened"), 1u);
    EXPECT_EQ(later.log.last("opened")->args[0], json);
}

TEST_F(PushTest, anUnreadableOrNonJsonNotificationFileDeliversNothing) {
    platform_test::writeFile(path("bad.json"), "{\"notification\": ");
    // 500,000 deep fits the 1 MiB cap; it used to overflow the stack as it was parsed.
    platform_test::writeFile(path("deep.json"), std::string(500000, '[') + std::string(500000, ']'));
    // The wrapper adds 8 characters to the 1,048,576 of filler, which puts this valid JSON just
    // over the cap.
    platform_test::writeFile(path("big.json"), "{\"a\":\"" + std::string(1 << 20, 'x') + "\"}");
    // The explicit length keeps the bytes after the embedded zero, where a plain C string would
    // end.
    platform_test::writeFile(path("binary.json"), std::string("\xff\xfe{\0\x01", 6));
    // A scene is already running, so a count of 0 below means the file was refused and not merely
    // held back.
    engine::Director::getInstance().runScene(engine::Scene::create());
    engine::Director::getInstance().applyPendingScene();
    for (std::string file : {path("bad.json"), path("absent.json"), path("deep.json"), path("big.json"),
                             path("binary.json")}) {
        DesktopPush push(file);
        PushEvents events;
        push.init();
        push.setListener(&events);
        pump(0.2);
        EXPECT_EQ(events.log.count("opened"), 0u) << file;
        EXPECT_EQ(events.log.count("ids"), 1u) << file;  // the rest of the plug-in works
    }
}

}  // namespace
