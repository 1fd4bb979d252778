// ImageBuffer: decoding PNG and JPEG within the size cap, refusing hostile headers, saving by extension.
#include <SDL.h>
#include <SDL_image.h>

#include <fstream>

#include "engine/FileUtils.h"
#include "engine/ImageBuffer.h"
#include "services_fixture.h"

using engine::ImageBuffer;

namespace {

// Test pictures are made at run time in the test's own temporary folder, so the expected size,
// colour and alpha are known exactly and no picture files need to be kept with the tests.
class ImageBufferTest : public ServicesTest {
protected:
    // A real picture file of the given size and format, made with SDL_image, read back as bytes.
    std::vector<unsigned char> makePicture(int w, int h, bool jpeg, Uint8 alpha = 255) {
        // RGBA32 means the bytes lie in the order R, G, B, A on any processor.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        EXPECT_NE(s, nullptr);
        // SDL_FillRect writes the colour as it is, without blending, so a low alpha reaches the
        // file unchanged.
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 40, 10, alpha));
        // A marker pixel so that orientation mistakes show.
        SDL_Rect corner{0, 0, 1, 1};
        SDL_FillRect(s, &corner, SDL_MapRGBA(s->format, 0, 0, 255, 255));
        // The name is fixed per format, so a second picture of the same format replaces the first
        // one and the folder holds one source file for each.
        std::string file = path(jpeg ? "src.jpg" : "src.png");
        // Quality 95 keeps the JPEG loss small enough for the tolerance of 8 used in the colour
        // checks.
        int rc = jpeg ? IMG_SaveJPG(s, file.c_str(), 95) : IMG_SavePNG(s, file.c_str());
        EXPECT_EQ(rc, 0) << IMG_GetError();
        SDL_FreeSurface(s);
        return engine::FileUtils::getInstance().readBytes(file);
    }

    std::vector<std::string> filesIn() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
        return out;
    }
};

TEST_F(ImageBufferTest, pngAndJpegBytesDecodeToTheirSizeAndPixels) {
    for (bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "jpeg" : "png");
        auto bytes = makePicture(37, 21, jpeg);
        ImageBuffer::Format format;
        int w = 0, h = 0;
        ASSERT_TRUE(ImageBuffer::probe(bytes.data(), bytes.size(), &format, &w, &h));
        EXPECT_EQ(format, jpeg ? ImageBuffer::Format::Jpeg : ImageBuffer::Format::Png);
        EXPECT_EQ(w, 37);
        EXPECT_EQ(h, 21);

        ImageBuffer image;
        ASSERT_TRUE(image.decode(bytes));
        EXPECT_EQ(image.width(), 37);
        EXPECT_EQ(image.height(), 21);
        ASSERT_EQ(image.pixels().size(), 37u * 21u * 4u);
        // Rows follow each other without padding, four bytes to a pixel: x = 20, y = 10 is pixel
        // 10 * 37 + 20 = 390, at byte 1560. It lies far from the marker corner.
        const unsigned char* mid = &image.pixels()[(10 * 37 + 20) * 4];
        EXPECT_NEAR(mid[0], 200, jpeg ? 8 : 0);
        EXPECT_NEAR(mid[1], 40, jpeg ? 8 : 0);
        EXPECT_NEAR(mid[2], 10, jpeg ? 8 : 0);
        EXPECT_EQ(mid[3], 255);
        // Only PNG keeps a single pixel exactly; JPEG would smear the marker into its neighbours.
        // Index 2 is the blue byte of the first pixel.
        if (!jpeg) {
            EXPECT_EQ(image.pixels()[2], 255);  // the blue marker is top-left
        }
    }
}

TEST_F(ImageBufferTest, picturesUpToTheCapDecodeAndLargerOnesAreRefused) {
    struct Case {
        int w, h;
        bool accepted;
    };
    // The cap applies to each side and includes 4096. 4097 x 16 is a small picture in all, so it
    // is refused for its width and not for its pixel count.
    const Case cases[] = {{4096, 16, true}, {16, 4096, true}, {4097, 16, false}, {16, 4097, false}};
    for (const Case& c : cases) {
        for (bool jpeg : {false, true}) {
            SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (jpeg ? " jpeg" : " png"));
            auto bytes = makePicture(c.w, c.h, jpeg);
            LogCapture logs;
            ImageBuffer image;
            EXPECT_EQ(image.decode(bytes), c.accepted);
            EXPECT_EQ(image.empty(), !c.accepted);
            // A refusal logs exactly one line, and an accepted picture logs none.
            EXPECT_EQ(logs.count("refused"), c.accepted ? 0 : 1);
        }
    }
}

