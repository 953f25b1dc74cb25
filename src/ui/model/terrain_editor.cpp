/*
 * Keeps a mountain as peaks joined by ridges and turns it into grid cells with a height and a
 * slope each. Ridges refer to peaks by id and look them up at each use, so the peak list may
 * reallocate or shrink between calls. Picking and rasterize() both follow the spline of
 * ridgePath(), to which rasterize() adds sideways noise. That noise is hashed from positions and
 * ids, so unchanged input gives the same cells again.
 */
#include "ui/model/terrain_editor.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvane {
namespace {

float fract(float v) { return v - std::floor(v); }

// The first and second derivatives are 0 at v = 0 and v = 1, so neighbouring noise cells join
// without a crease.
float fade(float v) { return v * v * v * (v * (v * 6.0f - 15.0f) + 10.0f); }

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// 32-bit integer arithmetic that wraps instead of overflowing.
int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// trunc() into an int. Coordinates that are not finite or lie so far outside
// any world that the conversion could overflow count as unrepresentable.
bool truncToInt(float v, int& out) {
    constexpr float kLimit = 16777216.0f;  // 2^24
    if (!std::isfinite(v) || v > kLimit || v < -kLimit) return false;
    out = static_cast<int>(v);
    return true;
}

// Flips y, so the last grid row lies at y = 0: with a height of 100, y = 0 gives row 99 and y =
// 99.6 gives row 0. On failure the cell is left untouched.
bool toCell(glm::vec2 p, int gridHeight, glm::ivec2& cell) {
    int cx = 0, cy = 0;
    if (!truncToInt(p.x, cx) || !truncToInt(p.y, cy)) return false;
    cell = {cx, gridHeight - cy - 1};
    return true;
}

// A ridge has no direction: a-b and b-a are the same one.
bool sameRidge(const Ridge& r, int32_t a, int32_t b) {
    return (r.peakA == a && r.peakB == b) || (r.peakA == b && r.peakB == a);
}

// Catmull-Rom over the knots (0, 0), (cp.t, offset)..., (1, 0) at t.
template <typename Offset>
float knotProfile(const std::vector<RidgeControlPoint>& cps, float t, Offset offsetOf) {
    struct Knot {
        float t, v;
    };
    // The zero knots at both ends make a ridge meet its peaks at their own values whatever the
    // offsets between. The span search below needs the control points sorted by t.
    std::vector<Knot> knots;
    knots.reserve(cps.size() + 2);
    knots.push_back({0.0f, 0.0f});
    for (const auto& cp : cps) knots.push_back({cp.t, offsetOf(cp)});
    knots.push_back({1.0f, 0.0f});
    const int n = static_cast<int>(knots.size()) - 1;
    int i = 0;
    for (int k = 0; k < n; ++k) {
        if (knots[k].t <= t && t <= knots[k + 1].t) {
            i = k;
            break;
        }
    }
    const int i0 = std::max(i - 1, 0);
    // Past the ends the last knot is repeated. With one control point of value 40 at 0.5 and t =
    // 0.75, i is 1, u is 0.5 and the four values are 0, 40, 0, 0, which gives 22.5.
    const int i2 = std::min(i + 1, n);
    const int i3 = std::min(i + 2, n);
    const float span = knots[i2].t - knots[i].t;
    // Two knots at nearly the same t would divide by almost nothing; the earlier knot's value is
    // taken instead.
    const float u = span > 0.001f ? (t - knots[i].t) / span : 0.0f;
    return catmullRom(knots[i0].v, knots[i].v, knots[i2].v, knots[i3].v, u);
}

}  // namespace

