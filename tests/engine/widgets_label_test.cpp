// Labels: wrapping, alignment, outline, the render-only-on-change rule and missing fonts.
#include <algorithm>

#include "engine/FontFinder.h"
#include "engine/Label.h"
#include "engine/widgets/Utf8.h"
#include "widgets_fixture.h"

using namespace engine;
using LabelTest = widgets_test::WidgetTest;

namespace {

// The first and last column and row holding a visible pixel of a label's texture, or -1s.
struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;
};

// Renders the label on the spot, so it need not be in a scene, and scans the alpha bytes row by
// row from the top. Rows come in order, so the first hit fixes top and the last one bottom, while
// left and right need a comparison at each visible pixel.
Ink inkOf(Label& label) {
    label.updateTexture();
    Ink ink;
    Texture* t = label.texture();
    if (!t) return ink;
    const uint8_t* px = t->pixels();
    for (int y = 0; y < t->height(); ++y) {
        for (int x = 0; x < t->width(); ++x) {
            // Alpha is the last of a pixel's four bytes; values under 100 are taken as the faint
            // edge of a glyph and not as ink.
            if (px[(y * t->width() + x) * 4 + 3] < 100) continue;
            if (ink.left < 0 || x < ink.left) ink.left = x;
            if (x > ink.right) ink.right = x;
            if (ink.top < 0) ink.top = y;
            ink.bottom = y;
        }
    }
    return ink;
}

// The words are separated by single spaces, so joining the wrapped lines with one space gives back
// the exact text.
const char* kLongText = "The quick brown fox jumps over the lazy dog and keeps on running far away";

}  // namespace

TEST_F(LabelTest, labelWrapsAtItsWidthAndGrowsInHeight) {
    auto single = Label::createSystemFont("Hello", "", 30);
    // A height of 0 leaves the height to the text, while the width stays at 200 even if the lines
    // are shorter.
    auto label = Label::createSystemFont(kLongText, "", 30, Size(200, 0));
    std::vector<std::string> lines = label->lines();
    ASSERT_GT(lines.size(), 2u);
    for (const std::string& line : lines) {
        // Each line is measured alone in an unwrapped label of the same font size, so the limit is
        // checked against its real width.
        auto probe = Label::createSystemFont(line, "", 30);
        EXPECT_LE(probe->contentSize().width, 200) << line;
        EXPECT_EQ(line.front() == ' ' || line.back() == ' ', false) << "'" << line << "'";
    }
    // Words are kept whole and in order.
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : " ") + line;
    EXPECT_EQ(joined, kLongText);
    EXPECT_EQ(label->contentSize().width, 200);
    // Half a line of slack is allowed: with 5 lines the height must exceed 4.5 single lines.
    EXPECT_GT(label->contentSize().height, single->contentSize().height * (lines.size() - 0.5));
}

TEST_F(LabelTest, labelWithoutDimensionsIsAsLargeAsItsTextAndBreaksOnlyAtNewlines) {
    auto one = Label::createSystemFont("Level 12", "", 40);
    auto two = Label::createSystemFont("Level 12\nLevel 12", "", 40);
    EXPECT_GT(one->contentSize().width, 60);
    EXPECT_EQ(one->lines().size(), 1u);
    EXPECT_EQ(two->lines().size(), 2u);
    EXPECT_EQ(two->contentSize().width, one->contentSize().width);
    EXPECT_GT(two->contentSize().height, one->contentSize().height * 1.5f);
    // The dialog's max line width wraps without fixing the box width.
    auto capped = Label::createSystemFont(kLongText, "", 30);
    capped->setMaxLineWidth(250);
    EXPECT_GT(capped->lines().size(), 1u);
    EXPECT_LE(capped->contentSize().width, 250);
}

TEST_F(LabelTest, labelWordLongerThanTheWidthBreaksBetweenWholeUtf8Characters) {
    // Every character here takes two or three bytes, so a cut at a byte position could split one.
    const std::string word = "ÄÖÜßéèêëçñøåæœ€ÄÖÜßéèêëçñøåæœ€";
    auto label = Label::createSystemFont(word, "", 30, Size(120, 0));
    std::vector<std::string> lines = label->lines();
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const std::string& line : lines) {
        // Each piece is made of whole characters: cutting it again by characters loses nothing.
        std::string rebuilt;
        for (const auto& ch : utf8::characters(line)) rebuilt += ch;
        EXPECT_EQ(rebuilt, line);
        EXPECT_GE(static_cast<unsigned char>(line[0]) & 0xC0, 0u);
        // In UTF-8 a byte whose top two bits are 10 continues a character. "Ä" is C3 84: C3 & C0
        // gives C0 and passes, while a line starting at 84 would give 80 and fail.
        EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xC0, 0x80u) << "line starts mid-character";
        joined += line;
    }
    EXPECT_EQ(joined, word);
}

