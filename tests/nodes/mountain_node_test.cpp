#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mountain_legacy.h"
#include "mountain_reference.h"
#include "mountain_worlds.h"
#include "node_gpu_fixture.h"
#include "nodes/base_height_node.h"
#include "nodes/node_common.h"

namespace orvane::test {
namespace {

class MountainNodeTest : public NodeGpuTest {
protected:
    // The node's output over the point stream as the executor uploaded it
    // (highest apex first); `with` stands in for the registered node.
    std::vector<float> run(const ParamMap& params, INode* with = nullptr) {
        unsigned out = dirtyOutput();
        NodeInputs in = inputsFor(params);
        const unsigned result = (with ? with : node(ActionMountain))->compute(*ctx_, in, out);
        EXPECT_EQ(result, out);
        auto v = readTextureR32F(result, ctx_->width, ctx_->height);
        exec_->pool().release(out);
        return v;
    }
    // The output of `with` reading the points in the caller's order instead.
    std::vector<float> runInCallerOrder(INode& with, const std::vector<Seed>& seeds, const ParamMap& params) {
        const std::vector<uint8_t> callerOrder = seedBytes(seeds);
        GLuint unsorted = 0;
        glGenBuffers(1, &unsorted);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, unsorted);
        glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(callerOrder.size()), callerOrder.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        const unsigned uploaded = ctx_->pointBuffer;
        ctx_->pointBuffer = unsorted;
        unsigned out = dirtyOutput();
        NodeInputs in = inputsFor(params);
        with.compute(*ctx_, in, out);
        std::vector<float> v = readTextureR32F(out, ctx_->width, ctx_->height);
        exec_->pool().release(out);
        ctx_->pointBuffer = uploaded;
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, 0);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, unsorted);
        glBufferData(GL_SHADER_STORAGE_BUFFER, 0, nullptr, GL_STATIC_DRAW);  // emptied before it goes
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        glDeleteBuffers(1, &unsorted);
        return v;
    }
    ParamMap defaults() { return node(ActionMountain)->defaultParams(); }
};

// Both outputs bit for bit alike, and some cone above the fill.
void expectSameBits(const std::vector<float>& got, const std::vector<float>& want, int width) {
    ASSERT_EQ(got.size(), want.size());
    size_t differing = 0, first = 0;
    for (size_t i = got.size(); i-- > 0;)
        if (std::memcmp(&got[i], &want[i], sizeof(float)) != 0) {
            ++differing;
            first = i;
        }
    EXPECT_EQ(differing, 0u) << "first at (" << first % width << ", " << first / width << "): " << got[first]
                             << " vs " << want[first];
    // A world whose cones all sat below the fill would prove nothing.
    EXPECT_GT(*std::max_element(got.begin(), got.end()), 0.0f);
}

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

std::vector<Seed> toSeeds(const std::vector<float>& stream) {
    std::vector<Seed> seeds(stream.size() / 4);
    for (size_t i = 0; i < seeds.size(); ++i)
        seeds[i] = {stream[4 * i], stream[4 * i + 1], stream[4 * i + 2], stream[4 * i + 3]};
    return seeds;
}

// The envelope is a maximum, so dropping cones that cannot win and taking the
// points in another order must give exactly the earlier program's output.
TEST_F(MountainNodeTest, GroupCullingGivesTheEarlierProgramsOutputBitForBit) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-20.0f, 148.0f), h(0.0f, 300.0f), s(5.0f, 80.0f);
    std::vector<Seed> manyPoints(25000);
    for (auto& sd : manyPoints) sd = {pos(rng), pos(rng), h(rng), s(rng)};
    manyPoints[24000] = {64.0f, 70.0f, 950.0f, 30.0f};
    // Thousands of cones of nearly one height: each wins only near its point
    // and many barely clear a group's lowest height, where a bound that is
    // a little too eager drops a winner.
    std::uniform_real_distribution<float> field(0.0f, 256.0f), low(100.0f, 104.0f), steep(40.0f, 75.0f);
    std::vector<Seed> nearTies(3000);
    for (auto& sd : nearTies) sd = {field(rng), field(rng), low(rng), steep(rng)};
    // Shallow cones of nearly one height overlap over long distances, so
    // most texels are won by a cone only a fraction of a unit above the
    // group's lowest height: a cull half a unit too eager drops winners.
    std::uniform_real_distribution<float> shallow(0.0f, 4.0f);
    std::vector<Seed> shallowTies(3000);
    for (auto& sd : shallowTies) sd = {field(rng), field(rng), low(rng), shallow(rng)};

    struct Case {
        const char* what;
        int w, h;
        std::vector<Seed> seeds;
        float slopeModifier, heightOffset;
        std::vector<uint8_t> validTiles;  // 4 x 4 tiles of 128 when not empty
    };
    const std::vector<uint8_t> someTiles = {255, 0, 255, 255, 0, 0, 255, 0, 255, 255, 255, 0, 0, 255, 0, 255};
    const Case cases[] = {
        // 130 x 130 quarter texels: tiles and work groups cut at the edge.
        {"ridges and peaks", 520, 520, toSeeds(mountainWorldStream(520, 520, 14, 6, 1)), 0.0f, 0.0f, {}},
        {"ridges, slope modifier and offset", 256, 192, toSeeds(mountainWorldStream(256, 192, 8, 3, 2)), -7.0f,
         35.0f, {}},
        {"peaks only", 512, 384, toSeeds(mountainWorldStream(512, 384, 60, 0, 3)), 3.0f, -12.5f, {}},
        {"invalid tiles", 512, 512, toSeeds(mountainWorldStream(512, 512, 10, 4, 4)), 0.0f, 0.0f, someTiles},
        {"more than one chunk", 128, 128, manyPoints, 0.0f, 0.0f, {}},
        {"near ties", 256, 256, nearTies, 0.0f, 0.0f, {}},
        {"shallow near ties", 256, 256, shallowTies, 0.0f, 0.0f, {}},
        {"not a multiple of four", 70, 50, toSeeds(mountainWorldStream(70, 50, 6, 2, 5)), 0.0f, 0.0f, {}},
        {"one texel", 2, 2, {{1.0f, 1.0f, 10.0f, 30.0f}, {0.0f, 0.0f, 12.0f, 40.0f}}, 0.0f, 0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.seeds.size(), 1u);
        initWorld(c.w, c.h);
        if (!c.validTiles.empty()) {
            exec_->setValidTiles(c.validTiles, 4, 4);
            ASSERT_NE(ctx_->validTilesTexture, 0u);
        }
        LegacyMountainNode legacy;
        legacy.initGpu(*ctx_);
        setStream(c.seeds);
        ParamMap p = defaults();
        p["Slope Modifier"] = c.slopeModifier;
        p["Height Offset"] = c.heightOffset;
        // The earlier program reads the points in the caller's order, not
        // the executor's highest-first upload, so the test also shows that
        // the order changes nothing.
        expectSameBits(run(p), runInCallerOrder(legacy, c.seeds, p), c.w);
    }
}

