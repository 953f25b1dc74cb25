// The world's grids from tiles and back: placement at the smallest tile
// corner with clipping, the presence map, snow and terrain maps, layer
// values for layer nodes, and the tiles cut for the uploads.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "worldpainter/export_tiles.h"
#include "worldpainter/layer_data.h"
#include "worldpainter/terrain_color_image.h"
#include "worldpainter/world_assembly.h"

namespace orvane {
namespace {

// A tile whose heights encode their own tile and cell: tile id * 10000 +
// row * 100 + column.
TileData tileAt(std::int32_t x, std::int32_t y, int n, float id) {
    TileData t;
    t.x = x;
    t.y = y;
    t.heights.resize(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) t.heights[static_cast<std::size_t>(j + i * n)] = id * 10000 + i * 100 + j;
    t.terrain.assign(static_cast<std::size_t>(n) * n, static_cast<std::uint8_t>(id));
    t.frost.assign(static_cast<std::size_t>(n) * n, 1);
    return t;
}

LayerTile byteTile(std::int32_t x, std::int32_t y, int n, std::vector<std::uint8_t> cells) {
    cells.resize(static_cast<std::size_t>(n) * n, cells.empty() ? 0 : cells.back());
    return LayerTile{x, y, std::move(cells)};
}

TEST(WorldAssembly, NegativeTileCoordinatesFillTheWorldFromTheSmallestCorner) {
    const int n = 128;
    std::vector<TileData> tiles = {tileAt(-2, -3, n, 1), tileAt(-1, -3, n, 2), tileAt(-2, -2, n, 3),
                                   tileAt(-1, -2, n, 4)};
    const AssembledHeights w = assembleWorldHeights(tiles, 256, 256, n);
    ASSERT_EQ(w.heightmap.size(), 256u * 256u);
    EXPECT_EQ(w.presence, std::vector<std::uint8_t>(4, 255));
    auto at = [&](int x, int z) { return w.heightmap[static_cast<std::size_t>(x + 256 * z)]; };
    // Tile (-2, -3) covers cells 0..127 of rows 0..127.
    EXPECT_EQ(at(0, 0), 10000.0f);
    EXPECT_EQ(at(127, 127), 10000.0f + 127 * 100 + 127);
    EXPECT_EQ(at(128, 0), 20000.0f);
    EXPECT_EQ(at(5, 130), 30000.0f + 2 * 100 + 5);
    EXPECT_EQ(at(255, 255), 40000.0f + 127 * 100 + 127);
}

TEST(WorldAssembly, AWorldNotAWholeNumberOfTilesClipsTheLastTiles) {
    const int n = 4;
    std::vector<TileData> tiles;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) tiles.push_back(tileAt(10 + x, 20 + y, n, static_cast<float>(1 + x + 3 * y)));
    const AssembledHeights w = assembleWorldHeights(tiles, 10, 6, n);
    EXPECT_EQ(w.tilesAcross, 3);
    EXPECT_EQ(w.tilesDown, 2);
    ASSERT_EQ(w.heightmap.size(), 60u);
    // Cell (9, 5) is row 1, column 1 of the last tile.
    EXPECT_EQ(w.heightmap[9 + 10 * 5], 60000.0f + 100 + 1);
    EXPECT_EQ(w.presence, std::vector<std::uint8_t>(6, 255));
}

TEST(WorldAssembly, TilesOutsideTheGridOrWithFarCoordinatesWriteNothingOutside) {
    const int n = 4;
    // A tile beyond the grid, one at the far end of the int range and one
    // with a short height array: none may write outside the world or read
    // past its arrays, and the far tile leaves the presence map alone.
    std::vector<TileData> tiles = {tileAt(0, 0, n, 1), tileAt(5, 0, n, 2), tileAt(INT32_MAX, INT32_MAX, n, 3),
                                   tileAt(1, 0, n, 4)};
    tiles[3].heights.resize(3);
    const AssembledHeights w = assembleWorldHeights(tiles, 8, 4, n);
    EXPECT_EQ(w.presence, (std::vector<std::uint8_t>{255, 255}));
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 8; ++x) {
            const float expect = x < 4 ? 10000.0f + z * 100 + x : 0.0f;  // tile (1, 0) was too short
            EXPECT_EQ(w.heightmap[static_cast<std::size_t>(x + 8 * z)], expect) << x << "," << z;
        }

