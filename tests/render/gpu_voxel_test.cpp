// GPU block mesher on llvmpipe: its quads against the brute-force unit-face
// reference (the same one the CPU mesher is held to), tile ranges and boxes,
// the VRAM estimate, and the multi-level layout with skirts.
#include "render/gpu_voxel_builder.h"
#include "render/voxel_mesh_builder.h"

#include "render/voxel_reference.h"
#include "support/gl_context.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace orvane {
namespace {

using test::Columns;
using test::UnitFace;

// Input maps stored row by row, index z * w + x. ordinals and frost may stay empty when a test
// passes null for them.
struct World {
    int w, h;
    std::vector<float> heights;
    std::vector<uint8_t> ordinals, frost;
};

// Builds a repeatable world of flat terraces with a few outliers, so the mesh has large level
// areas, cliffs and lone bumps. Heights can drop slightly below zero, as the noise is added to a
// base that may be 0.
World randomWorld(int w, int h, unsigned seed, int maxHeight) {
    std::mt19937 rng(seed);
    World world{w, h, {}, {}, {}};
    const size_t n = static_cast<size_t>(w) * h;
    world.heights.resize(n);
    world.ordinals.resize(n);
    world.frost.resize(n);
    std::uniform_real_distribution<float> fine(-0.49f, 0.49f);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(z) * w + x;
            // A throwaway generator seeded from the block's position gives all columns of a 4 × 2
            // block the same base: x 4 … 7 with z 2 … 3 all seed with seed * 7919 + 1001.
            std::mt19937 blockRng(seed * 7919u + static_cast<unsigned>((z / 2) * 1000 + x / 4));
            const int base = std::uniform_int_distribution<int>(0, maxHeight)(blockRng);
            // Noise under half a block leaves the rounded height at the base. About one column in
            // ten gets four times as much, up to 1.96, and can land two levels away.
            world.heights[i] = static_cast<float>(base) + (pick(rng) == 0 ? fine(rng) * 4 : fine(rng));
            // Ordinal patches are 6 × 5 columns, a different pitch from the height blocks, so one
            // flat terrace can hold more than one ordinal.
            world.ordinals[i] = static_cast<uint8_t>((x / 6 + z / 5) % 3);
            // Mostly frost east of a third of the width and none west of it, with about 30 % of
            // the columns drawn at random. The random ones include the value 2, which
            // reducedColumns() does not count as frost.
            world.frost[i] = static_cast<uint8_t>(pick(rng) < 7 ? (x > w / 3 ? 1 : 0) : pick(rng) % 3);
        }
    return world;
}

// Reads vertex and index buffers alike, since a GL buffer may be bound to any target. The count is
// in 32-bit words, so a caller passes two per vertex and one per index.
std::vector<uint32_t> readWords(GLuint buffer, size_t words) {
    std::vector<uint32_t> out(words);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(words * 4), out.data());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return out;
}

// Zeroing the names lets a test reuse the variables for its next build and then check that a
// refused build left them at 0.
void deleteBuffers(GLuint& a, GLuint& b) {
    if (a) glDeleteBuffers(1, &a);
    if (b) glDeleteBuffers(1, &b);
    a = b = 0;
}

class GpuVoxelTest : public test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A fatal failure or a skip in the base SetUp() returns from that function alone, so it
        // has to be checked here before the builder makes GL calls.
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_TRUE(builder_.init(programs_));
    }
    // GoogleTest runs this after a failed or skipped SetUp() too, so shutdown() is also reached on
    // a builder that was never initialised. The builder and its programs go before the base class
    // tears down, the reverse of SetUp().
    void TearDown() override {
        builder_.shutdown();
        deleteAllPrograms(programs_);
        GlTest::TearDown();
    }
    // The caller owns the returned texture and deletes it.
    GLuint heightTexture(const World& w) { return test::makeTextureR32F(w.w, w.h, w.heights); }

    ProgramTable programs_;
    GPUVoxelBuilder builder_;
};

