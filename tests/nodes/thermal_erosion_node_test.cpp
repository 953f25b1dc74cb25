// Thermal erosion against a CPU model of its two passes, its edge cases and
// a run through the executor.
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "graph/node_graph.h"
#include "node_gpu_fixture.h"
#include "nodes/heightmap_data.h"
#include "nodes/thermal_erosion_node.h"

namespace orvane::test {
namespace {

// Compares the thermal erosion node with a CPU reference, then checks its limits and its life
// inside a graph run. The reference keeps the terrain fixed and moves a separate sediment layer,
// which goes negative where material was lost; terrain plus sediment is the expected height, and
// the positive part gives the expected mask. The fixture's run helper uploads a terrain, computes
// into a dirtied texture and reads back heights and mask. The last test goes through the executor
// instead, which reads the mask and then frees its texture.
struct ThermalParams {
    float angle, iterations, limit, dt;
};

// The sediment layer after n iterations, in the same float arithmetic as
// the programs.
std::vector<float> cpuSediment(const std::vector<float>& t, int W, int H, const ThermalParams& p) {
    // The angle becomes the height difference two neighbours may keep at a cell spacing of 1: 30
    // degrees gives about 0.577.
    const float talus = std::tan(p.angle * 3.1415927f / 180.0f);
    std::vector<float> s(t.size(), 0.0f), next(t.size());
    // Four outgoing amounts per cell, in the order of dx and dy: left, up, right, down. Opposite
    // directions are two slots apart, which the gathering pass relies on.
    std::vector<float> mv(t.size() * 4);
    const int dx[4] = {-1, 0, 1, 0}, dy[4] = {0, -1, 0, 1};
    // The cast drops any fraction, and a count of zero or below skips the loop and returns an
    // all-zero layer.
    for (int it = 0; it < static_cast<int>(p.iterations); ++it) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int c = y * W + x;
                const float h = t[c] + s[c];
                float flow[4] = {0, 0, 0, 0}, maxEx = 0, total = 0;
                for (int i = 0; i < 4; ++i) {
                    const int nx = x + dx[i], ny = y + dy[i];
                    // Neighbours outside the grid are skipped, so nothing flows over the border
                    // and the total is kept.
                    if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
                    const float d = h - (t[ny * W + nx] + s[ny * W + nx]);
                    if (d <= 0) continue;
                    flow[i] = std::max(d - talus, 0.0f);
                    maxEx = std::max(maxEx, flow[i]);
                    total += flow[i];
                }
                float scale = 0;
                if (total > 0) {
                    // With a limit, a cell may give away what has settled on it plus the limit, so
                    // its sediment stops at -limit. A limit of 0 means no such bound.
                    const float avail = p.limit > 0 ? std::max(s[c] + p.limit, 0.0f) : maxEx;
                    // All outflow together is held to the largest single excess. For a column of 1
                    // at 30 degrees the four excesses are 0.4226 and the total 1.690, so scale is
                    // 0.25 and each neighbour gets 0.1057 at dt 1. The check on total avoids
                    // dividing by zero.
                    scale = std::min(std::min(avail, maxEx) / total, 1.0f) * p.dt;
                }
                for (int i = 0; i < 4; ++i) mv[c * 4 + i] = flow[i] * scale;
            }
        // Gathering starts once mv is filled for the whole grid, because a cell needs the amounts
        // of neighbours that come later in the scan.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int c = y * W + x;
                float v = s[c] - (mv[c * 4] + mv[c * 4 + 1] + mv[c * 4 + 2] + mv[c * 4 + 3]);
                // What the left neighbour sent right is in its slot 2; the next three lines take
                // the matching opposite slots from above, right and below.
                if (x > 0) v += mv[(c - 1) * 4 + 2];
                if (y > 0) v += mv[(c - W) * 4 + 3];
                if (x < W - 1) v += mv[(c + 1) * 4 + 0];
                if (y < H - 1) v += mv[(c + W) * 4 + 1];
                next[c] = v;
            }
        // The new layer becomes the input of the next iteration; next then holds old values, all
        // of which are overwritten.
        s.swap(next);
    }
    return s;
}

