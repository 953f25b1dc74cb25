/*
 * Checks the numeric helpers behind the view: the padded height range, the hashes of the point
 * stream and the render state, the scaled viewport rectangle and the dot count of the overlay.
 * Most expectations are tables of inputs with results worked out by hand. The hash tests compare
 * hashes with each other, apart from one value recomputed step by step.
 */
#include "app/core/view_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace orvane {
namespace {

TEST(ViewMath, HeightRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // lo and hi are min and max moved out by a tenth of the span, but by at least 10. For -4000 to
    // 200 the span is 4200 and the pad 420, giving -4420 and 620; for -5 to 5 a tenth would be 1,
    // so 10 is used.
    struct Case {
        std::vector<float> h;
        float min, max, lo, hi;
    } cases[] = {
        {{50, 50, 50}, 50, 50, 40, 60},              // flat: pad 10
        {{0, 1000}, 0, 1000, -100, 1100},            // 10 % of the span
        {{nan, 5, nan, -5}, -5, 5, -15, 15},          // NaN changes neither
        {{nan, 3}, 3, 3, -7, 13},                    // NaN first
        {{-4000, 200}, -4000, 200, -4420, 620},
    };
    for (const auto& c : cases) {
        auto r = computeHeightRange(c.h.data(), c.h.size());
        ASSERT_TRUE(r);
        EXPECT_FLOAT_EQ(r->min, c.min);
        EXPECT_FLOAT_EQ(r->max, c.max);
        EXPECT_FLOAT_EQ(r->paddedMin, c.lo);
        EXPECT_FLOAT_EQ(r->paddedMax, c.hi);
    }
    EXPECT_FALSE(computeHeightRange(nullptr, 0));
    std::vector<float> none;
    EXPECT_FALSE(computeHeightRange(none.data(), 0));
    // A result of NaNs only has no range: the previous one stays.
    const std::vector<float> allNan{nan, nan, nan};
    EXPECT_FALSE(computeHeightRange(allNan.data(), allNan.size()));
}

TEST(ViewMath, PointStreamHashIsFnv1aOfTheBytes) {
    // An empty stream hashes to 0, not to the FNV offset basis.
    EXPECT_EQ(pointStreamHash(nullptr, 0), 0u);
    // One float 0.0f: four zero bytes.
    const float zero = 0.0f;
    std::uint64_t h = 0xcbf29ce484222325ull;
    // XOR with a zero byte changes nothing, so four multiplications by the prime remain. The count
    // passed to pointStreamHash is in floats: 1 stands for four bytes.
    for (int i = 0; i < 4; ++i) h = (h ^ 0u) * 0x100000001b3ull;
    EXPECT_EQ(pointStreamHash(&zero, 1), h);
    const std::vector<float> a{1, 2, 3, 4}, b{1, 2, 3, 4.0001f};
    EXPECT_NE(pointStreamHash(a.data(), 4), pointStreamHash(b.data(), 4));
    // The copy lies at another address, so equal hashes show that the content counts and not the
    // pointer.
    EXPECT_EQ(pointStreamHash(a.data(), 4), pointStreamHash(std::vector<float>(a).data(), 4));
}

TEST(ViewMath, RenderStateHashSeesEveryInput) {
    const RenderStateInputs base;
    const std::uint64_t h0 = computeRenderStateHash(base);
    EXPECT_EQ(computeRenderStateHash(base), h0);
    // Each copy differs from the base in one field, so a failing index names the input that the
    // hash ignores.
    std::vector<RenderStateInputs> changed(12, base);
    changed[0].lightAzimuth = 1;
    changed[1].lightElevation = 1;
    changed[2].light[7] = 1;
    changed[3].sky = true;
    changed[4].fogWindow = true;
    changed[5].fog[6] = 0.5f;
    changed[6].quality[8] = 0.5f;
    changed[7].fieldOfView = 60;
    changed[8].flags[6] = true;
    changed[9].view[3][0] = 1;
    changed[10].projection[2][3] = -1;
    changed[11].flags[0] = true;
    for (std::size_t i = 0; i < changed.size(); ++i)
        EXPECT_NE(computeRenderStateHash(changed[i]), h0) << i;
    // View and projection are interleaved per element: swapping them matters.
    RenderStateInputs a = base, b = base;
    a.view[0][1] = 2;
    b.projection[0][1] = 2;
    EXPECT_NE(computeRenderStateHash(a), computeRenderStateHash(b));
}

TEST(ViewMath, ViewportScaling) {
    // The scale s is fbW / winW, and y is flipped to count from the bottom: fbH - y*s - h*s. With
    // s = 2 that is 2160 - 40 - 1400 = 720. Parts are rounded before the subtraction: in the 0.5
    // case y becomes 1 and 10 - 1 - 1 = 8.
    struct Case {
        float x, y, w, h;
        int winW, fbW, fbH;
        PixelRect expect;
    } cases[] = {
        {180, 20, 1390, 700, 1920, 1920, 1080, {180, 360, 1390, 700}},     // no scaling
        {180, 20, 1390, 700, 1920, 3840, 2160, {360, 720, 2780, 1400}},    // 2x display
        {10.25f, 0, 100.25f, 50, 100, 150, 100, {15, 25, 150, 75}},        // 1.5: 15.375, 150.375, 75
        {0.5f, 0.5f, 1, 1, 1, 1, 10, {1, 8, 1, 1}},                        // halves round away from zero
        {10, 10, 20, 20, 0, 640, 480, {10, 450, 20, 20}},                  // window width below 1: s = 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleViewportRect(c.x, c.y, c.w, c.h, c.winW, c.fbW, c.fbH), c.expect)
            << c.x << "," << c.y << " " << c.fbW;
}

TEST(ViewMath, OverlayDots) {
    // The count steps up every 0.5 and starts over at 1.5: 3.2 lies 0.2 into its cycle and gives
    // 1. A negative time gives 1 too, where wrapping -1.0 to 0.5 would give 2.
    const std::pair<double, int> cases[] = {{0.0, 1}, {0.49, 1}, {0.5, 2}, {0.99, 2}, {1.0, 3},
                                            {1.49, 3}, {1.5, 1}, {3.2, 1}, {-1.0, 1}};
    for (const auto& [t, dots] : cases) EXPECT_EQ(overlayDotCount(t), dots) << t;
}

}  // namespace
}  // namespace orvane