TEST_F(GpuVoxelTest, InitCompilesSevenProgramsIntoTheTable) {
    EXPECT_EQ(programs_.size(), 7u);
    for (const char* name : GPUVoxelBuilder::kProgramNames) EXPECT_EQ(programs_.count(name), 1u) << name;
    // Every uniform the builder sets is one its program really has: a
    // misspelt name or one the compiler dropped would leave its value unset.
    ASSERT_GT(builder_.uniformCount(), 0);
    for (int i = 0; i < builder_.uniformCount(); ++i) EXPECT_GE(builder_.uniformLocation(i), 0) << "slot " << i;
    // Forgetting the programs must reset every cached location to -1, the value GL uses for a
    // missing uniform. A second init() with the same table then has to bring the builder back.
    builder_.forgetPrograms();
    for (int i = 0; i < builder_.uniformCount(); ++i) EXPECT_EQ(builder_.uniformLocation(i), -1) << "slot " << i;
    ASSERT_TRUE(builder_.init(programs_));
}

// Builds each world on the GPU, reads the buffers back and cuts every tile's quads into unit
// faces. Those are compared with the faces derived from the same columns on the CPU. Cutting to
// unit size makes merged and unmerged meshes comparable, because only the covered surface counts
// and not how it was split into quads.
TEST_F(GpuVoxelTest, FullDetailMatchesTheReference) {
    struct Case {
        int w, h;
        unsigned seed;
        bool ao, snow, withOrdinals, withFrost, merge;
    };
    // The 24 × 18 worlds fit in one tile of 128, while 260 × 140 needs 3 × 2 tiles whose last
    // column is 4 blocks wide and last row 12 deep.
    const Case cases[] = {
        {24, 18, 1, false, false, true, false, false},
        {24, 18, 2, true, true, true, true, false},
        {24, 18, 3, true, true, true, true, true},
        {2, 2, 4, true, false, true, false, false},
        {260, 140, 5, true, true, true, true, false},
        {260, 140, 6, false, true, false, true, true},
        // Odd sides: corners on whole blocks, boxes exact.
        {5, 3, 7, true, true, true, true, false},
        {5, 3, 8, false, false, true, false, true},
        {261, 141, 9, true, true, true, true, false},
        {261, 141, 10, false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " ao " + std::to_string(c.ao) +
                     " snow " + std::to_string(c.snow) + " merge " + std::to_string(c.merge));
        const World world = randomWorld(c.w, c.h, c.seed, 6);
        // Null stands for an input that is left out; without ordinals, every vertex is expected to
        // carry ordinal 0.
        const uint8_t* ord = c.withOrdinals ? world.ordinals.data() : nullptr;
        const uint8_t* frost = c.withFrost ? world.frost.data() : nullptr;
        GLuint tex = heightTexture(world);
        GLuint vbo = 0, ebo = 0;
        std::vector<GpuVoxelTile> tiles;
        int v = 0, i = 0;
        ASSERT_TRUE(builder_.build(tex, ord, frost, c.w, c.h, c.ao, 1, c.merge, vbo, ebo, tiles, v, i,
                                   c.snow, 0.0f, 128));
        // A packed vertex is two 32-bit words, so vertex k sits at words 2k and 2k + 1.
        const std::vector<uint32_t> words = readWords(vbo, 2 * static_cast<size_t>(v));
        const std::vector<uint32_t> indices = readWords(ebo, static_cast<size_t>(i));

        std::vector<UnitFace> faces;
        test::QuadCheck check;
        // Rounds up so that a partial tile counts: (260 + 127) / 128 = 3.
        const int tilesX = (c.w + 127) / 128;
        ASSERT_EQ(tiles.size(), static_cast<size_t>(tilesX * ((c.h + 127) / 128)));
        for (size_t t = 0; t < tiles.size(); ++t) {
            const GpuVoxelTile& tile = tiles[t];
            // This must be fatal: the next statement would otherwise copy from beyond the end of
            // indices.
            ASSERT_LE(tile.firstIndex + tile.indexCount, static_cast<uint32_t>(i));
            const std::vector<uint32_t> own(indices.begin() + tile.firstIndex,
                                            indices.begin() + tile.firstIndex + tile.indexCount);
            // Starting values outside any possible height, so the first vertex replaces both.
            float lo = 1e30f, hi = -1e30f;
            for (uint32_t idx : own) {
                ASSERT_LT(idx, static_cast<uint32_t>(v));
                const PackedVoxelVertex p{words[2 * idx], words[2 * idx + 1]};
                lo = std::min(lo, p.y());
                hi = std::max(hi, p.y());
                // Every quad of a tile lies inside the tile's rectangle.
                EXPECT_GE(p.x(), tile.boxMin[0]);
                EXPECT_LE(p.x(), tile.boxMax[0]);
                EXPECT_GE(p.z(), tile.boxMin[2]);
                EXPECT_LE(p.z(), tile.boxMax[2]);
                if (!ord) {
                    EXPECT_EQ(p.ordinal(), 0);
                }
            }
            // The box's y range has to be tight, equal to the lowest and highest vertex the tile
            // really uses. Heights are multiples of an eighth, which a float holds exactly here,
            // so no tolerance is needed.
            EXPECT_EQ(tile.boxMin[1], lo);
            EXPECT_EQ(tile.boxMax[1], hi);
            // Whole-block tile edges: column i sits at i − ⌊w / 2⌋.
            const int tx = static_cast<int>(t) % tilesX, tz = static_cast<int>(t) / tilesX;
            EXPECT_EQ(tile.boxMin[0], static_cast<float>(tx * 128 - c.w / 2));
            // The last tile is cut at the map's edge. For w = 260 the tiles span -130 … -2, -2 …
            // 126 and 126 … 130.
            EXPECT_EQ(tile.boxMax[0], static_cast<float>(std::min(tx * 128 + 128, c.w) - c.w / 2));
            EXPECT_EQ(tile.boxMin[2], static_cast<float>(tz * 128 - c.h / 2));
            EXPECT_EQ(tile.boxMax[2], static_cast<float>(std::min(tz * 128 + 128, c.h) - c.h / 2));
            // Each quad has four vertices of its own and six indices, so neighbouring quads share
            // no vertices.
            EXPECT_EQ(tile.vertexCount * 6, tile.indexCount * 4);
            // Indices count from the start of the whole vertex buffer, not from the tile, so they
            // address words directly. faces and check gather the results of all tiles.
            test::unitFaces(own, [&](uint32_t k) { return PackedVoxelVertex{words[2 * k], words[2 * k + 1]}; },
                            faces, check);
        }
        EXPECT_EQ(check.badQuads, 0) << check.firstProblem;
        // Which diagonal splits a quad matters when its corner shades differ, so it is checked
        // with ao on.
        if (c.ao) {
            EXPECT_EQ(check.badDiagonals, 0);
        }
        // Faces arrive in tile and emit order; sorting removes that order from the comparison.
        std::sort(faces.begin(), faces.end());
        Columns cols;
        cols.w = c.w;
        cols.h = c.h;
        // Fills the reference columns from the very arrays the build received, including the null
        // ones, so both sides start from the same input.
        prepareVoxelColumns(world.heights.data(), c.w, c.h, ord, frost, c.snow, cols.r, cols.t, cols.o);
        test::expectSameFaces(faces, test::referenceFaces(cols, c.ao), "GPU mesh");
        deleteBuffers(vbo, ebo);
        glDeleteTextures(1, &tex);
    }
}

