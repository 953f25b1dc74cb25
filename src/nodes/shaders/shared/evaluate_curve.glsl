// The curve of a node's "Curve" parameter, shared by every program that
// maps values through one. Insert this text after the program's #version
// line; it declares the two curve uniforms itself:
//   u_curvePoints      the control points (x, y), sorted by x, at most 32
//   u_curvePointCount  how many of them were uploaded (0: no curve)
//
// The editor draws a uniform Catmull-Rom spline through the points in both
// x and y. evaluateCurve(t) returns that drawn curve's y at x = t, so the
// terrain follows exactly what the user sees: on the segment whose end
// points bracket t it finds the spline parameter whose x equals t by
// bisection and returns the spline's y there, clamped to [0, 1]. At or
// beyond the first and last point the end point's y is returned unclamped;
// without points t passes through. The CPU twin is orvane::curve::evaluate.
uniform vec2 u_curvePoints[32];
uniform int u_curvePointCount;

float curveCatmullRom(float p0, float p1, float p2, float p3, float u) {
    float u2 = u * u;
    float u3 = u2 * u;
    return 0.5 * (2.0 * p1 + (p2 - p0) * u + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * u2 +
                  (3.0 * p1 - p0 - 3.0 * p2 + p3) * u3);
}

vec2 curveSegmentPoint(int i, int n, float u) {
    vec2 p0 = u_curvePoints[max(i - 1, 0)];
    vec2 p1 = u_curvePoints[i];
    vec2 p2 = u_curvePoints[i + 1];
    vec2 p3 = u_curvePoints[min(i + 2, n - 1)];
    return vec2(curveCatmullRom(p0.x, p1.x, p2.x, p3.x, u),
                curveCatmullRom(p0.y, p1.y, p2.y, p3.y, u));
}

float evaluateCurve(float t) {
    int n = min(u_curvePointCount, 32);
    if (n <= 0) return t;
    if (t <= u_curvePoints[0].x) return u_curvePoints[0].y;
    if (t >= u_curvePoints[n - 1].x) return u_curvePoints[n - 1].y;
    int seg = 0;
    while (seg < n - 2 && t > u_curvePoints[seg + 1].x) seg++;
    float lo = 0.0;
    float hi = 1.0;
    for (int k = 0; k < 20; k++) {
        float mid = 0.5 * (lo + hi);
        if (curveSegmentPoint(seg, n, mid).x < t)
            lo = mid;
        else
            hi = mid;
    }
    return clamp(curveSegmentPoint(seg, n, 0.5 * (lo + hi)).y, 0.0, 1.0);
}
