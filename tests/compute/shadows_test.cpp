// Shadow and ambient-occlusion maps: fixed cases and a CPU reference of the
// whole pipeline over a world with partial edge tiles.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "compute/executor.h"
#include "gl_helpers.h"
#include "log_capture.h"

namespace orvane::test {
namespace {

// Both readers return rows one after another, so texel (x, y) is at y * width + x.
std::vector<float> shadowMap(Executor& ex) { return readTextureR32F(ex.shadowTexture(), ex.width(), ex.height()); }
std::vector<float> aoMap(Executor& ex) { return readTextureR32F(ex.aoTexture(), ex.width(), ex.height()); }

// Flat ground with a wall of height 50 along column x = 20.
std::vector<float> ridge(int w, int h, int column = 20) {
    // Column must lie in 0..w-1. A larger value would land in the next row, or past the end on the
    // last one.
    std::vector<float> v(static_cast<size_t>(w) * h, 0.0f);
    for (int y = 0; y < h; ++y) v[y * w + column] = 50.0f;
    return v;
}

class ShadowsGl : public GlTest {};

TEST_F(ShadowsGl, FlatMapIsLitAndUnoccluded) {
    Executor ex;
    ASSERT_TRUE(ex.initialize(64, 64));
    ex.setHeightData(std::vector<float>(64 * 64, 10.0f));
    // Elevation 0 is the strict case: the ray does not rise at all, so equal heights must not
    // count as blocking.
    for (float elevation : {0.0f, 30.0f, 90.0f}) {
        ASSERT_TRUE(ex.computeShadows(30.0f, elevation, 64.0f, 64.0f));
        for (float v : shadowMap(ex)) ASSERT_EQ(v, 1.0f) << "elevation " << elevation;
        for (float v : aoMap(ex)) ASSERT_EQ(v, 1.0f);
    }
}

TEST_F(ShadowsGl, RidgeShadowsTheFarSideAtLowElevation) {
    Executor ex;
    // The world size passed below equals the texel size of the map, so one texel is one world unit
    // and heights compare directly with distances.
    ASSERT_TRUE(ex.initialize(64, 32));
    ex.setHeightData(ridge(64, 32));
    // Azimuth 90 marches toward +x: the light stands at +x, so the shadow
    // falls on x < 20. The 3-texel blur softens only the edge.
    ASSERT_TRUE(ex.computeShadows(90.0f, 10.0f, 64.0f, 32.0f));
    auto s = shadowMap(ex);
    for (int y = 0; y < 32; ++y) {
        // At 10 degrees the ray climbs about 0.18 per texel, so a wall of 50 reaches some 283
        // texels and covers the whole side. Before the blur, x = 19 is dark and x = 20 is lit. A
        // blur radius of 3 mixes the two only for x = 17 to 22, so 16 and 23 must still be exact.
        for (int x = 0; x <= 16; ++x) ASSERT_EQ(s[y * 64 + x], 0.0f) << x << "," << y;
        for (int x = 23; x < 64; ++x) ASSERT_EQ(s[y * 64 + x], 1.0f) << x << "," << y;
    }
    // The ground beside the wall is occluded, the wall top is not.
    auto ao = aoMap(ex);
    EXPECT_LT(ao[5 * 64 + 19], 0.95f);
    // The rest of the wall has the same height and the ground is lower, so nothing rises above
    // this texel.
    EXPECT_EQ(ao[5 * 64 + 20], 1.0f);

    // The same wall with the light straight overhead casts nothing; tan(90°)
    // in float would have shadowed nearly everything.
    for (float elevation : {90.0f, 120.0f}) {
        // Past 90 degrees the tangent is negative (about -1.73 at 120), and a descending ray would
        // hit flat ground. Such angles must therefore give a lit map as well.
        ASSERT_TRUE(ex.computeShadows(90.0f, elevation, 64.0f, 32.0f));
        for (float v : shadowMap(ex)) ASSERT_EQ(v, 1.0f) << elevation;
    }
    // Elevation 0: any higher texel on the ray shadows, however far.
    ASSERT_TRUE(ex.computeShadows(90.0f, 0.0f, 64.0f, 32.0f));
    s = shadowMap(ex);
    EXPECT_EQ(s[3 * 64 + 0], 0.0f);
}

TEST_F(ShadowsGl, SkipRuleFollowsLightAndHeights) {
    Executor ex;
    ASSERT_TRUE(ex.initialize(32, 32));
    ex.setHeightData(ridge(32, 32, 10));
    EXPECT_TRUE(ex.computeShadows(90.0f, 20.0f, 32.0f, 32.0f));
    // The return value tells whether the map was computed: false means that the call found the
    // same light and heights and kept the old result.
    EXPECT_FALSE(ex.computeShadows(90.0f, 20.0f, 32.0f, 32.0f)) << "nothing changed";
    ex.setHeightData(std::vector<float>(32 * 32, 1.0f));
    EXPECT_TRUE(ex.computeShadows(90.0f, 20.0f, 32.0f, 32.0f)) << "heights changed";
    // Guards against a call that reports work but still reads the old ridge, which would leave x <
    // 10 dark.
    for (float v : shadowMap(ex)) ASSERT_EQ(v, 1.0f) << "and the new heights were used";
    EXPECT_TRUE(ex.computeShadows(91.0f, 20.0f, 32.0f, 32.0f)) << "light moved";
    // The next call repeats the last light and heights, so only the missing texture can make it
    // compute again.
    ex.releaseShadowTexture();
    EXPECT_EQ(ex.shadowTexture(), 0u);
    EXPECT_TRUE(ex.computeShadows(91.0f, 20.0f, 32.0f, 32.0f)) << "a released map is made again";
    EXPECT_NE(ex.shadowTexture(), 0u);
}

TEST_F(ShadowsGl, InvalidTilesKeepTheirInitialValue) {
    Executor ex;
    ASSERT_TRUE(ex.initialize(256, 128));
    // One wall stands in each 128-texel tile. The left tile is marked invalid (0), so neither its
    // own wall at 60 nor the one at 200 may darken it, although both shadows would reach into it.
    auto h = ridge(256, 128, 60);
    for (int y = 0; y < 128; ++y) h[y * 256 + 200] = 50.0f;
    ex.setHeightData(h);
    ex.setValidTiles({0, 255}, 2, 1);
    ASSERT_TRUE(ex.computeShadows(90.0f, 10.0f, 256.0f, 128.0f));
    auto s = shadowMap(ex);
    auto ao = aoMap(ex);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            ASSERT_EQ(s[y * 256 + x], 1.0f) << x << "," << y;
            ASSERT_EQ(ao[y * 256 + x], 1.0f) << x << "," << y;
        }
    // Fifty texels from the wall the ray has climbed only about 8.8, well below 50.
    EXPECT_EQ(s[64 * 256 + 150], 0.0f) << "the valid tile is computed";
    EXPECT_LT(ao[64 * 256 + 199], 1.0f);
}

// ---- CPU reference of the three passes ----

std::vector<float> rayMarchRef(const std::vector<float>& h, int w, int ht, float az, float el) {
    // Texels start lit and turn to 0 when a ray is blocked. Spacing is one unit per texel, and
    // elevations must stay below 90 because the tangent is used as it is.
    std::vector<float> out(h.size(), 1.0f);
    const float a = az * 3.14159265f / 180.0f;
    // Azimuth 0 points to +y and 90 to +x.
    float dx = std::sin(a), dy = std::cos(a);
    // Dividing by the larger component makes each step move one texel along the main axis, so no
    // column or row on that axis is skipped. Azimuth 135 becomes a step of about (1, -1).
    float m = std::max(std::fabs(dx), std::fabs(dy));
    dx /= m;
    dy /= m;
    // Height gained per step, scaled by the step's length. For azimuth 135 and elevation 20 that
    // is 0.364 * 1.414, about 0.515.
    const float rise = std::tan(el * 3.14159265f / 180.0f) * std::sqrt(dx * dx + dy * dy);
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) {
            float base = h[y * w + x];
            for (int i = 1; i <= 512; ++i) {
                int sx = static_cast<int>(std::floor(x + 0.5f + dx * i));
                int sy = static_cast<int>(std::floor(y + 0.5f + dy * i));
                // A ray that leaves the map has met nothing and stays lit. On a 300-wide map this
                // happens before the limit of 512 steps.
                if (sx < 0 || sy < 0 || sx >= w || sy >= ht) break;
                if (h[sy * w + sx] > base + rise * i) {
                    out[y * w + x] = 0.0f;
                    break;
                }
            }
        }
    return out;
}