// Covers the smallest world, heights that cannot be used as they are, and a tile count the builder
// must turn down.
TEST_F(GpuVoxelTest, OneColumnWorldAndFailures) {
    const World one{1, 1, {2.5f}, {}, {}};
    GLuint tex = heightTexture(one);
    GLuint vbo = 0, ebo = 0;
    std::vector<GpuVoxelTile> tiles;
    // Starting at -1 shows that build() really writes both counts.
    int v = -1, i = -1;
    ASSERT_TRUE(builder_.build(tex, nullptr, nullptr, 1, 1, true, 1, false, vbo, ebo, tiles, v, i,
                               false, 0.0f, 0));  // tile size 0 counts as 128
    // One top quad and nothing else: the outer border of a map gets no side faces.
    EXPECT_EQ(v, 4);
    EXPECT_EQ(i, 6);
    ASSERT_EQ(tiles.size(), 1u);
    // One block wide: the column spans 0 … 1, box and corners alike.
    EXPECT_EQ(tiles[0].boxMin[0], 0.0f);
    EXPECT_EQ(tiles[0].boxMax[0], 1.0f);
    EXPECT_FLOAT_EQ(tiles[0].boxMax[1], 3.0f);  // 2.5 rounds to 3
    const std::vector<uint32_t> words = readWords(vbo, 8);
    for (int k = 0; k < 4; ++k) {
        const PackedVoxelVertex p{words[2 * k], words[2 * k + 1]};
        // y8() counts eighths of a block, so a top at 3 reads 24.
        EXPECT_EQ(p.y8(), 24);
        EXPECT_TRUE(p.x() == 0 || p.x() == 1) << p.x();
        EXPECT_TRUE(p.z() == 0 || p.z() == 1) << p.z();
    }
    deleteBuffers(vbo, ebo);
    // A NaN and a huge height are kept inside the vertex range, as on the CPU.
    const World stray{2, 1, {std::nanf(""), 1e9f}, {}, {}};
    GLuint strayTex = heightTexture(stray);
    ASSERT_TRUE(builder_.build(strayTex, nullptr, nullptr, 2, 1, false, 1, false, vbo, ebo, tiles, v, i,
                               false, 0.0f, 128));
    // The box below shows where the two columns end up: NaN at 0 and 1e9 at 4094. That makes 4096
    // quads and 24576 indices.
    EXPECT_EQ(i, 6 * (2 + 4094));  // two tops and one quad per level of the cliff
    EXPECT_FLOAT_EQ(tiles[0].boxMax[1], 4094.0f);
    EXPECT_FLOAT_EQ(tiles[0].boxMin[1], 0.0f);
    deleteBuffers(vbo, ebo);
    glDeleteTextures(1, &strayTex);
    // More tiles than one scan covers: refused, so the caller meshes on the CPU.
    std::vector<float> wide(static_cast<size_t>(1025) * 2, 1.0f);
    // A tile size of 1 turns each column into a tile, 1025 × 2 = 2050 of them.
    GLuint big = test::makeTextureR32F(1025, 2, wide);
    EXPECT_FALSE(builder_.build(big, nullptr, nullptr, 1025, 2, false, 1, false, vbo, ebo, tiles, v, i,
                                false, 0.0f, 1));
    // vbo was zeroed by deleteBuffers() above, so this shows that the refused build created no
    // buffer.
    EXPECT_EQ(vbo, 0u);
    glDeleteTextures(1, &big);
    glDeleteTextures(1, &tex);
}