    // The smallest corner at INT32_MIN with a tile at INT32_MAX: the offset
    // does not fit 32 bits.
    std::vector<TileData> far = {tileAt(INT32_MIN, INT32_MIN, n, 1), tileAt(INT32_MAX, INT32_MIN, n, 2)};
    const AssembledHeights f = assembleWorldHeights(far, 8, 4, n);
    EXPECT_EQ(f.presence, (std::vector<std::uint8_t>{255, 0}));
    EXPECT_EQ(f.heightmap[4], 0.0f);
}

TEST(WorldAssembly, NoWorldOrNoTileSizeGivesEmptyGrids) {
    std::vector<TileData> tiles = {tileAt(0, 0, 4, 1)};
    EXPECT_TRUE(assembleWorldHeights(tiles, 0, 4, 4).heightmap.empty());
    const AssembledHeights w = assembleWorldHeights(tiles, 4, 4, 0);
    EXPECT_TRUE(w.presence.empty());
    EXPECT_EQ(w.heightmap, std::vector<float>(16, 0.0f));
}

TEST(WorldAssembly, SnowMaskTerrainMapAndFrostMap) {
    const int n = 2;
    std::vector<TileData> world = {tileAt(3, 3, n, 1), tileAt(4, 3, n, 2)};
    const WorldPlacement p = makeWorldPlacement(world, 3, 2, n);  // clips the second tile's right column
    std::vector<LayerTile> frost = {byteTile(3, 3, n, {0, 1, 254, 255}), byteTile(4, 3, n, {255, 7, 0, 1})};
    const std::vector<std::uint8_t> snow = buildSnowMask(frost, p, 6);
    EXPECT_EQ(snow, (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 0}));
    EXPECT_TRUE(buildSnowMask({}, p, 6).empty());
    EXPECT_TRUE(buildSnowMask(frost, p, 0).empty());

    std::vector<LayerTile> terrain, frostTiles;
    splitTerrainAndFrostTiles(world, terrain, frostTiles);
    ASSERT_EQ(terrain.size(), 2u);
    ASSERT_EQ(frostTiles.size(), 2u);
    auto map = placeTerrainTiles({byteTile(3, 3, n, {9, 9, 9, 9})}, p);
    ASSERT_TRUE(map);
    EXPECT_EQ(*map, (std::vector<std::uint8_t>{9, 9, 255, 9, 9, 255}));
    EXPECT_FALSE(placeTerrainTiles({}, p));

    auto frostMap = frostMapFromSnowMask(snow, p);
    ASSERT_TRUE(frostMap);
    EXPECT_EQ(*frostMap, snow);
    EXPECT_FALSE(frostMapFromSnowMask({1, 0}, p));

    releaseTileArrays(world);
    EXPECT_EQ(world[1].x, 4);
    EXPECT_TRUE(world[1].heights.empty());
    EXPECT_EQ(world[1].heights.capacity(), 0u);
    EXPECT_EQ(world[1].terrain.capacity(), 0u);
}

// ---------------------------------------------------------------- layers

TEST(LayerData, ParameterIndicesTruncateSafely) {
    struct Case {
        std::optional<float> v;
        int expect;
    };
    const Case cases[] = {{std::nullopt, 0}, {3.9f, 3}, {-0.5f, 0}, {-1.0f, -1},
                          {std::numeric_limits<float>::quiet_NaN(), -1}, {1e20f, INT_MAX}, {-1e20f, INT_MIN}};
    for (const Case& c : cases) EXPECT_EQ(paramIndex(c.v), c.expect) << (c.v ? *c.v : -999.0f);

    const std::vector<LayerInfo> layers = {{"Frost", 1}, {"Annotations", 15}};
    EXPECT_EQ(chosenLayer(1.0f, layers), &layers[1]);
    EXPECT_EQ(chosenLayer(2.0f, layers), nullptr);
    EXPECT_EQ(chosenLayer(1e20f, layers), nullptr);
    const std::vector<AnnotationColor> colors = {{3, "Red", 0xFF0000}, {7, "Blue", 0xFF}};
    EXPECT_EQ(chosenAnnotationValue(layers[1], 1.0f, colors), 7);
    EXPECT_EQ(chosenAnnotationValue(layers[1], std::nullopt, colors), 3);
    EXPECT_EQ(chosenAnnotationValue(layers[1], 5.0f, colors), -1);
    EXPECT_EQ(chosenAnnotationValue(layers[0], 1.0f, colors), -1);
}

