// The Cut node on the GPU against a CPU cone-minimum reference, directly and
// through a graph run with a mask.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/node_graph.h"
#include "node_gpu_fixture.h"
#include "nodes/cut_node.h"

namespace orvane::test {
namespace {

// Lowers a texel to the lowest cone standing on a neighbour: the neighbour's height plus distance
// times slope. It tries each offset in the disc directly, which is slow but easy to trust as a
// reference.
std::vector<float> referenceCut(const std::vector<float>& in, int W, int H, float radius, float angle,
                                float strength) {
    // The radius is truncated, so 1.9 covers the same texels as 1.
    const int r = static_cast<int>(radius);
    const float slope = cutSlopeForAngle(angle);
    std::vector<float> out(in.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float h = in[y * W + x];
            // Starting from the texel's own height means that the minimum can lower it but not
            // raise it.
            float m = h;
            for (int i = -r; i <= r; ++i)
                for (int j = -r; j <= r; ++j) {
                    // Keeps the disc and drops the corners of the square: with r = 1 the offset
                    // (1, 1) has a squared length of 2 and is skipped.
                    if (i * i + j * j > r * r) continue;
                    const int qx = x + i, qy = y + j;
                    // Neighbours outside the world are left out, not clamped to the edge.
                    if (qx < 0 || qy < 0 || qx >= W || qy >= H) continue;
                    m = std::min(m, in[qy * W + qx] + std::sqrt(float(i * i + j * j)) * slope);
                }
            // Strength moves from the input at 0 to the full cut at 1.
            out[y * W + x] = h + (m - h) * strength;
        }
    return out;
}

// Rolling waves with a stepped term of up to 30 on top, which makes neighbouring heights differ
// sharply enough for the cones to cut.
std::vector<float> hills(int W, int H) {
    std::vector<float> v(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            v[y * W + x] = 40.0f * std::sin(x * 0.37f) * std::cos(y * 0.23f) + float((x * 7 + y * 13) % 11) * 3.0f;
    return v;
}

void expectClose(const std::vector<float>& got, const std::vector<float>& want, float tol, const char* what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], tol) << what << " at " << i;
}

// Runs a single Cut node on the fixture's world size, which the test must set with initWorld
// first.
class CutNodeTest : public NodeGpuTest {
protected:
    // A null input leaves "In" unconnected. The garbage value fills the output beforehand, so a
    // test can recognise texels that were not written.
    std::vector<float> run(const ParamMap& params, const std::vector<float>* in, float garbage = 1234.5f) {
        NodeInputs inputs = inputsFor(params);
        GLuint inTex = 0;
        if (in) {
            inTex = makeTextureR32F(ctx_->width, ctx_->height, *in);
            inputs.inputTextures["In"] = inTex;
        }
        const unsigned out = dirtyOutput(garbage);
        EXPECT_EQ(node(ActionCut)->compute(*ctx_, inputs, out), out);
        auto v = readTextureR32F(out, ctx_->width, ctx_->height);
        exec_->pool().release(out);
        // The input texture exists only when a grid was passed, and it is deleted here because it
        // did not come from the pool.
        if (inTex) glDeleteTextures(1, &inTex);
        return v;
    }
};

// Compares the shader with the reference for typical, truncated, steep and oversized parameters,
// then checks two properties that hold without it.
TEST_F(CutNodeTest, MatchesTheConeMinimum) {
    initWorld(37, 23);
    const auto in = hills(37, 23);
    struct Case {
        float radius, angle, strength;
    };
    const Case cases[] = {
        {15, 40, 0.5f},  // the defaults
        {1.9f, 30, 1},   // used as radius 1: the texel and its four edge neighbours
        {4, 89, 1},      // steep cones: about 57.29 per texel
        {6, 10, 0.3f},
        {40, 20, 1},     // wider than the world: the border uses what lies inside
    };
    for (const Case& c : cases) {
        const ParamMap p{{"Radius", c.radius}, {"Angle", c.angle}, {"Filter Strength", c.strength}};
        expectClose(run(p, &in), referenceCut(in, 37, 23, c.radius, c.angle, c.strength), 1e-3f, "cut");
    }
    EXPECT_NEAR(cutSlopeForAngle(89.0f), 57.29f, 0.01f);
    // Strength 0 is the input itself; nothing is ever raised.
    EXPECT_EQ(run({{"Radius", 5}, {"Angle", 30}, {"Filter Strength", 0}}, &in), in);
    // At full strength the cut is deepest, so this is the run where a raised texel would be most
    // telling.
    const auto cut = run({{"Radius", 5}, {"Angle", 30}, {"Filter Strength", 1}}, &in);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_LE(cut[i], in[i]);
}

// Uses inputs whose result can be worked out by hand, so it does not lean on the reference
// function.
TEST_F(CutNodeTest, SpikeFlatGroundAndMissingInput) {
    initWorld(33, 33);
    std::vector<float> flat(33 * 33, 12.5f);
    const ParamMap p{{"Radius", 3}, {"Angle", 45}, {"Filter Strength", 1}};
    // On level ground a neighbour's cone is higher than the texel itself, so the height must come
    // back bit for bit.
    EXPECT_EQ(run(p, &flat), flat);

    std::vector<float> spike(33 * 33, 0.0f);
    spike[16 * 33 + 16] = 100.0f;
    const auto out = run(p, &spike);
    // The nearest neighbours stand at 0, one texel away, and at 45 degrees the slope is 1, so the
    // spike drops from 100 to 1.
    EXPECT_NEAR(out[16 * 33 + 16], 1.0f, 1e-4f);  // 0 plus one texel at tan 45
    for (size_t i = 0; i < out.size(); ++i)
        if (i != 16 * 33 + 16) {
            // The ground around the spike is already the minimum, and the high cone of the spike
            // must not lift it.
            ASSERT_EQ(out[i], 0.0f);
        }

    // Without "In" the handed texture comes back unwritten.
    for (float v : run(p, nullptr, 77.0f)) ASSERT_EQ(v, 77.0f);
}

TEST_F(CutNodeTest, MissingKeysUseTheDefaultsAndTheRadiusIsBounded) {
    initWorld(37, 23);
    const auto in = hills(37, 23);
    // A parameter map without the keys runs with the defaults instead of
    // throwing out of the graph run.
    EXPECT_EQ(run({}, &in), run({{"Radius", 15}, {"Angle", 40}, {"Filter Strength", 0.5f}}, &in));
    // A hostile radius is held at 100 (and a negative one at 1).
    EXPECT_EQ(run({{"Radius", 1e12f}, {"Angle", 40}, {"Filter Strength", 1}}, &in),
              run({{"Radius", 100}, {"Angle", 40}, {"Filter Strength", 1}}, &in));
    // Compared with radius 1, not with the untouched input, because even the lower limit still
    // cuts.
    EXPECT_EQ(run({{"Radius", -8}, {"Angle", 40}, {"Filter Strength", 1}}, &in),
              run({{"Radius", 1}, {"Angle", 40}, {"Filter Strength", 1}}, &in));
}

// Checks that texels in tiles marked invalid pass through unchanged while the valid ones are cut.
TEST_F(CutNodeTest, InvalidTilesKeepTheInputHeights) {
    initWorld(256, 130);
    const int W = 256, H = 130;
    // The 2 by 2 flags run row by row and enable the top-left and bottom-right entries. With tiles
    // of 128 texels the second row is just 2 texels high in this world.
    exec_->setValidTiles({255, 0, 0, 255}, 2, 2);
    const auto in = hills(W, H);
    const ParamMap p{{"Radius", 3}, {"Angle", 20}, {"Filter Strength", 1}};
    const auto out = run(p, &in);
    // Computed from the whole input, so valid texels beside an invalid tile are expected to see
    // the heights across the border.
    const auto want = referenceCut(in, W, H, 3, 20, 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Matches the flags above: (200, 129) lies in tile (1, 1) and is cut, while (200, 5)
            // lies in tile (1, 0) and keeps its height.
            const bool valid = (x / 128 == y / 128);
            ASSERT_NEAR(out[y * W + x], valid ? want[y * W + x] : in[y * W + x], 1e-3f) << x << "," << y;
        }
}

// Runs the node through the executor, first without a mask and then with one, to cover the mixing
// that happens outside the node.
TEST_F(CutNodeTest, GraphRunBlendsThroughTheMask) {
    initWorld(64, 64);
    const int W = 64, H = 64;
    NodeGraph graph;
    const uint64_t inputId = graph.createNode(ActionInput, {0, 0})->id;
    const uint64_t cutId = graph.createNode(ActionCut, {1, 0})->id;
    const uint64_t maskId = graph.createNode(ActionInput, {0, 1})->id;  // any height source serves as a mask
    auto pinOf = [&](uint64_t id, const char* name, bool output) {
        const GraphNode* n = graph.findNode(id);
        for (const GraphPin& pin : output ? n->outputs : n->inputs)
            if (pin.name == name) return pin.id;
        return uint64_t{0};
    };
    const auto in = hills(W, H);
    exec_->setHeightData(in);
    // createLink is used without canConnect. That matters for the mask link further down, which
    // joins a height output to a mask input, a pair canConnect refuses.
    graph.createLink(pinOf(inputId, "Terrain", true), pinOf(cutId, "In", false));
    GraphNode* cut = graph.findNode(cutId);
    // A new node starts with the declared defaults, so Angle stays at 40 below without being set.
    EXPECT_FLOAT_EQ(cut->params.at("Radius"), 15.0f);
    cut->params["Radius"] = 4;
    cut->params["Filter Strength"] = 1;
    exec_->executeDagPartial(graph, cutId, {});
    const auto want = referenceCut(in, W, H, 4, 40, 1);
    expectClose(*graph.findNode(cutId)->streamOutputs.heights, want, 1e-3f, "graph");

    // The world heights as a "Mask": the executor mixes in and out by it.
    graph.createLink(pinOf(maskId, "Terrain", true), pinOf(cutId, "Mask", false));
    // The graph has already been run once, so the Cut node has to be marked stale before the new
    // mask link can change its result.
    graph.invalidateDownstream(cutId);
    exec_->executeDagPartial(graph, cutId, {});
    std::vector<float> blended(in.size());
    // The heights serve as mask weights without clamping, so values far outside 0 to 1 stretch the
    // difference between input and cut. Errors grow with them, hence the wider tolerance of 0.05.
    for (size_t i = 0; i < in.size(); ++i) blended[i] = in[i] + (want[i] - in[i]) * in[i];
    expectClose(*graph.findNode(cutId)->streamOutputs.heights, blended, 0.05f, "masked");
}

}  // namespace
}  // namespace orvane::test