std::vector<float> triangleBlurRef(const std::vector<float>& in, int w, int ht, bool horizontal) {
    std::vector<float> out(in.size());
    const int r = 3;
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0, ws = 0;
            for (int i = -r; i <= r; ++i) {
                // Radius 3 gives the weights 1/4, 1/2, 3/4, 1, 3/4, 1/2, 1/4, which sum to 4. With
                // zeros up to x = 19 and ones from 20, texel 19 becomes (3/4 + 1/2 + 1/4) / 4 =
                // 0.375.
                double wt = 1.0 - std::abs(i) / double(r + 1);
                int sx = horizontal ? std::clamp(x + i, 0, w - 1) : x;
                int sy = horizontal ? y : std::clamp(y + i, 0, ht - 1);
                s += wt * in[sy * w + sx];
                ws += wt;
            }
            out[y * w + x] = static_cast<float>(s / ws);
        }
    return out;
}

std::vector<float> aoRef(const std::vector<float>& h, int w, int ht) {
    std::vector<float> out(h.size());
    const double pi = 3.14159265;
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) {
            double c = h[y * w + x], occ = 0;
            for (int i = 0; i < 16; ++i) {
                double ang = 2 * pi * i / 16;
                // Starting from 0 means lower ground adds no occlusion, and only the steepest rise
                // in a direction counts.
                double largest = 0;
                for (int s = 1; s <= 16; ++s) {
                    // Samples beyond the border repeat the edge texel at their full distance s,
                    // unlike the ray march, which stops there.
                    int sx = std::clamp(static_cast<int>(std::floor(x + std::cos(ang) * s + 0.5)), 0, w - 1);
                    int sy = std::clamp(static_cast<int>(std::floor(y + std::sin(ang) * s + 0.5)), 0, ht - 1);
                    largest = std::max(largest, std::atan2(h[sy * w + sx] - c, double(s)));
                }
                occ += std::clamp(largest / (pi / 2), 0.0, 1.0);
            }
            // A rise of 45 degrees counts as 0.5. If 8 of the 16 directions have it, occ is 4 and
            // the result is 1 - 4 / 16 * 1.5 = 0.625. An average of 2/3 is already fully dark.
            out[y * w + x] = static_cast<float>(1.0 - std::clamp(occ / 16 * 1.5, 0.0, 1.0));
        }
    return out;
}

