// The Combine node on the GPU against CPU references of its modes: blend by
// factor and by mask, the arithmetic modes, and the three-band transpose
// with its blurs and threshold; plus missing inputs, odd modes and masks
// combined through a graph run.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/node_graph.h"
#include "node_gpu_fixture.h"
#include "nodes/combine_node.h"

namespace orvane::test {
namespace {

using Grid = std::vector<float>;

// The executor's "mask_blur": separable Gaussian (sigma = radius / 3),
// samples clamped to the image, horizontal then vertical per pass.
Grid blurRef(Grid g, int W, int H, int radius, int passes) {
    // Zero radius or zero passes means no blur, so the bands built from this grid become exactly
    // zero.
    if (radius <= 0 || passes <= 0) return g;
    // Radius 16 gives a sigma of 5.33 and a denom of about 56.9. The floor guards the division;
    // whole radii from 1 upward stay well above it.
    const float sigma = std::max(float(radius) / 3.0f, 0.001f), denom = 2.0f * sigma * sigma;
    Grid t(g.size());
    for (int p = 0; p < passes; ++p) {
        for (int dir = 0; dir < 2; ++dir) {
            // The horizontal step reads g and writes t, and the vertical step reads t and writes
            // g. After both steps the result is back in g, ready for the next pass or for the
            // return.
            Grid& src = dir == 0 ? g : t;
            Grid& dst = dir == 0 ? t : g;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    float sum = 0, wsum = 0;
                    for (int i = -radius; i <= radius; ++i) {
                        // Samples beyond the border repeat the edge texel: at x = 0, i = -2 reads
                        // column 0 again. Dropping them instead would change the weights near the
                        // border and break the match.
                        const int qx = dir == 0 ? std::clamp(x + i, 0, W - 1) : x;
                        const int qy = dir == 1 ? std::clamp(y + i, 0, H - 1) : y;
                        const float w = std::exp(-float(i * i) / denom);
                        sum += w * src[qy * W + qx];
                        wsum += w;
                    }
                    // Dividing by the summed weights keeps a constant image constant, since the
                    // weights are not normalised beforehand.
                    dst[y * W + x] = sum / wsum;
                }
        }
    }
    return g;
}

// CPU twin of the GLSL function. e1 must differ from e0 because of the division; the callers pass
// 0 and a threshold above 0. For a threshold of 2.5, x = 1.25 gives t = 0.5 and a result of 0.5.
float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Splits both inputs into fine, medium and coarse bands, mixes each band by its own factor and
// adds them up again. The band sums telescope: (A - A1) + (A1 - A2) + A2 is A, so with no
// threshold mixes of 0 return A and mixes of 1 return B, apart from rounding.
Grid transposeRef(const Grid& A, const Grid& B, int W, int H, float mf, float mm, float mc, int r1, int r2,
                  int iters, float threshold) {
    // The smaller radius defines the fine band whichever parameter holds it, so swapped radii give
    // the same picture.
    const int small = std::min(r1, r2), large = std::max(r1, r2);
    // Both blurs start from the original grid; the wide one is not built on top of the narrow one.
    const Grid A1 = blurRef(A, W, H, small, iters), A2 = blurRef(A, W, H, large, iters);
    const Grid B1 = blurRef(B, W, H, small, iters), B2 = blurRef(B, W, H, large, iters);
    Grid out(A.size());
    for (size_t i = 0; i < A.size(); ++i) {
        float fA = A[i] - A1[i], mA = A1[i] - A2[i], fB = B[i] - B1[i], mB = B1[i] - B2[i];
        float kept = 0;
        // A threshold of 0 or below turns gating off, which also keeps smoothstep away from a
        // zero-width range.
        if (threshold > 0) {
            const float g1 = smoothstep(0, threshold, std::abs(fA)), g2 = smoothstep(0, threshold, std::abs(mA));
            const float g3 = smoothstep(0, threshold, std::abs(fB)), g4 = smoothstep(0, threshold, std::abs(mB));
            // Weak detail of A that the gate removes is put aside here and added back unmixed,
            // while weak detail of B is dropped. With threshold 4 and fA = 1 the gate is 0.15625,
            // so 0.84375 is kept and 0.15625 goes on to the mix. This line has to come before fA
            // and mA are scaled.
            kept = fA * (1 - g1) + mA * (1 - g2);
            fA *= g1;
            mA *= g2;
            fB *= g3;
            mB *= g4;
        }
        out[i] = (A2[i] + (B2[i] - A2[i]) * mc) + kept + (fA + (fB - fA) * mf) + (mA + (mB - mA) * mm);
    }
    return out;
}

// Repeatable test heights: smooth waves give the wide bands something to hold, and the stepped
// term from 0 to 6 adds texel-sized detail.
Grid pattern(int W, int H, float a, float b, float c) {
    Grid g(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            g[y * W + x] = a * std::sin(x * b) + c * std::cos(y * 0.4f + x * 0.1f) + float((x * 5 + y * 3) % 7);
    return g;
}

// The size check guards the indexing below. A mismatch stops at the first bad texel instead of
// printing hundreds, but the calling test carries on.
void expectClose(const Grid& got, const Grid& want, float tol, const char* what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], tol) << what << " at " << i;
}