// Gives p1 at t = 0 and p2 at t = 1; p0 and p3 only set the direction there, which is (p2 - p0) /
// 2 at the start.
float catmullRom(float p0, float p1, float p2, float p3, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

// A repeatable gradient for one lattice corner, each component between -1 and 1 and the length not
// normalised. The four noise cells around a corner must get the same vector, so it depends on
// nothing but the corner and the seed.
glm::vec2 hash2D(glm::vec2 cell, int32_t seed) {
    const float k = static_cast<float>(seed) * 0.001f;
    float a = fract(cell.x * 0.1031f + k);
    float b = fract(cell.y * 0.103f + k);
    float c = fract(cell.x * 0.0973f + k);
    const float e = b * (c + 33.33f) + a * (b + 33.33f) + (a + 33.33f) * c;
    a += e;
    b += e;
    c += e;
    return {fract((a + b) * c) * 2.0f - 1.0f, fract((a + c) * b) * 2.0f - 1.0f};
}

float fbmNoise(glm::vec2 point, float scale, int octaves, int32_t seed) {
    // Without octaves the total would stay 0 and the final division would be 0 / 0. The negated
    // comparison also turns away a NaN scale.
    if (octaves < 1 || !(scale > 0.0f) || !std::isfinite(scale)) return 0.0f;
    float amplitude = 1.0f, frequency = 1.0f, sum = 0.0f, total = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        const float X = (point.x / scale) * frequency;
        const float Y = (point.y / scale) * frequency;
        const float ix = std::floor(X), iy = std::floor(Y);
        const float fx = X - ix, fy = Y - iy;
        const int32_t s = wrapAdd(seed, wrapMul(1000, i));
        const glm::vec2 g00 = hash2D({ix, iy}, s);
        const glm::vec2 g10 = hash2D({ix + 1.0f, iy}, s);
        const glm::vec2 g01 = hash2D({ix, iy + 1.0f}, s);
        const glm::vec2 g11 = hash2D({ix + 1.0f, iy + 1.0f}, s);
        // Each corner contributes its gradient dotted with the offset from that corner to the
        // point, so the noise is 0 on the lattice points themselves.
        const float c00 = glm::dot(g00, glm::vec2(fx, fy));
        const float c10 = glm::dot(g10, glm::vec2(fx - 1.0f, fy));
        const float c01 = glm::dot(g01, glm::vec2(fx, fy - 1.0f));
        const float c11 = glm::dot(g11, glm::vec2(fx - 1.0f, fy - 1.0f));
        const float ux = fade(fx), uy = fade(fy);
        const float value = lerp(lerp(c00, c10, ux), lerp(c01, c11, ux), uy);
        sum += value * amplitude;
        total += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    // Dividing by the summed weights, 1 + 0.5 + 0.25 = 1.75 for three octaves, keeps added octaves
    // from raising the overall strength.
    return sum / total;
}

// The id comes from a counter that removePeak() does not wind back, so a leftover id does not come
// to mean a newer peak.
int32_t TerrainEditor::addPeak(glm::vec2 position) {
    Peak p;
    p.x = position.x;
    p.y = position.y;
    p.id = nextId;
    nextId += 1;
    peaks.push_back(p);
    return p.id;
}

// Ignores a peak joined to itself, unknown ids and a pair already joined in either order;
// removeRidge() relies on there being one ridge per pair.
void TerrainEditor::addRidge(int32_t peakA, int32_t peakB) {
    if (peakA == peakB) return;
    if (!findPeak(peakA) || !findPeak(peakB)) return;
    for (const auto& r : ridges)
        if (sameRidge(r, peakA, peakB)) return;
    Ridge r;
    r.peakA = peakA;
    r.peakB = peakB;
    // A middle control point with zero offsets leaves the ridge's height and slope as they are
    // until it is edited.
    r.controlPoints.push_back({0.5f, 0.0f, 0.0f});
    ridges.push_back(std::move(r));
}

// The pointer goes into the peak vector and is good only until a peak is added or removed; keep
// the id for longer use.
Peak* TerrainEditor::findPeak(int32_t id) {
    for (auto& p : peaks)
        if (p.id == id) return &p;
    return nullptr;
}

const Peak* TerrainEditor::findPeak(int32_t id) const {
    for (const auto& p : peaks)
        if (p.id == id) return &p;
    return nullptr;
}

void TerrainEditor::movePeak(int32_t id, glm::vec2 position) {
    if (Peak* p = findPeak(id)) {
        p->x = position.x;
        p->y = position.y;
    }
}

// Takes the peak's ridges along, so none is left naming a missing peak.
void TerrainEditor::removePeak(int32_t id) {
    removeRidgesOf(id);
    peaks.erase(std::remove_if(peaks.begin(), peaks.end(),
                               [id](const Peak& p) { return p.id == id; }),
                peaks.end());
    if (selectedPeak == id) selectedPeak = -1;
}

void TerrainEditor::removeRidge(int32_t peakA, int32_t peakB) {
    for (auto it = ridges.begin(); it != ridges.end(); ++it) {
        if (sameRidge(*it, peakA, peakB)) {
            ridges.erase(it);
            return;
        }
    }
}

void TerrainEditor::removeRidgesOf(int32_t id) {
    ridges.erase(std::remove_if(ridges.begin(), ridges.end(),
                                [id](const Ridge& r) { return r.peakA == id || r.peakB == id; }),
                 ridges.end());
}

// The old flag is cleared before the new one is set, so selecting the same peak again leaves it
// selected. An id without a peak, such as -1, just clears the selection.
void TerrainEditor::selectPeak(int32_t id) {
    if (Peak* prev = findPeak(selectedPeak)) prev->selected = false;
    selectedPeak = id;
    if (Peak* p = findPeak(id)) p->selected = true;
}

void TerrainEditor::beginDrag(int32_t id) {
    if (!findPeak(id)) return;
    dragging = true;
    dragPeak = id;
}

void TerrainEditor::endDrag() {
    dragging = false;
    dragPeak = -1;
}

std::optional<int32_t> TerrainEditor::pickPeak(glm::vec2 position, float radius) const {
    // Squared distances spare the root. The comparison is strict: with a radius of 10 a peak
    // offset by (6, 8) has 100 against 100 and is not picked, and of two equally near peaks the
    // earlier one wins.
    float best = radius * radius;
    std::optional<int32_t> result;
    for (const auto& p : peaks) {
        const glm::vec2 d = glm::vec2(p.x, p.y) - position;
        const float dist2 = glm::dot(d, d);
        if (dist2 < best) {
            best = dist2;
            result = p.id;
        }
    }
    return result;
}

std::optional<RidgePick> TerrainEditor::pickRidge(glm::vec2 position, float radius) const {
    constexpr int kSamples = 32;
    float best = radius * radius;
    std::optional<RidgePick> result;
    for (size_t r = 0; r < ridges.size(); ++r) {
        const Ridge& ridge = ridges[r];
        if (!findPeak(ridge.peakA) || !findPeak(ridge.peakB)) continue;
        // The distance is taken to 32 points along the path, not to the lines between them; a
        // straight ridge 310 long has one every 10. The pick's t is the sample's index over 31.
        const auto path = ridgePath(ridge, kSamples);
        for (size_t j = 0; j < path.size(); ++j) {
            const glm::vec2 d = path[j] - position;
            const float dist2 = glm::dot(d, d);
            if (dist2 < best) {
                best = dist2;
                // The pick holds the ridge's index, which is valid only until the ridge list
                // changes.
                result = RidgePick{static_cast<int>(r),
                                   static_cast<float>(j) / static_cast<float>(kSamples - 1)};
            }
        }
    }
    return result;
}

std::vector<int32_t> TerrainEditor::neighbourPeaks(int32_t id, const Ridge* skip) const {
    std::vector<int32_t> out;
    for (const auto& r : ridges) {
        // The skipped ridge is matched by its peaks and not by address, so a copy of it works too.
        if (skip && sameRidge(r, skip->peakA, skip->peakB)) continue;
        if (r.peakA == id)
            out.push_back(r.peakB);
        else if (r.peakB == id)
            out.push_back(r.peakA);
    }
    return out;
}

std::vector<glm::vec2> TerrainEditor::ridgePath(const Ridge& ridge, int count) const {
    const Peak* pa = findPeak(ridge.peakA);
    const Peak* pb = findPeak(ridge.peakB);
    if (!pa || !pb || count <= 0) return {};
    const glm::vec2 A(pa->x, pa->y), B(pb->x, pb->y);
    // Handled apart because the parameter below divides by count - 1.
    if (count == 1) return {A};

    // The outer control points continue the curve into a neighbouring ridge
    // so that joined ridges meet smoothly; a lone end is mirrored.
    auto outer = [&](int32_t end, glm::vec2 self, glm::vec2 other) {
        const auto nb = neighbourPeaks(end, &ridge);
        // For A = (0, 0) and B = (10, 0) with no neighbours the outer points are (-10, 0) and (20,
        // 0), which gives a straight, evenly spaced line.
        if (nb.empty()) return 2.0f * self - other;
        // Where several ridges meet, the first neighbour in list order shapes the curve.
        const Peak* p = findPeak(nb.front());
        return p ? glm::vec2(p->x, p->y) : self;
    };
    const glm::vec2 P0 = outer(ridge.peakA, A, B);
    const glm::vec2 P3 = outer(ridge.peakB, B, A);

    std::vector<glm::vec2> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(count - 1);
        out.emplace_back(catmullRom(P0.x, A.x, B.x, P3.x, t), catmullRom(P0.y, A.y, B.y, P3.y, t));
    }
    return out;
}

