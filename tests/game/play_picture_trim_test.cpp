// The puzzle screen stays up from level to level; the pictures of a solved level leave the
// texture cache when the next level's come in, so memory stays flat over any number of levels.
#include "play_fixture.h"

#include "engine/Renderer.h"

namespace {

class PictureTrim : public PlayFixture {};

TEST_F(PictureTrim, aSolvedLevelsPicturesLeaveTheCacheWhenTheNextLevelShows) {
    boot();
    engine::TextureCache& cache = engine::TextureCache::getInstance();
    size_t cached = 0;
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE("level " + std::to_string(n));
        GameScene* s = scene();
        const std::string first = s->currentLevel()->getFileName1(), second = s->currentLevel()->getFileName2();
        ASSERT_TRUE(cache.get(first));
        ASSERT_TRUE(cache.get(second));
        if (n == 1) cached = cache.count();
        // The cache holds no more on each level than on the first (less when levels share one).
        EXPECT_LE(cache.count(), cached);
        spell(word());
        harness->wait(2.6);
        ASSERT_TRUE(resultLayer()->isVisible());
        harness->tapNode(resultLayer()->btnNext);
        harness->wait(0.5);
        // Levels may share a picture: only those the new level does not show go.
        for (const std::string& old : {first, second}) {
            bool shown = old == s->currentLevel()->getFileName1() || old == s->currentLevel()->getFileName2();
            EXPECT_EQ(bool(cache.get(old)), shown) << old;
        }
    }
}

}  // namespace