// Supplies two fixed height grids and a run() that takes a Combine node through a single compute
// call with chosen inputs.
class CombineNodeTest : public NodeGpuTest {
protected:
    // Width and height differ so that swapped axes or a wrong row stride show up in the
    // comparison.
    static constexpr int W = 37, H = 23;
    void SetUp() override {
        NodeGpuTest::SetUp();
        // A fatal failure in the base set-up returns from that function only, so it has to be
        // tested for here before the world is created.
        if (HasFatalFailure()) return;
        initWorld(W, H);
        a_ = pattern(W, H, 20, 0.9f, 5);
        b_ = pattern(W, H, -8, 0.3f, 12);
    }
    // Uploads the given grids, computes into a prefilled texture and reads it back. A null grid
    // leaves its pin out of the inputs, which is how missing connections are tested.
    Grid run(const ParamMap& params, const Grid* a, const Grid* b, const Grid* mask = nullptr) {
        NodeInputs inputs = inputsFor(params);
        std::vector<GLuint> made;
        auto add = [&](const char* pin, const Grid* data) {
            if (!data) return;
            made.push_back(makeTextureR32F(W, H, *data));
            inputs.inputTextures[pin] = made.back();
        };
        add("A", a);
        add("B", b);
        add("Mask", mask);
        // Prefilled with -55, so texels the node does not write can be told from computed ones.
        const unsigned out = dirtyOutput(-55.0f);
        auto handedOut = [&] { return exec_->pool().all.size() - exec_->pool().idle.size(); };
        // Counted after the output has been taken, so that the output is in both counts and any
        // difference comes from scratch textures inside compute.
        const size_t before = handedOut();
        EXPECT_EQ(node(ActionCombine)->compute(*ctx_, inputs, out), out);
        EXPECT_EQ(handedOut(), before);  // every scratch copy went back to the pool
        auto v = readTextureR32F(out, W, H);
        // The output goes back to the pool it came from, whereas the input textures were made
        // outside the pool and are deleted through GL.
        exec_->pool().release(out);
        for (GLuint t : made) glDeleteTextures(1, &t);
        return v;
    }
    Grid a_, b_;
};

// Checks the blend and the per-texel arithmetic modes against plain float formulas.
TEST_F(CombineNodeTest, BlendAndArithmeticModes) {
    const size_t n = a_.size();
    auto perTexel = [&](auto f) {
        Grid g(n);
        for (size_t i = 0; i < n; ++i) g[i] = f(a_[i], b_[i]);
        return g;
    };
    // Factors 0 and 1 are compared exactly: the ends of the blend must return A and B without
    // rounding error.
    EXPECT_EQ(run({{"Mode", 0}, {"Blend Factor", 0}}, &a_, &b_), a_);
    EXPECT_EQ(run({{"Mode", 0}, {"Blend Factor", 1}}, &a_, &b_), b_);
    expectClose(run({{"Mode", 0}, {"Blend Factor", 0.3f}}, &a_, &b_),
                perTexel([](float a, float b) { return a + (b - a) * 0.3f; }), 1e-4f, "blend 0.3");
    expectClose(run({}, &a_, &b_), perTexel([](float a, float b) { return a + (b - a) * 0.5f; }), 1e-4f,
                "no keys: blend at 0.5");
    struct Case {
        float mode;
        float (*op)(float, float);
    };
    // The row with 2.9 expects subtraction because the mode value is truncated, not rounded.
    const Case cases[] = {
        {1, [](float a, float b) { return a + b; }},
        {2, [](float a, float b) { return a - b; }},  // A - B, not B - A
        {2.9f, [](float a, float b) { return a - b; }},
        {3, [](float a, float b) { return std::min(a, b); }},
        {4, [](float a, float b) { return std::max(a, b); }},
        {5, [](float a, float b) { return a * b; }},
    };
    for (const Case& c : cases) expectClose(run({{"Mode", c.mode}}, &a_, &b_), perTexel(c.op), 1e-4f, "math");

    // A mask blends per texel, clamped to [0, 1]: 2 acts as 1, -1 as 0.
    Grid mask(n);
    // The five repeating values are -1, -0.25, 0.5, 1.25 and 2, which act as 0, 0, 0.5, 1 and 1
    // after clamping.
    for (size_t i = 0; i < n; ++i) mask[i] = float(int(i % 5)) * 0.75f - 1.0f;  // -1 .. 2
    Grid want(n);
    for (size_t i = 0; i < n; ++i) want[i] = a_[i] + (b_[i] - a_[i]) * std::clamp(mask[i], 0.0f, 1.0f);
    // The factor of 0.9 does not appear in the expected values, so the test fails if it has any
    // effect while a mask is connected.
    expectClose(run({{"Mode", 0}, {"Blend Factor", 0.9f}}, &a_, &b_, &mask), want, 1e-4f, "mask blend");
}