TEST_F(GpuVoxelTest, CountsBeyondThirtyTwoBitsAreRefused) {
    // A checkerboard of the lowest and (nearly) the highest column asks for
    // just over 2^31 quads: 2^33 + a little vertices and 3 * 2^32 + a little
    // indices, whose 32-bit totals wrap to small, plausible sizes. Building
    // from those would size the buffers far too small for what the emit
    // writes; the build must refuse instead (the caller meshes on the CPU).
    const int n = 363;
    // Number of neighbouring column pairs. On a checkerboard each pair joins a low and a high
    // column, so each adds one cliff quad per level of the drop.
    const int64_t edges = 2 * static_cast<int64_t>(n) * (n - 1);
    const int64_t target = int64_t{1} << 31;
    // The smallest drop that reaches the target, rounded up: (2147483648 - 131769) / 262812 is
    // about 8170.7, so 8171. That gives 2147568621 quads, 84973 above 2^31. Wrapped to 32 bits,
    // the vertex total would be just 339892 and the index total 509838.
    const int64_t drop = (target - int64_t{n} * n + edges - 1) / edges;
    const int64_t quads = int64_t{n} * n + drop * edges;
    // Columns reach from -4096 to 4094, so a larger drop would be clamped and the quad count would
    // fall short of the target.
    ASSERT_LE(drop, 8190);
    ASSERT_GE(quads, target);
    ASSERT_LT(quads - target, 1 << 20);  // wrapped totals small enough to pass every size check
    World w{n, n, std::vector<float>(static_cast<size_t>(n) * n), {}, {}};
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            w.heights[static_cast<size_t>(z) * n + x] =
                (x + z) % 2 ? -4096.0f : static_cast<float>(-4096 + drop);
    GLuint tex = heightTexture(w);
    GLuint vbo = 0, ebo = 0;
    std::vector<GpuVoxelTile> tiles;
    int v = 0, i = 0;
    EXPECT_FALSE(builder_.build(tex, nullptr, nullptr, n, n, false, 1, false, vbo, ebo, tiles, v, i,
                                false, 0.0f, 128));
    EXPECT_EQ(vbo, 0u);
    EXPECT_EQ(ebo, 0u);
    EXPECT_TRUE(tiles.empty());
    // Frees something only if the expectations above failed and a mesh was built after all.
    deleteBuffers(vbo, ebo);
    glDeleteTextures(1, &tex);
}

