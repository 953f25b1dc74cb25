/*
 * Works out in double precision the heights a run should give, and compares two height maps texel
 * by texel. referenceMountain takes the highest cone at each coarse grid point, widens the rows to
 * full width, then stretches the columns to full height. Its row-major result is meant as the
 * expected side of expectNear, and neither function keeps state between calls.
 */
#pragma once
// CPU references of the Mountain node: the cone envelope on the quarter
// grid, then the cubic B-spline upscale along x and then along y.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "node_gpu_fixture.h"
#include "nodes/base_height_node.h"

namespace orvane::test {

constexpr float kNone = BaseHeightNode::kNoTerrain;

inline std::vector<float> referenceMountain(int W, int H, const std::vector<Seed>& seeds, float slopeMod,
                                     float heightOffset) {
    const int w4 = std::max(1, W / 4), h4 = std::max(1, H / 4);
    std::vector<double> low(static_cast<size_t>(w4) * h4, kNone);
    for (int y = 0; y < h4; ++y)
        for (int x = 0; x < w4; ++x) {
            // Centre of the 4 x 4 block in world texels: x = 0 gives 1.5, midway between texels 0
            // and 3.
            const double wx = (x + 0.5) * 4.0 - 0.5, wy = (y + 0.5) * 4.0 - 0.5;
            double best = kNone;
            for (const Seed& s : seeds) {
                // The modifier is added before the clamp, so 80 + 20 degrees becomes 89 and tan
                // stays finite.
                const double deg = std::clamp<double>(s.slope + slopeMod, 1.0, 89.0);
                const double t = std::tan(deg * 3.14159265359 / 180.0);
                const double cone = s.height + heightOffset - std::hypot(wx - s.x, wy - s.y) * t;
                if (cone > best) best = cone;
            }
            low[static_cast<size_t>(y) * w4 + x] = best;
        }
    auto spline = [](auto sample, int n, int i) {
        // Texel 5 maps to 0.875, so x1 = 0 and t = 0.875; texel 0 maps to -0.375 and is clamped to
        // 0.
        const double in = std::clamp((i + 0.5) / 4.0 - 0.5, 0.0, double(n - 1));
        const int x1 = static_cast<int>(std::floor(in));
        const double t = in - x1;
        const int x0 = std::max(x1 - 1, 0), x2 = std::min(x1 + 1, n - 1), x3 = std::min(x1 + 2, n - 1);
        // At t = 0 the weights are 1/6, 4/6, 1/6 and 0, so the curve smooths the samples and does
        // not pass through them.
        const double w0 = (-t * t * t + 3 * t * t - 3 * t + 1) / 6, w1 = (3 * t * t * t - 6 * t * t + 4) / 6,
                     w2 = (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6, w3 = t * t * t / 6;
        return w0 * sample(x0) + w1 * sample(x1) + w2 * sample(x2) + w3 * sample(x3);
    };
    std::vector<double> mid(static_cast<size_t>(W) * h4);
    for (int y = 0; y < h4; ++y)
        for (int x = 0; x < W; ++x)
            mid[static_cast<size_t>(y) * W + x] =
                spline([&](int i) { return low[static_cast<size_t>(y) * w4 + i]; }, w4, x);
    std::vector<float> out(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            out[static_cast<size_t>(y) * W + x] = static_cast<float>(
                spline([&](int i) { return mid[static_cast<size_t>(i) * W + x]; }, h4, y));
    return out;
}

inline void expectNear(const std::vector<float>& got, const std::vector<float>& want, int W, const char* what) {
    ASSERT_EQ(got.size(), want.size());
    int bad = 0;
    for (size_t i = 0; i < got.size() && bad < 5; ++i) {
        const float tol = 0.02f + 1e-4f * std::abs(want[i]);
        // Written as a negated <= so that a NaN on either side counts as a mismatch.
        if (!(std::abs(got[i] - want[i]) <= tol)) {
            ADD_FAILURE() << what << ": texel (" << i % W << ", " << i / W << ") " << got[i] << " vs " << want[i];
            ++bad;
        }
    }
}

}  // namespace orvane::test
