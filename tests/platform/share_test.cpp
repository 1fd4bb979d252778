// Desktop share: pictures copied into the shared folder, and the begin, success and failure reports.
#include <gtest/gtest.h>

#include "platform/DesktopShare.h"
#include "platform_fixture.h"

namespace {

using platform::DesktopShare;
using platform_test::ShareEvents;

class ShareTest : public platform_test::PlatformTest {};

TEST_F(ShareTest, sharingCopiesThePictureIntoTheSharedFolderAndReportsBeginThenSuccess) {
    // The 8 signature bytes and 1,000 filler bytes let the later comparison show that the copy is
    // exact.
    std::string picture(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(1000, '\x07'));
    platform_test::writeFile(path("shot.PNG"), picture);
    DesktopShare share;
    ShareEvents events;
    share.init();
    share.setListener(&events);
    share.setFileProviderAuthorities("morvane.studio.glimzo.fileprovider");

    platform::ShareRecord record;
    record.imagePath = path("shot.PNG");
    record.title = "Duovex Puzzle";
    record.text = "Help me find a hidden word!";
    share.share(record);
    pump(0.1);

    EXPECT_EQ(events.log.ops(), (std::vector<std::string>{"begin", "success"}));
    const std::string copy = share.lastSharedPath();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    ASSERT_EQ(copy.rfind(path("shared/share-"), 0), 0u) << copy;
    // The source ends in ".PNG", so the copy's extension must have been put into lower case.
    EXPECT_EQ(copy.substr(copy.size() - 4), ".png");
    EXPECT_EQ(platform_test::readFile(copy), picture);
    // The text is kept beside the picture under the same stem: the four characters of ".png" are
    // cut off and ".txt" is added.
    std::string note = platform_test::readFile(copy.substr(0, copy.size() - 4) + ".txt");
    EXPECT_NE(note.find("Help me find a hidden word!"), std::string::npos);

    // A second share of the same picture is a second file.
    share.share(record);
    // The path is read without pumping, so share must have set it before it returned.
    EXPECT_NE(share.lastSharedPath(), copy);
}

TEST_F(ShareTest, aMissingPictureReportsBeginThenFailWithTheReason) {
    DesktopShare share;
    ShareEvents events;
    share.setListener(&events);
    platform::ShareRecord record;
    record.imagePath = path("nothing-here.png");
    share.share(record);
    record.imagePath = dir_;  // a folder is not a picture
    share.share(record);
    pump(0.1);
    EXPECT_EQ(events.log.ops(), (std::vector<std::string>{"begin", "fail", "begin", "fail"}));
    // Call 0 is the first begin, so call 1 is its failure, and the reason has to name the missing
    // file.
    EXPECT_NE(events.log.calls()[1].args[0].find("nothing-here.png"), std::string::npos);
    EXPECT_TRUE(share.lastSharedPath().empty());
}

}  // namespace