std::vector<glm::vec2> TerrainEditor::noisyRidgePath(const Ridge& ridge, int count,
                                                     float amplitude, float scale,
                                                     int octaves) const {
    std::vector<glm::vec2> base = ridgePath(ridge, count);
    const int n = static_cast<int>(base.size());
    // Fewer than two points have no direction to shift across.
    if (!(amplitude > 0.0f) || n < 2) return base;
    const int32_t seed = wrapAdd(wrapMul(ridge.peakA, 1000), ridge.peakB);
    std::vector<glm::vec2> out(base.size());
    for (int i = 0; i < n; ++i) {
        // The direction comes from the points on either side, or from the one neighbour at an end.
        glm::vec2 d;
        if (i == 0)
            d = base[1] - base[0];
        else if (i == n - 1)
            d = base[i] - base[i - 1];
        else
            d = base[i + 1] - base[i - 1];
        const float len = glm::length(d);
        // A quarter turn of the direction; when the points coincide, as with two peaks on one
        // spot, a fixed normal avoids dividing by 0.
        const glm::vec2 normal = len > 0.001f ? glm::vec2(-d.y, d.x) / len : glm::vec2(0.0f, 1.0f);
        const float noise = fbmNoise(base[i], scale, octaves, seed);
        // The shift fades in over 0, 1/3, 2/3 and out the same way, which holds both ends on their
        // peaks. The far end needs at least four points for this; rasterize() asks for ten or
        // more.
        float f = 1.0f;
        if (i < 3)
            f = static_cast<float>(i) / 3.0f;
        else if (i > n - 4)
            f = static_cast<float>(n - 1 - i) / 3.0f;
        out[i] = base[i] + normal * noise * amplitude * f;
    }
    return out;
}