TEST_F(GpuVoxelTest, BytesChangedInPlaceAreUploadedAgain) {
    // Frost bytes rewritten at the same address (or a new array that reuses a
    // freed one) must reach the next build: a snow layer appears and goes.
    World w{4, 4, std::vector<float>(16, 5.3f), {}, std::vector<uint8_t>(16, 1)};
    GLuint tex = heightTexture(w);
    // Builds the mesh and returns the top of its first vertex in eighths. All columns share one
    // height and one frost value, so there are no side faces and any vertex would give the same
    // answer.
    auto topOfFirstColumn = [&] {
        GLuint vbo = 0, ebo = 0;
        std::vector<GpuVoxelTile> tiles;
        int v = 0, i = 0;
        EXPECT_TRUE(builder_.build(tex, nullptr, w.frost.data(), 4, 4, false, 1, false, vbo, ebo, tiles, v, i,
                                   true, 0.0f, 128));
        const std::vector<uint32_t> words = readWords(vbo, 2);
        deleteBuffers(vbo, ebo);
        return PackedVoxelVertex{words[0], words[1]}.y8();
    };
    // 5.3 rounds to 5, which is 40 eighths. The snow fills the rest up to 5.3 + 0.5: 0.8 / 0.125 =
    // 6.4, so 6 + 1 = 7 layers.
    EXPECT_EQ(topOfFirstColumn(), 40 + 7);
    // Rewrites the bytes in place, so neither the pointer nor the size tells the builder that the
    // data changed.
    std::fill(w.frost.begin(), w.frost.end(), 0);
    EXPECT_EQ(topOfFirstColumn(), 40);
    glDeleteTextures(1, &tex);
    // Programs lost with the executor's table: not ready, builds refuse.
    builder_.forgetPrograms();
    EXPECT_FALSE(builder_.ready());
    GLuint vbo = 0, ebo = 0;
    std::vector<GpuVoxelTile> tiles;
    int v = 0, i = 0;
    EXPECT_FALSE(builder_.build(tex, nullptr, nullptr, 4, 4, false, 1, false, vbo, ebo, tiles, v, i, false,
                                0.0f, 128));
}

