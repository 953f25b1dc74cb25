// The ReMap node: heights stretched from their measured range onto
// ["Out Min", "Out Max"] through the curve, the range measured on the GPU.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "node_gpu_fixture.h"
#include "nodes/remap_node.h"
#include "ui/model/curve.h"

namespace orvane::test {
namespace {

constexpr float kGarbage = 1234.5f;

int readInt1x1(unsigned tex) {
    int v = 0;
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_INT, &v);
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

class ReMapTest : public NodeGpuTest {
protected:
    std::vector<float> run(const ParamMap& params, const std::vector<float>& heights, const CurveMap& curves = {}) {
        const int W = ctx_->width, H = ctx_->height;
        unsigned in = heights.empty() ? 0 : makeTextureR32F(W, H, heights);
        const unsigned out = dirtyOutput(kGarbage);
        NodeInputs inputs = inputsFor(params);
        inputs.curveParams = &curves;
        if (in) inputs.inputTextures["In"] = in;
        const unsigned result = node(ActionReMap)->compute(*ctx_, inputs, out);
        EXPECT_EQ(result, out);
        auto v = readTextureR32F(result, W, H);
        exec_->pool().release(out);
        if (in) glDeleteTextures(1, &in);
        return v;
    }
    ReMapImplState* state() { return static_cast<ReMapImplState*>(ctx_->typeState(ActionReMap).get()); }
};

// The node's own arithmetic, on the range as the fixed point holds it.
float referenceRemap(float h, float lo, float hi, float outMin, float outMax, const Curve* curve) {
    float t = std::clamp((h - lo) / std::max(hi - lo, 0.0001f), 0.0f, 1.0f);
    if (curve) t = curve::evaluate(*curve, t);
    return outMin + (outMax - outMin) * t;
}

TEST_F(ReMapTest, StretchesTheMeasuredRange) {
    initWorld(37, 23);
    const int n = 37 * 23;
    std::vector<float> heights(n);
    for (int i = 0; i < n; ++i) heights[i] = 10.0f + 40.0f * float(i % 41) / 40.0f;  // 10 ... 50
    const Curve identity = curve::identity();
    const CurveMap identityMap{{"Curve", identity}};

    const auto got = run({{"Out Min", 0}, {"Out Max", 319}}, heights, identityMap);
    for (int i = 0; i < n; ++i) ASSERT_NEAR(got[i], (heights[i] - 10.0f) / 40.0f * 319.0f, 1e-3f) << i;
    EXPECT_NEAR(got[0], 0.0f, 1e-4f);      // 10
    EXPECT_NEAR(got[20], 159.5f, 1e-3f);   // 30
    EXPECT_NEAR(got[40], 319.0f, 1e-3f);   // 50
    // The reduction's targets hold the range in fixed point.
    EXPECT_EQ(readInt1x1(state()->minTex), 100000);
    EXPECT_EQ(readInt1x1(state()->maxTex), 500000);

    struct Case {
        const char* name;
        ParamMap params;
        CurveMap curves;
        float outMin, outMax;
    };
    const Curve bent{{0.0f, 0.1f}, {0.3f, 0.7f}, {1.0f, 0.9f}};
    const Case cases[] = {
        {"fallbacks: 0 ... 1000", {}, {}, 0.0f, 1000.0f},
        {"upside down", {{"Out Min", 200}, {"Out Max", -50}}, identityMap, 200.0f, -50.0f},
        {"bent curve", {{"Out Min", -20}, {"Out Max", 80}}, {{"Curve", bent}}, -20.0f, 80.0f},
        {"empty curve", {{"Out Min", 5}, {"Out Max", 6}}, {{"Curve", {}}}, 5.0f, 6.0f},
    };
    for (const Case& c : cases) {
        const auto v = run(c.params, heights, c.curves);
        auto it = c.curves.find("Curve");
        const Curve* curve = it == c.curves.end() || it->second.empty() ? nullptr : &it->second;
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(v[i], referenceRemap(heights[i], 10.0f, 50.0f, c.outMin, c.outMax, curve), 2e-3f)
                << c.name << " " << i;
    }
}

TEST_F(ReMapTest, FlatAndNoTerrainInputsMapToOutMin) {
    initWorld(21, 13);
    const int n = 21 * 13;
    const CurveMap lifted{{"Curve", {{0.0f, 0.25f}, {1.0f, 1.0f}}}};
    // One height everywhere: t = 0.
    for (float v : run({{"Out Min", 7}, {"Out Max", 107}}, std::vector<float>(n, 42.0f))) ASSERT_NEAR(v, 7.0f, 1e-5f);
    for (float v : run({{"Out Min", 7}, {"Out Max", 107}}, std::vector<float>(n, 42.0f), lifted))
        ASSERT_NEAR(v, 7.0f + 100.0f * 0.25f, 1e-4f);

    // Heights below -4999 take no part in the range and map to "Out Min".
    std::vector<float> mixed(n, -5000.0f);
    for (int i = 0; i < n; i += 3) mixed[i] = float(i % 100);
    float lo = 1e9f, hi = -1e9f;
    for (float h : mixed)
        if (h >= -4999.0f) lo = std::min(lo, h), hi = std::max(hi, h);
    const auto got = run({{"Out Min", 1}, {"Out Max", 2}}, mixed);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(got[i], mixed[i] < -4999.0f ? 1.0f : referenceRemap(mixed[i], lo, hi, 1, 2, nullptr), 1e-5f) << i;

    // Nothing above -4999: the targets keep their reset values and every
    // texel maps to "Out Min".
    for (float v : run({{"Out Min", 3}, {"Out Max", 9}}, std::vector<float>(n, -6000.0f))) ASSERT_NEAR(v, 3.0f, 1e-6f);
    EXPECT_EQ(readInt1x1(state()->minTex), INT_MAX);
    EXPECT_EQ(readInt1x1(state()->maxTex), INT_MIN);
}

TEST_F(ReMapTest, RangeIsMeasuredInFourDecimals) {
    initWorld(16, 16);
    std::vector<float> heights(256, 0.00004f);
    heights[0] = 0.00004f;
    heights[255] = 1.00004f;  // rounds to 1.0000
    const auto got = run({{"Out Min", 0}, {"Out Max", 1}}, heights);
    EXPECT_EQ(readInt1x1(state()->minTex), 0);
    EXPECT_EQ(readInt1x1(state()->maxTex), 10000);
    // Both extremes lie a little outside the measured range: the top one is
    // clamped to 1, the bottom one lands just above 0.
    EXPECT_FLOAT_EQ(got[255], 1.0f);
    EXPECT_NEAR(got[1], 0.00004f, 1e-7f);
    // Up to half a unit of the fourth decimal either way.
    heights[255] = 1.00006f;  // rounds to 1.0001
    const auto up = run({{"Out Min", 0}, {"Out Max", 1}}, heights);
    EXPECT_EQ(readInt1x1(state()->maxTex), 10001);
    EXPECT_NEAR(up[255], 1.00006f / 1.0001f, 1e-6f);
}

TEST_F(ReMapTest, MissingInputAndRepeatedInitialisation) {
    initWorld(21, 13);
    for (float v : run({{"Out Min", 3}}, {})) ASSERT_EQ(v, kGarbage);  // neither cleared nor written

    // Another initGpu on the same executor renews the pair of 1 x 1
    // textures in the same record; the node keeps working.
    ReMapImplState* before = state();
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(glIsTexture(before->minTex) && glIsTexture(before->maxTex));
    const unsigned oldPair[] = {before->minTex, before->maxTex};
    node(ActionReMap)->initGpu(*ctx_);
    ReMapImplState* after = state();
    EXPECT_EQ(after, before);
    ASSERT_TRUE(glIsTexture(after->minTex) && glIsTexture(after->maxTex));
    EXPECT_NE(after->minTex, after->maxTex);
    // GL hands out a name again only once it was deleted, so each old name is
    // either gone or one of the new pair.
    for (unsigned old : oldPair)
        EXPECT_TRUE(old == after->minTex || old == after->maxTex || !glIsTexture(old)) << old;
    std::vector<float> heights(21 * 13);
    for (size_t i = 0; i < heights.size(); ++i) heights[i] = float(i % 17);
    const auto got = run({{"Out Min", 0}, {"Out Max", 16}}, heights);
    for (size_t i = 0; i < heights.size(); ++i) ASSERT_NEAR(got[i], heights[i], 1e-4f);
}

}  // namespace
}  // namespace orvane::test
