/*
 * Checks the ActionInput node on the GPU, through compute() for the height texture and execute()
 * for the byte maps handed on beside it. A test sizes the world with initWorld(), picks the source
 * with the "Source" parameter and compares the texture read back with values worked out on the
 * host. run() starts from a dirty pool texture, so cells the node leaves unwritten show up as
 * wrong values. ctx_->hostHeights is a plain pointer, so the vector behind it must outlive the
 * runs that read it.
 */
#include <memory>
#include <vector>

#include "node_gpu_fixture.h"
#include "nodes/heightmap_data.h"
#include "nodes/input_node.h"

namespace orvane::test {
namespace {

// The 997 cycle shares no factor with the widths used here, so rows differ. At width 16, row 1
// starts at 16 and row 1024 at 16384 % 997 = 432, so a strip written at the wrong row fails the
// comparison.
std::vector<float> ramp(int w, int h, float scale = 1.0f) {
    std::vector<float> v(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i % 997) * scale;
    return v;
}

class InputNodeTest : public NodeGpuTest {
protected:
    // A null image stands for a node with no heightmap loaded. The texture is read back before it
    // is released, because the pool may hand it out again afterwards.
    std::vector<float> run(const ParamMap& params, const HeightmapData* image = nullptr) {
        unsigned out = dirtyOutput();
        NodeInputs in = inputsFor(params);
        in.heightmapData = image;
        const unsigned result = node(ActionInput)->compute(*ctx_, in, out);
        EXPECT_EQ(result, out);
        auto v = readTextureR32F(result, ctx_->width, ctx_->height);
        exec_->pool().release(out);
        return v;
    }
};

TEST_F(InputNodeTest, WorldSourceUploadsTheHostHeights) {
    // Taller than one 1024-row upload strip.
    initWorld(16, 1100);
    const auto heights = ramp(16, 1100, 0.5f);
    ctx_->hostHeights = &heights;
    // The source number is cut toward zero, so 0.5 and -0.5 both still select the world.
    for (float source : {0.0f, 0.5f, -0.5f}) {
        EXPECT_EQ(run({{"Source", source}}), heights) << source;
    }
    EXPECT_EQ(run({}), heights);  // no "Source" key: the world
}

TEST_F(InputNodeTest, WorldSourceWithoutUsableHeightsGivesZeros) {
    initWorld(32, 32);
    const std::vector<float> zeros(32 * 32, 0.0f);
    EXPECT_EQ(run({{"Source", 0}}), zeros);  // no heights yet
    std::vector<float> empty;
    ctx_->hostHeights = &empty;
    EXPECT_EQ(run({{"Source", 0}}), zeros);
    // 992 values against the 1024 needed: the whole vector is refused, rather than 31 rows of 7
    // being uploaded.
    std::vector<float> shortHeights(32 * 31, 7.0f);  // one row short of the world
    ctx_->hostHeights = &shortHeights;
    EXPECT_EQ(run({{"Source", 0}}), zeros);
}

TEST_F(InputNodeTest, HeightmapSourceScalesAndPlacesTheImage) {
    initWorld(64, 64);
    const auto world = ramp(64, 64, 1000.0f);
    ctx_->hostHeights = &world;  // must not be used for source 1

    HeightmapData same;
    same.width = 64;
    same.height = 64;
    same.bitDepth = 16;
    same.pixels.resize(64 * 64);
    // Dividing by 4095, the last index, makes the last pixel exactly 1, so a scale of 256 must
    // give 256 there.
    for (size_t i = 0; i < same.pixels.size(); ++i) same.pixels[i] = static_cast<float>(i) / (64 * 64 - 1);
    auto scaled = run({{"Source", 1}, {"Height Scale", 256}}, &same);
    EXPECT_FLOAT_EQ(scaled.front(), 0.0f);
    EXPECT_FLOAT_EQ(scaled.back(), 256.0f);
    for (size_t i = 0; i < scaled.size(); ++i) ASSERT_FLOAT_EQ(scaled[i], same.pixels[i] * 256.0f) << i;
    EXPECT_EQ(run({{"Source", 1}}, &same), same.pixels);  // no scale key: 1

    // A larger image: its top-left part, unresampled.
    HeightmapData big;
    big.width = 128;
    big.height = 96;
    big.pixels = ramp(128, 96, 0.001f);
    auto v = run({{"Source", 1}, {"Height Scale", 1}}, &big);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_FLOAT_EQ(v[y * 64 + x], big.pixels[y * 128 + x]) << x << "," << y;

    // A smaller image: copied into the corner, the rest of the world zero
    // rather than what the pool texture held before.
    HeightmapData small;
    small.width = 20;
    small.height = 10;
    small.pixels = ramp(20, 10, 0.01f);
    v = run({{"Source", 1}, {"Height Scale", 2}}, &small);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The image keeps its own row stride of 20: world cell (3, 2) comes from pixel 43,
            // while its place in the texture is 131.
            const float want = (x < 20 && y < 10) ? small.pixels[y * 20 + x] * 2.0f : 0.0f;
            ASSERT_FLOAT_EQ(v[y * 64 + x], want) << x << "," << y;
        }
}

TEST_F(InputNodeTest, HeightmapSourceWithoutImageGivesZeros) {
    initWorld(32, 32);
    const std::vector<float> zeros(32 * 32, 0.0f);
    EXPECT_EQ(run({{"Source", 1}}), zeros);
    HeightmapData empty;
    EXPECT_EQ(run({{"Source", 1}}, &empty), zeros);
    HeightmapData lying;  // claims more pixels than it holds
    lying.width = 32;
    lying.height = 32;
    // Ten values against the 1024 claimed. The size has to be checked before an upload, which
    // would otherwise read past the end of the vector.
    lying.pixels.assign(10, 1.0f);
    EXPECT_EQ(run({{"Source", 1}}, &lying), zeros);
}

TEST_F(InputNodeTest, ExecuteAttachesWorldMapsOrTheFallbacks) {
    initWorld(16, 16);
    auto terrain = std::make_shared<const std::vector<uint8_t>>(256, uint8_t{3});
    auto frost = std::make_shared<const std::vector<uint8_t>>(256, uint8_t{1});
    // One byte short of the 16 x 16 cells, so it must be replaced by the fallback.
    auto wrongSize = std::make_shared<const std::vector<uint8_t>>(255, uint8_t{3});
    auto terrainFallback = std::make_shared<const std::vector<uint8_t>>(256, uint8_t{0});
    auto frostFallback = std::make_shared<const std::vector<uint8_t>>(256, uint8_t{0});

    struct Case {
        ByteBuffer worldTerrain, worldFrost, terrainFallback, frostFallback;
        ByteBuffer wantTextures, wantFrost;
    };
    // Terrain and frost are chosen independently: the third case falls back for terrain alone.
    // With no fallback either, the stream stays null.
    const Case cases[] = {
        {terrain, frost, terrainFallback, frostFallback, terrain, frost},
        {wrongSize, wrongSize, terrainFallback, frostFallback, terrainFallback, frostFallback},
        {nullptr, frost, terrainFallback, frostFallback, terrainFallback, frost},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    const ParamMap params{{"Source", 0}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        NodeInputs in = inputsFor(params);
        in.worldTerrain = c.worldTerrain;
        in.worldFrost = c.worldFrost;
        in.terrainFallback = c.terrainFallback;
        in.frostFallback = c.frostFallback;
        unsigned out = dirtyOutput();
        NodeResult r = node(ActionInput)->execute(*ctx_, in, out);
        EXPECT_EQ(r.texture, out) << i;
        // Comparing shared pointers compares addresses, so the very same buffer must be passed on,
        // not an equal copy.
        EXPECT_EQ(r.streams.textures, c.wantTextures) << i;
        EXPECT_EQ(r.streams.frost, c.wantFrost) << i;
        exec_->pool().release(out);
    }
}

}  // namespace
}  // namespace orvane::test
