#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/model/curve.h"

using orvane::curve::evaluate;
using orvane::curve::segmentPoint;
using Points = std::vector<glm::vec2>;

// The seeded two-point curve is drawn as the diagonal and must evaluate as
// the identity (the old y-over-x formula gave 0.203 at 0.25).
TEST(Curve, SeedIsTheIdentity) {
    const Points seed = orvane::curve::identity();
    ASSERT_EQ(seed.size(), 2u);
    for (int k = 0; k <= 100; ++k) {
        const float t = k / 100.0f;
        EXPECT_NEAR(evaluate(seed, t), t, 1e-5f) << "t=" << t;
    }
    for (int j = 0; j <= 16; ++j) {
        const glm::vec2 p = segmentPoint(seed, 0, j / 16.0f);
        EXPECT_NEAR(p.x, p.y, 1e-6f);
    }
}

// At every point the editor draws, the evaluated curve has the drawn y.
TEST(Curve, EvaluatedCurveIsTheDrawnCurve) {
    const std::vector<Points> curves = {
        {{0.0f, 0.0f}, {0.3f, 0.7f}, {0.6f, 0.2f}, {1.0f, 1.0f}},
        {{0.0f, 1.0f}, {0.25f, 0.9f}, {0.5f, 0.1f}, {0.75f, 0.05f}, {1.0f, 0.0f}},
        {{0.1f, 0.2f}, {0.9f, 0.8f}},
        {{0.0f, 0.0f}, {0.45f, 0.2f}, {0.55f, 0.8f}, {1.0f, 1.0f}},
    };
    for (const Points& c : curves) {
        for (int i = 0; i + 1 < static_cast<int>(c.size()); ++i) {
            for (int j = 1; j < 16; ++j) {
                const glm::vec2 p = segmentPoint(c, i, j / 16.0f);
                const float want = std::clamp(p.y, 0.0f, 1.0f);
                EXPECT_NEAR(evaluate(c, p.x), want, 1e-4f) << "segment " << i << " j " << j;
            }
        }
    }
}

TEST(Curve, EndRulesAndLimits) {
    const Points inner = {{0.2f, 0.3f}, {0.5f, 0.5f}, {0.8f, 0.7f}};
    const Points overshoot = {{0.0f, 0.0f}, {0.4f, 1.0f}, {0.5f, 0.0f}, {1.0f, 1.0f}};
    struct Case {
        const char* what;
        Points points;
        float t;
        float want;
    };
    const Case cases[] = {
        {"no points passes t through", {}, 0.37f, 0.37f},
        {"no points passes t through unclamped", {}, 1.5f, 1.5f},
        {"left of the first point", inner, 0.1f, 0.3f},
        {"at the first point", inner, 0.2f, 0.3f},
        {"right of the last point", inner, 0.95f, 0.7f},
        {"end values are not clamped", {{0.2f, -0.5f}, {0.8f, 1.5f}}, 0.9f, 1.5f},
        {"one point", {{0.5f, 0.4f}}, 0.9f, 0.4f},
    };
    for (const Case& c : cases) EXPECT_NEAR(evaluate(c.points, c.t), c.want, 1e-6f) << c.what;

    // The spline overshoots between the close points; the result stays in [0, 1].
    for (int k = 1; k < 100; ++k) {
        const float v = evaluate(overshoot, k / 100.0f);
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

// Programs get at most 32 points, so the CPU curve ignores the rest too.
TEST(Curve, PointsBeyondThirtyTwoAreIgnored) {
    Points many;
    for (int i = 0; i < 32; ++i) many.push_back({i / 62.0f, 0.25f});
    for (int i = 32; i < 40; ++i) many.push_back({i / 62.0f + 0.2f, 0.9f});
    EXPECT_NEAR(evaluate(many, 0.9f), 0.25f, 1e-6f);
    EXPECT_NEAR(evaluate(many, 0.2f), 0.25f, 1e-5f);
}