TEST(GpuVoxelEstimate, EstimateTable) {
    // 56 bytes is one quad: four vertices of 8 bytes plus six indices of 4. The last flag lowers
    // the allowance from five quads per cell to two.
    EXPECT_EQ(GPUVoxelBuilder::estimateVram(4096, 4096, 1, true), 4096ull * 4096 * 2 * 56);
    EXPECT_EQ(GPUVoxelBuilder::estimateVram(1000, 1000, 8, false), 125ull * 125 * 5 * 56);
    // A partial block at the edge counts as a whole cell: 1001 / 2 rounds up to 501.
    EXPECT_EQ(GPUVoxelBuilder::estimateVram(1001, 1001, 2, false), 501ull * 501 * 5 * 56);
}

// Reference columns of a coarser GPU level: the tallest float height of each
// stride block (first wins), frost when any pixel has it, the ordinal of the
// tallest pixel, snow counted around the block's first pixel.
Columns reducedColumns(const World& w, int s, bool snow) {
    Columns c;
    c.w = (w.w + s - 1) / s;
    c.h = (w.h + s - 1) / s;
    c.r.resize(static_cast<size_t>(c.w) * c.h);
    c.t.resize(c.r.size());
    c.o.resize(c.r.size());
    // Blocks that overhang the map repeat its last row or column, so every block has s × s pixels
    // to look at.
    auto at = [&](int x, int z) { return static_cast<size_t>(std::min(z, w.h - 1)) * w.w + std::min(x, w.w - 1); };
    for (int oz = 0; oz < c.h; ++oz)
        for (int ox = 0; ox < c.w; ++ox) {
            float M = -1e30f;
            size_t best = at(ox * s, oz * s);
            bool frosted = false;
            for (int dz = 0; dz < s; ++dz)
                for (int dx = 0; dx < s; ++dx) {
                    const size_t p = at(ox * s + dx, oz * s + dz);
                    // The strict comparison keeps the first of several equally tall pixels in row
                    // order, which also decides the ordinal.
                    if (w.heights[p] > M) M = w.heights[p], best = p;
                    frosted = frosted || w.frost[p] == 1;
                }
            int r = roundHalfAway(M), t = 8 * r;
            if (snow && frosted) {
                // One layer per eighth between the lower bound of the rounding interval, r - 0.5,
                // and the height. A height of 2.5 rounds to 3 and gets 1 layer; -2.5 rounds to -3
                // and would get 9, which the clamp cuts to 8.
                int layers = std::clamp(static_cast<int>(std::floor((M + 0.5f - r) / 0.125f)) + 1, 1, 8);
                if (layers > 1) {
                    // Thins the snow near the border of a frosted area: 5 frosted pixels out of 9
                    // allow at most 4 layers, and a lone one still keeps 1. The neighbours are
                    // full-size pixels at every stride, and positions outside the map repeat its
                    // edge.
                    int count = 0;
                    for (int dz = -1; dz <= 1; ++dz)
                        for (int dx = -1; dx <= 1; ++dx)
                            count += w.frost[static_cast<size_t>(std::clamp(oz * s + dz, 0, w.h - 1)) * w.w +
                                             std::clamp(ox * s + dx, 0, w.w - 1)] == 1;
                    layers = std::max(std::min(layers, count - 1), 1);
                }
                t = 8 * r + layers;
            }
            const size_t i = static_cast<size_t>(oz) * c.w + ox;
            c.r[i] = r;
            c.t[i] = t;
            c.o[i] = w.ordinals[best];
        }
    return c;
}

