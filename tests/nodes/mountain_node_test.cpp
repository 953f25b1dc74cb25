#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "mountain_reference.h"
#include "node_gpu_fixture.h"
#include "nodes/base_height_node.h"

namespace orvane::test {
namespace {

class MountainNodeTest : public NodeGpuTest {
protected:
    std::vector<float> run(const ParamMap& params) {
        unsigned out = dirtyOutput();
        NodeInputs in = inputsFor(params);
        const unsigned result = node(ActionMountain)->compute(*ctx_, in, out);
        EXPECT_EQ(result, out);
        auto v = readTextureR32F(result, ctx_->width, ctx_->height);
        exec_->pool().release(out);
        return v;
    }
    ParamMap defaults() { return node(ActionMountain)->defaultParams(); }
};

TEST_F(MountainNodeTest, MatchesTheCpuConeEnvelopeOnAssortedWorldSizes) {
    struct World {
        int w, h;
    };
    // 520 x 520: a 130 x 130 quarter grid, two rows of two tiles with thin
    // edge tiles; 70 x 50 is not a multiple of 4; 2 x 2 computes one texel.
    const World worlds[] = {{64, 64}, {70, 50}, {520, 520}, {2, 2}, {8, 3}};
    for (const auto& w : worlds) {
        SCOPED_TRACE(testing::Message() << w.w << "x" << w.h);
        initWorld(w.w, w.h);
        const std::vector<Seed> seeds = {{w.w * 0.3f, w.h * 0.4f, 300.0f, 35.0f},
                                         {w.w * 0.7f, w.h * 0.6f, 250.0f, 20.0f},
                                         {w.w * 0.5f, w.h * 0.9f, 100.0f, 60.0f}};
        setStream(seeds);
        ParamMap p = defaults();
        p["Slope Modifier"] = 5.0f;
        p["Height Offset"] = 20.0f;
        expectNear(run(p), referenceMountain(w.w, w.h, seeds, 5.0f, 20.0f), w.w, "mountain");
    }
}

TEST_F(MountainNodeTest, ManyPointsRunInChunksAndStillFormOneEnvelope) {
    initWorld(64, 64);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-20.0f, 84.0f), h(0.0f, 200.0f), s(10.0f, 70.0f);
    std::vector<Seed> seeds(25000);
    for (auto& sd : seeds) sd = {pos(rng), pos(rng), h(rng), s(rng)};
    // The highest cones sit in the last chunk, so a lost chunk shows.
    seeds[24999] = {32.0f, 32.0f, 900.0f, 30.0f};
    seeds[15000] = {10.0f, 50.0f, 700.0f, 25.0f};
    setStream(seeds);
    expectNear(run(defaults()), referenceMountain(64, 64, seeds, 0.0f, 0.0f), 64, "25000 points");
}

TEST_F(MountainNodeTest, EmptyOrMissingStreamGivesNoTerrainEverywhere) {
    initWorld(64, 64);
    // A stream from an earlier node must not leak into a node without one:
    // the run hands this node no points.
    setStream({{32.0f, 32.0f, 500.0f, 30.0f}});
    ctx_->seedCount = 0;
    // (The spline weights sum to 1 only up to float rounding.)
    for (float v : run(defaults())) ASSERT_NEAR(v, kNone, 0.01f);
    ctx_->seedCount = 1;
    ctx_->pointBuffer = 0;
    for (float v : run(defaults())) ASSERT_NEAR(v, kNone, 0.01f);
}

TEST_F(MountainNodeTest, SeedCountBeyondTheBufferReadsOnlyWhatItHolds) {
    initWorld(64, 64);
    const std::vector<Seed> seeds = {{20.0f, 20.0f, 300.0f, 35.0f}, {40.0f, 44.0f, 200.0f, 45.0f}};
    setStream(seeds, 2000000000);
    expectNear(run(defaults()), referenceMountain(64, 64, seeds, 0, 0), 64, "oversized count");
}

TEST_F(MountainNodeTest, SlopeIsClampedToOneAndEightyNineDegrees) {
    initWorld(64, 64);
    auto envelope = [&](float slope, float modifier) {
        setStream({{32.0f, 32.0f, 300.0f, slope}});
        ParamMap p = defaults();
        p["Slope Modifier"] = modifier;
        return run(p);
    };
    EXPECT_EQ(envelope(0.0f, 0.0f), envelope(1.0f, 0.0f));
    EXPECT_EQ(envelope(95.0f, 0.0f), envelope(89.0f, 0.0f));
    EXPECT_EQ(envelope(80.0f, 20.0f), envelope(89.0f, 0.0f));
    EXPECT_NE(envelope(30.0f, 0.0f), envelope(40.0f, 0.0f));
}

TEST_F(MountainNodeTest, InvalidTilesKeepNoTerrain) {
    initWorld(256, 256);
    // Tiles (0,0), (0,1), (1,1) exist; (1,0), the top right, does not.
    exec_->setValidTiles({255, 0, 255, 255}, 2, 2);
    ASSERT_NE(ctx_->validTilesTexture, 0u);
    // Cones high enough to reach every texel of the world.
    setStream({{64.0f, 64.0f, 5000.0f, 10.0f}, {192.0f, 64.0f, 5000.0f, 10.0f}});
    const auto v = run(defaults());
    // Away from the tile border (the spline reaches two quarter texels, eight
    // world texels, across it) the missing tile holds the fill.
    for (int y = 0; y < 120; ++y)
        for (int x = 136; x < 256; ++x) ASSERT_NEAR(v[y * 256 + x], kNone, 0.01f) << x << "," << y;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) ASSERT_GT(v[y * 256 + x], 4000.0f) << x << "," << y;
    for (int y = 136; y < 256; ++y)
        for (int x = 0; x < 256; ++x) ASSERT_GT(v[y * 256 + x], 4000.0f) << x << "," << y;
}

TEST_F(MountainNodeTest, MissingSlopeModifierActsAsZero) {
    initWorld(32, 32);
    setStream({{16.0f, 16.0f, 100.0f, 40.0f}});
    ParamMap p = defaults();
    const auto withKey = run(p);
    p.erase("Slope Modifier");
    EXPECT_EQ(run(p), withKey);
}

}  // namespace
}  // namespace orvane::test
