#pragma once
// Curve parameters: control points (x, y) in [0, 1], sorted by x, joined by
// a uniform Catmull-Rom spline in both x and y. The curve editor draws that
// spline and the compute programs evaluate the same one (the GLSL twin is
// nodes/shared/evaluate_curve.glsl), so what the user sees is what the
// terrain gets.
#include <glm/vec2.hpp>

#include <vector>

namespace orvane::curve {

inline constexpr int kMinPoints = 2;
inline constexpr int kMaxPoints = 32;
// Bisection steps used to find the spline parameter of an x; 2^-20 of a
// segment is far below anything a float texture can show.
inline constexpr int kBisectionSteps = 20;

// The seeded curve of a new curve parameter: (0, 0) and (1, 1), which the
// spline draws as the diagonal.
std::vector<glm::vec2> identity();

// Point of the drawn spline on segment i (from points[i] to points[i + 1])
// at parameter u in [0, 1]; the end points are repeated at the list's ends.
// Neither coordinate is clamped. Needs at least two points and
// 0 <= i < size - 1.
glm::vec2 segmentPoint(const std::vector<glm::vec2>& points, int i, float u);

// The drawn curve's y at x = t, clamped to [0, 1]. Only the first 32 points
// count (the programs get no more). No points: t itself. At or left of the
// first point's x: its y; at or right of the last point's x: its y (these
// two are not clamped).
float evaluate(const std::vector<glm::vec2>& points, float t);

}  // namespace orvane::curve