// Skirt unit faces of a grid tiled by T: one per perimeter column and inner edge.
void addSkirts(const Columns& c, int T, int drop8, std::vector<UnitFace>& out) {
    // Half the reduced grid, which matches vertex positions divided by the stride as long as the
    // map divides evenly: 256 wide at stride 4 gives 64 / 2 = 32 and -128 / 4 = -32.
    const int hw = c.w / 2, hh = c.h / 2;
    for (int z = 0; z < c.h; ++z)
        for (int x = 0; x < c.w; ++x) {
            const int lx = x % T, lz = z % T;
            // Local index of the last column in this tile, which may be cut short by the map's
            // edge: with T = 64 and 100 columns, x = 70 lies in a tile of 36, so lastX is 35.
            const int lastX = std::min(T, c.w - (x / T) * T) - 1, lastZ = std::min(T, c.h - (z / T) * T) - 1;
            const int t8 = c.T(x, z);
            // Side faces are one eighth of a block tall, so a skirt hangs drop8 of them below the
            // column's top. The z and x tests below leave the outer border of the map bare, and a
            // column in a tile corner can add faces on two sides.
            for (int e = t8 - drop8; e < t8; ++e) {
                if (lz == 0 && z > 0) out.push_back({2, x - hw, z - hh, e, -1, c.O(x, z), 0xFF});
                if (lz == lastZ && z < c.h - 1) out.push_back({2, x - hw, z + 1 - hh, e, 1, c.O(x, z), 0xFF});
                if (lx == 0 && x > 0) out.push_back({1, x - hw, z - hh, e, -1, c.O(x, z), 0xFF});
                if (lx == lastX && x < c.w - 1) out.push_back({1, x + 1 - hw, z - hh, e, 1, c.O(x, z), 0xFF});
            }
        }
}