std::vector<float> cpuMask(const std::vector<float>& s) {
    int m = 0;
    for (float v : s)
        if (v > 0) m = std::max(m, static_cast<int>(v * 10000.0f));
    std::vector<float> out(s.size(), 0.0f);
    for (size_t i = 0; i < s.size(); ++i)
        if (m > 0 && s[i] > 0) out[i] = std::clamp(s[i] * 10000.0f / static_cast<float>(m), 0.0f, 1.0f);
    return out;
}

class ThermalTest : public NodeGpuTest {
protected:
    struct Result {
        std::vector<float> out, mask;
        bool hasMask = false;
    };
    // Runs the node once on the given terrain. The extra outputs are asked for after compute and
    // with the same inputs, so the node can find its state through the slot. Without a slot,
    // hasMask shows whether a mask was still offered.
    Result run(const std::vector<float>& terrain, const ParamMap& params, bool withSlot = true) {
        const int W = ctx_->width, H = ctx_->height;
        const unsigned inTex = exec_->pool().acquire();
        glBindTexture(GL_TEXTURE_2D, inTex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RED, GL_FLOAT, terrain.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        const unsigned out = dirtyOutput();
        NodeInputs in = inputsFor(params);
        in.inputTextures["In"] = inTex;
        // Declared outside the condition because in.stateSlot points to it until extraOutputs has
        // run.
        std::shared_ptr<void> slot;
        if (withSlot) in.stateSlot = &slot;
        INode* n = node(ActionThermalErosion);
        EXPECT_EQ(n->compute(*ctx_, in, out), out);
        Result r;
        r.out = readTextureR32F(out, W, H);
        TextureOutputs extra;
        n->extraOutputs(in, extra);
        if (extra.count("Sediment")) {
            r.hasMask = true;
            r.mask = readTextureR32F(extra.at("Sediment"), W, H);
        }
        exec_->pool().release(out);
        exec_->pool().release(inTex);
        return r;
    }
};

// An ASSERT here leaves just this helper; the calling test goes on with its next check.
void expectClose(const std::vector<float>& a, const std::vector<float>& b, float tol, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], tol) << what << " at " << i;
}

TEST_F(ThermalTest, MatchesTheCpuModelOnRoughTerrain) {
    const int W = 37, H = 23;
    initWorld(W, H);
    // The fixed seed gives the same terrain on each run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(0.0f, 6.0f);
    std::vector<float> terrain(W * H);
    for (float& v : terrain) v = dist(rng);
    terrain[5 * W + 5] = 40.0f;  // a spike for the erosion limit to hold back

    // Columns are angle, iterations, limit and dt. Two rows set an erosion limit, and angle 0 lets
    // any slope flow.
    const ThermalParams cases[] = {
        {30, 12, 0, 0.1f}, {10, 9, 0, 1.0f}, {45, 7, 0.5f, 0.7f}, {0, 5, 2.0f, 1.0f}, {60, 3, 0, 0.5f}};
    for (const auto& c : cases) {
        const auto r = run(terrain, {{"Angle", c.angle}, {"Iterations", c.iterations},
                                     {"Erosion Limit", c.limit}, {"Delta Time", c.dt}});
        const auto s = cpuSediment(terrain, W, H, c);
        std::vector<float> want(terrain.size());
        for (size_t i = 0; i < want.size(); ++i) want[i] = terrain[i] + s[i];
        expectClose(r.out, want, 2e-3f, "height");
        ASSERT_TRUE(r.hasMask);
        expectClose(r.mask, cpuMask(s), 2e-3f, "mask");
        // Border texels send nothing out: the material stays in the image.
        const double inSum = std::accumulate(terrain.begin(), terrain.end(), 0.0);
        const double outSum = std::accumulate(r.out.begin(), r.out.end(), 0.0);
        EXPECT_NEAR(outSum, inSum, 0.05) << c.angle;
    }
}