TEST_F(LabelTest, anAddressTooWideForALineBreaksAfterItsPunctuation) {
    const std::string address = "https://www.example.com/games/glimzo.game";
    auto label = Label::createSystemFont("Visit " + address, "", 30, Size(400, 0));
    std::vector<std::string> lines = label->lines();
    ASSERT_GE(lines.size(), 3u);
    // The line breaks at the space first, so "Visit" stays alone and the pieces of the address
    // start at index 1.
    EXPECT_EQ(lines[0], "Visit");
    std::string joined;
    for (size_t i = 1; i < lines.size(); ++i) {
        joined += lines[i];
        if (i + 1 < lines.size()) {
            // Every piece but the last must end in one of these characters, so the break falls
            // after the mark and not before it.
            EXPECT_NE(std::string("/?&=.-").find(lines[i].back()), std::string::npos) << lines[i];
        }
    }
    EXPECT_EQ(joined, address) << "nothing lost or added";
}

TEST_F(LabelTest, labelRendersOnlyWhenItsTextOrLookChanges) {
    auto label = Label::createSystemFont("CHAPTER 1", "", 40);
    scene_->addChild(label.get());
    EXPECT_EQ(label->renderCount(), 0);  // nothing is rendered before it is drawn
    draw();
    draw();
    EXPECT_EQ(label->renderCount(), 1);

    struct Step {
        const char* what;
        std::function<void()> change;
        // The total since the label was made, not the renders of this step alone.
        int renders;
    };
    const Step steps[] = {
        {"same text", [&] { label->setString("CHAPTER 1"); }, 1},
        {"same colour", [&] { label->setTextColor(Color4B(255, 255, 255, 255)); }, 1},
        {"moved and scaled", [&] { label->setPosition(300, 300), label->setScale(2); }, 1},
        {"new text", [&] { label->setString("CHAPTER 2"); }, 2},
        {"new colour", [&] { label->setTextColor(Color4B(0, 0, 0, 255)); }, 3},
        {"outline", [&] { label->setOutline(Color4B(255, 0, 0, 255), 2); }, 4},
        {"font size", [&] { label->setFontSize(30); }, 5},
        {"several changes between two draws",
         [&] { label->setString("A"), label->setLineSpacing(4), label->setFontSize(20); }, 6},
    };
    for (const Step& step : steps) {
        // The steps share one label and build on each other, so their order matters: three that
        // need no new texture keep the count at 1, four real changes raise it to 5, and the last
        // three changes together add only one more.
        step.change();
        draw();
        draw();
        EXPECT_EQ(label->renderCount(), step.renders) << step.what;
    }
}

TEST_F(LabelTest, labelWithAMissingFontLogsOnceNamingTheFileAndDrawsNothing) {
    // Started before the label is made, so that a message logged during its creation is counted
    // too.
    widgets_test::LogCapture log;
    auto label = Label::createTrueType("Hello", "fonts/no-such-font.ttf", 30);
    ASSERT_NE(label, nullptr);
    // New text and a new size give the label reasons to try the font again, yet only one line may
    // be logged in all.
    label->setString("Hello again");
    label->setFontSize(40);
    scene_->addChild(label.get());
    label->setPosition(360, 640);
    draw(Color4B(0, 0, 0, 255));
    EXPECT_EQ(log.countContaining("no-such-font.ttf"), 1);
    EXPECT_TRUE(label->isFontMissing());
    EXPECT_EQ(label->texture(), nullptr);
    EXPECT_EQ(label->renderCount(), 0);
    EXPECT_EQ(label->contentSize(), Size(0, 0));
    EXPECT_EQ(label->dumpText().value_or(""), "Hello again");
}

TEST_F(LabelTest, labelAlignsEachLineInsideItsBox) {
    struct Case {
        TextAlignment align;
        int expectLeftMin, expectLeftMax;  // where the ink starts, in a 400-wide box
    };
    auto plain = Label::createSystemFont("Hi", "", 40);
    // The width of the bare text gives the expected position of the ink. If w were 50, centred ink
    // would have to start between 173 and 183, and right-aligned ink between 348 and 358.
    const int w = static_cast<int>(plain->contentSize().width);
    const Case cases[] = {
        {TextAlignment::Left, 0, 6},
        {TextAlignment::Center, (400 - w) / 2 - 2, (400 - w) / 2 + 8},
        {TextAlignment::Right, 400 - w - 2, 400 - w + 8},
    };
    for (const Case& c : cases) {
        auto label = Label::createSystemFont("Hi", "", 40, Size(400, 0), c.align);
        Ink ink = inkOf(*label);
        EXPECT_GE(ink.left, c.expectLeftMin) << int(c.align);
        EXPECT_LE(ink.left, c.expectLeftMax) << int(c.align);
    }
}

TEST_F(LabelTest, labelAlignsTextVerticallyInsideAFixedHeight) {
    const VerticalAlignment aligns[] = {VerticalAlignment::Top, VerticalAlignment::Center,
                                        VerticalAlignment::Bottom};
    std::vector<int> tops;
    for (VerticalAlignment v : aligns) {
        auto label = Label::createSystemFont("Hi", "", 40, Size(300, 300), TextAlignment::Left, v);
        EXPECT_EQ(label->contentSize(), Size(300, 300));
        tops.push_back(inkOf(*label).top);
    }
    EXPECT_LT(tops[0], 30);
    // Half the font size above the middle of the box is 130, and the tolerance accepts 110 to 150.
    EXPECT_NEAR(tops[1], 150 - 20, 20);
    EXPECT_GT(tops[2], 240);
}