TEST_F(GpuVoxelTest, MultiLevelLayoutAndCoarseLevelsMatchTheirReference) {
    const World world = randomWorld(256, 192, 9, 5);
    GLuint tex = heightTexture(world);
    GLuint vbo = 0, ebo = 0;
    std::vector<GpuVoxelLod> levels;
    ASSERT_TRUE(builder_.buildMultiLOD(tex, world.ordinals.data(), world.frost.data(), 256, 192, true,
                                       3, vbo, ebo, levels, true));
    ASSERT_EQ(levels.size(), 3u);
    int64_t vTotal = 0, iTotal = 0;
    for (const GpuVoxelLod& l : levels) {
        // The levels lie back to back in shared buffers, so each starts where the running totals
        // of the earlier ones end, at 8 bytes per vertex and 4 per index.
        EXPECT_EQ(l.vertexByteOffset, 8 * vTotal);
        EXPECT_EQ(l.indexByteOffset, 4 * iTotal);
        vTotal += l.vertexCount;
        iTotal += l.indexCount;
    }
    const std::vector<uint32_t> words = readWords(vbo, 2 * static_cast<size_t>(vTotal));
    const std::vector<uint32_t> indices = readWords(ebo, static_cast<size_t>(iTotal));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("level " + std::to_string(k));
        const GpuVoxelLod& l = levels[static_cast<size_t>(k)];
        // Level k merges 2^k pixels per side, and T shrinks by the same factor, so a tile covers
        // 128 blocks of the map at every level.
        const int s = 1 << k, T = 128 >> k;
        ASSERT_EQ(l.tiles.size(), 2u * 2u);  // the same tile grid at every level
        // Index values count from the level's own first vertex, whereas a tile's firstIndex counts
        // from the start of the whole index buffer.
        const size_t baseVertex = static_cast<size_t>(l.vertexByteOffset / 8);
        std::vector<UnitFace> faces;
        test::QuadCheck check;
        for (const GpuVoxelTile& t : l.tiles) {
            ASSERT_GE(t.firstIndex, static_cast<uint32_t>(l.indexByteOffset / 4));
            const std::vector<uint32_t> own(indices.begin() + t.firstIndex,
                                            indices.begin() + t.firstIndex + t.indexCount);
            // Back to reduced columns before cutting into unit faces.
            test::unitFaces(own, [&](uint32_t i) {
                PackedVoxelVertex p{words[2 * (baseVertex + i)], words[2 * (baseVertex + i) + 1]};
                EXPECT_EQ(p.x() % s, 0);
                // Only x and z are divided; y stays in eighths of a full-size block, as in
                // reducedColumns().
                return PackedVoxelVertex::pack(p.x() / s, p.y8(), p.z() / s, p.ordinal(), p.ao());
            }, faces, check);
        }
        EXPECT_FLOAT_EQ(l.tiles[3].boxMax[0], 128.0f);
        EXPECT_FLOAT_EQ(l.tiles[3].boxMin[2], 128.0f - 96.0f);
        EXPECT_EQ(check.badQuads, 0) << check.firstProblem;
        std::sort(faces.begin(), faces.end());
        const Columns cols = reducedColumns(world, s, true);
        std::vector<UnitFace> want = test::referenceFaces(cols, true);
        // Level 0 has no skirts. Coarser ones hang two strides down, in eighths: 32 (4 blocks) at
        // level 1 and 64 (8 blocks) at level 2.
        if (k > 0) addSkirts(cols, T, 8 * 2 * s, want);
        std::sort(want.begin(), want.end());
        test::expectSameFaces(faces, want, "level " + std::to_string(k));
    }
    deleteBuffers(vbo, ebo);

    // Odd sides: every level starts on the level-0 west and north edges,
    // −⌊w / 2⌋ and −⌊h / 2⌋, with its corners a stride apart.
    {
        const World odd = randomWorld(261, 141, 12, 4);
        GLuint oddTex = heightTexture(odd);
        ASSERT_TRUE(builder_.buildMultiLOD(oddTex, nullptr, nullptr, 261, 141, false, 3, vbo, ebo, levels,
                                           false));
        ASSERT_EQ(levels.size(), 3u);
        int64_t vAll = 0;
        for (const GpuVoxelLod& l : levels) vAll += l.vertexCount;
        const std::vector<uint32_t> all = readWords(vbo, 2 * static_cast<size_t>(vAll));
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE("odd level " + std::to_string(k));
            const GpuVoxelLod& l = levels[static_cast<size_t>(k)];
            const int s = 1 << k;
            int minX = 1 << 20, minZ = 1 << 20;
            const size_t first = static_cast<size_t>(l.vertexByteOffset / 8);
            for (size_t i = first; i < first + static_cast<size_t>(l.vertexCount); ++i) {
                const PackedVoxelVertex p{all[2 * i], all[2 * i + 1]};
                minX = std::min(minX, p.x());
                minZ = std::min(minZ, p.z());
                // Offsets are measured from the west edge because the edge itself need not be a
                // multiple of the stride: -130 is not divisible by 4.
                ASSERT_EQ((p.x() + 130) % s, 0) << p.x();
                ASSERT_EQ((p.z() + 70) % s, 0) << p.z();
            }
            EXPECT_EQ(minX, -130);
            EXPECT_EQ(minZ, -70);
            EXPECT_EQ(l.tiles[0].boxMin[0], -130.0f);
            EXPECT_EQ(l.tiles[0].boxMin[2], -70.0f);
        }
        deleteBuffers(vbo, ebo);
        glDeleteTextures(1, &oddTex);
    }

    // Level counts are clamped to 1 … 4.
    ASSERT_TRUE(builder_.buildMultiLOD(tex, nullptr, nullptr, 256, 192, false, 0, vbo, ebo, levels, false));
    EXPECT_EQ(levels.size(), 1u);
    deleteBuffers(vbo, ebo);
    ASSERT_TRUE(builder_.buildMultiLOD(tex, nullptr, nullptr, 256, 192, false, 9, vbo, ebo, levels, false));
    EXPECT_EQ(levels.size(), 4u);
    deleteBuffers(vbo, ebo);
    glDeleteTextures(1, &tex);
}

}  // namespace
}  // namespace orvane