TEST(LayerData, CellBytesBecomeValuesByLayerKind) {
    const int n = 2;
    const std::vector<TileData> world = {tileAt(0, 0, n, 1), tileAt(1, 0, n, 2)};
    struct Case {
        const char* what;
        int maxValue, annotation;
        std::vector<std::uint8_t> bytes;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"on/off", 1, -1, {0, 1, 7, 0}, {0, 1, 1, 0}},
        {"graded", 15, -1, {0, 8, 15, 0}, {0, 8.0f / 15.0f, 1, 0}},
        {"graded 0..255", 255, -1, {0, 8, 255, 128}, {0, 8.0f / 255.0f, 1, 128.0f / 255.0f}},
        {"graded 0..7", 7, -1, {0, 3, 7, 1}, {0, 3.0f / 7.0f, 1, 1.0f / 7.0f}},
        {"annotation 3", 15, 3, {3, 2, 4, 255}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto s = buildLayerSourceState("L", c.annotation, c.maxValue, {byteTile(1, 0, n, c.bytes)}, world, 4, 2, n);
        ASSERT_TRUE(s->loaded);
        EXPECT_EQ(s->name, "L");
        EXPECT_EQ(s->annotationValue, c.annotation);
        // The tile lands in columns 2..3; columns 0..1 had no layer tile.
        const std::vector<float> expect = {0, 0, c.values[0], c.values[1], 0, 0, c.values[2], c.values[3]};
        EXPECT_EQ(s->values, expect) << c.what;
    }
}

TEST(LayerData, OriginFollowsTheWorldTilesAndDropsCellsOutsideIt) {
    const int n = 2;
    const std::vector<TileData> world = {tileAt(5, 5, n, 1)};
    // A layer tile left of the world, one far away and one on it.
    const std::vector<LayerTile> tiles = {byteTile(4, 5, n, {1}), byteTile(INT32_MIN, INT32_MAX, n, {1}),
                                          byteTile(5, 5, n, {0, 1, 1, 0})};
    auto s = buildLayerSourceState("L", -1, 1, tiles, world, 2, 2, n);
    EXPECT_EQ(s->values, (std::vector<float>{0, 1, 1, 0}));
    // Without world tiles the layer's own tiles give the origin.
    auto own = buildLayerSourceState("L", -1, 1, {byteTile(-7, 2, n, {0, 1, 1, 1})}, {}, 2, 2, n);
    EXPECT_EQ(own->values, (std::vector<float>{0, 1, 1, 1}));

    EXPECT_TRUE(layerStateIsCurrent(s.get(), "L", -1));
    EXPECT_FALSE(layerStateIsCurrent(s.get(), "L", 3));
    EXPECT_FALSE(layerStateIsCurrent(s.get(), "M", -1));
    EXPECT_FALSE(layerStateIsCurrent(nullptr, "L", -1));
    LayerSourceState unloaded;
    unloaded.name = "L";
    EXPECT_FALSE(layerStateIsCurrent(&unloaded, "L", -1));
}

// ---------------------------------------------------------------- exports

