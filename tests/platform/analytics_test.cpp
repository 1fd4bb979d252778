// Desktop analytics: one JSON line per event in the writable folder, the user id, broken text, unwritable
// files.
#include <gtest/gtest.h>

#include "platform/DesktopAnalytics.h"
#include "platform_fixture.h"
#include "rapidjson/document.h"

namespace {

using platform::DesktopAnalytics;

// Checks the analytics lines at two levels: formatLine is compared with exact text, and logEvent
// is checked by reading the file back and parsing it as JSON. The fixture supplies the writable
// folder and the fixed clock behind the expected times.
class AnalyticsTest : public platform_test::PlatformTest {};

TEST_F(AnalyticsTest, anEventIsOneJsonLineWithNameParametersTimeAndUser) {
    // The parameters come out sorted by key, whatever order they are passed in: content_type
    // precedes item_id. An empty user id becomes null, not an empty string.
    EXPECT_EQ(DesktopAnalytics::formatLine("share", {{"item_id", "askfriend"}, {"content_type", "picture"}},
                                           1700000000, "0f5c-id"),
              "{\"name\":\"share\",\"params\":{\"content_type\":\"picture\",\"item_id\":\"askfriend\"},"
              "\"time\":\"2023-11-14T22:13:20Z\",\"user_id\":\"0f5c-id\"}");
    EXPECT_EQ(DesktopAnalytics::formatLine("level_up", {}, 0, ""),
              "{\"name\":\"level_up\",\"params\":{},\"time\":\"1970-01-01T00:00:00Z\",\"user_id\":null}");
}

TEST_F(AnalyticsTest, eventsAreAppendedToTheFileInTheWritableFolderWithTheUserIdOnceSet) {
    DesktopAnalytics analytics;
    analytics.init();
    analytics.logEvent("level_up", {{"level", "3"}});
    analytics.setUserId("device-1");
    analytics.logEvent("SendGiftCode", {{"giftcode", "quote\" back\\slash \n"}});

    std::string text = platform_test::readFile(path("analytics.jsonl"));
    size_t first = text.find('\n');
    ASSERT_NE(first, std::string::npos);
    ASSERT_EQ(text.back(), '\n');
    // Leaves out both line ends: for "ab\ncd\n" the size is 6 and first is 2, so line2 takes 6 - 2
    // - 2 = 2 characters from position 3, "cd".
    std::string line1 = text.substr(0, first), line2 = text.substr(first + 1, text.size() - first - 2);
    // The gift code holds a line break, which has to be escaped or one event would spread over two
    // lines.
    EXPECT_EQ(line2.find('\n'), std::string::npos);

    rapidjson::Document a, b;
    a.Parse(line1.c_str());
    b.Parse(line2.c_str());
    ASSERT_FALSE(a.HasParseError());
    ASSERT_FALSE(b.HasParseError());
    EXPECT_STREQ(a["params"]["level"].GetString(), "3");
    // The first event was logged before setUserId, and setting the id later does not alter lines
    // already written.
    EXPECT_TRUE(a["user_id"].IsNull());
    EXPECT_STREQ(a["time"].GetString(), "2023-11-14T22:13:20Z");  // the engine's clock, not the system's
    EXPECT_STREQ(b["name"].GetString(), "SendGiftCode");
    EXPECT_STREQ(b["params"]["giftcode"].GetString(), "quote\" back\\slash \n");
    EXPECT_STREQ(b["user_id"].GetString(), "device-1");
}

TEST_F(AnalyticsTest, brokenUtf8InTypedTextStillGivesValidJson) {
    DesktopAnalytics analytics;
    // Each of the three broken bytes becomes one U+FFFD, including the cut-off \xc3 at the end.
    // The literal is split because "c" is a hex digit and would be read as part of \xfe.
    analytics.logEvent("SendGiftCode", {{"giftcode", std::string("ab\xff\xfe" "c\xc3")}});
    analytics.logEvent("", {{"x", "y"}});  // no name: dropped
    std::string text = platform_test::readFile(path("analytics.jsonl"));
    rapidjson::Document d;
    // Parses all but the final line break as one document, so a line written for the nameless
    // event would be a parse error here.
    d.Parse(text.c_str(), text.size() - 1);
    ASSERT_FALSE(d.HasParseError()) << text;
    EXPECT_STREQ(d["params"]["giftcode"].GetString(), "ab\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD");
}

TEST_F(AnalyticsTest, anUnwritableFileLosesEventsQuietlyAfterOneLogLine) {
    DesktopAnalytics analytics(path("missing-folder/analytics.jsonl"));
    analytics.logEvent("level_up", {{"level", "1"}});
    // A second event checks that logging still returns normally after the first write has failed.
    analytics.logEvent("level_up", {{"level", "2"}});
    EXPECT_EQ(platform_test::readFile(path("missing-folder/analytics.jsonl")), "");
}

}  // namespace