TEST_F(CombineNodeTest, MissingInputsAndOddModesWriteNothing) {
    // Equality with the prefill value proves that nothing was written, where a check for zeros
    // could not tell a cleared texture from an untouched one.
    const Grid untouched(a_.size(), -55.0f);
    EXPECT_EQ(run({{"Mode", 1}}, &a_, nullptr), untouched);
    EXPECT_EQ(run({{"Mode", 1}}, nullptr, &b_), untouched);
    for (float mode : {7.0f, -1.0f, 1e20f, std::nanf("")}) EXPECT_EQ(run({{"Mode", mode}}, &a_, &b_), untouched) << mode;
    // -0.5 truncates to Blend.
    EXPECT_EQ(run({{"Mode", -0.5f}, {"Blend Factor", 0}}, &a_, &b_), a_);
}

// Compares the transpose mode with transposeRef over several parameter sets, then with results
// that can be derived by hand.
TEST_F(CombineNodeTest, TransposeMatchesTheBandReference) {
    struct Case {
        const char* what;
        float fine, medium, coarse;
        float r1, r2, iters, threshold;
    };
    // Between them the rows cover default values, a fine radius larger than the medium one,
    // several blur passes, and thresholds above, at and below zero.
    const Case cases[] = {
        {"defaults", 0.5f, 0.5f, 0.5f, 4, 16, 1, 0},
        {"swapped radii", 0.2f, 0.7f, 0.4f, 20, 8, 2, 0},
        {"threshold", 0.3f, 0.6f, 0.8f, 3, 9, 1, 2.5f},
        {"threshold, all B", 1, 1, 1, 2, 6, 1, 4},
        {"negative threshold", 0.3f, 0.6f, 0.8f, 3, 9, 1, -2},
    };
    for (const Case& c : cases) {
        const ParamMap p{{"Mode", 6},          {"Detail Mix Fine", c.fine}, {"Detail Mix Medium", c.medium},
                         {"Detail Mix Coarse", c.coarse}, {"Fine Radius", c.r1}, {"Medium Radius", c.r2},
                         {"Blur Iterations", c.iters},   {"Threshold", c.threshold}};
        expectClose(run(p, &a_, &b_),
                    transposeRef(a_, b_, W, H, c.fine, c.medium, c.coarse, int(c.r1), int(c.r2), int(c.iters),
                                 c.threshold),
                    2e-3f, c.what);
    }
    // Closed forms: mixes 0 give A, mixes 1 give B, (0, 0, 1) gives A's detail on B's shape.
    auto mixes = [](float f, float m, float c) {
        // Radii, iterations and threshold are left out on purpose, so these runs use the node's
        // defaults.
        return ParamMap{{"Mode", 6}, {"Detail Mix Fine", f}, {"Detail Mix Medium", m}, {"Detail Mix Coarse", c}};
    };
    expectClose(run(mixes(0, 0, 0), &a_, &b_), a_, 1e-3f, "all A");
    expectClose(run(mixes(1, 1, 1), &a_, &b_), b_, 1e-3f, "all B");
    // 16 and 1 are the default wide radius and pass count. With mixes (0, 0, 1) the bands add up
    // to (A - A2) + B2, so the narrow blur cancels out.
    const Grid A2 = blurRef(a_, W, H, 16, 1), B2 = blurRef(b_, W, H, 16, 1);
    Grid detail(a_.size());
    for (size_t i = 0; i < detail.size(); ++i) detail[i] = a_[i] - A2[i] + B2[i];
    expectClose(run(mixes(0, 0, 1), &a_, &b_), detail, 2e-3f, "detail transfer");
    // Fine 20 / medium 8 is the same as 8 / 20.
    ParamMap p1 = mixes(0.2f, 0.6f, 0.3f), p2 = p1;
    // The maps differ in nothing but the order of the radii, and exact equality is expected
    // because both should lead to the same blurs.
    p1["Fine Radius"] = 20;
    p1["Medium Radius"] = 8;
    p2["Fine Radius"] = 8;
    p2["Medium Radius"] = 20;
    EXPECT_EQ(run(p1, &a_, &b_), run(p2, &a_, &b_));
}

