// Fallback terrain and frost masks built from the valid-tile map.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "compute/valid_tiles_mask.h"

namespace orvane {
namespace {

// Builds the two fallback masks from small hand-made tile maps and compares every cell with
// rectangles worked out by hand. Each update() takes the world size, the map and the tile grid,
// and the getters then hand out pointers to cached masks. Those pointers are compared as well as
// the contents, to tell a reused vector from a rebuilt one. A mask exists once a world size is
// set, even without a usable map, and clear() takes it away.
TEST(ValidTilesMask, MarksCellsOfMissingTilesOnly) {
    struct Case {
        const char* what;
        int width, height, tilesX, tilesY;
        std::vector<uint8_t> map;
        bool giveMap;
        // Cells expected at 255: [x0, x1) x [y0, y1) rectangles.
        std::vector<std::array<int, 4>> marked;
    };
    // Map entries run row by row and 0 means missing. Entry 5 of a 3x2 grid is column 2, row 1: x
    // 256..384 and y 128..256, cut to the 300x200 world.
    const std::vector<Case> cases = {
        {"edge tile of a 300x200 world", 300, 200, 3, 2, {255, 255, 255, 255, 255, 0}, true, {{256, 300, 128, 200}}},
        {"first tile", 300, 200, 3, 2, {0, 255, 255, 255, 255, 255}, true, {{0, 128, 0, 128}}},
        {"two tiles", 256, 256, 2, 2, {255, 0, 0, 255}, true, {{128, 256, 0, 128}, {0, 128, 128, 256}}},
        {"no map", 300, 200, 3, 2, {}, false, {}},
        {"map of the wrong length", 300, 200, 3, 2, {0, 0, 0}, true, {}},
        {"map larger than the world", 100, 100, 3, 3, {255, 0, 0, 0, 0, 0, 0, 0, 0}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ValidTilesMask m;
        m.update(c.width, c.height, c.giveMap ? &c.map : nullptr, 128, c.tilesX, c.tilesY);
        auto t = m.terrainFallback();
        auto f = m.frostFallback();
        ASSERT_TRUE(t && f);
        ASSERT_EQ(t->size(), static_cast<size_t>(c.width * c.height));
        EXPECT_EQ(*t, *f);
        EXPECT_NE(t, f) << "the two masks are cached separately";
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                bool want = false;
                for (const auto& r : c.marked) want |= x >= r[0] && x < r[1] && y >= r[2] && y < r[3];
                ASSERT_EQ((*t)[y * c.width + x], want ? 255 : 0) << x << "," << y;
            }
    }
}

TEST(ValidTilesMask, CachesUntilSomethingChanges) {
    ValidTilesMask m;
    std::vector<uint8_t> map = {255, 0};
    m.update(256, 128, &map, 128, 2, 1);
    // Held across the later updates, so its address and old contents can still be checked after
    // the mask changes.
    auto first = m.terrainFallback();
    m.update(256, 128, &map, 128, 2, 1);
    EXPECT_EQ(m.terrainFallback(), first) << "identical arguments keep the cached vector";

    std::vector<uint8_t> other = {0, 255};
    m.update(256, 128, &other, 128, 2, 1);
    auto changed = m.terrainFallback();
    EXPECT_NE(changed, first);
    EXPECT_EQ((*changed)[0], 255);
    EXPECT_EQ((*first)[0], 0) << "a vector once handed out is never rewritten";

    m.update(256, 128, nullptr, 128, 2, 1);
    EXPECT_EQ((*m.terrainFallback())[0], 0) << "dropping the map gives all zeros";
}

TEST(ValidTilesMask, NoWorldGivesNull) {
    ValidTilesMask m;
    EXPECT_EQ(m.terrainFallback(), nullptr);
    // No map and no tiles, yet a 64x64 world is enough for a mask.
    m.update(64, 64, nullptr, 128, 0, 0);
    ASSERT_NE(m.terrainFallback(), nullptr);
    m.clear();
    EXPECT_EQ(m.terrainFallback(), nullptr);
    EXPECT_EQ(m.frostFallback(), nullptr);
}

}  // namespace
}  // namespace orvane
