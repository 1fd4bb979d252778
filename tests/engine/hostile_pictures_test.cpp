// Picture files that are damaged, empty, of another kind or claim a giant size, on both roads a
// picture takes: the texture cache (sprites, buttons, the sprite sheet) and the image buffer
// (downloaded pictures). Each is refused with a log line before anything is decoded; the game
// draws nothing in its place.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Harness.h"
#include "engine/ImageBuffer.h"
#include "engine/Sprite.h"
#include "support/EngineTestKit.h"

using namespace engine;

namespace {

// Builds picture bytes by hand, some with a header that claims a size and no pixels behind it, and
// feeds them to the texture cache, to a sprite and to an image buffer. The fixture boots a fresh
// harness for each test and writes the files into its data folder. Log captures are opened in
// small blocks, so each count covers one attempt only. Real pictures saved through SDL_image
// supply the cut-off cases and the check that good files still load.
std::string bigEndian32(uint32_t v) {
    return {char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
}

// A PNG signature and an IHDR chunk claiming w x h, followed by nothing.
std::string pngHeader(uint32_t w, uint32_t h) {
    // 13 is the length of the IHDR data: two sizes of 4 bytes and 5 more. Those 5 need an explicit
    // length because a zero byte would otherwise end the string early. The closing zero fills the
    // place of the checksum.
    return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian32(13) + "IHDR" + bigEndian32(w) + bigEndian32(h) +
           std::string("\x08\x06\x00\x00\x00", 5) + bigEndian32(0);
}

// A JPEG start and a baseline frame header claiming w x h.
std::string jpegHeader(uint16_t w, uint16_t h) {
    std::string s = "\xff\xd8\xff\xc0";
    // The length is given because this piece starts with a zero byte and would otherwise come out
    // empty.
    s += std::string("\x00\x11\x08", 3);
    // A JPEG frame header stores the height before the width, each with its high byte first.
    s += char(h >> 8);
    s += char(h & 0xff);
    s += char(w >> 8);
    s += char(w & 0xff);
    s += std::string(12, '\x01');
    return s;
}

// Saves the picture and returns its encoded bytes. The file stays on disk, and the good one is
// loaded from there at the end of the test.
std::string realPng(int w, int h, const std::string& file) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 200, 30, 255));
    IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Both fragments must appear in the same line, so a file name in one message and a reason in
// another do not count as a match.
int linesWith(const testkit::LogCapture& logs, const std::string& a, const std::string& b) {
    int n = 0;
    for (const std::string& l : logs.lines)
        if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) ++n;
    return n;
}

class HostilePictures : public ::testing::Test {
protected:
    Harness h{makeApp<testkit::BlankApp>};

    // Writing to an existing name replaces the old content. The temporary stream is closed at the
    // end of its statement, so the bytes are on disk before the path is returned.
    std::string write(const std::string& name, const std::string& bytes) {
        std::string file = h.dataDir() + name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
};

TEST_F(HostilePictures, everyBadPictureIsRefusedWithALogLineOnEveryRoad) {
    ASSERT_TRUE(h.booted());
    const std::string good = realPng(12, 8, h.dataDir() + "good.png");
    // A width of 2^31 is beyond what PNG allows, so it is reported as no picture at all and not as
    // an oversized one. The cut at 33 bytes keeps the 8-byte signature and the whole IHDR chunk of
    // 25 bytes, and nothing after them.
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"a PNG claiming 65535 x 65535", pngHeader(65535, 65535), "picture of 65535 x 65535 refused"},
        {"a PNG claiming 4097 x 1", pngHeader(4097, 1), "picture of 4097 x 1 refused"},
        {"a PNG claiming 0 x 0", pngHeader(0, 0), "picture of 0 x 0 refused"},
        {"a PNG claiming 2^31 wide", pngHeader(0x80000000u, 4), "are not a PNG or JPEG picture"},
        {"a real PNG 4097 wide", realPng(4097, 2, h.dataDir() + "wide.png"), "picture of 4097 x 2 refused"},
        {"a JPEG claiming 65500 x 65500", jpegHeader(65500, 65500), "picture of 65500 x 65500 refused"},
        {"a zero-byte file", "", "0 bytes are not a PNG or JPEG picture"},
        {"text named .png", "<html>404</html>", "are not a PNG or JPEG picture"},
        {"a GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00", "are not a PNG or JPEG picture"},
        {"a PNG cut in half", good.substr(0, good.size() / 2), ""},
        {"a PNG cut after its header", good.substr(0, 33), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write("bad.png", c.bytes);
        // Every case reuses the same path, so any entry cached under it is dropped first to make
        // addImage read the new bytes.
        TextureCache::getInstance().remove(file);
        {
            testkit::LogCapture logs;
            EXPECT_EQ(TextureCache::getInstance().addImage(file), nullptr);
            EXPECT_EQ(linesWith(logs, "cannot load \"" + file + "\": ", c.reason), 1);
        }
        {
            testkit::LogCapture logs;
            RefPtr<Sprite> sprite = Sprite::create(file);
            ASSERT_NE(sprite, nullptr) << "an empty sprite that draws nothing";
            EXPECT_EQ(sprite->texture(), nullptr);
        }
        {
            testkit::LogCapture logs;
            ImageBuffer image;
            // This road takes the bytes straight from memory, without the file or the cache.
            EXPECT_FALSE(image.decode(c.bytes.data(), c.bytes.size()));
            EXPECT_TRUE(image.empty());
            EXPECT_EQ(linesWith(logs, "ImageBuffer: ", c.reason), 1);
        }
    }
    // The good picture still loads on both roads.
    RefPtr<Texture> t = TextureCache::getInstance().addImage(h.dataDir() + "good.png");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 12);
    ImageBuffer image;
    EXPECT_TRUE(image.decode(good.data(), good.size()));
}

TEST_F(HostilePictures, aSpriteSheetWhosePictureIsGiantGivesNoFrames) {
    ASSERT_TRUE(h.booted());
    write("giant.png", pngHeader(65535, 65535));
    std::string plist = testkit::writeTempFile(h.dataDir(), "giant.plist", R"(<?xml version="1.0"?>
<plist version="1.0"><dict><key>frames</key><dict>
  <key>A.png</key><dict><key>frame</key><string>{{0,0},{16,8}}</string></dict>
</dict></dict></plist>)");
    testkit::LogCapture logs;
    // The plist itself is well formed and lists one frame, so the result of 0 comes from the
    // refused picture alone.
    EXPECT_EQ(SpriteSheetCache::getInstance().loadSheet(plist, h.dataDir() + "giant.png"), 0);
    EXPECT_EQ(logs.countContaining("picture of 65535 x 65535 refused"), 1);
}

}  // namespace
