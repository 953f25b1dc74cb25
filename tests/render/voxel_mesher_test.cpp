// CPU block mesher: vertex packing, the column model, the tile greedy mesher
// against a brute-force unit-face reference on small grids, tiling, worker
// counts and levels of detail.
#include "render/tile_builder.h"
#include "render/voxel_mesh.h"
#include "render/voxel_mesh_builder.h"

#include "render/voxel_reference.h"

#include "app/core/logger.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace orvane {
namespace {

using test::Columns;
using test::UnitFace;

TEST(PackedVoxelVertex, PacksAndUnpacksTheDocumentedBits) {
    const PackedVoxelVertex v = PackedVoxelVertex::pack(-3, 99, 5, 7, 2);
    EXPECT_EQ(v.word0, (5u << 16) | (static_cast<uint32_t>(-3) & 0xFFFFu));
    EXPECT_EQ(v.word1, (170u << 24) | (7u << 16) | 99u);
    EXPECT_EQ(v.x(), -3);
    EXPECT_EQ(v.z(), 5);
    EXPECT_FLOAT_EQ(v.y(), 12.375f);
    EXPECT_EQ(v.ordinal(), 7);
    EXPECT_EQ(v.ao(), 2);
    // No clamping: 40000 eighths keep their low 16 bits and read back negative.
    EXPECT_LT(PackedVoxelVertex::pack(0, 40000, 0, 0, 3).y8(), 0);
    EXPECT_EQ(PackedVoxelVertex::pack(0, 40000, 0, 0, 3).word1 & 0xFFFFu, 40000u & 0xFFFFu);
    for (auto [in, want] : {std::pair{-0.5f, -1}, {0.5f, 1}, {-2.5f, -3}, {2.5f, 3}, {2.49f, 2}})
        EXPECT_EQ(roundHalfAway(in), want) << in;
}

TEST(TileBuilderQuads, SplitFollowsTheBrighterDiagonal) {
    const int32_t r = 0, t = 0;
    const uint8_t o = 0;
    TileBuilder b(&r, &t, &o, 1, 1, true);
    b.emitQuadAO(0, 1, 2, 3, 3, 3, 3, 3);  // tie: diagonal c1–c3
    b.emitQuadAO(4, 5, 6, 7, 3, 0, 3, 3);  // c0 + c2 brighter: diagonal c0–c2
    b.emitQuad(8, 9, 10, 11);
    const std::vector<uint32_t> want = {0, 1, 3, 1, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    EXPECT_EQ(b.indices(), want);
}

TEST(TileBuilderVertices, SharedOnlyWhenAllWordsMatch) {
    const int32_t r = 0, t = 0;
    const uint8_t o = 0;
    TileBuilder b(&r, &t, &o, 1, 1, true);
    EXPECT_EQ(b.emitVertex(1, 8, 2, 0, 3), 0u);
    EXPECT_EQ(b.emitVertex(1, 8, 2, 0, 3), 0u);
    EXPECT_EQ(b.emitVertex(1, 8, 2, 0, 2), 1u);  // AO level differs
    EXPECT_EQ(b.emitVertex(1, 8, 2, 1, 3), 2u);  // ordinal differs
    EXPECT_EQ(b.emitVertex(1.4f, 8, 2, 0, 3), 0u);  // rounds onto the first
    VoxelTileMesh m = b.buildTile(0, 0, 128, 0.5f, 0.5f, 0.0f);
    // The next tile starts with an empty cache.
    EXPECT_EQ(b.emitVertex(1, 8, 2, 0, 3), 0u);
}

TEST(TileBuilderVertices, TileNeedingMoreVerticesThanTheCacheStillBuildsCorrectly) {
    // Distinct vertices beyond the cache size: every call gets a number and
    // the probes end (the later vertices are no longer shared).
    const int32_t r = 0, t = 0;
    const uint8_t o = 0;
    TileBuilder b(&r, &t, &o, 1, 1, false);
    const uint32_t n = TileBuilder::kCacheSlots + 1000;
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(b.emitVertex(static_cast<float>(i % 30000), static_cast<float>(i / 30000), 0, 0, 3), i);
    EXPECT_EQ(b.vertexWords().size(), 2 * static_cast<size_t>(n));
    EXPECT_EQ(b.emitVertex(0, 0, 0, 0, 3), 0u);  // early vertices are still shared
}

Columns makeColumns(int w, int h, const std::vector<float>& heights, const std::vector<uint8_t>* ord,
                    const std::vector<uint8_t>* frost, bool snow) {
    Columns c;
    c.w = w;
    c.h = h;
    prepareVoxelColumns(heights.data(), w, h, ord ? ord->data() : nullptr,
                        frost ? frost->data() : nullptr, snow, c.r, c.t, c.o);
    return c;
}

std::vector<UnitFace> meshFaces(const VoxelMesh& mesh, test::QuadCheck& check) {
    std::vector<UnitFace> faces;
    for (const VoxelTileMesh& tile : mesh.tiles) {
        EXPECT_EQ(tile.vertexCount * 2, tile.vertexWords.size());
        EXPECT_EQ(tile.indexCount, tile.indices.size());
        EXPECT_EQ(tile.indexCount % 6, 0u);
        std::set<std::pair<uint32_t, uint32_t>> distinct;
        for (uint32_t i = 0; i < tile.vertexCount; ++i)
            distinct.insert({tile.vertexWords[2 * i], tile.vertexWords[2 * i + 1]});
        EXPECT_EQ(distinct.size(), tile.vertexCount) << "a vertex stored twice in one tile";
        for (uint32_t idx : tile.indices) EXPECT_LT(idx, tile.vertexCount);
        test::unitFaces(tile.indices, [&](uint32_t i) { return tile.vertex(i); }, faces, check);
    }
    std::sort(faces.begin(), faces.end());
    return faces;
}

// Random terrain with plateaus (so faces merge), cliffs, snow and ordinals.
struct World {
    int w, h;
    std::vector<float> heights;
    std::vector<uint8_t> ordinals, frost;
};

World randomWorld(int w, int h, unsigned seed, int maxHeight) {
    std::mt19937 rng(seed);
    World world{w, h, {}, {}, {}};
    const size_t n = static_cast<size_t>(w) * h;
    world.heights.resize(n);
    world.ordinals.resize(n);
    world.frost.resize(n);
    std::uniform_int_distribution<int> coarse(0, maxHeight);
    std::uniform_real_distribution<float> fine(-0.49f, 0.49f);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(z) * w + x;
            // Blocks of 3 × 2 cells share a base height, so merging happens.
            std::mt19937 blockRng(seed * 7919u + static_cast<unsigned>((z / 2) * 1000 + x / 3));
            const int base = std::uniform_int_distribution<int>(0, maxHeight)(blockRng);
            world.heights[i] = static_cast<float>(pick(rng) == 0 ? coarse(rng) : base) + fine(rng);
            world.ordinals[i] = static_cast<uint8_t>(pick(rng) < 8 ? (x / 5 + z / 4) % 3 : pick(rng));
            world.frost[i] = static_cast<uint8_t>(pick(rng) < 6 ? (x + z > w / 2 ? 1 : 0) : pick(rng) % 3);
        }
    return world;
}

TEST(VoxelMeshBuilderReference, MatchesBruteForceFacesOnSmallGrids) {
    struct Case {
        int w, h;
        unsigned seed;
        int maxHeight;
        bool ao, snow, withOrdinals, withFrost;
        int threads;
    };
    const Case cases[] = {
        {16, 12, 1, 4, false, false, false, false, 1},
        {16, 12, 2, 4, true, false, true, false, 1},
        {24, 18, 3, 6, true, true, true, true, 2},
        {24, 18, 4, 6, false, true, true, true, 1},
        {2, 2, 5, 3, true, true, true, true, 1},
        // Three by two tiles: faces and occlusion across tile borders.
        {260, 140, 6, 5, true, true, true, true, 4},
        {260, 140, 7, 5, false, false, true, false, 3},
        // Odd sides (a world sized from any PNG): corners on whole blocks.
        {5, 3, 8, 4, true, true, true, true, 1},
        {261, 141, 9, 5, true, true, true, true, 4},
        {261, 141, 10, 5, false, false, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " seed " + std::to_string(c.seed) +
                     " ao " + std::to_string(c.ao) + " snow " + std::to_string(c.snow));
        const World world = randomWorld(c.w, c.h, c.seed, c.maxHeight);
        const std::vector<uint8_t>* ord = c.withOrdinals ? &world.ordinals : nullptr;
        const std::vector<uint8_t>* frost = c.withFrost ? &world.frost : nullptr;
        VoxelMeshBuilder builder;
        VoxelMesh mesh;
        builder.build(mesh, world.heights.data(), c.w, c.h, c.ao, c.threads,
                      ord ? ord->data() : nullptr, frost ? frost->data() : nullptr, c.snow);
        const Columns cols = makeColumns(c.w, c.h, world.heights, ord, frost, c.snow);
        test::QuadCheck check;
        const std::vector<UnitFace> got = meshFaces(mesh, check);
        EXPECT_EQ(check.badQuads, 0) << check.firstProblem;
        if (c.ao) {
            EXPECT_EQ(check.badDiagonals, 0);
        }
        test::expectSameFaces(got, test::referenceFaces(cols, c.ao), "mesh");
        // Totals, tile order and boxes.
        int64_t v = 0, i = 0;
        const int tilesX = (c.w + 127) / 128;
        ASSERT_EQ(mesh.tiles.size(), static_cast<size_t>(tilesX * ((c.h + 127) / 128)));
        for (size_t t = 0; t < mesh.tiles.size(); ++t) {
            const VoxelTileMesh& tile = mesh.tiles[t];
            EXPECT_EQ(tile.tileX, static_cast<int>(t) % tilesX);
            EXPECT_EQ(tile.tileZ, static_cast<int>(t) / tilesX);
            // Whole-block tile edges, column i at i − ⌊w / 2⌋, holding every vertex.
            EXPECT_EQ(tile.aabbMin[0], static_cast<float>(tile.tileX * 128 - c.w / 2));
            EXPECT_EQ(tile.aabbMax[0], static_cast<float>(std::min(tile.tileX * 128 + 128, c.w) - c.w / 2));
            EXPECT_EQ(tile.aabbMin[2], static_cast<float>(tile.tileZ * 128 - c.h / 2));
            EXPECT_EQ(tile.aabbMax[2], static_cast<float>(std::min(tile.tileZ * 128 + 128, c.h) - c.h / 2));
            for (uint32_t k = 0; k < tile.vertexCount; ++k) {
                const PackedVoxelVertex p = tile.vertex(k);
                ASSERT_TRUE(p.x() >= tile.aabbMin[0] && p.x() <= tile.aabbMax[0] && p.z() >= tile.aabbMin[2] &&
                            p.z() <= tile.aabbMax[2])
                    << "vertex (" << p.x() << ", " << p.z() << ") outside tile " << t;
            }
            float lo = 1e30f, hi = -1e30f;
            for (uint32_t k = 0; k < tile.vertexCount; ++k) {
                lo = std::min(lo, tile.vertex(k).y());
                hi = std::max(hi, tile.vertex(k).y());
            }
            EXPECT_EQ(tile.aabbMin[1], lo);
            EXPECT_EQ(tile.aabbMax[1], hi);
            v += tile.vertexCount;
            i += tile.indexCount;
        }
        EXPECT_EQ(mesh.vertexCount, v);
        EXPECT_EQ(mesh.indexCount, i);
    }
}

TEST(VoxelMeshBuilderReference, ThreadCountDoesNotChangeTheMesh) {
    const World world = randomWorld(300, 200, 11, 8);
    VoxelMeshBuilder builder;
    VoxelMesh one, many;
    builder.build(one, world.heights.data(), 300, 200, true, 1, world.ordinals.data(),
                  world.frost.data(), true);
    builder.setHardwareThreadsForTest(8);
    builder.build(many, world.heights.data(), 300, 200, true, 0, world.ordinals.data(),
                  world.frost.data(), true);
    EXPECT_EQ(builder.lastWorkerCount(), 6);  // 7 by default, but only 6 tiles
    ASSERT_EQ(one.tiles.size(), 6u);
    ASSERT_EQ(many.tiles.size(), 6u);
    for (size_t t = 0; t < 6; ++t) {
        EXPECT_EQ(one.tiles[t].vertexWords, many.tiles[t].vertexWords) << "tile " << t;
        EXPECT_EQ(one.tiles[t].indices, many.tiles[t].indices) << "tile " << t;
    }
    // The last tile column is 44 cells wide, the last tile row 72 deep.
    EXPECT_FLOAT_EQ(one.tiles[5].aabbMax[0] - one.tiles[5].aabbMin[0], 44.0f);
    EXPECT_FLOAT_EQ(one.tiles[5].aabbMax[2] - one.tiles[5].aabbMin[2], 72.0f);
}

TEST(VoxelMeshBuilderWorkers, WorkerCountRules) {
    struct Case {
        int maxThreads;
        unsigned hw;
        int tiles, want;
    };
    const Case cases[] = {{0, 8, 64, 7}, {0, 0, 64, 3}, {1, 8, 64, 1}, {16, 8, 64, 8},
                          {0, 1, 64, 1}, {0, 8, 3, 3},  {5, 8, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(voxelWorkerCount(c.maxThreads, c.hw, c.tiles), c.want)
            << c.maxThreads << " " << c.hw << " " << c.tiles;
}

// Faces of one small tile, built directly.
VoxelTileMesh buildSmall(const Columns& c, bool ao, float skirt = 0.0f) {
    TileBuilder b(c.r.data(), c.t.data(), c.o.data(), c.w, c.h, ao);
    return b.buildTile(0, 0, 128, c.w * 0.5f, c.h * 0.5f, skirt);
}

Columns flat(int w, int h, int r) {
    Columns c;
    c.w = w;
    c.h = h;
    c.r.assign(static_cast<size_t>(w) * h, r);
    c.t.assign(c.r.size(), 8 * r);
    c.o.assign(c.r.size(), 0);
    return c;
}

TEST(TileBuilderFaces, DocumentedShapes) {
    for (bool ao : {false, true}) {
        SCOPED_TRACE(ao ? "ao" : "no ao");
        // One height, one ordinal: one top face, no sides, nothing on the border.
        const VoxelTileMesh f = buildSmall(flat(8, 8, 3), ao);
        EXPECT_EQ(f.vertexCount, 4u);
        EXPECT_EQ(f.indexCount, 6u);
    }
    // A single column three blocks higher than its neighbours.
    Columns c = flat(5, 5, 1);
    c.r[12] = 4;
    c.t[12] = 32;
    {
        const VoxelTileMesh m = buildSmall(c, false);
        int tops = 0, sides = 0;
        for (size_t q = 0; q < m.indices.size(); q += 6) {
            const PackedVoxelVertex a = m.vertex(m.indices[q]), b = m.vertex(m.indices[q + 1]),
                                    d = m.vertex(m.indices[q + 2]);
            if (a.y8() == b.y8() && b.y8() == d.y8()) {
                ++tops;
            } else {
                ++sides;
                EXPECT_EQ(std::max({a.y8(), b.y8(), d.y8()}) - std::min({a.y8(), b.y8(), d.y8()}), 24);
            }
        }
        // The column, then greedy rectangles: the row above it (5 × 2), the
        // two beside it, and the rows below (5 × 2).
        EXPECT_EQ(tops, 5);
        EXPECT_EQ(sides, 4);
    }
    {
        const VoxelTileMesh m = buildSmall(c, true);
        int sides = 0;
        for (size_t q = 0; q < m.indices.size(); q += 6) {
            const PackedVoxelVertex a = m.vertex(m.indices[q]), b = m.vertex(m.indices[q + 1]),
                                    d = m.vertex(m.indices[q + 2]);
            if (!(a.y8() == b.y8() && b.y8() == d.y8())) ++sides;
        }
        EXPECT_EQ(sides, 12);  // one strip per block level and side
    }
    // Greedy merging prefers width: an L of equal cells gives 3 × 1 then 2 × 1.
    {
        Columns l = flat(3, 2, 0);
        l.r = {2, 2, 2, 2, 2, 5};
        l.t = {16, 16, 16, 16, 16, 40};
        TileBuilder b(l.r.data(), l.t.data(), l.o.data(), 3, 2, false);
        b.buildTop(0, 3, 0, 2, 0.0f, 0.0f);
        ASSERT_EQ(b.indices().size(), 18u);
        auto widthOf = [&](int quad) {
            int lo = 1 << 20, hi = -(1 << 20);
            for (int k = 0; k < 6; ++k) {
                const uint32_t idx = b.indices()[quad * 6 + k];
                const int x = static_cast<int16_t>(b.vertexWords()[2 * idx] & 0xFFFF);
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            return hi - lo;
        };
        EXPECT_EQ(widthOf(0), 3);
        EXPECT_EQ(widthOf(1), 2);
        EXPECT_EQ(widthOf(2), 1);
    }
    // One block lower than the west neighbour, which carries 3 layers of snow:
    // a block face of 8 eighths and a cap of 3 above it, both facing east.
    {
        Columns s = flat(2, 1, 0);
        s.r = {5, 4};
        s.t = {43, 32};
        TileBuilder b(s.r.data(), s.t.data(), s.o.data(), 2, 1, false);
        b.buildSidesX(0, 2, 0, 1, 1.0f, 0.5f);
        ASSERT_EQ(b.indices().size(), 12u);
        for (int q = 0; q < 2; ++q) {
            int lo = 1 << 20, hi = -(1 << 20);
            for (int k = 0; k < 3; ++k) {
                const uint32_t idx = b.indices()[q * 6 + k];
                const int y = static_cast<int16_t>(b.vertexWords()[2 * idx + 1] & 0xFFFF);
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
            EXPECT_EQ(hi - lo, q == 0 ? 8 : 3);
        }
    }
    // An empty tile keeps the y bounds ±1e30.
    {
        Columns e = flat(4, 4, 1);
        TileBuilder b(e.r.data(), e.t.data(), e.o.data(), 4, 4, false);
        const VoxelTileMesh m = b.buildTile(5, 5, 128, 2.0f, 2.0f, 0.0f);
        EXPECT_EQ(m.vertexCount, 0u);
        EXPECT_EQ(m.aabbMin[1], 1e30f);
        EXPECT_EQ(m.aabbMax[1], -1e30f);
    }
}

TEST(TileBuilderFaces, SkirtsHangBelowInnerTileEdgesOnly) {
    // 8 × 8 world, tiles of 4: tile (0, 0) has inner south and east edges.
    Columns c = flat(8, 8, 2);
    TileBuilder b(c.r.data(), c.t.data(), c.o.data(), 8, 8, false);
    const VoxelTileMesh m = b.buildTile(0, 0, 4, 4.0f, 4.0f, 2.0f);
    // One top face and two skirts (one run each along a flat edge).
    ASSERT_EQ(m.indexCount, 18u);
    EXPECT_FLOAT_EQ(m.aabbMin[1], 2.0f - 2.0f);  // skirt bottoms at 16 − 16 eighths
    EXPECT_FLOAT_EQ(m.aabbMax[1], 2.0f);
    test::QuadCheck check;
    std::vector<UnitFace> faces;
    test::unitFaces(m.indices, [&](uint32_t i) { return m.vertex(i); }, faces, check);
    EXPECT_EQ(check.badQuads, 0) << check.firstProblem;
    int south = 0, east = 0;
    for (const UnitFace& f : faces) {
        if (f.kind == 2) { EXPECT_EQ(f.b, 0); EXPECT_EQ(f.facing, 1); ++south; }
        if (f.kind == 1) { EXPECT_EQ(f.a, 0); EXPECT_EQ(f.facing, 1); ++east; }
    }
    EXPECT_EQ(south, 4 * 16);
    EXPECT_EQ(east, 4 * 16);
}

TEST(VoxelColumns, SnowLayersAndTheFrostClamp) {
    struct Case {
        float height;
        int frostedNeighbours;  // of the 3 × 3 block around the centre, centre included
        bool snow;
        uint8_t frostByte;
        int wantR, wantT;
    };
    const Case cases[] = {
        {10.3f, 9, true, 1, 10, 87},  {10.3f, 4, true, 1, 10, 83},  {10.6f, 9, true, 1, 11, 89},
        {10.3f, 9, false, 1, 10, 80}, {10.3f, 9, true, 2, 10, 80},  {-2.5f, 9, false, 1, -3, -24},
        {10.3f, 1, true, 1, 10, 81},  {10.1f, 1, true, 1, 10, 81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " with " + std::to_string(c.frostedNeighbours));
        // A 5 × 5 grid; the centre (2, 2) and the first frostedNeighbours − 1
        // cells of its ring are frosted.
        std::vector<float> h(25, c.height);
        std::vector<uint8_t> frost(25, 0);
        const int ring[8] = {6, 7, 8, 11, 13, 16, 17, 18};
        frost[12] = c.frostByte;
        for (int i = 0; i < c.frostedNeighbours - 1; ++i) frost[ring[i]] = 1;
        std::vector<int32_t> r, t;
        std::vector<uint8_t> o;
        prepareVoxelColumns(h.data(), 5, 5, nullptr, frost.data(), c.snow, r, t, o);
        EXPECT_EQ(r[12], c.wantR);
        EXPECT_EQ(t[12], c.wantT);
        EXPECT_EQ(o[12], 0);
    }
    // A lone frosted corner counts itself four times through the clamping.
    std::vector<float> h(9, 10.45f);
    std::vector<uint8_t> frost(9, 0);
    frost[0] = 1;
    std::vector<int32_t> r, t;
    std::vector<uint8_t> o;
    prepareVoxelColumns(h.data(), 3, 3, nullptr, frost.data(), true, r, t, o);
    EXPECT_EQ(t[0], 80 + 3);
}

TEST(VoxelColumns, StrayHeightsStayInsideTheVertexRange) {
    // A NaN or a huge height must not ask for millions of side faces.
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> h = {std::nanf(""), 1e9f, -1e9f, inf, 4094.4f, -4096.6f};
    std::vector<int32_t> r, t;
    std::vector<uint8_t> o;
    const std::vector<uint8_t> frost(6, 1);
    prepareVoxelColumns(h.data(), 6, 1, nullptr, frost.data(), true, r, t, o);
    EXPECT_EQ(r, (std::vector<int32_t>{0, 4094, -4096, 4094, 4094, -4096}));
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_GE(t[i], 8 * r[i]);
        EXPECT_LE(t[i], 8 * r[i] + 8);
    }
    VoxelMeshBuilder builder;
    VoxelMesh mesh;
    builder.build(mesh, h.data(), 6, 1, true, 1, nullptr, frost.data(), true);
    EXPECT_LT(mesh.indexCount, 6 * 6 * 8200);  // one strip per level at most
}

TEST(VoxelLevels, DownsampleTakesTheTallestAndItsFirstOrdinal) {
    const std::vector<int32_t> r = {5, 7, 7, 6};
    const std::vector<int32_t> t = {44, 56, 57, 48};
    const std::vector<uint8_t> o = {1, 2, 3, 4};
    std::vector<int32_t> dr, dt;
    std::vector<uint8_t> dor;
    int w = 0, h = 0;
    downsampleForLOD(2, 2, 2, r, t, o, dr, dt, dor, w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(dr[0], 7);
    EXPECT_EQ(dt[0], 57);
    EXPECT_EQ(dor[0], 2);
    // Odd sizes round up and read only the cells that exist.
    downsampleForLOD(2, 3, 1, {1, 2, 9}, {8, 16, 72}, {0, 0, 5}, dr, dt, dor, w, h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(dr, (std::vector<int32_t>{2, 9}));
}

TEST(VoxelLevels, MultiLevelLayoutShiftsAndLog) {
    {
        // 1024 × 1024 flat: four levels of an 8 × 8 tile grid.
        std::vector<float> heights(1024 * 1024, 3.0f);
        VoxelMeshBuilder builder;
        VoxelMesh out[4];
        EXPECT_EQ(builder.buildMultiLOD(heights.data(), 1024, 1024, false, out, 2, nullptr, nullptr,
                                        false),
                  4);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(out[k].tiles.size(), 64u);
            // Tile 9 (x 1, z 1) covers blocks 128 … 256 at every level.
            EXPECT_FLOAT_EQ(out[k].tiles[9].aabbMin[0], 128.0f - 512.0f);
            EXPECT_FLOAT_EQ(out[k].tiles[9].aabbMax[0], 256.0f - 512.0f);
            EXPECT_FLOAT_EQ(out[k].tiles[9].aabbMax[2], 256.0f - 512.0f);
            // An inner tile: one top face and four skirts above level 0.
            EXPECT_EQ(out[k].tiles[9].indexCount, k == 0 ? 6u : 30u);
            const int s = 1 << k;
            for (uint32_t i = 0; i < out[k].tiles[9].vertexCount; ++i) {
                const PackedVoxelVertex v = out[k].tiles[9].vertex(i);
                EXPECT_EQ((v.x() + 512) % 128, 0);
                if (k > 0) {
                    EXPECT_TRUE(v.y8() == 24 || v.y8() == 24 - 16 * s) << v.y8();
                }
            }
        }
    }
    for (auto [w, h, levels] : {std::array{1025, 300, 2}, std::array{1023, 1025, 3}, std::array{515, 777, 3}}) {
        // Odd sides: every level starts on the same whole-block west and
        // north edge, −⌊w / 2⌋ and −⌊h / 2⌋, in its vertices and its boxes,
        // and a level of stride s keeps its corners s blocks apart.
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        std::vector<float> heights(static_cast<size_t>(w) * h, 1.0f);
        VoxelMeshBuilder builder;
        VoxelMesh out[4];
        ASSERT_EQ(builder.buildMultiLOD(heights.data(), w, h, false, out, 1, nullptr, nullptr, false), levels);
        for (int k = 0; k < levels; ++k) {
            SCOPED_TRACE(k);
            const int s = 1 << k;
            EXPECT_EQ(out[k].tiles[0].aabbMin[0], static_cast<float>(-(w / 2)));
            EXPECT_EQ(out[k].tiles[0].aabbMin[2], static_cast<float>(-(h / 2)));
            int minX = 1 << 20, minZ = 1 << 20;
            for (const VoxelTileMesh& tile : out[k].tiles)
                for (uint32_t i = 0; i < tile.vertexCount; ++i) {
                    const PackedVoxelVertex v = tile.vertex(i);
                    minX = std::min(minX, v.x());
                    minZ = std::min(minZ, v.z());
                    ASSERT_EQ((v.x() + w / 2) % s, 0) << v.x();
                    ASSERT_EQ((v.z() + h / 2) % s, 0) << v.z();
                }
            EXPECT_EQ(minX, -(w / 2));
            EXPECT_EQ(minZ, -(h / 2));
        }
        EXPECT_TRUE(out[levels].tiles.empty());
    }
    {
        std::vector<float> heights(300 * 200, 1.0f);
        VoxelMeshBuilder builder;
        VoxelMesh out[4];
        EXPECT_EQ(builder.buildMultiLOD(heights.data(), 300, 200, true, out, 1, nullptr, nullptr,
                                        false),
                  1);
        EXPECT_EQ(out[0].tiles.size(), 6u);
    }
}

TEST(VoxelMeshBuilderLog, LinesOfOneBuild) {
    Logger::instance().init(".");
    std::vector<float> heights(16 * 16, 2.0f);
    VoxelMeshBuilder builder;
    VoxelMesh mesh;
    builder.build(mesh, heights.data(), 16, 16, true, 1, nullptr, nullptr, false);
    Logger::instance().close();
    std::ifstream in("orvane.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("voxel rebuild triggered"), std::string::npos);
    EXPECT_NE(text.str().find("VoxelMeshBuilder: 16x16 ao=on threads=1 tiles=1 -> 4 verts, 2 tris ("),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find(" ms) SSBO=0KB EBO=0KB"), std::string::npos);
}

}  // namespace
}  // namespace orvane