TEST_F(LabelTest, labelLineSpacingAddsSpaceBetweenLines) {
    auto tight = Label::createSystemFont("one\ntwo\nthree", "", 30);
    auto loose = Label::createSystemFont("one\ntwo\nthree", "", 30);
    loose->setLineSpacing(15);
    // Three lines have two gaps, so 2 x 15 = 30 is added and nothing goes below the last line.
    EXPECT_NEAR(loose->contentSize().height - tight->contentSize().height, 30, 1);
}

TEST_F(LabelTest, labelOutlineWidensTheTextAndDrawsInTheOutlineColour) {
    auto plain = Label::createSystemFont("NEXT", "", 60);
    auto outlined = Label::createSystemFont("NEXT", "", 60);
    outlined->setTextColor(Color4B(255, 255, 255, 255));
    outlined->setOutline(Color4B(0, 0, 0, 255), 3);
    // The outline takes 3 pixels on each side, so 2 x 3 = 6 in each direction.
    EXPECT_EQ(outlined->contentSize().width, plain->contentSize().width + 6);
    EXPECT_EQ(outlined->contentSize().height, plain->contentSize().height + 6);
    outlined->updateTexture();
    Texture* t = outlined->texture();
    ASSERT_NE(t, nullptr);
    int dark = 0, white = 0;
    for (int i = 0; i < t->width() * t->height(); ++i) {
        const uint8_t* p = t->pixels() + i * 4;
        // Only almost opaque pixels count, so the soft edges fall in neither group.
        if (p[3] < 250) continue;
        if (p[0] < 30 && p[1] < 30 && p[2] < 30) ++dark;
        if (p[0] > 225 && p[1] > 225 && p[2] > 225) ++white;
    }
    EXPECT_GT(dark, 100);
    EXPECT_GT(white, 100);
}

TEST_F(LabelTest, systemFontLabelsUseTheMappedFileAndTheGameCanPointItElsewhere) {
    const std::string standard = Label::systemFontFile();
    ASSERT_FALSE(standard.empty()) << "no TrueType font under /usr/share/fonts";
    auto before = Label::createSystemFont("Level 1", "Arial", 40);
    EXPECT_EQ(before->style().fontFile, standard);
    EXPECT_FALSE(before->isFontMissing());

    const std::string other = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The switch to another font is tested only where this file exists; elsewhere the test still
    // checks the reset below.
    if (std::FILE* f = std::fopen(other.c_str(), "rb")) {
        std::fclose(f);
        Label::setSystemFontFile(other);
        auto after = Label::createSystemFont("Level 1", "Arial", 40);
        EXPECT_EQ(after->style().fontFile, other);
        EXPECT_NE(after->contentSize(), before->contentSize());
    }
    // The font file is a setting of the class and not of one label, so it is put back here;
    // otherwise later tests would measure with the other font.
    Label::setSystemFontFile("");
    EXPECT_EQ(Label::systemFontFile(), standard);
}

TEST_F(LabelTest, labelDrawsItsTextInItsColourWhereItStands) {
    auto label = Label::createSystemFont("MMMM", "", 80);
    label->setTextColor(Color4B(255, 0, 0, 255));
    label->setPosition(360, 640);
    scene_->addChild(label.get());
    draw(Color4B(0, 0, 0, 255));
    int red = 0, elsewhere = 0;
    for (int y = 0; y < 1280; y += 2) {
        for (int x = 0; x < 720; x += 2) {
            Color4B p = pixel(x, y);
            if (p.r > 200 && p.g < 60) {
                // pixel() and the bounding box both count y from the bottom, so the point can be
                // compared without a flip.
                bool inside = label->worldBoundingBox().containsPoint(Vec2(float(x), float(y)));
                inside ? ++red : ++elsewhere;
            }
        }
    }
    EXPECT_GT(red, 200);
    EXPECT_EQ(elsewhere, 0);
}

TEST(FontFinder, familiesComeFromFontconfigWhichSubstitutesItsOwnChoiceForAMissingOne) {
    std::string liberation = engine::fontFileForFamily("Liberation Sans");
    EXPECT_NE(liberation.find("LiberationSans-Regular"), std::string::npos) << liberation;
    EXPECT_TRUE(engine::isFamilyInstalled("Liberation Sans"));
    // Not installed: fontconfig's fallback, still a file SDL_ttf opens.
    std::string fallback = engine::fontFileForFamily("Glimzo No Such Family");
    EXPECT_FALSE(fallback.empty());
    EXPECT_FALSE(engine::isFamilyInstalled("Glimzo No Such Family"));
    auto label = Label::createTrueType("Hello", "Glimzo No Such Family", 30);
    EXPECT_FALSE(label->isFontMissing());
    EXPECT_EQ(label->style().fontFile, fallback);
}
