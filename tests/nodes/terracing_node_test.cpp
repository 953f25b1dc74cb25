// The Terracing node on the GPU against a CPU reference of its program, and
// the closed-form cases: plain snapping, half strength, equal levels, ramps,
// displacement, tilt, fallbacks, and a graph run.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/node_graph.h"
#include "node_gpu_fixture.h"
#include "nodes/terracing_node.h"

namespace orvane::test {
namespace {

// Compares the Terracing node's GPU output with a CPU version of the same arithmetic and with
// results that have a simple formula. The fixture's run helper uploads heights and an optional
// displacement mask, computes and reads back, while the reference helper evaluates each cell on
// the CPU from the same parameter map. Most inputs are a tilted plane, so the heights pass through
// many steps at uneven offsets. The last test runs the node through the graph executor and uses
// the same reference.
float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Sums the offset to the nearest step over all levels, takes the weighted mean and blends it with
// the input height. Levels must be at least 1, or the total weight would be 0.
float referenceTexel(const TerracingUniforms& u, int x, int y, float h, bool displaced, float d) {
    if (u.heightStep <= 0.0f || u.strength <= 0.0f) return h;
    // The seed moves the steps by a fraction of one step: seed 0 by nothing, seed 1 by about 6.18
    // for a step of 10.
    const float phase = (float(u.seed) * 0.618033988749895f - std::floor(float(u.seed) * 0.618033988749895f)) *
                        u.heightStep;
    const float a = u.tiltAngle * 3.14159265358979f / 180.0f, sa = std::sin(a), ca = std::cos(a);
    const float da = u.tiltDirection * 3.14159265358979f / 180.0f;
    // Position along the tilted step axis. At tilt 0 the sine is 0 and the cosine 1, so this is
    // just h + phase and the direction has no effect.
    const float q = (x * std::cos(da) + y * std::sin(da)) * sa + (h + phase) * ca;
    float s = u.heightStep, w = 1, sum = 0, total = 0, r = u.smoothing;
    for (int i = 0; i < u.levels; ++i) {
        float L = s;
        // A mask value of 0.5 leaves the step as it is. With a step of 10 and a strength of 0.5,
        // 0.75 gives 10 + 0.5 * 10 * 0.5 = 12.5.
        if (displaced) L += (d * 2 - 1) * s * u.displacementStrength;
        // Keeps the divisor positive when displacement brings the step to 0 or below; a step of 10
        // never falls under 0.001.
        L = std::max(L, std::abs(s) * 1e-4f);
        const float t = q / L + 0.5f;
        // Signed distance to the nearest step, from -0.5 up to but not including 0.5. For 15 with
        // a step of 10, t is 2 and f is -0.5, so the offset is +5 and the height snaps up to 20.
        const float f = (t - std::floor(t)) - 0.5f;
        // With smoothing 0.6 the snap is full while abs(f) * 2 is below 0.4, then fades to nothing
        // at the border. The test for r > 0 also avoids a smoothstep of zero width.
        const float factor = r > 0 ? 1 - smoothstep(1 - r, 1, std::abs(f) * 2) : 1.0f;
        // The cosine turns an offset along the tilted axis back into a change of height.
        sum += (-f * L) * factor * ca * w;
        total += w;
        // Each level is finer than the last when lacunarity is above 1: with 1.25, steps of 10, 8,
        // 6.4. The smoothing width shrinks by the same ratio.
        s /= u.levelLacunarity;
        w *= u.levelPersistence;
        r /= u.levelLacunarity;
    }
    const float terraced = h + sum / total;
    return h + (terraced - h) * u.strength;
}

// A plane that starts at -14.75 in the first cell, so the negative side of the rounding is covered
// too.
std::vector<float> slopeField(int W, int H) {
    std::vector<float> v(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) v[y * W + x] = x * 1.37f + y * 2.11f - 15.0f + 0.25f;
    return v;
}

// One untilted level at full strength, which reduces the node to plain rounding. Keys in extra
// replace these values.
ParamMap plain(ParamMap extra = {}) {
    ParamMap p{{"Height Step", 10}, {"Strength", 1}, {"Smoothing", 0}, {"Levels", 1},
               {"Level Persistence", 1}, {"Level Lacunarity", 1.25f}, {"Seed", 0}, {"Displacement Strength", 0.5f},
               {"Tilt Angle", 0}, {"Tilt Direction", 0}};
    for (auto& [k, v] : extra) p[k] = v;
    return p;
}

class TerracingNodeTest : public NodeGpuTest {
protected:
    // A null input leaves "In" unlinked. The output starts at -77, so texels that compute did not
    // write can be recognised. Input textures are deleted here, while the output goes back to the
    // pool.
    std::vector<float> run(const ParamMap& params, const std::vector<float>* in,
                           const std::vector<float>* displacement = nullptr) {
        NodeInputs inputs = inputsFor(params);
        std::vector<GLuint> made;
        if (in) {
            made.push_back(makeTextureR32F(ctx_->width, ctx_->height, *in));
            inputs.inputTextures["In"] = made.back();
        }
        if (displacement) {
            made.push_back(makeTextureR32F(ctx_->width, ctx_->height, *displacement));
            inputs.inputTextures["Displacement"] = made.back();
        }
        const unsigned out = dirtyOutput(-77.0f);
        EXPECT_EQ(node(ActionTerracing)->compute(*ctx_, inputs, out), out);
        auto v = readTextureR32F(out, ctx_->width, ctx_->height);
        exec_->pool().release(out);
        for (GLuint t : made) glDeleteTextures(1, &t);
        return v;
    }
    // Takes its uniforms from the same fromParams call that the metadata tests check, so limits on
    // parameters are not modelled a second time here.
    std::vector<float> reference(const ParamMap& params, const std::vector<float>& in,
                                 const std::vector<float>* displacement = nullptr) {
        const TerracingUniforms u = TerracingUniforms::fromParams(&params);
        const int W = ctx_->width;
        std::vector<float> out(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = referenceTexel(u, int(i % W), int(i / W), in[i], displacement != nullptr,
                                    displacement ? (*displacement)[i] : 0.0f);
        return out;
    }
};

// A failed ASSERT returns from this helper only, so one bad cell ends the comparison but the
// calling test goes on.
void expectClose(const std::vector<float>& got, const std::vector<float>& want, float tol, const char* what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], tol) << what << " at " << i;
}

TEST_F(TerracingNodeTest, MatchesTheReference) {
    initWorld(37, 23);
    const auto in = slopeField(37, 23);
    std::vector<float> disp(in.size());
    // Cycles through 0, 1/8 and so on up to 1, so both ends of the displacement range occur.
    for (size_t i = 0; i < disp.size(); ++i) disp[i] = float(i % 9) / 8.0f;
    struct Case {
        const char* what;
        ParamMap params;
        bool displaced;
    };
    // In the displaced case a strength of 0.4 keeps the step between 0.6 and 1.4 times its size,
    // well clear of the lower limit.
    const Case cases[] = {
        {"defaults", TerracingNode().defaultParams(), false},
        {"levels and ramps", plain({{"Levels", 4}, {"Smoothing", 0.6f}, {"Level Persistence", 0.5f},
                                    {"Level Lacunarity", 2}, {"Seed", 321}, {"Strength", 0.8f}}),
         false},
        {"tilted", plain({{"Tilt Angle", 30}, {"Tilt Direction", 120}, {"Levels", 2}}), false},
        {"displaced", plain({{"Displacement Strength", 0.4f}, {"Levels", 3}}), true},
    };
    for (const Case& c : cases)
        expectClose(run(c.params, &in, c.displaced ? &disp : nullptr),
                    reference(c.params, in, c.displaced ? &disp : nullptr), 2e-3f, c.what);
}

TEST_F(TerracingNodeTest, ClosedFormCases) {
    initWorld(37, 23);
    const auto in = slopeField(37, 23);
    const size_t n = in.size();
    std::vector<float> snapped(n), half(n);
    for (size_t i = 0; i < n; ++i) {
        // For the first cell, -14.75 / 10 + 0.5 = -0.975, whose floor is -1, giving -10.
        snapped[i] = std::floor(in[i] / 10.0f + 0.5f) * 10.0f;  // halfway snaps up
        half[i] = (in[i] + snapped[i]) * 0.5f;
    }
    // Step 0 or strength 0: the input exactly.
    EXPECT_EQ(run(plain({{"Height Step", 0}}), &in), in);
    EXPECT_EQ(run(plain({{"Strength", 0}}), &in), in);
    expectClose(run(plain(), &in), snapped, 1e-3f, "snap");
    expectClose(run(plain({{"Strength", 0.5f}}), &in), half, 1e-3f, "half");
    // Equal step and weight on every level: the same as one level.
    expectClose(run(plain({{"Levels", 6}, {"Level Lacunarity", 1}}), &in), snapped, 1e-3f, "equal levels");

    // Exact halves snap up, also on negative heights.
    std::vector<float> halves(n, 5.0f);
    // -15 / 10 + 0.5 is exactly -1, so the result is -10 and not -20. Likewise 5 gives 10.
    for (size_t i = 0; i < n; i += 2) halves[i] = -15.0f;
    std::vector<float> up(n, 10.0f);
    for (size_t i = 0; i < n; i += 2) up[i] = -10.0f;
    EXPECT_EQ(run(plain(), &halves), up);

    // Smoothing 1: the snap fades by a smoothstep from a level's centre to its border.
    const auto ramps = run(plain({{"Smoothing", 1}}), &in);
    for (size_t i = 0; i < n; ++i) {
        // The same signed distance as in the reference: 0 at a step's centre, where the snap is
        // full, and 0.5 in size at the border, where the input remains.
        const float f = in[i] / 10.0f + 0.5f - std::floor(in[i] / 10.0f + 0.5f) - 0.5f;
        ASSERT_NEAR(ramps[i], in[i] + (snapped[i] - in[i]) * (1.0f - smoothstep(0, 1, std::abs(f) * 2)), 1e-3f) << i;
    }

    // Displacement 1 at strength 0.5: steps of 15; displacement 0: steps of 5.
    const std::vector<float> ones(n, 1.0f), zeros(n, 0.0f);
    // The mask is mapped from 0..1 to -1..1 first, so the two extremes give 10 + 5 and 10 - 5.
    std::vector<float> by15(n), by5(n);
    for (size_t i = 0; i < n; ++i) {
        by15[i] = std::floor(in[i] / 15.0f + 0.5f) * 15.0f;
        by5[i] = std::floor(in[i] / 5.0f + 0.5f) * 5.0f;
    }
    expectClose(run(plain(), &in, &ones), by15, 1e-3f, "displacement 1");
    expectClose(run(plain(), &in, &zeros), by5, 1e-3f, "displacement 0");
}

TEST_F(TerracingNodeTest, TiltMakesASawtoothAlongX) {
    initWorld(40, 8);
    const std::vector<float> flat(40 * 8, 0.0f);
    // On flat ground at height 0 only the position moves the tilted coordinate. Direction 0 has a
    // sine of 0, so y drops out and all rows must match the first.
    const auto out = run(plain({{"Tilt Angle", 45}, {"Height Step", 8}}), &flat);
    for (int y = 1; y < 8; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_NEAR(out[y * 40 + x], out[x], 1e-4f);  // constant along y
    // A sawtooth of period 8 / sin 45 along x: x * 0.7071 snapped to multiples of 8, times cos 45.
    for (int x = 0; x < 40; ++x) {
        // At x = 5, q is about 3.54 and f about 0.44, so the height is -0.44 * 8 * 0.7071 = -2.5.
        const float q = x * std::sin(0.785398f);
        const float f = q / 8.0f + 0.5f - std::floor(q / 8.0f + 0.5f) - 0.5f;
        ASSERT_NEAR(out[x], -f * 8.0f * std::cos(0.785398f), 1e-3f) << x;
    }
    float lo = 1e9f, hi = -1e9f;
    for (int x = 0; x < 40; ++x) lo = std::min(lo, out[x]), hi = std::max(hi, out[x]);
    // The sawtooth spans at most 8 * cos 45, about 5.66, and samples at whole x fall slightly
    // short of that.
    EXPECT_GT(hi - lo, 5.0f);
}

TEST_F(TerracingNodeTest, FallbacksClampsAndMissingInput) {
    initWorld(37, 23);
    const auto in = slopeField(37, 23);
    std::vector<float> disp(in.size(), 0.75f);
    // No "Smoothing": 0; no "Displacement Strength": 10 (with a mask linked).
    ParamMap p = plain({{"Smoothing", 0.0f}});
    // The helper always sets this key, so it has to be erased to reach the fallback.
    p.erase("Smoothing");
    EXPECT_EQ(run(p, &in), run(plain(), &in));
    ParamMap noDisp = plain();
    noDisp.erase("Displacement Strength");
    expectClose(run(noDisp, &in, &disp), run(plain({{"Displacement Strength", 10}}), &in, &disp), 0.0f, "10");
    // A displaced step at or below 0 (mask 0, strength 1 or the fallback 10)
    // leaves the heights finite and all but unchanged instead of dividing by 0.
    const std::vector<float> zeros(in.size(), 0.0f);
    // With a mask of 0, strength 1 gives a step of 10 - 10 = 0 and strength 10 gives -90. Both are
    // raised to 0.001, which moves a height by about half of that at most, plus rounding.
    for (const ParamMap& q : {plain({{"Displacement Strength", 1}}), noDisp}) {
        const auto out = run(q, &in, &zeros);
        for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 0.01f) << i;
    }
    // Missing required keys take the defaults instead of throwing.
    ParamMap defaultsOnly;
    defaultsOnly["Smoothing"] = 0.0f;
    ParamMap full = TerracingNode().defaultParams();
    full["Displacement Strength"] = 10.0f;  // the fallback, not the default
    EXPECT_EQ(run(defaultsOnly, &in), run(full, &in));
    // Levels are held to 1..16; strength to [0, 1].
    EXPECT_EQ(run(plain({{"Levels", 1e10f}, {"Level Lacunarity", 1.1f}}), &in),
              run(plain({{"Levels", 16}, {"Level Lacunarity", 1.1f}}), &in));
    EXPECT_EQ(run(plain({{"Levels", -4}}), &in), run(plain({{"Levels", 1}}), &in));
    EXPECT_EQ(run(plain({{"Strength", 7}}), &in), run(plain({{"Strength", 1}}), &in));
    // A lacunarity of 0 or below from a preset would make every height NaN:
    // it is held to its declared 1..6.
    for (float lac : {0.0f, -3.0f}) {
        const auto out = run(plain({{"Levels", 4}, {"Level Lacunarity", lac}}), &in);
        // NaN never equals itself, so testing for it first tells that failure apart from a plain
        // difference in heights.
        for (float v : out) ASSERT_FALSE(std::isnan(v)) << lac;
        EXPECT_EQ(out, run(plain({{"Levels", 4}, {"Level Lacunarity", 1}}), &in)) << lac;
    }
    // Without "In" the handed texture comes back unwritten.
    for (float v : run(plain(), nullptr)) ASSERT_EQ(v, -77.0f);
}

TEST_F(TerracingNodeTest, GraphRun) {
    initWorld(64, 64);
    NodeGraph graph;
    // Only the ids are kept here. The nodes are looked up once both exist, and again after the
    // run.
    const uint64_t inputId = graph.createNode(ActionInput, {0, 0})->id;
    const uint64_t terraceId = graph.createNode(ActionTerracing, {1, 0})->id;
    const auto in = slopeField(64, 64);
    // The heights come from the executor's own data here, not from an image on the input node.
    exec_->setHeightData(in);
    const GraphNode* inputNode = graph.findNode(inputId);
    const GraphNode* terrace = graph.findNode(terraceId);
    graph.createLink(inputNode->outputs.at(0).id, terrace->inputs.at(0).id);
    exec_->executeDagPartial(graph, terraceId, {});
    const GraphNode* t = graph.findNode(terraceId);
    ASSERT_TRUE(t->streamOutputs.heights);
    // Uses the parameters held by the graph node itself, so the test follows whatever values
    // createNode gave it.
    expectClose(*t->streamOutputs.heights, reference(t->params, in), 2e-3f, "graph");
}

}  // namespace
}  // namespace orvane::test