// The bulge term is a parabola, 0 at both peaks and bulge times their mean height in the middle.
// Heights 200 and 400 with a bulge of 0.1 give 300 + 30 = 330 at t = 0.5, before the control
// points' offsets.
float TerrainEditor::ridgeHeightAt(const Ridge& ridge, float t, float bulge) const {
    const Peak* pa = findPeak(ridge.peakA);
    const Peak* pb = findPeak(ridge.peakB);
    if (!pa || !pb) return 0.0f;
    const float hA = pa->height, hB = pb->height;
    const float base =
        (1.0f - t) * hA + t * hB + bulge * 4.0f * t * (1.0f - t) * (hA + hB) * 0.5f;
    if (ridge.controlPoints.empty()) return base;
    return base + knotProfile(ridge.controlPoints, t,
                              [](const RidgeControlPoint& cp) { return cp.heightOffset; });
}

float TerrainEditor::ridgeSlopeAt(const Ridge& ridge, float t) const {
    const Peak* pa = findPeak(ridge.peakA);
    const Peak* pb = findPeak(ridge.peakB);
    if (!pa || !pb) return 35.0f;
    const float base = (1.0f - t) * pa->slope + t * pb->slope;
    if (ridge.controlPoints.empty()) return base;
    const float v = base + knotProfile(ridge.controlPoints, t, [](const RidgeControlPoint& cp) {
                        return cp.slopeOffset;
                    });
    // Offsets could push the slope past either limit. Without control points the plain mix of the
    // two peaks is returned unclamped.
    return std::clamp(v, 1.0f, 89.0f);
}

