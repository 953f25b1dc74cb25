// The Snow node on the GPU: a CPU model of fall, slide and melt, the
// shadowed melt, the finalize threshold, and the bake through the executor.
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "graph/node_graph.h"
#include "node_gpu_fixture.h"
#include "nodes/heightmap_data.h"
#include "nodes/snow_node.h"
#include "worldpainter/wp_types.h"

namespace orvane::test {
namespace {

// Tests the Snow node by running it on the GPU and comparing the texture it writes with a CPU
// simulation or with depths worked out by hand. The simulation keeps only snow depth and reads
// terrain plus snow through the grid helper, so every pass sees the surface left by the one
// before. The fixture uploads terrain and an optional spawn mask, calls compute, then reads back
// the height and the "Snow" mask; depth is the output minus the terrain. The last test goes
// through the graph executor instead, to check the painted terrain types and the frost.
struct Grid {
    int W, H;
    const std::vector<float>& t;
    // Height of the snow surface. Coordinates past the border repeat the nearest edge cell, so
    // callers may ask one cell outside the map.
    float at(const std::vector<float>& s, int x, int y) const {
        x = std::clamp(x, 0, W - 1);
        y = std::clamp(y, 0, H - 1);
        return t[y * W + x] + s[y * W + x];
    }
    // Gradient from the eight neighbours, weighted 1-2-1 on each side. On a plane rising 0.4 per
    // cell along x, the sides differ by 4 * 0.8 = 3.2, and 3.2 / 8 gives 0.4. The result is thus
    // the tangent of the slope and compares directly with tanMax. In an edge column the clamp
    // halves it to 0.2.
    float slope(const std::vector<float>& s, int x, int y) const {
        const float tl = at(s, x - 1, y - 1), tt = at(s, x, y - 1), tr = at(s, x + 1, y - 1);
        const float l = at(s, x - 1, y), r = at(s, x + 1, y);
        const float bl = at(s, x - 1, y + 1), b = at(s, x, y + 1), br = at(s, x + 1, y + 1);
        const float dzdx = ((tr + 2 * r + br) - (tl + 2 * l + bl)) / 8;
        const float dzdy = ((bl + 2 * b + br) - (tl + 2 * tt + tr)) / 8;
        return std::sqrt(dzdx * dzdx + dzdy * dzdy);
    }
};

// The test cases fill this by position, so a change in field order would silently shift their
// numbers.
struct SnowModel {
    float spawn, fallHeight, tanMax, meltSpeed, top, bottom, threshold;
    int iterations, steps;
};

// Spawn, slide (movement rate 1 at every slope above 0: a flat curve at 1)
// and melt without shadows.
std::vector<float> cpuSnow(const std::vector<float>& t, int W, int H, const SnowModel& m) {
    const Grid g{W, H, t};
    // s is the current depth and n the next one. Each pass reads only s, writes every cell of n
    // and then swaps, so the scan order has no effect. A branch that left n[c] unset would bring
    // back an older depth.
    std::vector<float> s(t.size(), 0.0f), n(t.size());
    auto spawn = [&] {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int c = y * W + x;
                float v = s[c];
                // Both limits are strict and use the surface with its snow, so earlier falls can
                // lift a cell over the snowfall height or make it too steep to take more.
                if (t[c] + v > m.fallHeight && g.slope(s, x, y) < m.tanMax) v += m.spawn;
                n[c] = v;
            }
        s.swap(n);
    };
    auto move = [&] {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int c = y * W + x;
                const float sc = s[c], h = t[c] + sc;
                const float sl = g.slope(s, x, y);
                // Where the gradient cancels out, as on a symmetric peak, the cell keeps its depth
                // whatever its neighbours do.
                if (!(sl > 0.0f)) {
                    n[c] = sc;
                    continue;
                }
                float mv = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (!dx && !dy) continue;
                        const int nx = x + dx, ny = y + dy;
                        // Neighbours outside the map are skipped rather than clamped, so no snow
                        // crosses the border.
                        if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
                        const float sn = s[ny * W + nx];
                        const float d = h - (t[ny * W + nx] + sn);
                        const float excess = std::fabs(d);
                        if (excess <= 0) continue;
                        // mv is the net loss: positive when snow leaves, negative when it arrives.
                        // Each share is limited by the giver's depth, then divided among eight
                        // directions. With 0.4 of snow and a neighbour 2 lower, min(2, 0.4) *
                        // 0.125 = 0.05 leaves.
                        if (d > 0) mv += std::min(excess, sc) * 0.125f;
                        else mv -= std::min(excess, sn) * 0.125f;
                    }
                // A negative mv adds depth. The two limits keep rounding in the sum from taking
                // more than the cell holds.
                n[c] = std::max(0.0f, sc - std::min(mv, sc));
            }
        s.swap(n);
    };
    auto melt = [&] {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int c = y * W + x;
                const float total = t[c] + s[c];
                const float range = m.top - m.bottom;
                // Melt grows from 0 at the top height to 1 at the bottom height. With 120 and 100,
                // a surface at 105 gives 15 / 20 = 0.75. When the two heights nearly meet, the
                // factor is 0, which avoids the division and stops the melt.
                const float hf = std::fabs(range) > 0.001f ? std::clamp((m.top - total) / range, 0.0f, 1.0f) : 0.0f;
                auto snowy = [&](int dx, int dy) {
                    const int qx = std::clamp(x + dx, 0, W - 1), qy = std::clamp(y + dy, 0, H - 1);
                    return s[qy * W + qx] > m.threshold ? 1 : 0;
                };
                const int card = snowy(0, -1) + snowy(1, 0) + snowy(0, 1) + snowy(-1, 0);
                const int diag = snowy(1, -1) + snowy(1, 1) + snowy(-1, 1) + snowy(-1, -1);
                // Snowy neighbours protect a cell: the factor is 1.5 with none and 1.5 - (0.6 +
                // 0.4) = 0.5 with all eight.
                const float nf = 1.5f - (card * 0.15f + diag * 0.1f);
                n[c] = std::max(0.0f, s[c] - m.meltSpeed * hf * nf);
            }
        s.swap(n);
    };
    // The order matters: new snow slides in the same iteration, and melt sees the depths after
    // sliding. With steps at 0, only fall and melt remain.
    for (int i = 0; i < m.iterations; ++i) {
        spawn();
        for (int k = 0; k < m.steps; ++k) move();
        melt();
    }
    return s;
}