// 300 x 200 needs 3 x 2 tiles with short edge tiles (44 and 72 texels):
// every texel of every tile must match the reference.
TEST_F(ShadowsGl, MatchesCpuReferenceOverPartialEdgeTiles) {
    const int w = 300, h = 200;
    std::vector<float> heights(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            heights[y * w + x] = 20.0f * std::sin(x * 0.07f) * std::cos(y * 0.05f) + 0.1f * ((x * 7 + y * 13) % 11);
    Executor ex;
    ASSERT_TRUE(ex.initialize(w, h));
    ex.setHeightData(heights);
    const float az = 135.0f, el = 20.0f;
    ASSERT_TRUE(ex.computeShadows(az, el, float(w), float(h)));

    auto shadowRef = triangleBlurRef(triangleBlurRef(rayMarchRef(heights, w, h, az, el), w, h, true), w, h, false);
    auto s = shadowMap(ex);
    // One ray that falls the other way changes up to 7 x 7 texels through the blur, so the limit
    // is a share of the map: fewer than 300 of 60000 texels.
    int shadowBad = 0;
    for (size_t i = 0; i < s.size(); ++i) shadowBad += std::fabs(s[i] - shadowRef[i]) > 1e-3f;
    // A ray that grazes a sample exactly may fall either way in float.
    EXPECT_LT(shadowBad, static_cast<int>(s.size() / 200)) << "texels off the reference";
    // The last corner lies in the smallest tile, 44 x 72, and has to match exactly.
    EXPECT_EQ(s[199 * w + 299], shadowRef[199 * w + 299]);

    auto ao = aoMap(ex);
    auto aoWant = aoRef(heights, w, h);
    int aoBad = 0;
    for (size_t i = 0; i < ao.size(); ++i) aoBad += std::fabs(ao[i] - aoWant[i]) > 2e-3f;
    EXPECT_EQ(aoBad, 0);
}

}  // namespace
}  // namespace orvane::test
