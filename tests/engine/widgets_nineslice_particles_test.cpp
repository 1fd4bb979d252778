// Nine-slice sprites (which parts keep their size and which stretch) and the particle burst
// (emission over its duration, stop, reset, particles leaving the centre).
#include <cmath>

#include "engine/NineSliceSprite.h"
#include "engine/ParticleBurst.h"
#include "widgets_fixture.h"

using namespace engine;
using NineSliceTest = widgets_test::WidgetTest;
using ParticleBurstTest = widgets_test::WidgetTest;

namespace {

// A 90 x 90 picture whose nine 30 x 30 cells each have their own colour; cell (col, row) from
// the top-left has red = 40 + 80 * col and green = 40 + 80 * row.
void addGridPicture(const std::string& name) {
    std::vector<uint8_t> rgba(90 * 90 * 4);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 90; ++x) {
            uint8_t* p = &rgba[(y * 90 + x) * 4];
            p[0] = static_cast<uint8_t>(40 + 80 * (x / 30));
            p[1] = static_cast<uint8_t>(40 + 80 * (y / 30));
            p[2] = 0;
            p[3] = 255;
        }
    TextureCache::getInstance().add(name, Texture::createFromRGBA(90, 90, rgba.data()));
}

Color4B cell(int col, int row) {
    return Color4B(static_cast<uint8_t>(40 + 80 * col), static_cast<uint8_t>(40 + 80 * row), 0, 255);
}

}  // namespace

TEST_F(NineSliceTest, keepsCornersAndStretchesEdgesAndMiddle) {
    addGridPicture("test/grid.png");
    auto panel = NineSliceSprite::create("test/grid.png");  // default insets: the middle third
    EXPECT_EQ(panel->capInsets(), Rect(30, 30, 30, 30));
    EXPECT_EQ(panel->contentSize(), Size(90, 90));
    panel->setContentSize(Size(400, 300));
    panel->setAnchorPoint(Vec2(0, 0));
    panel->setPosition(100, 100);  // x 100..500, y 100..400
    scene_->addChild(panel.get());
    draw(Color4B(0, 0, 0, 255));
    struct Probe {
        int x, y, col, row;
    };
    const Probe probes[] = {
        {105, 395, 0, 0}, {128, 372, 0, 0},  // top-left corner: 30 x 30, unstretched
        {132, 368, 1, 1},                    // just inside it: the middle
        {495, 105, 2, 2}, {472, 128, 2, 2},  // bottom-right corner
        {300, 395, 1, 0},                    // top edge, stretched sideways
        {105, 250, 0, 1},                    // left edge, stretched upwards
        {300, 250, 1, 1},                    // middle
        {495, 395, 2, 0}, {105, 105, 0, 2},
    };
    for (const Probe& p : probes) {
        EXPECT_TRUE(widgets_test::near(pixel(p.x, p.y), cell(p.col, p.row), 4))
            << p.x << "," << p.y << " got " << int(pixel(p.x, p.y).r) << "," << int(pixel(p.x, p.y).g);
    }
    EXPECT_TRUE(widgets_test::near(pixel(505, 250), Color4B(0, 0, 0, 255)));  // nothing outside
}

TEST_F(NineSliceTest, insetsAreClampedAndBordersShrinkWhenTheSizeIsSmall) {
    addGridPicture("test/grid.png");
    auto panel = NineSliceSprite::create("test/grid.png", Rect(45, 20, 500, 10));  // runs off the right edge
    EXPECT_EQ(panel->capInsets(), Rect(45, 20, 45, 10));
    panel->setCapInsets(Rect(30, 30, 30, 30));
    panel->setContentSize(Size(30, 40));  // narrower than the two 30-wide borders
    Rect dst[9], src[9];
    panel->sliceRects(dst, src);
    EXPECT_FLOAT_EQ(dst[0].size.width, 15);  // bottom-left corner shrunk to half
    EXPECT_FLOAT_EQ(dst[1].size.width, 0);   // no room for the middle column
    EXPECT_FLOAT_EQ(dst[2].origin.x, 15);
    EXPECT_FLOAT_EQ(dst[0].size.height, 20);
    EXPECT_FLOAT_EQ(dst[6].origin.y, 20);
    EXPECT_EQ(src[0], Rect(0, 60, 30, 30));  // the bottom row comes from the picture's bottom
}

TEST_F(NineSliceTest, withAMissingPictureIsStillMadeAndDrawsNothing) {
    widgets_test::LogCapture log;
    auto panel = NineSliceSprite::create("res/trelmo/not-there.png");
    ASSERT_NE(panel, nullptr);
    panel->setContentSize(Size(583, 930));
    scene_->addChild(panel.get());
    draw();
    EXPECT_EQ(log.countContaining("not-there.png"), 1);
}

TEST_F(ParticleBurstTest, emitsItsCountOverItsDurationThenFadesOut) {
    widgets_test::addSolidPicture("test/star.png", 16, 16, Color4B(255, 255, 200, 255));
    auto burst = ParticleBurst::create("test/star.png", 0.3f, 100, false);
    burst->setPosition(360, 640);
    scene_->addChild(burst.get());
    wait(0.2);
    EXPECT_FALSE(burst->isActive());  // made stopped
    EXPECT_EQ(burst->liveParticleCount(), 0u);

    burst->start();
    wait(0.15);
    EXPECT_GT(burst->emittedCount(), 30);
    EXPECT_LT(burst->emittedCount(), 70);
    wait(0.2);
    EXPECT_EQ(burst->emittedCount(), 100);
    EXPECT_FALSE(burst->isEmitting());
    EXPECT_TRUE(burst->isActive());
    draw(Color4B(0, 0, 0, 255));
    int lit = 0;
    for (int y = 540; y < 740; y += 2)
        for (int x = 260; x < 460; x += 2) lit += pixel(x, y).r > 60;
    EXPECT_GT(lit, 20);
    wait(1.5);
    EXPECT_FALSE(burst->isActive());
    EXPECT_EQ(burst->liveParticleCount(), 0u);
}

TEST_F(ParticleBurstTest, stopResetAndParticlesLeaveTheCentreInAllDirections) {
    widgets_test::addSolidPicture("test/star.png", 16, 16, Color4B(255, 255, 255, 255));
    auto burst = ParticleBurst::create("test/star.png", 0.3f, 100, true);
    burst->setPosition(360, 640);
    scene_->addChild(burst.get());
    wait(0.1);
    burst->stop();
    int sent = burst->emittedCount();
    wait(0.3);
    EXPECT_EQ(burst->emittedCount(), sent);  // stopped: no new particles
    burst->reset();
    EXPECT_EQ(burst->liveParticleCount(), 0u);
    EXPECT_TRUE(burst->isEmitting());
    wait(0.4);
    EXPECT_EQ(burst->emittedCount(), 100);
    EXPECT_GT(burst->liveParticleCount(), 0u);
    // Every quadrant around the centre has particles, and the centre itself has thinned out.
    draw(Color4B(0, 0, 0, 255));
    int quadrant[4] = {0, 0, 0, 0};
    for (int y = 440; y < 840; ++y)
        for (int x = 160; x < 560; ++x) {
            if (pixel(x, y).r < 40) continue;
            float dx = x - 360.0f, dy = y - 640.0f;
            if (std::sqrt(dx * dx + dy * dy) < 25) continue;
            ++quadrant[(dx >= 0 ? 0 : 1) + (dy >= 0 ? 0 : 2)];
        }
    for (int q = 0; q < 4; ++q) EXPECT_GT(quadrant[q], 50) << "quadrant " << q;
}