class SnowTest : public NodeGpuTest {
protected:
    struct Result {
        std::vector<float> out, mask;
    };
    // Fills a pooled texture without allocating storage, so v must hold width * height floats. The
    // caller gives the texture back to the pool.
    unsigned upload(const std::vector<float>& v) {
        const unsigned tex = exec_->pool().acquire();
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, ctx_->width, ctx_->height, GL_RED, GL_FLOAT, v.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return tex;
    }
    Result run(const std::vector<float>& terrain, const ParamMap& params, const std::vector<float>* mask = nullptr) {
        const int W = ctx_->width, H = ctx_->height;
        NodeInputs in = inputsFor(params);
        const unsigned inTex = upload(terrain);
        in.inputTextures["In"] = inTex;
        unsigned maskTex = 0;
        if (mask) in.inputTextures["Mask"] = maskTex = upload(*mask);
        // The slot is new for each run, so no state carries over between calls. It lives until the
        // function returns, after the mask has been read.
        std::shared_ptr<void> slot;
        in.stateSlot = &slot;
        const unsigned out = dirtyOutput();
        INode* n = node(ActionSnow);
        EXPECT_EQ(n->compute(*ctx_, in, out), out);
        Result r;
        r.out = readTextureR32F(out, W, H);
        TextureOutputs extra;
        n->extraOutputs(in, extra);
        EXPECT_EQ(extra.size(), 1u);
        // The check above does not stop the test, so this guard keeps at() from throwing when the
        // output is absent.
        if (extra.count("Snow")) r.mask = readTextureR32F(extra.at("Snow"), W, H);
        exec_->pool().release(out);
        exec_->pool().release(inTex);
        if (maskTex) exec_->pool().release(maskTex);
        return r;
    }
    // Snow depth = output - terrain.
    static std::vector<float> depth(const Result& r, const std::vector<float>& t) {
        std::vector<float> d(t.size());
        for (size_t i = 0; i < t.size(); ++i) d[i] = r.out[i] - t[i];
        return d;
    }
};