TEST_F(CombineNodeTest, TransposeBlurBounds) {
    // 0 iterations: no blur, both detail bands vanish, mix(A, B, coarse).
    ParamMap p{{"Mode", 6}, {"Detail Mix Fine", 0.9f}, {"Detail Mix Medium", 0.1f}, {"Detail Mix Coarse", 0.25f},
               {"Blur Iterations", 0}};
    // Without blur A2 equals A and B2 equals B. The fine and medium factors of 0.9 and 0.1 then
    // multiply zero bands, and the coarse factor of 0.25 alone decides the result.
    Grid want(a_.size());
    for (size_t i = 0; i < want.size(); ++i) want[i] = a_[i] + (b_[i] - a_[i]) * 0.25f;
    expectClose(run(p, &a_, &b_), want, 1e-4f, "no blur");
    // Hostile radii and counts are held to their declared maxima.
    ParamMap huge = p, capped = p;
    // Both maps start from p and overwrite its zero iterations, so the runs really do blur. Exact
    // equality shows the limits of 32, 64 and 10 being applied, and without them the loop counts
    // would be enormous.
    huge["Fine Radius"] = 1e9f;
    huge["Medium Radius"] = 1e9f;
    huge["Blur Iterations"] = 1e9f;
    capped["Fine Radius"] = 32;
    capped["Medium Radius"] = 64;
    capped["Blur Iterations"] = 10;
    EXPECT_EQ(run(huge, &a_, &b_), run(capped, &a_, &b_));
}

// Sends one terrain through two slope masks into a Combine node, to show that a Merge works on
// masks inside a real graph run.
TEST_F(CombineNodeTest, MasksCombineThroughTheGraph) {
    NodeGraph graph;
    const uint64_t inputId = graph.createNode(ActionInput, {0, 0})->id;
    Grid gentle = a_;
    for (float& v : gentle) v *= 0.05f;  // slopes of 0 to about 45 degrees
    exec_->setHeightData(gentle);
    const uint64_t slopeA = graph.createNode(ActionMaskSlope, {1, 0})->id;
    const uint64_t slopeB = graph.createNode(ActionMaskSlope, {1, 1})->id;
    const uint64_t combineId = graph.createNode(ActionCombine, {2, 0})->id;
    // The flag picks the side to search, so an input and an output of the same name cannot be
    // confused.
    auto pinOf = [&](uint64_t id, const char* name, bool output) {
        const GraphNode* n = graph.findNode(id);
        for (const GraphPin& pin : output ? n->outputs : n->inputs)
            if (pin.name == name) return pin.id;
        return uint64_t{0};
    };
    auto link = [&](uint64_t from, const char* out, uint64_t to, const char* in) {
        const uint64_t a = pinOf(from, out, true), b = pinOf(to, in, false);
        ASSERT_TRUE(graph.canConnect(a, b)) << out << " -> " << in;
        graph.createLink(a, b);
        // Refreshing the target is enough here, because the Combine node is not the source of a
        // link in this graph.
        graph.refreshMergePins(*graph.findNode(to));
    };
    const GraphNode* s = graph.findNode(slopeA);
    // Taken from the node instead of being spelled out, and copied into strings that outlive the
    // calls using c_str().
    const std::string inPin = s->inputs.at(0).name, outPin = s->outputs.at(0).name;
    link(inputId, "Terrain", slopeA, inPin.c_str());
    link(inputId, "Terrain", slopeB, inPin.c_str());
    // Both slope nodes see the same terrain, so without the inversion their masks would be equal
    // and Max would prove nothing.
    graph.findNode(slopeB)->params["Invert"] = 1.0f;
    link(slopeA, outPin.c_str(), combineId, "A");
    link(slopeB, outPin.c_str(), combineId, "B");
    // Merge pins follow what is linked: "out" is now a mask.
    const GraphNode* c = graph.findNode(combineId);
    EXPECT_EQ(c->outputs.at(0).dataType, PinMask);
    graph.findNode(combineId)->params["Mode"] = 4;  // Max

    exec_->executeDagPartial(graph, combineId, {});
    const GraphNode* ma = graph.findNode(slopeA);
    const GraphNode* mb = graph.findNode(slopeB);
    const GraphNode* out = graph.findNode(combineId);
    // The masks are dereferenced below, so a node that produced none must stop the test here.
    ASSERT_TRUE(ma->streamOutputs.mask && mb->streamOutputs.mask && out->streamOutputs.mask);
    const Grid& x = *ma->streamOutputs.mask;
    const Grid& y = *mb->streamOutputs.mask;
    Grid want(x.size());
    int differ = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        want[i] = std::max(x[i], y[i]);
        differ += x[i] != y[i];
    }
    // Guards the test itself: if the two masks were identical, returning either input unchanged
    // would pass as Max.
    EXPECT_GT(differ, 0);
    // Exact comparison is possible because max picks one of its inputs and calculates no new
    // value.
    EXPECT_EQ(*out->streamOutputs.mask, want);
}

}  // namespace
}  // namespace orvane::test