TEST(ExportTiles, CellsOutsideTheWorldGoOutAsFillValues) {
    const int n = 2;
    // A 3 x 3 world in 2 x 2 tiles starting at tile (-1, 4).
    const std::vector<TileData> world = {tileAt(-1, 4, n, 1), tileAt(0, 4, n, 2), tileAt(-1, 5, n, 3),
                                         tileAt(0, 5, n, 4)};
    std::vector<float> heights(9);
    std::vector<std::uint8_t> terrain(9), frost = {0, 1, 2, 254, 255, 0, 1, 1, 1};
    for (int i = 0; i < 9; ++i) {
        heights[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
        terrain[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(10 + i);
    }
    std::vector<HeightTile> ht;
    ASSERT_TRUE(cutHeightTiles(heights, world, 3, 3, n, ht));
    ASSERT_EQ(ht.size(), 4u);
    EXPECT_EQ(ht[0].tileX, -1);
    EXPECT_EQ(ht[0].heights, (std::vector<float>{1, 2, 4, 5}));
    EXPECT_EQ(ht[1].heights, (std::vector<float>{3, 0, 6, 0}));
    EXPECT_EQ(ht[3].heights, (std::vector<float>{9, 0, 0, 0}));

    std::vector<LayerTile> tt;
    ASSERT_TRUE(cutTerrainTiles(terrain, world, 3, 3, n, tt));
    EXPECT_EQ(tt[1].cells, (std::vector<std::uint8_t>{12, 255, 15, 255}));

    std::vector<LayerTile> ft;
    ASSERT_TRUE(cutFrostTiles(frost, world, 3, 3, n, ft));
    EXPECT_EQ(ft[0].cells, (std::vector<std::uint8_t>{0, 1, 1, 255}));
    EXPECT_EQ(ft[1].cells, (std::vector<std::uint8_t>{1, 255, 0, 255}));

    // A buffer smaller than the world is refused rather than read past its end.
    heights.pop_back();
    EXPECT_FALSE(cutHeightTiles(heights, world, 3, 3, n, ht));
    EXPECT_TRUE(ht.empty());
}

TEST(ExportTiles, MaskValuesQuantiseByLayerKind) {
    struct Case {
        float v;
        int maxValue, annotation;
        float threshold;
        int expect;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        // An on/off layer gets the node's mask as it is: the threshold was
        // applied by the node, so 1 stays 1 even at threshold 1.
        {0.0f, 1, 0, 0.0f, 0},   {1.0f, 1, 0, 0.5f, 1},    {1.0f, 1, 0, 1.0f, 1},   {0.0f, 1, 0, 1.0f, 0},
        {1.7f, 15, 0, 0.5f, 15}, {-0.2f, 15, 0, 0.5f, 0},  {0.5f, 15, 0, 0.5f, 8},  {0.03f, 15, 0, 0.5f, 0},
        // Other graded layers: the nearest of 0..maxValue.
        {0.5f, 7, 0, 0.5f, 4},   {3.0f / 7.0f, 7, 0, 0.5f, 3}, {1.0f, 255, 0, 0.5f, 255},
        {128.0f / 255.0f, 255, 0, 0.5f, 128}, {2.0f, 255, 0, 0.5f, 255}, {0.5f, 0, 0, 0.5f, 8},
        {0.4f, 15, 3, 0.5f, 255}, {0.6f, 15, 3, 0.5f, 3},  {nan, 15, 0, 0.5f, 0},   {nan, 1, 0, 0.5f, 0},
    };
    for (const Case& c : cases) {
        MaskExportRequest r;
        r.maxValue = c.maxValue;
        r.annotationValue = c.annotation;
        r.threshold = c.threshold;
        EXPECT_EQ(quantizeMaskValue(c.v, r), c.expect) << c.v << " max " << c.maxValue << " ann " << c.annotation;
    }
    const std::vector<TileData> world = {tileAt(0, 0, 2, 1)};
    std::vector<LayerTile> tiles;
    MaskExportRequest r;
    r.maxValue = 1;
    ASSERT_TRUE(quantizeMaskTiles({0.9f, 0.1f, 0.9f}, r, world, 3, 1, 2, tiles));
    EXPECT_EQ(tiles[0].cells, (std::vector<std::uint8_t>{1, 0, 255, 255}));
}

TEST(ExportTiles, RequestFromTheLayerNodeParameters) {
    const std::vector<LayerInfo> layers = {{"Frost", 1}, {"Trees", 15}, {"Annotations", 15}};
    const std::vector<AnnotationColor> colors = {{4, "Red", 0}, {9, "Blue", 0}};
    MaskExportRequest r;
    ASSERT_TRUE(buildMaskExportRequest(1.0f, std::nullopt, std::nullopt, layers, colors, r));
    EXPECT_EQ(r.layerName, "Trees");
    EXPECT_EQ(r.maxValue, 15);
    EXPECT_EQ(r.threshold, 0.5f);
    EXPECT_EQ(r.annotationValue, 0);
    ASSERT_TRUE(buildMaskExportRequest(2.9f, 0.25f, std::nullopt, layers, colors, r));
    EXPECT_EQ(r.annotationValue, 4);  // no "Color": the first colour
    EXPECT_EQ(r.threshold, 0.25f);
    ASSERT_TRUE(buildMaskExportRequest(2.0f, std::nullopt, 1.0f, layers, colors, r));
    EXPECT_EQ(r.annotationValue, 9);
    ASSERT_TRUE(buildMaskExportRequest(2.0f, std::nullopt, 2.0f, layers, colors, r));
    EXPECT_EQ(r.annotationValue, 0);
    ASSERT_TRUE(buildMaskExportRequest(-0.5f, std::nullopt, std::nullopt, layers, colors, r));
    EXPECT_EQ(r.layerName, "Frost");
    EXPECT_FALSE(buildMaskExportRequest(3.0f, std::nullopt, std::nullopt, layers, colors, r));
    EXPECT_FALSE(buildMaskExportRequest(0.0f, std::nullopt, std::nullopt, {}, colors, r));
}

// ---------------------------------------------------------------- colours

TEST(TerrainColorImage, TableColoursAndResolverAtAbsoluteBlockPositions) {
    const std::vector<TerrainTypeInfo> types = {
        {"a", "A", 7, 0x010203}, {"b", "B", 7, 0x0A0B0C}, {"c", "C", 300, 0xFFFFFF}, {"d", "D", -1, 0xFFFFFF}};
    const auto table = terrainColorTable(types);
    EXPECT_EQ(table[7], 0x0A0B0Cu);
    EXPECT_EQ(table[255], 0u);

    // Two alternating colours by layer: ordinal 1 bands along x, ordinal 2
    // along z, so a cell's colour tells which block coordinate it got.
    constexpr std::uint32_t A = 0x112233, B = 0x445566;
    const std::string rows = "\"rows\":[{\"rgb\":" + std::to_string(A) + "},{\"rgb\":" + std::to_string(B) + "}]";
    MixedMaterialResolver r;
    r.init(parseCustomTerrainDefs(
               "{\"customIndex\":0,\"ordinal\":1,\"mode\":\"LAYERED\",\"repeat\":true,\"layerXSlope\":1," + rows +
               "}{\"customIndex\":1,\"ordinal\":2,\"mode\":\"LAYERED\",\"repeat\":true,\"layerYSlope\":1," + rows +
               "}"),
           0);
    const int n = 3;
    const std::vector<TileData> world = {tileAt(-3, 5, n, 1)};
    const WorldPlacement p = makeWorldPlacement(world, 3, 3, n);
    const std::vector<LayerTile> terrain = {byteTile(-3, 5, n, {1, 1, 1, 2, 2, 2, 7, 7, 7})};
    std::vector<float> preview(9, 0.0f);
    preview[3] = 1.0f;  // cell (0, 1)
    const std::vector<std::uint8_t> img = paintTerrainColorImage(types, terrain, p, &r, &preview, {});
    ASSERT_EQ(img.size(), 27u);
    auto colourAt = [&](int x, int z) {
        const std::size_t i = static_cast<std::size_t>(x + 3 * z) * 3;
        return (std::uint32_t(img[i]) << 16) | (std::uint32_t(img[i + 1]) << 8) | img[i + 2];
    };
    // Block x = -9, -8, -7 (odd gives A); block z = 16 (even gives B), plus
    // the preview height 1 at (0, 1).
    EXPECT_EQ(colourAt(0, 0), A);
    EXPECT_EQ(colourAt(1, 0), B);
    EXPECT_EQ(colourAt(2, 0), A);
    EXPECT_EQ(colourAt(0, 1), A);
    EXPECT_EQ(colourAt(1, 1), B);
    // Unknown to the resolver: the table colour, counted as a miss.
    EXPECT_EQ(colourAt(2, 2), 0x0A0B0Cu);
    EXPECT_EQ(r.misses(), 3);

    // Without the resolver only the table counts; uncovered cells stay black.
    const WorldPlacement wide = makeWorldPlacement(world, 4, 3, n);
    const std::vector<std::uint8_t> plain = paintTerrainColorImage(types, terrain, wide, nullptr, nullptr, {});
    ASSERT_EQ(plain.size(), 36u);
    EXPECT_EQ(plain[(3 + 4 * 2) * 3 + 0], 0);
    EXPECT_EQ(plain[(2 + 4 * 2) * 3 + 2], 0x0C);
    EXPECT_EQ(plain[0], 0);  // ordinal 1 has no terrain type
}

}  // namespace
}  // namespace orvane