TEST_F(SnowTest, FallSlideAndMeltMatchTheCpuModel) {
    // Unequal sides make a mix-up of rows and columns show in the results.
    const int W = 37, H = 23;
    initWorld(W, H);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(0.0f, 3.0f);
    std::vector<float> t(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) t[y * W + x] = 100.0f + 0.4f * x + dist(rng);
    curves_["Movement Curve"] = {{0.5f, 1.0f}};  // full rate on any slope
    struct Case {
        SnowModel m;
        float angle;
    };
    // The model compares tangents while the node takes degrees, so each case carries both forms of
    // one angle.
    const float tan35 = std::tan(35.0f * 3.1415927f / 180.0f);
    const float tan60 = std::tan(60.0f * 3.1415927f / 180.0f);
    // The first case has no slide steps and a snowfall height inside the terrain's range of about
    // 100 to 117. The second snows at every height and slides twice per iteration.
    const Case cases[] = {
        {{0.2f, 105.0f, tan35, 0.05f, 120.0f, 100.0f, 0.3f, 6, 0}, 35.0f},
        {{0.3f, 0.0f, tan60, 0.02f, 140.0f, 90.0f, 0.5f, 5, 2}, 60.0f},
        {{0.1f, 110.0f, tan35, 0.01f, 50.0f, 50.0f, 1.0f, 4, 1}, 35.0f},  // top = bottom: no melt
    };
    for (const auto& c : cases) {
        const auto r = run(t, {{"Iterations", float(c.m.iterations)}, {"Steps", float(c.m.steps)},
                               {"Spawn Amount", c.m.spawn}, {"Snowfall Height", c.m.fallHeight},
                               {"Max Stable Angle", c.angle}, {"Melting Speed", c.m.meltSpeed},
                               {"Melting Top Height", c.m.top}, {"Melting Bottom Height", c.m.bottom},
                               {"Snow Threshold", c.m.threshold}, {"Post-Process Iterations", 0}});
        const auto want = cpuSnow(t, W, H, c.m);
        const auto got = depth(r, t);
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_NEAR(got[i], want[i], 2e-4f) << "cell " << i << " angle " << c.angle;
            // The mask is the depth capped at 1, but only above the threshold. With 0.3, a depth
            // of 0.5 gives 0.5, 1.4 gives 1 and 0.2 gives 0.
            const float m = want[i] > c.m.threshold ? std::min(want[i], 1.0f) : 0.0f;
            ASSERT_NEAR(r.mask[i], m, 2e-4f) << "mask " << i;
        }
    }
}

TEST_F(SnowTest, SpawnEdgesMaskWeightsAndTheThreshold) {
    initWorld(16, 16);
    const std::vector<float> flat(256, 100.0f);
    // Equal melting heights turn melt off, so on flat ground the depth is simply the sum of the
    // falls: 3 * 0.5 = 1.5.
    const ParamMap base{{"Iterations", 3}, {"Spawn Amount", 0.5f}, {"Snowfall Height", 100.0f},
                        {"Melting Top Height", 0}, {"Melting Bottom Height", 0}, {"Snow Threshold", 2.0f},
                        {"Post-Process Iterations", 0}};
    // Exactly at the snowfall height: nothing falls.
    auto r = run(flat, base);
    for (size_t i = 0; i < flat.size(); ++i) ASSERT_EQ(r.out[i], 100.0f);
    // Just above: 1.5 deep, under a threshold of 2: height rises, mask stays 0.
    ParamMap above = base;
    above["Snowfall Height"] = 99.0f;
    r = run(flat, above);
    for (size_t i = 0; i < flat.size(); ++i) {
        ASSERT_NEAR(r.out[i], 101.5f, 1e-4f);
        ASSERT_EQ(r.mask[i], 0.0f);
    }
    // A spawn mask weights the fall; 0 and below add nothing.
    std::vector<float> weights(256);
    // The width of 16 is a multiple of 4, so the weights form vertical stripes with expected
    // depths of 0, 0, 0.75 and 1.5.
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = (i % 4 == 0) ? 0.0f : (i % 4 == 1) ? -1.0f : (i % 4 == 2) ? 0.5f : 1.0f;
    // A threshold of 1 lies between the two nonzero depths, so 0.75 leaves the mask at 0 while 1.5
    // sets it to 1.
    above["Snow Threshold"] = 1.0f;
    r = run(flat, above, &weights);
    for (size_t i = 0; i < flat.size(); ++i) {
        const float want = 1.5f * std::max(0.0f, weights[i]);
        ASSERT_NEAR(r.out[i] - 100.0f, want, 1e-4f) << i;
        ASSERT_NEAR(r.mask[i], want > 1.0f ? 1.0f : 0.0f, 1e-4f) << i;
    }
    // No iterations: output is "In" and the mask is 0.
    ParamMap none = above;
    // A negative count must act like 0.
    none["Iterations"] = -4;
    r = run(flat, none);
    EXPECT_EQ(r.out, flat);
    for (float m : r.mask) ASSERT_EQ(m, 0.0f);
}