TEST_F(ImageBufferTest, aHugeSizeInTheHeaderIsRefusedBeforeAnyDecoding) {
    // A PNG signature and an IHDR claiming 30000 x 30000, with nothing after it: decoding would
    // first try to allocate gigabytes; the header check refuses it at once.
    std::vector<unsigned char> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                        0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30, 8, 6, 0, 0, 0};
    LogCapture logs;
    ImageBuffer image;
    EXPECT_FALSE(image.decode(bytes));
    // The size fields of a PNG header are big-endian: 0x75 0x30 is 117 * 256 + 48 = 30000. Finding
    // both numbers in the line shows that they were read from the header.
    EXPECT_EQ(logs.count("30000 x 30000 refused"), 1);
}

TEST_F(ImageBufferTest, bytesThatAreNotAPictureFailCleanly) {
    auto png = makePicture(8, 8, false);
    auto jpeg = makePicture(8, 8, true);
    // The cases fail at different depths: no data, no picture at all, a signature without a
    // header, a sound header with half its data, and a real picture format that is not accepted. A
    // partly decoded picture must count as a failure too.
    const std::vector<std::pair<const char*, std::vector<unsigned char>>> cases = {
        {"nothing", {}},
        {"an HTML error page", [] {
             std::string html = "<html><body>404 Not Found</body></html>";
             return std::vector<unsigned char>(html.begin(), html.end());
         }()},
        {"a PNG cut after its signature", std::vector<unsigned char>(png.begin(), png.begin() + 8)},
        {"a PNG cut in its data", std::vector<unsigned char>(png.begin(), png.begin() + png.size() / 2)},
        {"a JPEG start and garbage", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x13, 0x37}},
        {"a JPEG cut in its header", std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + 30)},
        {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        LogCapture logs;
        ImageBuffer image;
        EXPECT_FALSE(image.decode(c.second));
        EXPECT_TRUE(image.empty());
        // One line per failure: neither silent nor reported twice.
        EXPECT_EQ(logs.lines().size(), 1u);
    }
}

TEST_F(ImageBufferTest, savingPicksTheFormatFromTheExtensionAndCanDropAlpha) {
    auto bytes = makePicture(20, 10, false, 128);
    ImageBuffer image;
    ASSERT_TRUE(image.decode(bytes));

    struct Case {
        const char* name;
        bool keepAlpha;
        ImageBuffer::Format format;
        int alpha;
    };
    // Alpha 128 survives only in a PNG saved with keepAlpha. JPEG cannot store alpha, so "d.JPEG"
    // comes back as 255 although keepAlpha is true; its upper-case extension must be recognised as
    // well.
    const Case cases[] = {
        {"a.png", true, ImageBuffer::Format::Png, 128},
        {"b.png", false, ImageBuffer::Format::Png, 255},
        {"c.jpg", false, ImageBuffer::Format::Jpeg, 255},
        {"d.JPEG", true, ImageBuffer::Format::Jpeg, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(image.save(path(c.name), c.keepAlpha));
        auto saved = engine::FileUtils::getInstance().readBytes(path(c.name));
        ImageBuffer back;
        ASSERT_TRUE(back.decode(saved));
        // decode sees only the bytes, so a PNG written under a .jpg name would be caught here.
        EXPECT_EQ(back.sourceFormat(), c.format);
        EXPECT_EQ(back.width(), 20);
        const unsigned char* mid = &back.pixels()[(5 * 20 + 10) * 4];
        // Blending over black would give about 200 * 128 / 255 = 100, far outside the tolerance.
        EXPECT_NEAR(mid[0], 200, 8);  // colour kept as it was, not blended
        EXPECT_EQ(mid[3], c.alpha);
    }
    EXPECT_EQ(filesIn().size(), 5u);  // the source and the four saved pictures, no temporaries
}

TEST_F(ImageBufferTest, aSaveThatCannotHappenFailsWithALineAndLeavesNoFile) {
    ImageBuffer image;
    ASSERT_TRUE(image.decode(makePicture(4, 4, false)));
    LogCapture logs;
    EXPECT_FALSE(image.save(path("picture.gif")));
    EXPECT_FALSE(image.save(path("picture")));
    // Unlike writeFileAtomically, which creates the folders it needs, save fails when the folder
    // is missing.
    EXPECT_FALSE(image.save(path("missing/folder/picture.png")));
    EXPECT_FALSE(ImageBuffer().save(path("empty.png")));
    EXPECT_EQ(logs.lines().size(), 4u);
    // Only the source picture written by makePicture is left.
    EXPECT_EQ(filesIn().size(), 1u);
}

}  // namespace