TEST_F(ThermalTest, SingleColumnsAndSteps) {
    initWorld(9, 9);
    std::vector<float> column(81, 0.0f);
    column[4 * 9 + 4] = 1.0f;
    // tan 60 > 1: the column stands.
    auto r = run(column, {{"Angle", 60}, {"Iterations", 1}, {"Erosion Limit", 0}, {"Delta Time", 1}});
    expectClose(r.out, column, 1e-6f, "angle 60");
    for (float m : r.mask) EXPECT_EQ(m, 0.0f);
    // Angle 30: 1 - tan 30 leaves, a quarter to each neighbour.
    r = run(column, {{"Angle", 30}, {"Iterations", 1}, {"Erosion Limit", 0}, {"Delta Time", 1}});
    const float sent = 1.0f - std::tan(30.0f * 3.1415927f / 180.0f);
    EXPECT_NEAR(r.out[4 * 9 + 4], 1.0f - sent, 1e-5f);
    for (int n : {4 * 9 + 3, 4 * 9 + 5, 3 * 9 + 4, 5 * 9 + 4}) {
        EXPECT_NEAR(r.out[n], sent / 4, 1e-5f);
        // All four deposits are equal, so each one is the peak and maps to 1.
        EXPECT_NEAR(r.mask[n], 1.0f, 1e-3f);
    }
    EXPECT_EQ(r.mask[4 * 9 + 4], 0.0f);  // material left: no deposit

    // Erosion limit 2 on a spike that already lost 2: it sends nothing more.
    std::vector<float> spike(81, 0.0f);
    spike[4 * 9 + 4] = 100.0f;
    // Angle 0 leaves an excess of 100 towards each of four neighbours, 400 in all. The limit
    // allows 2, so scale is 2/400 and each neighbour gets 0.5.
    r = run(spike, {{"Angle", 0}, {"Iterations", 1}, {"Erosion Limit", 2}, {"Delta Time", 1}});
    EXPECT_NEAR(r.out[4 * 9 + 4], 98.0f, 1e-4f);
    // In the second iteration the spike's sediment is -2, so -2 + 2 leaves nothing to send.
    const auto twice = run(spike, {{"Angle", 0}, {"Iterations", 2}, {"Erosion Limit", 2}, {"Delta Time", 1}});
    EXPECT_NEAR(twice.out[4 * 9 + 4], 98.0f, 1e-4f);
}