TEST_F(SnowTest, ShadowedSnowOutlastsTheSun) {
    const int W = 48, H = 48;
    initWorld(W, H);
    for (float azimuth : {0.0f, 90.0f}) {
        // A tall wall across the light's path: at azimuth 0 the light comes
        // from +y, so cells before the wall (smaller y) lie in its shadow.
        std::vector<float> t(W * H, 0.0f);
        // At an elevation of 30 degrees a wall of 100 casts a shadow about 173 cells long, which
        // covers the whole side behind it.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if ((azimuth == 0.0f ? y : x) == 24) t[y * W + x] = 100.0f;
        for (float resolution : {0.0f, 2.0f, -1.0f}) {  // -1 is held to full resolution
            const auto r = run(t, {{"Iterations", 5}, {"Spawn Amount", 0.5f}, {"Snowfall Height", -1.0f},
                                   {"Melting Speed", 0.6f}, {"Melting Top Height", 1000.0f},
                                   {"Melting Bottom Height", -1000.0f}, {"Post-Process Iterations", 0},
                                   {"Shadow Enable", 1}, {"Shadow Direction", azimuth}, {"Shadow Elevation", 30},
                                   {"Shadow Modifier", 1}, {"Shadow Resolution", resolution}});
            const auto d = depth(r, t);
            // a runs along the light and b across it. Adding 28 moves a from 4..15 in the shade to
            // 32..43 on the lit side, past the wall at 24.
            for (int a = 4; a < 16; ++a)
                for (int b = 6; b < 42; ++b) {
                    const int shade = azimuth == 0.0f ? a * W + b : b * W + a;
                    const int sun = azimuth == 0.0f ? (a + 28) * W + b : b * W + (a + 28);
                    // Full shadow with a modifier of 1 stops the melt, so all five falls of 0.5
                    // remain.
                    ASSERT_NEAR(d[shade], 2.5f, 1e-4f) << azimuth << " " << resolution << " " << a << "," << b;
                    ASSERT_LT(d[sun], 1.0f) << azimuth << " " << a << "," << b;
                }
        }
    }
}

TEST_F(SnowTest, GraphRunBakesDeepSnowAndFrost) {
    const int W = 32, H = 32;
    initWorld(W, H);
    const std::vector<TerrainTypeInfo> types{{"Grass", "GRASS", 0, 0}, {"Deep Snow", "DEEP_SNOW", 9, 0}};
    // The executor gets a plain pointer to a local vector, which is why it is cleared at the end
    // of the test.
    exec_->terrainTypes_ = &types;
    auto terrain = std::make_shared<std::vector<uint8_t>>(W * H, 3);
    (*terrain)[0] = 255;
    exec_->setWorldTerrain(terrain);
    exec_->setWorldFrost(std::make_shared<std::vector<uint8_t>>(W * H, 0));

    NodeGraph graph;
    GraphNode* input = graph.createNode(ActionInput, {0, 0});
    input->params["Source"] = 1;
    input->params["Height Scale"] = 200;
    auto image = std::make_shared<HeightmapData>();
    image->width = W;
    image->height = H;
    image->pixels.resize(W * H);
    for (int i = 0; i < W * H; ++i) image->pixels[i] = (i % W) < W / 2 ? 1.0f : 0.0f;  // high west, low east
    input->heightmapData = image;
    // The pin id is copied out here, so the input pointer is not needed once the next node is
    // created.
    const uint64_t inputPin = input->outputs[0].id;
    GraphNode* snow = graph.createNode(ActionSnow, {1, 0});
    snow->params["Iterations"] = 6;
    snow->params["Spawn Amount"] = 0.5f;
    // This height separates the two halves of the image, so only the west gets snow.
    snow->params["Snowfall Height"] = 100.0f;
    snow->params["Post-Process Iterations"] = 0;
    const uint64_t id = snow->id;
    graph.createLink(inputPin, snow->inputs[0].id);

    exec_->executeDagPartial(graph, id, {});
    const GraphNode* n = graph.findNode(id);
    ASSERT_TRUE(n->streamOutputs.textures && n->streamOutputs.frost);
    ASSERT_TRUE(n->streamOutputs.extraFloats.count("Snow"));
    const auto& mask = *n->streamOutputs.extraFloats.at("Snow");
    const auto& tex = *n->streamOutputs.textures;
    const auto& frost = *n->streamOutputs.frost;
    EXPECT_EQ(tex[0], 255);  // outside the map even under snow
    // Without this, the loop below would also pass on a mask that is 0 everywhere.
    EXPECT_GT(mask[5], 0.0f);
    // Cell 0 is left out because it is outside the map. Elsewhere the mask alone decides: type 9
    // with frost 1, or the original 3 with frost 0.
    for (int i = 1; i < W * H; ++i) {
        ASSERT_EQ(tex[i], mask[i] > 0.0f ? 9 : 3) << i;
        ASSERT_EQ(frost[i], mask[i] > 0.0f ? 1 : 0) << i;
    }
    EXPECT_EQ(mask[W - 3], 0.0f);  // the low east side stays bare
    // After a graph run the node's state must no longer hold a snow texture; 0 is GL's name for
    // none.
    EXPECT_EQ(snowState(&n->stateSlot)->snowTexture, 0u);
    exec_->terrainTypes_ = nullptr;
}

}  // namespace
}  // namespace orvane::test
