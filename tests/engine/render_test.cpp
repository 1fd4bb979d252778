// Drawing into the software renderer: transforms, render targets, missing pictures, the texture cache and
// sprite sheets.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/EngineTestKit.h"
#include "engine/Director.h"
#include "engine/Harness.h"
#include "engine/RenderTarget.h"
#include "engine/SdlBackend.h"
#include "engine/Sprite.h"

using namespace engine;
using testkit::framePixel;

namespace {
const Color4B kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255), kBlack(0, 0, 0, 255);

// googletest builds a new fixture object for each test, so each one starts with its own harness.
// Booting can fail without throwing, which is why the tests assert booted() before they touch the
// scene.
class RenderTest : public ::testing::Test {
protected:
    Harness h{makeApp<testkit::BlankApp>};
};
}  // namespace

TEST_F(RenderTest, nestedScaleAndRotationDrawWhereTheTransformsSay) {
    ASSERT_TRUE(h.booted());
    auto parent = Node::create();
    parent->setPosition(360, 640);
    parent->setScale(2);
    // The sprite turns and scales about its centre at (360, 640), so it covers x 350 to 370 and y
    // 600 to 680. The probe at x 390 catches a lost rotation: an unturned bar, 80 wide, would
    // reach x 400 and be green there. The probe at y 675 catches a lost doubling, because an
    // upright bar of 40 would end at y 660.
    auto bar = Sprite::createWithTexture(testkit::addSolidPicture("green", 40, 10, kGreen));
    bar->setRotation(90);  // 40 x 10 turned upright, then doubled: 20 wide, 80 tall
    parent->addChild(bar);
    h.scene()->addChild(parent);
    auto px = h.framePixels();
    // Four bytes for each pixel of the 720 x 1280 frame. This is asserted before probing, since a
    // short buffer would make the reads below run past its end.
    ASSERT_EQ(px.size(), 720u * 1280 * 4);
    struct Case {
        float x, y;
        Color4B expected;
    } cases[] = {{360, 640, kGreen}, {360, 675, kGreen}, {360, 605, kGreen}, {368, 640, kGreen},
                 {390, 640, kBlack}, {360, 690, kBlack}, {330, 640, kBlack}};
    for (const auto& c : cases)
        EXPECT_EQ(framePixel(px, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(RenderTest, aRenderTargetSavesAPngThatDecodesToThePixelsDrawn) {
    ASSERT_TRUE(h.booted());
    auto tree = Node::create();
    auto red = ColorLayer::create(kRed, 10, 10);
    red->setPosition(5, 5);
    auto blue = Sprite::createWithTexture(testkit::addSolidPicture("blue", 8, 4, kBlue));
    // With the anchor at the lower left corner, the position is the first pixel covered: 8 x 4 at
    // (30, 20) fills x 30 to 37 and y 20 to 23. The red layer gets no such call, yet is expected
    // to start at its position too.
    blue->setAnchorPoint(Vec2(0, 0));
    blue->setPosition(30, 20);
    tree->addChild(red);
    tree->addChild(blue);

    auto target = RenderTarget::create(40, 30);
    ASSERT_TRUE(target);
    target->begin();
    target->draw(tree);
    target->end();
    std::string path = h.dataDir() + "target.png";
    ASSERT_TRUE(target->saveToPNG(path));

    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr);
    // The loader picks the surface format from the file. Converting to RGBA32 fixes the byte order
    // as red, green, blue, alpha, which the comparisons rely on.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_EQ(rgba->w, 40);
    ASSERT_EQ(rgba->h, 30);
    // Copies 4800 bytes as 30 rows of 160 with no padding between them. The size checks above must
    // come first, and the copy must be made before the surface is freed.
    std::vector<uint8_t> px(static_cast<uint8_t*>(rgba->pixels), static_cast<uint8_t*>(rgba->pixels) + 40 * 30 * 4);
    SDL_FreeSurface(rgba);
    // Rows count from the top: design y maps to row 29 - y.
    auto at = [&](int x, int y) { return testkit::pixelAt(px, 40, x, 29 - y); };
    // The probes sit on both sides of each edge. Red covers 5 to 14, so (14, 14) is its last pixel
    // and (15, 15) is the first one left fully transparent. For blue the same pair is (37, 23) and
    // (38, 24).
    EXPECT_EQ(at(5, 5), kRed);
    EXPECT_EQ(at(14, 14), kRed);
    EXPECT_EQ(at(15, 15), Color4B(0, 0, 0, 0));
    EXPECT_EQ(at(30, 20), kBlue);
    EXPECT_EQ(at(37, 23), kBlue);
    EXPECT_EQ(at(38, 24), Color4B(0, 0, 0, 0));
    EXPECT_EQ(at(0, 0), Color4B(0, 0, 0, 0));
}

TEST_F(RenderTest, aMissingPictureLogsOneLineNamingItAndDrawsNothing) {
    ASSERT_TRUE(h.booted());
    // Taken before the sprite joins the scene, so an equal frame at the end proves that the sprite
    // added nothing. A placeholder picture would show up as a difference.
    auto before = h.framePixels();
    testkit::LogCapture logs;
    auto sprite = Sprite::create("figures/no-such-picture.png");
    ASSERT_TRUE(sprite);
    sprite->setPosition(360, 640);
    h.scene()->addChild(sprite);
    auto other = Sprite::create();
    EXPECT_FALSE(other->setTexture("figures/no-such-picture.png"));
    EXPECT_EQ(logs.countContaining("figures/no-such-picture.png"), 2);  // one line per attempt
    // The total is checked as well as the matches, so an extra line that does not name the picture
    // also fails the test.
    EXPECT_EQ(logs.lines.size(), 2u);
    EXPECT_EQ(sprite->texture(), nullptr);
    EXPECT_EQ(h.framePixels(), before);
}

TEST_F(RenderTest, theTextureCacheDropsOnlyTexturesNobodyUses) {
    ASSERT_TRUE(h.booted());
    auto& cache = TextureCache::getInstance();
    testkit::addSolidPicture("kept", 4, 4, kRed);
    testkit::addSolidPicture("dropped", 4, 4, kBlue);
    auto sprite = Sprite::createWithTexture(cache.get("kept"));
    // The count covers whatever else the cache holds, not just these two pictures. The sprite
    // keeps "kept" in use, and the removal must return before - 1, so everything but that one
    // texture has to go.
    size_t before = cache.count();
    EXPECT_EQ(cache.removeUnusedTextures(), before - 1);
    EXPECT_TRUE(cache.get("kept"));
    EXPECT_FALSE(cache.get("dropped"));
}

TEST_F(RenderTest, replacingTheSceneDropsThePicturesOnlyTheOldSceneShowed) {
    ASSERT_TRUE(h.booted());
    auto& cache = TextureCache::getInstance();
    Director& director = Director::getInstance();
    // framesUntilGone is the frame on which the old scene's own picture must disappear. The faded
    // change expects it on frame 30, which at 1/60 s a frame is halfway through the second, not at
    // the end of the fade.
    struct Case {
        const char* how;
        float fade;  // 0: at once
        int framesUntilGone;
    } cases[] = {{"at once", 0, 1}, {"through a one-second fade", 1.0f, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto old = Scene::create();
        old->addChild(Sprite::createWithTexture(testkit::addSolidPicture("old-only", 4, 4, kRed)));
        old->addChild(Sprite::createWithTexture(testkit::addSolidPicture("both", 4, 4, kGreen)));
        director.replaceScene(old);
        h.frame();
        // An overlay's picture stays whatever the scenes do.
        auto badge = Sprite::createWithTexture(testkit::addSolidPicture("overlay", 4, 4, kBlue));
        director.addOverlay(badge);
        auto next = Scene::create();
        // Takes the texture the old scene already shows, giving it a second user. That is what
        // must keep it cached once the old scene goes.
        next->addChild(Sprite::createWithTexture(cache.get("both")));
        next->addChild(Sprite::createWithTexture(testkit::addSolidPicture("new-only", 4, 4, kBlue)));
        if (c.fade > 0)
            director.replaceScene(next, c.fade, Color3B(0, 0, 0));
        else
            director.replaceScene(next);
        // The test's own references have to go first. While `old` is held here, its sprites keep
        // their textures in use and "old-only" could not be dropped.
        old = nullptr;
        next = nullptr;
        // Runs one frame fewer than the limit: none for the immediate change, 29 for the fade. The
        // picture must still be there at that point and be gone after the single frame that
        // follows, which pins the exact frame.
        for (int i = 1; i < c.framesUntilGone; ++i) h.frame();
        // Until the old scene leaves the stage its pictures stay.
        EXPECT_TRUE(cache.get("old-only"));
        h.frame();
        EXPECT_FALSE(cache.get("old-only"));
        for (const char* kept : {"both", "new-only", "overlay"}) EXPECT_TRUE(cache.get(kept)) << kept;
        // Clears the stage for the next case. The wait lets the second half of the fade finish
        // before another scene is put in place.
        director.removeOverlay(badge.get());
        h.wait(1.0);
    }
}

namespace {
const char* kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>frames</key><dict>
    <key>A.png</key><dict><key>frame</key><string>{{0,0},{16,8}}</string>
      <key>offset</key><string>{0,0}</string><key>rotated</key><false/>
      <key>sourceSize</key><string>{16,8}</string></dict>
    <key>B.png</key><dict><key>textureRect</key><string>{{16,0},{8,4}}</string>
      <key>textureRotated</key><true/></dict>
    <key>huge.png</key><dict><key>frame</key><string>{{0,0},{999,999}}</string></dict>
    <key>bad.png</key><dict><key>frame</key><string>{{0,zero},{1,1}}</string></dict>
  </dict>
  <key>metadata</key><dict><key>format</key><integer>2</integer></dict>
</dict></plist>)";
}  // namespace

TEST_F(RenderTest, aSpriteSheetGivesFramesByNameAndSkipsUnusableEntries) {
    ASSERT_TRUE(h.booted());
    testkit::LogCapture logs;
    // Registered under the name that loadSheet is given below, so the sheet finds its picture in
    // the cache. Its 32 x 16 size is what makes a 999 x 999 frame unusable.
    testkit::addSolidPicture("sheet.png", 32, 16, kGreen);
    std::string plist = testkit::writeTempFile(h.dataDir(), "sheet.plist", kSheet);
    auto& frames = SpriteSheetCache::getInstance();
    EXPECT_EQ(frames.loadSheet(plist, "sheet.png"), 2);
    EXPECT_EQ(logs.countContaining("huge.png"), 1);
    EXPECT_EQ(logs.countContaining("bad.png"), 1);
    SpriteFrame* b = frames.getSpriteFrame("B.png");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isRotated());
    // The rectangle keeps the width and height as written in the sheet. Being turned is reported
    // separately and does not swap them.
    EXPECT_EQ(b->rect(), Rect(16, 0, 8, 4));
    auto letter = Sprite::createFromFrame("A.png");
    EXPECT_EQ(letter->contentSize(), Size(16, 8));
    EXPECT_EQ(letter->texture(), TextureCache::getInstance().get("sheet.png").get());

    // A turned frame is drawn upright: 8 wide and 4 tall on screen.
    auto turned = Sprite::createFromFrame("B.png");
    turned->setPosition(100, 100);
    // Scaled by 10, the frame covers 80 x 40 around (100, 100): x 60 to 140 and y 80 to 120. So x
    // 135 is green and y 125 is black. Drawn 4 wide and 8 tall instead, it would give the opposite
    // at both points.
    turned->setScale(10);
    h.scene()->addChild(turned);
    auto px = h.framePixels();
    EXPECT_EQ(framePixel(px, 100 + 35, 100), kGreen);
    EXPECT_EQ(framePixel(px, 100, 100 + 25), kBlack);
}

TEST_F(RenderTest, aMalformedSheetLoadsNoFramesAndSaysWhy) {
    ASSERT_TRUE(h.booted());
    testkit::addSolidPicture("sheet.png", 32, 16, kGreen);
    struct Case {
        const char* file;
        const char* text;
    } cases[] = {
        {"cut.plist", "<plist><dict><key>frames</key><dict><key>A.png</key><dict>"},
        {"noframes.plist", "<plist><dict><key>metadata</key><dict/></dict></plist>"},
        {"array.plist", "<plist><dict><key>frames</key><array/></dict></plist>"},
        {"empty.plist", ""},
    };
    // Each case gets its own capture, so the single expected line belongs to that file alone and
    // not to an earlier one.
    for (const auto& c : cases) {
        testkit::LogCapture logs;
        std::string path = testkit::writeTempFile(h.dataDir(), c.file, c.text);
        EXPECT_EQ(SpriteSheetCache::getInstance().loadSheet(path, "sheet.png"), 0) << c.file;
        EXPECT_EQ(logs.countContaining(c.file), 1) << c.file;
    }
    // Checked after all the cases, so frames left behind by any half-read sheet would show here.
    EXPECT_EQ(SpriteSheetCache::getInstance().count(), 0u);
    testkit::LogCapture logs;
    EXPECT_EQ(SpriteSheetCache::getInstance().loadSheet(h.dataDir() + "absent.plist"), 0);
    EXPECT_EQ(logs.countContaining("absent.plist"), 1);
}

TEST_F(RenderTest, neighbouringPiecesAtFractionalEdgesLeaveNoGap) {
    ASSERT_TRUE(h.booted());
    // Pieces meeting at uneven positions, like the stretched parts of a nine-slice panel.
    auto white = testkit::addSolidPicture("white", 10, 10, Color4B(255, 255, 255, 255));
    // Each piece starts exactly where the previous one ends, and the scale is the distance divided
    // by the picture's 10 pixels: (133.3 - 100) / 10 = 3.33 for the first. If neighbours rounded a
    // shared edge differently, a black column would appear between them.
    float edges[] = {100.0f, 133.3f, 166.6f, 199.9f, 250.45f, 301.7f};
    for (int i = 0; i + 1 < 6; ++i) {
        auto piece = Sprite::createWithTexture(white);
        piece->setAnchorPoint(Vec2(0, 0));
        piece->setPosition(edges[i], 600.4f);
        piece->setScale((edges[i + 1] - edges[i]) / 10, 3.37f);
        h.scene()->addChild(piece);
    }
    auto px = h.framePixels();
    // Row 615 lies well inside the pieces, which run from 600.4 to about 634. The scan stays just
    // inside the outer ends at 100 and 301.7, so only the inner joins are judged.
    for (int x = 101; x < 301; ++x) EXPECT_EQ(framePixel(px, float(x), 615), Color4B(255, 255, 255, 255)) << x;
}

TEST_F(RenderTest, anEnlargedPictureIsFilteredSmoothlyAndKeepsItsTint) {
    ASSERT_TRUE(h.booted());
    // Two pixels, black and white, drawn 100 times as wide: a filtered picture shades between
    // them, a nearest-pixel one jumps from black to white in the middle.
    const uint8_t rgba[] = {0, 0, 0, 255, 255, 255, 255, 255};
    auto pair = Sprite::createWithTexture(Texture::createFromRGBA(2, 1, rgba));
    pair->setPosition(360, 640);
    // Covers x 260 to 460, with the two source pixels centred at 310 and 410. The samples from 320
    // to 396 lie between those centres, where smooth filtering changes by about 10 levels every 4
    // pixels. A nearest-pixel picture would give no shades at all.
    pair->setScale(100, 40);
    h.scene()->addChild(pair);
    auto tinted = Sprite::createWithTexture(testkit::addSolidPicture("white-dot", 2, 2, Color4B(255, 255, 255, 255)));
    tinted->setPosition(360, 300);
    tinted->setScale(30);
    // The tint multiplies the texture's colour, so white turns pure red. Any other result means
    // that the tint was lost or mixed in differently.
    tinted->setColor(Color3B(255, 0, 0));
    h.scene()->addChild(tinted);
    auto px = h.framePixels();
    int shades = 0;
    for (int x = 320; x < 400; x += 4) {
        Color4B c = framePixel(px, float(x), 640);
        if (c.r > 20 && c.r < 235) ++shades;
    }
    EXPECT_GT(shades, 5) << "no shades between the two pixels: the picture was not filtered";
    EXPECT_EQ(framePixel(px, 360, 300), Color4B(255, 0, 0, 255));
    EXPECT_EQ(framePixel(px, 160, 640), kBlack);  // outside the picture
}

TEST_F(RenderTest, anEnlargedPictureGetsNoDarkFringeFromItsTransparentPixels) {
    ASSERT_TRUE(h.booted());
    // A white pixel beside a transparent one stored as black (as picture files store them),
    // drawn large over a white background: the blend at the edge must stay white, not grey.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    const uint8_t rgba[] = {255, 255, 255, 255, 0, 0, 0, 0};
    std::memcpy(s->pixels, rgba, sizeof rgba);
    // Goes through the surface conversion, which has to deal with the hidden black. Filtered as
    // stored, the midpoint would be grey 127 at half opacity, and over white that gives about 191.
    // The limit of 245 below rejects it.
    auto picture = textureFromSurface(s);
    SDL_FreeSurface(s);
    auto back = Sprite::createWithTexture(testkit::addSolidPicture("white-back", 4, 4, Color4B(255, 255, 255, 255)));
    // Added before the edge picture, so it lies beneath it. At 400 x 400 it reaches past the 200 x
    // 40 picture on all sides, and no probe can meet the black background.
    back->setPosition(360, 640);
    back->setScale(100);
    h.scene()->addChild(back);
    auto edge = Sprite::createWithTexture(picture);
    edge->setPosition(360, 640);
    edge->setScale(100, 40);
    h.scene()->addChild(edge);
    auto px = h.framePixels();
    for (int x = 280; x < 440; x += 4) {
        Color4B c = framePixel(px, float(x), 640);
        EXPECT_GT(c.r, 245) << x;
        EXPECT_GT(c.g, 245) << x;
    }
}

TEST_F(RenderTest, aPictureShippedLargerLaysOutAtItsPointsAndKeepsAllItsPixels) {
    ASSERT_TRUE(h.booted());
    // The puzzle pictures are shipped as "sun@3x.png"; asked for by the name the chapter gives.
    auto sprite = Sprite::create("figures/sun.png");
    ASSERT_TRUE(sprite && sprite->texture());
    EXPECT_EQ(sprite->texture()->contentScale(), 3.0f);
    EXPECT_EQ(sprite->texture()->width(), 420);
    EXPECT_EQ(sprite->contentSize().width, 140.0f);
    EXPECT_EQ(sprite->contentSize().height, 140.0f);
    EXPECT_EQ(sprite->texture()->name(), "figures/sun.png");
    // A part of it is given in pixels and lays out in points.
    sprite->setTextureRect(Rect(0, 0, 210, 105));
    EXPECT_EQ(sprite->contentSize().width, 70.0f);
    EXPECT_EQ(sprite->contentSize().height, 35.0f);
    // A picture without a larger file, and names that state their scale.
    auto plain = Sprite::create("res/background.png");
    ASSERT_TRUE(plain && plain->texture());
    EXPECT_EQ(plain->texture()->contentScale(), 1.0f);
    EXPECT_EQ(plain->contentSize().width, float(plain->texture()->width()));
    struct Case {
        const char* name;
        float scale;
    } cases[] = {{"a@2x.png", 2}, {"dir/b@3x.jpg", 3}, {"c.png", 1}, {"d@9x.png", 1}, {"x@3x", 1}};
    for (const Case& c : cases) EXPECT_EQ(TextureCache::scaleInName(c.name), c.scale) << c.name;
}