// The Mountain node with its envelope program built from `source`.
class MountainWithProgram final : public BaseHeightNode {
public:
    MountainWithProgram(std::string name, std::string source) : name_(std::move(name)), source_(std::move(source)) {}
    void initGpu(ComputeContext& ctx) override {
        useEnvelopeProgram(compileComputeProgram(*ctx.programs, name_, source_));
    }

private:
    std::string name_, source_;
};

// `source` with each texel's Chebyshev test and cone raised by `loose` times
// the magnitudes they come from; empty when a line to change is missing.
std::string withLooseTexels(std::string source, float loose) {
    const std::pair<std::string, std::string> changes[] = {
        {"if (apex - max(abs(delta.x), abs(delta.y)) * s <= best) continue;",
         "float near = max(abs(delta.x), abs(delta.y)) * s;\n"
         "        if (apex - near + (abs(apex) + near) * kLoose <= best) continue;"},
        {"float cone = apex - length(delta) * s;",
         "float fall = length(delta) * s;\n"
         "        float cone = apex - fall + (abs(apex) + fall) * kLoose;"},
    };
    for (const auto& [from, to] : changes) {
        const size_t at = source.find(from);
        if (at == std::string::npos || source.find(from, at + 1) != std::string::npos) return {};
        source.replace(at, from.size(), to);
    }
    const size_t line = source.find('\n');
    char constant[64];
    std::snprintf(constant, sizeof constant, "\nconst float kLoose = %.9g;", loose);
    return source.insert(line, constant);
}

// The cull compares a bound worked out once per work group with what each
// texel works out. Where both round alike, as on llvmpipe (exact arithmetic,
// fused alike in both places), no margin would be needed at all, and no
// data set can tell its margin from none. The margin is for GPUs that round
// a texel's terms otherwise. Both programs here stand in for such a GPU:
// each texel's Chebyshev test and cone come out too high by half the
// margin's share of the magnitudes, the direction in which a dropped cone
// would have won. The cull must still drop no winner. Flat apexes far above
// zero, where most texels are won by a hair and the margin's share is
// mostly the apex's: with a margin a tenth of its size, or none, thousands
// of texels lose their winner.
TEST_F(MountainNodeTest, GroupCullingAbsorbsTexelRoundingOfHalfItsMargin) {
    constexpr float kLoose = 5e-6f;  // the program's margin is 1e-5
    const std::string culling = withLooseTexels(nodeShaderSource("base_height.comp"), kLoose);
    const std::string earlier = withLooseTexels(legacyMountainProgram(), kLoose);
    ASSERT_FALSE(culling.empty()) << "the texel loop of the envelope program changed";
    ASSERT_FALSE(earlier.empty());
    MountainWithProgram node("base_height_loose", culling), legacy("base_height_legacy_loose", earlier);

    std::mt19937 rng(23);
    std::uniform_real_distribution<float> field(0.0f, 256.0f), gap(0.0f, 1.0f);
    std::vector<Seed> highFlat(3000);
    for (auto& sd : highFlat) sd = {field(rng), field(rng), 1e5f + gap(rng), 0.0f};
    initWorld(256, 256);
    node.initGpu(*ctx_);
    legacy.initGpu(*ctx_);
    setStream(highFlat);
    const ParamMap p = defaults();
    expectSameBits(run(p, &node), runInCallerOrder(legacy, highFlat, p), 256);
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
