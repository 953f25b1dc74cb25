/*
 * Reads y off a spline whose x and y both depend on a parameter u. As y has no direct formula in
 * x, evaluate() picks the segment that spans x, bisects for u and takes the y there. Both steps go
 * through segmentPoint().
 */
#include "ui/model/curve.h"

#include <algorithm>

namespace orvane::curve {

namespace {

float catmullRom(float p0, float p1, float p2, float p3, float u) {
    const float u2 = u * u;
    const float u3 = u2 * u;
    return 0.5f * (2.0f * p1 + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * u3);
}

}  // namespace

std::vector<glm::vec2> identity() { return {glm::vec2(0.0f, 0.0f), glm::vec2(1.0f, 1.0f)}; }

glm::vec2 segmentPoint(const std::vector<glm::vec2>& points, int i, float u) {
    const int n = static_cast<int>(points.size());
    const glm::vec2& p0 = points[std::max(i - 1, 0)];
    const glm::vec2& p1 = points[i];
    const glm::vec2& p2 = points[i + 1];
    const glm::vec2& p3 = points[std::min(i + 2, n - 1)];
    return {catmullRom(p0.x, p1.x, p2.x, p3.x, u), catmullRom(p0.y, p1.y, p2.y, p3.y, u)};
}

float evaluate(const std::vector<glm::vec2>& all, float t) {
    const int n = std::min(static_cast<int>(all.size()), kMaxPoints);
    if (n <= 0) return t;
    if (t <= all[0].x) return all[0].y;
    if (t >= all[n - 1].x) return all[n - 1].y;
    // The first segment whose end reaches t; its start lies left of t
    // because t is right of the first point and every earlier end.
    int seg = 0;
    while (seg < n - 2 && t > all[seg + 1].x) ++seg;
    // The cut copy makes point 32 the repeated end point; with the full list a 33rd point would
    // still bend the last segment.
    const std::vector<glm::vec2> points(all.begin(), all.begin() + n);
    // The segment starts left of t and ends at or right of it, so the halves always bracket a
    // crossing.
    float lo = 0.0f;
    float hi = 1.0f;
    for (int k = 0; k < kBisectionSteps; ++k) {
        const float mid = 0.5f * (lo + hi);
        if (segmentPoint(points, seg, mid).x < t)
            lo = mid;
        else
            hi = mid;
    }
    const float y = segmentPoint(points, seg, 0.5f * (lo + hi)).y;
    // The spline can swing past its control points, even when they all lie in [0, 1].
    return std::clamp(y, 0.0f, 1.0f);
}

}  // namespace orvane::curve