// Fills three parallel lists, where one index means the same cell in each. A cell can appear more
// than once, as ridges pass through their peaks' cells and neighbouring segments share an end;
// peaks come first in the lists.
void TerrainEditor::rasterize(int width, int height, std::vector<glm::ivec2>& cells,
                              std::vector<float>& heights, std::vector<float>& slopes,
                              float amplitude, float scale, int octaves, float bulge) const {
    cells.clear();
    heights.clear();
    slopes.clear();
    auto inside = [&](glm::ivec2 c) { return c.x >= 0 && c.x < width && c.y >= 0 && c.y < height; };

    for (const auto& p : peaks) {
        glm::ivec2 c;
        // A peak outside the grid gives no cell, but its ridges are still drawn where they cross
        // the grid.
        if (!toCell({p.x, p.y}, height, c) || !inside(c)) continue;
        cells.push_back(c);
        heights.push_back(p.height);
        slopes.push_back(p.slope);
    }

    for (const auto& ridge : ridges) {
        const Peak* pa = findPeak(ridge.peakA);
        const Peak* pb = findPeak(ridge.peakB);
        if (!pa || !pb) continue;
        const float dist = glm::length(glm::vec2(pb->x - pa->x, pb->y - pa->y));
        int n = 10;
        int half = 0;
        // About one path point per two units: peaks 100 apart get 50, and 12 apart get the minimum
        // of 10. A distance too large to convert also gets 10.
        if (truncToInt(dist * 0.5f, half)) n = std::max(10, half);
        const auto path = noisyRidgePath(ridge, n, amplitude, scale, octaves);
        const int count = static_cast<int>(path.size());
        for (int i = 0; i + 1 < count; ++i) {
            // The path's points are evenly spaced in t, so the index gives the t at which height
            // and slope must be read.
            const float t0 = static_cast<float>(i) / static_cast<float>(count - 1);
            const float t1 = static_cast<float>(i + 1) / static_cast<float>(count - 1);
            const float h0 = ridgeHeightAt(ridge, t0, bulge);
            const float h1 = ridgeHeightAt(ridge, t1, bulge);
            const float s0 = ridgeSlopeAt(ridge, t0);
            const float s1 = ridgeSlopeAt(ridge, t1);
            glm::ivec2 c0, c1;
            if (!toCell(path[i], height, c0) || !toCell(path[i + 1], height, c1)) continue;

            // Bresenham from c0 to c1, both ends included.
            const int dx = std::abs(c1.x - c0.x);
            const int dy = std::abs(c1.y - c0.y);
            const int sx = c0.x < c1.x ? 1 : -1;
            const int sy = c0.y < c1.y ? 1 : -1;
            const int steps = std::max(dx, dy);
            int err = dx - dy;
            int x = c0.x, y = c0.y;
            // From (0, 0) to (3, 1) err starts at 2 and the cells are (0, 0), (1, 0), (2, 1), (3,
            // 1). Each round moves one cell along the longer axis, so k ends at exactly steps.
            for (int k = 0;; ++k) {
                // Cells are clipped one by one while k runs on, so a line that re-enters the grid
                // has the right height there.
                if (inside({x, y})) {
                    const float f =
                        steps == 0 ? 0.0f : static_cast<float>(k) / static_cast<float>(steps);
                    cells.emplace_back(x, y);
                    heights.push_back(h0 + (h1 - h0) * f);
                    slopes.push_back(s0 + (s1 - s0) * f);
                }
                if (x == c1.x && y == c1.y) break;
                // Taken once before both tests, because the first one changes err.
                const int e2 = 2 * err;
                if (e2 > -dy) {
                    err -= dy;
                    x += sx;
                }
                if (e2 < dx) {
                    err += dx;
                    y += sy;
                }
            }
        }
    }
}

}  // namespace orvane