TEST_F(ThermalTest, FlatTerrainMissingInputAndHostileParameters) {
    initWorld(16, 16);
    const std::vector<float> flat(256, 3.0f);
    auto r = run(flat, {{"Angle", 30}, {"Iterations", 20}, {"Erosion Limit", 0}, {"Delta Time", 0.1f}});
    EXPECT_EQ(r.out, flat);
    for (float m : r.mask) EXPECT_EQ(m, 0.0f);

    std::vector<float> bumpy(256);
    // Side neighbours differ by 4 or 7, so at angle 0 a single iteration would already change the
    // heights.
    for (size_t i = 0; i < bumpy.size(); ++i) bumpy[i] = static_cast<float>((i * 37) % 11);
    // Counts of zero or below, NaN and a map without keys: no throw, no stall.
    for (float iters : {0.0f, -5.0f, -1e30f, std::nanf("")}) {
        r = run(bumpy, {{"Angle", 0}, {"Iterations", iters}, {"Erosion Limit", 0}, {"Delta Time", 1}});
        if (std::isnan(iters)) continue;  // NaN runs the fallback count
        EXPECT_EQ(r.out, bumpy) << iters;
        for (float m : r.mask) EXPECT_EQ(m, 0.0f);
    }
    // Angle and Delta Time far outside their declared ranges act as the
    // nearest bound instead of driving heights to inf or NaN.
    const auto atBounds = run(bumpy, {{"Angle", 89}, {"Iterations", 20}, {"Erosion Limit", 0}, {"Delta Time", 1}});
    r = run(bumpy, {{"Angle", 400}, {"Iterations", 20}, {"Erosion Limit", 0}, {"Delta Time", 1e6f}});
    for (float v : r.out) ASSERT_TRUE(std::isfinite(v));
    // Exact equality holds if the out-of-range values are clamped before any arithmetic uses them.
    EXPECT_EQ(r.out, atBounds.out);
    r = run(bumpy, {});  // new-node values: 200 iterations at 30 degrees
    // The reference also fixes the other two fallbacks: no erosion limit and a delta time of 0.1.
    const auto s = cpuSediment(bumpy, 16, 16, {30, 200, 0, 0.1f});
    std::vector<float> want(256);
    for (size_t i = 0; i < want.size(); ++i) want[i] = bumpy[i] + s[i];
    expectClose(r.out, want, 2e-3f, "fallbacks");

    // Without a state slot: heights, but no mask.
    r = run(bumpy, {{"Iterations", 3}}, false);
    EXPECT_FALSE(r.hasMask);

    // No "In": the output comes back as it was handed over.
    const unsigned out = dirtyOutput(77.0f);
    NodeInputs in = inputsFor({});
    std::shared_ptr<void> slot;
    in.stateSlot = &slot;
    EXPECT_EQ(node(ActionThermalErosion)->compute(*ctx_, in, out), out);
    for (float v : readTextureR32F(out, 16, 16)) ASSERT_EQ(v, 77.0f);
    // Without an input the node must not create any state either.
    EXPECT_EQ(slot, nullptr);
    exec_->pool().release(out);
}

TEST_F(ThermalTest, GraphRunReadsTheSedimentMaskAndFreesIt) {
    const int W = 32, H = 24;
    initWorld(W, H);
    NodeGraph graph;
    GraphNode* input = graph.createNode(ActionInput, {0, 0});
    input->params["Source"] = 1;
    auto image = std::make_shared<HeightmapData>();
    image->width = W;
    image->height = H;
    image->pixels.resize(W * H);
    for (int i = 0; i < W * H; ++i) image->pixels[i] = (i % W) < W / 2 ? 0.0f : 0.5f;  // a cliff
    input->heightmapData = image;
    // The stored 0.5 times 20 makes a cliff 10 high, far above the slope limit.
    input->params["Height Scale"] = 20;
    const uint64_t inputId = input->id;
    const uint64_t inputPin = input->outputs[0].id;
    GraphNode* thermal = graph.createNode(ActionThermalErosion, {1, 0});
    thermal->params["Iterations"] = 10;
    const uint64_t thermalId = thermal->id;
    graph.createLink(inputPin, thermal->inputs[0].id);
    (void)inputId;

    exec_->executeDagPartial(graph, thermalId, {});
    const GraphNode* t = graph.findNode(thermalId);
    ASSERT_TRUE(t->streamOutputs.heights);
    ASSERT_TRUE(t->streamOutputs.extraFloats.count("Sediment"));
    const auto& mask = *t->streamOutputs.extraFloats.at("Sediment");
    EXPECT_NEAR(*std::max_element(mask.begin(), mask.end()), 1.0f, 1e-4f);
    // The executor freed the mask texture once it was read back.
    const ThermalErosionState* s = thermalState(&t->stateSlot);
    ASSERT_NE(s, nullptr);
    // The state itself outlives the run; a texture id of 0 marks the mask as released.
    EXPECT_EQ(s->sedimentTexture, 0u);
    const auto& h = *t->streamOutputs.heights;
    // Row 0 is sampled on both sides of the cliff: column 16 started at 10 and column 15 at 0.
    EXPECT_LT(h[W / 2], 10.0f);  // the cliff edge lost material
    EXPECT_GT(h[W / 2 - 1], 0.0f);
}

}  // namespace
}  // namespace orvane::test
