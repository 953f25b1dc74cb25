// The Noise node on the GPU against a CPU port of its two programs: every
// noise kind, octaves, warp, slope filter, curve, height range, mask, the
// tiles and the valid-tile map, and one run through the graph.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph/node_graph.h"
#include "node_gpu_fixture.h"
#include "nodes/noise_node.h"
#include "ui/model/curve.h"

namespace orvane::test {
namespace {

// ---- CPU reference of "noise" (single precision, as the program) ----

struct V2 {
    float x, y;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
// Uses floor, so negative input still gives a positive fraction: -0.25 gives 0.75.
float fract(float x) { return x - std::floor(x); }
// Needs e0 and e1 to differ. With edges 2.5 and 3.5, x = 3 gives t = 0.5 and a result of 0.5;
// outside the edges the result is held at 0 or 1.
float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
float mixf(float a, float b, float t) { return a * (1.0f - t) + b * t; }

// Computes one texel of raw noise, before curve, height range and mask. raw() finds the sample
// position and sums the octaves, sample() picks the noise kind, and the hashes and permute()
// supply the seeded randomness. When warp is 1, warpMap must point to W * H values stored row by
// row.
struct NoiseRef {
    NoiseUniforms u;
    int warp = 0;  // 1: use warpMap
    const std::vector<float>* warpMap = nullptr;
    int W = 0, H = 0;

    // Goes through int32_t because converting a negative float straight to unsigned is undefined
    // in C++. Cell -1 becomes 0xFFFFFFFF, and the hashes then rely on unsigned wraparound.
    uint32_t fl(float v) const { return static_cast<uint32_t>(static_cast<int32_t>(std::floor(v))); }
    // Gives a pseudo-random point with both coordinates from 0 to 1. The argument is floored
    // first, so (2.3, 5) and (2.9, 5) give the same result. The statement order is part of the
    // hash: qy mixes in the qx that has just been updated, and swapping the two lines changes the
    // noise.
    V2 hash2(V2 p) const {
        uint32_t qx = fl(p.x) * 1597334673u + u.seed, qy = fl(p.y) * 3812015801u + u.seed;
        qx += qy * 1013904223u;
        qy += qx * 1013904223u;
        qx ^= qx >> 16;
        qy ^= qy >> 16;
        qx += qy * 1013904223u;
        qy += qx * 1013904223u;
        const float k = 1.0f / 4294967295.0f;
        return {static_cast<float>(qx) * k, static_cast<float>(qy) * k};
    }
    // Starts from the same two products as hash2 but folds them into a single value, used for the
    // Gabor phase and the Voronoi cell value.
    float hash1(V2 p) const {
        const uint32_t qx = fl(p.x) * 1597334673u + u.seed, qy = fl(p.y) * 3812015801u + u.seed;
        uint32_t n = qx ^ qy;
        n = n * 1597334673u;
        n ^= n >> 16;
        return static_cast<float>(n) * (1.0f / 4294967295.0f);
    }
    // Keeps lattice coordinates small enough for exact float arithmetic. permute() gets at most
    // about 578, and (578 * 34 + 10) * 578 is roughly 11.4 million, below the 2^24 up to which a
    // float holds whole numbers exactly.
    static float mod289(float x) { return x - std::floor(x * (1.0f / 289.0f)) * 289.0f; }
    float permute(float x) const { return mod289((x * 34.0f + 10.0f) * x + static_cast<float>(u.seed)); }
    // Its first and second derivatives are zero at 0 and 1, so neighbouring Perlin cells join
    // without visible creases. fade(0.5) is 0.5.
    static float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

    float perlin(V2 P) const {
        const float x0 = mod289(std::floor(P.x)), y0 = mod289(std::floor(P.y));
        const float x1 = mod289(std::floor(P.x) + 1.0f), y1 = mod289(std::floor(P.y) + 1.0f);
        const float fx0 = fract(P.x), fy0 = fract(P.y), fx1 = fx0 - 1.0f, fy1 = fy0 - 1.0f;
        // The corners are listed x first, then y: (x0, y0), (x1, y0), (x0, y1), (x1, y1). The
        // offsets below and the final interpolation depend on this order.
        const float cx[4] = {x0, x1, x0, x1}, cy[4] = {y0, y0, y1, y1};
        const float ox[4] = {fx0, fx1, fx0, fx1}, oy[4] = {fy0, fy0, fy1, fy1};
        float n[4];
        for (int k = 0; k < 4; ++k) {
            const float i = permute(permute(cx[k]) + cy[k]);
            // Turns the permuted number into a gradient. For i = 10, 10 / 41 = 0.244 gives gx =
            // -0.512 and gy = 0.012, and the wrap two lines down moves gx to 0.488.
            float gx = fract(i * (1.0f / 41.0f)) * 2.0f - 1.0f;
            const float gy = std::abs(gx) - 0.5f;
            gx = gx - std::floor(gx + 0.5f);
            // A linear approximation of 1 / length from the squared length, so gradients are only
            // roughly of unit length. An exact square root here would change the values.
            const float norm = 1.79284291400159f - 0.85373472095314f * (gx * gx + gy * gy);
            n[k] = (gx * norm) * ox[k] + (gy * norm) * oy[k];
        }
        const float fx = fade(fx0), fy = fade(fy0);
        // Interpolates along x in both rows, then along y. The factor 2.3 stretches the result to
        // about -1 to 1.
        return 2.3f * mixf(mixf(n[0], n[1], fx), mixf(n[2], n[3], fx), fy);
    }
    float simplex(V2 P) const {
        // Cy skews the plane so that triangles become half squares and Cx undoes it. Cz is 2 * Cx
        // - 1, the offset to the far corner, and Cw is 1 / 41.
        const float Cx = 0.211324865405187f, Cy = 0.366025403784439f, Cz = -0.577350269189626f,
                    Cw = 0.024390243902439f;
        const float s = (P.x + P.y) * Cy;
        V2 i{std::floor(P.x + s), std::floor(P.y + s)};
        const float t = (i.x + i.y) * Cx;
        const V2 x0{P.x - i.x + t, P.y - i.y + t};
        // Picks which half of the skewed square holds the point, and so whether the middle corner
        // is one step along x or along y.
        const V2 i1 = x0.x > x0.y ? V2{1, 0} : V2{0, 1};
        const V2 x1{x0.x + Cx - i1.x, x0.y + Cx - i1.y};
        const V2 x2{x0.x + Cz, x0.y + Cz};
        // Wrapped only after x0 has been computed from the unwrapped cell; earlier, the offsets
        // would be wrong for cells beyond 289.
        i = {mod289(i.x), mod289(i.y)};
        const float py[3] = {i.y, i.y + i1.y, i.y + 1.0f}, px[3] = {i.x, i.x + i1.x, i.x + 1.0f};
        const V2 xs[3] = {x0, x1, x2};
        float sum = 0.0f;
        for (int k = 0; k < 3; ++k) {
            // Permutes y first and then x, the reverse of perlin(), so the two kinds use different
            // gradients for the same cell.
            const float p = permute(permute(py[k]) + px[k]);
            // A corner's influence ends at a squared distance of 0.5, where the clamp makes it 0.
            // Squaring twice below gives the fourth power, which fades out smoothly.
            float m = std::max(0.5f - dot(xs[k], xs[k]), 0.0f);
            m = m * m;
            m = m * m;
            const float x = 2.0f * fract(p * Cw) - 1.0f;
            const float h = std::abs(x) - 0.5f;
            const float a0 = x - std::floor(x + 0.5f);
            m *= 1.79284291400159f - 0.85373472095314f * (a0 * a0 + h * h);
            sum += m * (a0 * xs[k].x + h * xs[k].y);
        }
        return 130.0f * sum;
    }
    // Full weight up to reach - 1, none from reach on. With R = 3 the reach is 3.5, so feature
    // points fade between distances 2.5 and 3.5 instead of keeping full weight up to the edge of
    // the searched cells.
    static float window(float r, float reach) { return 1.0f - smoothstep(reach - 1.0f, reach, r); }
    // A weighted average of cosine waves, one for each cell around P, all running in the direction
    // d. Dividing by the summed weights keeps the result between -1 and 1.
    float phasor(V2 P) const {
        const float th = u.phasorOrient * 3.14159265358979f / 180.0f;
        const V2 d{std::cos(th), std::sin(th)};
        const int R = u.phasorRadius;
        const float reach = R + 0.5f, b = u.phasorBandwidth;
        float sum = 0, weight = 0;
        for (int dy = -R; dy <= R; ++dy)
            for (int dx = -R; dx <= R; ++dx) {
                // The loops visit (2R + 1)^2 cells, 49 for R = 3. The cell is taken from the floor
                // of P, so negative coordinates work too.
                const V2 cell{std::floor(P.x) + dx, std::floor(P.y) + dy};
                const V2 diff = P - (cell + hash2(cell));
                const float r = std::sqrt(dot(diff, diff));
                const float env = std::exp(-b * b * r * r) * window(r, reach);
                sum += env * std::cos(6.28318530718f * u.phasorFreq * dot(diff, d));
                weight += env;
            }
        // The lower bound on the weight avoids a division by zero where no kernel reaches P; the
        // result then tends to 0.
        return sum / std::max(weight, 0.001f);
    }
    float gabor(V2 P) const {
        const float th = u.gaborOrient * 3.14159265358979f / 180.0f;
        const float c = std::cos(th), s = std::sin(th);
        const int R = u.gaborRadius;
        // Anisotropy narrows the kernel across its direction: 0 leaves it round, 1 makes it a
        // fifth as wide, and 0.5 with a bandwidth of 1 gives sy = 0.6.
        const float reach = R + 0.5f, sx = u.gaborBandwidth, sy = mixf(sx, 0.2f * sx, u.gaborAniso);
        // The lower bound keeps a bandwidth of 0 from dividing by zero.
        const float ix = 1.0f / std::max(sx * sx, 1e-6f), iy = 1.0f / std::max(sy * sy, 1e-6f);
        float sum = 0, weight = 0;
        for (int dy = -R; dy <= R; ++dy)
            for (int dx = -R; dx <= R; ++dx) {
                const V2 cell{std::floor(P.x) + dx, std::floor(P.y) + dy};
                // Cost grows with cells times impulses: radius 8 and 64 impulses mean 289 * 64 =
                // 18496 kernels for one sample, before octaves and filter samples multiply it.
                for (int k = 0; k < u.gaborImpulses; ++k) {
                    const float fk = static_cast<float>(k);
                    const V2 pos = cell + hash2(cell + V2{0.31f * fk, 0.17f * fk});
                    const float phase = hash1(cell + V2{0.73f * fk, 0.91f * fk});
                    const V2 diff = P - pos;
                    const float w = window(std::sqrt(dot(diff, diff)), reach);
                    // uu runs along the wave direction and vv across it, so the two widths of the
                    // envelope turn with the orientation.
                    const float uu = c * diff.x + s * diff.y, vv = -s * diff.x + c * diff.y;
                    const float g = std::exp(-0.5f * (uu * uu * ix + vv * vv * iy)) * w;
                    sum += g * std::cos(6.28318530718f * (u.gaborFreq * (diff.x * c + diff.y * s) +
                                                          6.28318530718f * phase));
                    weight += g;
                }
            }
        return sum / std::max(weight, 0.001f);
    }
    float voronoi(V2 P) const {
        const V2 base{std::floor(P.x), std::floor(P.y)}, f{fract(P.x), fract(P.y)};
        // Both are squared distances until the loops end. In the 3 x 3 search, 8 acts as "nothing
        // found yet".
        float d1 = 8, d2 = 8, h = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const V2 o{float(dx), float(dy)};
                // The vector from P to the jittered point of a neighbouring cell. Jitter 0 puts
                // the points on the cell corners, a regular grid.
                const V2 r = o + hash2(base + o) * u.voronoiJitter - f;
                const float e = dot(r, r);
                // A new nearest point pushes the old one down to second place, so d2 must be
                // assigned before d1 is overwritten. h follows the nearest point.
                if (e < d1) {
                    d2 = d1;
                    d1 = e;
                    h = hash1(base + o);
                } else if (e < d2) {
                    d2 = e;
                }
            }
        d1 = std::sqrt(d1);
        d2 = std::sqrt(d2);
        // Scales distances by how far the points can spread: 0.707 for jitter 0 and 1.414, the
        // diagonal of a cell, for jitter 1.
        const float k = std::sqrt(0.5f) + std::sqrt(0.5f) * u.voronoiJitter;
        switch (u.voronoiSubtype) {
            case 0: return d1 / k;
            case 1: return d2 / (1.5f * k);
            case 3: return h;
            // Takes F2-F1 (2), Edge (4) and any number without a case of its own.
            default: return (d2 - d1) / (0.5f * k);
        }
    }
    float sample(V2 P) const {
        switch (u.noiseType) {
            case 0: return perlin(P);
            case 1: return simplex(P);
            case 2: return phasor(P);
            case 3: {
                // Inverts the absolute value so that zero crossings become ridges, then squares it
                // to sharpen them. The divisor is the largest square possible while |perlin| is at
                // most 1: for an offset of 0.8 that is max(0.64, 0.04) = 0.64.
                const float o = u.ridgedOffset;
                float n = o - std::abs(perlin(P));
                n = n * n;
                return n / std::max(std::max(o * o, (o - 1) * (o - 1)), 0.001f);
            }
            case 4: return std::abs(perlin(P)) * 2.0f - 1.0f;
            case 5: return gabor(P);
            // Type 6 and every number without a case land here, so an unknown type is sampled as
            // Voronoi.
            default: return voronoi(P);
        }
    }
    // Damps an octave by slope: 1 on flat ground, falling as x grows. filterStrength already
    // contains the scale. Where x * k = 1 the reciprocal gives 0.5, the Gaussian 0.37 and
    // smoothstep 0.
    float filter(float x) const {
        const float k = u.filterStrength;
        switch (u.slopeFilter) {
            case 1: return 1.0f / (1.0f + x * k);
            case 2: return std::exp(-(x * k) * (x * k));
            case 3: {
                const float t = std::clamp(x * k, 0.0f, 1.0f);
                return 1.0f - t * t * (3.0f - 2.0f * t);
            }
            default: return 1.0f;
        }
    }
    // Returns noise from 0 to 1 for a texel. Dividing by the scale turns texels into noise cells,
    // so a larger scale gives broader features.
    float raw(int x, int y) const {
        V2 s{x / u.scale, y / u.scale};
        if (warp) {
            // Moving the centre inward keeps all four neighbours inside the map. This needs W and
            // H of at least 3, since std::clamp requires its lower bound not to exceed its upper
            // one.
            const int cx = std::clamp(x, 1, W - 2), cy = std::clamp(y, 1, H - 2);
            auto w = [&](int xx, int yy) { return (*warpMap)[static_cast<size_t>(yy) * W + xx]; };
            const V2 g{(w(cx + 1, cy) - w(cx - 1, cy)) * 0.5f, (w(cx, cy + 1) - w(cx, cy - 1)) * 0.5f};
            s = s + g * (1.0f / u.scale);
        }
        // These two flags differ for unknown types: type 9 is not signed, so it skips the final
        // remap, yet it is shifted on the filter path. Only Ridged and Voronoi are left unshifted
        // there.
        const bool signedKind = u.noiseType >= 0 && u.noiseType <= 5 && u.noiseType != 3;
        const bool shiftForFilter = u.noiseType != 3 && u.noiseType != 6;
        float a = 1, f = 1, sum = 0, total = 0, w = 1;
        V2 G{0, 0};
        // e comes out at about 0.001 noise cells whatever the scale, and stepLen is the same step
        // in texels, 0.0075 for a scale of 7.5. Slopes are therefore measured per texel.
        const float e = (u.scale / 1000.0f) / u.scale, stepLen = std::max(e * u.scale, 0.001f);
        for (int i = 0; i < u.octaves; ++i) {
            if (u.slopeFilter != 0) {
                // The step is added before multiplying by the octave's frequency, so higher
                // octaves see a proportionally larger step and report steeper slopes.
                float v = sample(s * f) * a, vx = sample((s + V2{e, 0}) * f) * a, vy = sample((s + V2{0, e}) * f) * a;
                if (shiftForFilter) {
                    // Paired with the "* 2 - 0.5 * a" below, which undoes it when the filter is 1:
                    // for a = 1, 0.6 becomes 0.55 and then 0.6 again. Stronger filtering pulls the
                    // octave towards -0.5 * a.
                    v = v * 0.5f + 0.25f * a;
                    vx = vx * 0.5f + 0.25f * a;
                    vy = vy * 0.5f + 0.25f * a;
                }
                // G accumulates over the octaves, so a slope built up by the coarse ones also
                // damps the fine detail added later.
                G.x += (vx - v) / stepLen;
                G.y += (vy - v) / stepLen;
                sum += v * filter(std::sqrt(dot(G, G))) * 2.0f - 0.5f * a;
            } else {
                float n = sample(s * f);
                if (u.noiseType == 3) {
                    // Each ridged octave is weighted by the one before it, so detail gathers on
                    // the ridges. With a gain of 1.5, n = 0.4 gives the next octave a weight of
                    // 0.6. The filter path does not use this weight.
                    n *= w;
                    w = std::clamp(n * u.ridgedGain, 0.0f, 1.0f);
                }
                sum += n * a;
            }
            total += a;
            a *= u.persistence;
            f *= u.lacunarity;
        }
        // Divides by the summed amplitudes, 1.75 for three octaves at persistence 0.5, so adding
        // octaves does not widen the range. The lower bound covers zero octaves, where total is 0.
        sum /= std::max(total, 0.001f);
        if (signedKind) sum = sum * 0.5f + 0.5f;
        return std::clamp(sum, 0.0f, 1.0f);
    }
};

// Hash-based noise has a few discontinuities (cell borders, fract jumps)
// where the last bit of a GPU float can flip a texel; allow a handful.
void expectMostlyNear(const std::vector<float>& got, const std::vector<float>& want, float tol,
                      const std::string& what, double allowedShare = 0.01) {
    ASSERT_EQ(got.size(), want.size()) << what;
    size_t bad = 0, first = got.size();
    // The test inside is written as "not within tolerance", so a NaN counts as a bad texel; a
    // plain "greater than" would let it pass.
    for (size_t i = 0; i < got.size(); ++i)
        if (!(std::abs(got[i] - want[i]) <= tol)) {
            if (first == got.size()) first = i;
            ++bad;
        }
    // For a 37 x 23 world, 851 texels, the default share lets 8 differ, and a share of 0 lets
    // none. The message is built only on failure, when first is a valid index.
    EXPECT_LE(static_cast<double>(bad), allowedShare * static_cast<double>(got.size()))
        << what << ": " << bad << " texels off, first " << first << ": " << got[first] << " vs " << want[first];
}

// Runs the real node through run() and builds the matching CPU values with rawRef(), so a test
// mostly consists of two calls and a comparison.
class NoiseNodeTest : public NodeGpuTest {
protected:
    struct Output {
        std::vector<float> heights, mask;
    };
    // Runs compute with a state slot; "In", "Warp" and "Mask" are uploaded
    // when given.
    Output run(const ParamMap& params, const std::vector<float>* in = nullptr, const std::vector<float>* warp = nullptr,
               const std::vector<float>* mask = nullptr, std::shared_ptr<void>* slot = nullptr) {
        const int W = ctx_->width, H = ctx_->height;
        NodeInputs inputs = inputsFor(params);
        std::vector<GLuint> uploaded;
        // A null pointer leaves the pin out of the inputs altogether, which is how the tests reach
        // the node's behaviour for unconnected pins.
        auto add = [&](const char* pin, const std::vector<float>* data) {
            if (!data) return;
            uploaded.push_back(makeTextureR32F(W, H, *data));
            inputs.inputTextures[pin] = uploaded.back();
        };
        add("In", in);
        add("Warp", warp);
        add("Mask", mask);
        // Used when the caller passes no slot. It lives until run() returns, so the mask texture
        // still exists when it is read back below.
        std::shared_ptr<void> ownSlot;
        inputs.stateSlot = slot ? slot : &ownSlot;
        const unsigned out = dirtyOutput();
        const unsigned result = node(ActionNoise)->compute(*ctx_, inputs, out);
        // The node has to write into the texture it was handed and return that same id, not one of
        // its own.
        EXPECT_EQ(result, out);
        Output o;
        o.heights = readTextureR32F(result, W, H);
        TextureOutputs extra;
        node(ActionNoise)->extraOutputs(inputs, extra);
        if (extra.count("Mask")) o.mask = readTextureR32F(extra.at("Mask"), W, H);
        // The output came from the pool and goes back there, while the uploads were created here
        // and are deleted directly. Both must wait until the read-backs are done.
        exec_->pool().release(out);
        for (GLuint t : uploaded) glDeleteTextures(1, &t);
        return o;
    }
    // The reference gets its parameters through NoiseUniforms::fromParams, so it shares those
    // clamps and fallbacks; their values are checked separately in noise_meta_test.cpp.
    std::vector<float> rawRef(const ParamMap& params, const std::vector<float>* warp = nullptr) {
        NoiseRef ref;
        ref.u = NoiseUniforms::fromParams(&params);
        ref.W = ctx_->width;
        ref.H = ctx_->height;
        ref.warp = warp ? 1 : 0;
        ref.warpMap = warp;
        std::vector<float> v(static_cast<size_t>(ref.W) * ref.H);
        for (int y = 0; y < ref.H; ++y)
            for (int x = 0; x < ref.W; ++x) v[static_cast<size_t>(y) * ref.W + x] = ref.raw(x, y);
        return v;
    }
};

// With the identity curve and the range [0, 1] the heights are the raw noise.
ParamMap rawParams(ParamMap extra) {
    // The small scale makes even a 37-texel row cross almost five noise cells, so cell borders are
    // part of the comparison.
    ParamMap p{{"Height Min", 0.0f}, {"Height Max", 1.0f}, {"Scale", 7.5f}, {"Octaves", 3.0f}};
    // Applied after the base values, so a test can replace the scale or the octaves too.
    for (auto& [k, v] : extra) p[k] = v;
    return p;
}

TEST_F(NoiseNodeTest, EveryKindMatchesTheReference) {
    initWorld(37, 23);
    struct Case {
        const char* what;
        ParamMap params;
    };
    const std::vector<Case> cases = {
        {"perlin", {{"Noise Type", 0}}},
        {"simplex", {{"Noise Type", 1}, {"Seed", 77}}},
        {"phasor", {{"Noise Type", 2}, {"Phasor Bandwidth", 1.5f}, {"Phasor Orientation", 30}}},
        {"ridged", {{"Noise Type", 3}, {"Offset", 0.8f}, {"Gain", 1.5f}}},
        {"billow", {{"Noise Type", 4}, {"Persistence", 0.7f}, {"Lacunarity", 2.5f}}},
        {"gabor", {{"Noise Type", 5}, {"Gabor Impulses", 5}, {"Gabor Anisotropy", 0.5f}, {"Gabor Orientation", 45}}},
        {"voronoi F1", {{"Noise Type", 6}, {"Voronoi Subtype", 0}}},
        {"voronoi F2", {{"Noise Type", 6}, {"Voronoi Subtype", 1}, {"Jitter", 0.6f}}},
        {"voronoi cell", {{"Noise Type", 6}, {"Voronoi Subtype", 3}}},
        {"voronoi jitter 0", {{"Noise Type", 6}, {"Jitter", 0}}},
        {"type 9 as voronoi", {{"Noise Type", 9}, {"Voronoi Subtype", 2}}},
        {"reciprocal filter", {{"Noise Type", 0}, {"Slope Filter", 1}, {"Filter Strength", 0.3f}}},
        {"gaussian filter", {{"Noise Type", 1}, {"Slope Filter", 2}, {"Filter Strength", 0.2f}}},
        {"smoothstep filter, ridged", {{"Noise Type", 3}, {"Slope Filter", 3}, {"Filter Strength", 0.1f}}},
        // Out of range: sampled as Voronoi, shifted on the filter path, not at the end.
        {"reciprocal filter, type 9", {{"Noise Type", 9}, {"Slope Filter", 1}, {"Filter Strength", 0.3f}}},
        {"reciprocal filter, type -2", {{"Noise Type", -2}, {"Slope Filter", 1}, {"Filter Strength", 0.3f}}},
    };
    for (const Case& c : cases) {
        const ParamMap p = rawParams(c.params);
        const auto got = run(p);
        expectMostlyNear(got.heights, rawRef(p), 2e-3f, c.what);
        // With range [0, 1], no "In" and no "Mask", height and mask output are the same number, so
        // they must agree exactly.
        expectMostlyNear(got.mask, got.heights, 0.0f, std::string(c.what) + " mask", 0.0);
    }
}

TEST_F(NoiseNodeTest, ProgramEdgeCases) {
    initWorld(37, 23);
    const auto base = run(rawParams({{"Noise Type", 6}, {"Voronoi Subtype", 2}}));
    // "Edge" is F2-F1.
    EXPECT_EQ(run(rawParams({{"Noise Type", 6}, {"Voronoi Subtype", 4}})).heights, base.heights);
    // Unshifted kinds stay within [0, 1] whatever the type number.
    for (float type : {7.0f, 100.0f, -3.0f}) {
        // With the final remap left out for unknown types, their heights must equal type 6 bit for
        // bit.
        const auto v = run(rawParams({{"Noise Type", type}, {"Voronoi Subtype", 2}})).heights;
        EXPECT_EQ(v, base.heights) << type;
    }
    // A flat warp input shifts nothing; a curved one shifts each sample by
    // its gradient, the outermost ring by that of the ring inside it.
    const int W = 37, H = 23;
    std::vector<float> flat(W * H, 3.0f), ramp(W * H);
    // The ramp is 0.2 * x^2 + 5 * y, whose central differences are 0.4 * x and 5. Column 0 borrows
    // the gradient of column 1, which is 0.4.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ramp[y * W + x] = 2.0f * x * x * 0.1f + 5.0f * y;
    const ParamMap p = rawParams({{"Noise Type", 1}});
    // Differences of a constant are exactly 0, so the comparison can be exact.
    EXPECT_EQ(run(p, nullptr, &flat).heights, run(p).heights);
    expectMostlyNear(run(p, nullptr, &ramp).heights, rawRef(p, &ramp), 2e-3f, "warp");

    // Zero octaves (the node never sends fewer than one): the sum stays 0,
    // so signed kinds give 0.5 and Ridged and Voronoi give 0. The program
    // keeps the uniforms of the last run; only the octaves change.
    const unsigned program = ctx_->programs->at("noise");
    const GLuint tex = makeTextureR32F(W, H);
    for (const auto& [type, want] : {std::pair{0.0f, 0.5f}, {5.0f, 0.5f}, {3.0f, 0.0f}, {6.0f, 0.0f}}) {
        // Has to come first: it sets the uniforms for this type, and the direct dispatch below
        // then replaces the octave count.
        run(rawParams({{"Noise Type", type}}));
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "u_octaves"), 0);
        // Tile offsets left over from the node's own dispatch would move the grid away from texel
        // (0, 0).
        glUniform1i(glGetUniformLocation(program, "u_tileOffsetX"), 0);
        glUniform1i(glGetUniformLocation(program, "u_tileOffsetY"), 0);
        glBindImageTexture(1, tex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        dispatchComputeGrid(W, H);
        // Makes the shader's image writes visible to the read-back that follows.
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        for (float v : readTextureR32F(tex, W, H)) ASSERT_EQ(v, want) << type;
    }
    glDeleteTextures(1, &tex);
}

TEST_F(NoiseNodeTest, HeightsMaskAndCurve) {
    initWorld(37, 23);
    const int W = 37, H = 23;
    const ParamMap rawP = rawParams({{"Noise Type", 0}});
    const auto raw = run(rawP).heights;

    std::vector<float> in(W * H), mask(W * H);
    for (int i = 0; i < W * H; ++i) {
        // Base heights run from -20 to 44 and the mask from 0 to 1 in quarters. The periods 17 and
        // 5 differ, so many combinations of the two occur.
        in[i] = float(i % 17) * 4.0f - 20.0f;
        mask[i] = float(i % 5) * 0.25f;
    }
    Curve curve{{0.0f, 0.2f}, {0.3f, 0.1f}, {0.7f, 0.9f}, {1.0f, 0.6f}};
    curves_["Height Curve"] = curve;
    ParamMap p = rawP;
    p["Height Min"] = -30.0f;
    p["Height Max"] = 70.0f;
    const auto got = run(p, &in, nullptr, &mask);
    std::vector<float> wantH(W * H), wantM(W * H);
    for (int i = 0; i < W * H; ++i) {
        // The order being checked is curve first, then range, then mask, then base. With in = -20,
        // c = 0.5 and mask 0.5 the height is -20 + (-30 + 50) * 0.5 = -10.
        const float c = curve::evaluate(curve, raw[i]);
        wantH[i] = in[i] + (-30.0f + 100.0f * c) * mask[i];
        // The mask output carries the curve value times the input mask; the height range does not
        // enter into it.
        wantM[i] = c * mask[i];
    }
    expectMostlyNear(got.heights, wantH, 1e-3f, "heights over In", 0.0);
    expectMostlyNear(got.mask, wantM, 1e-5f, "mask output", 0.0);

    // Without "In" the base is 0, without "Mask" the factor 1.
    const auto noIn = run(p);
    for (int i = 0; i < W * H; ++i) wantH[i] = -30.0f + 100.0f * curve::evaluate(curve, raw[i]);
    expectMostlyNear(noIn.heights, wantH, 1e-3f, "heights over 0", 0.0);

    // Only the first 32 points of a longer curve reach the program.
    Curve longCurve;
    // Point 31 sits at x = 1, and points 32 to 39 lie beyond it with the value 0. The expected
    // values come from the same curve cut to 32 points.
    for (int i = 0; i < 40; ++i) longCurve.push_back({i / 31.0f, i < 32 ? 0.5f + 0.4f * std::sin(i * 0.7f) : 0.0f});
    curves_["Height Curve"] = longCurve;
    const auto clipped = run(rawP).heights;
    longCurve.resize(32);
    for (int i = 0; i < W * H; ++i) wantH[i] = curve::evaluate(longCurve, raw[i]);
    expectMostlyNear(clipped, wantH, 1e-5f, "40-point curve", 0.0);

    // An empty curve is the identity.
    curves_["Height Curve"] = {};
    EXPECT_EQ(run(rawP).heights, raw);
}

TEST_F(NoiseNodeTest, FallbacksAndClamps) {
    initWorld(37, 23);
    // "Scale" missing: 1000, not the default parameter 500.
    ParamMap noScale{{"Height Max", 1.0f}};
    // All three maps leave out the same other keys, so the scale alone can make the results
    // differ.
    ParamMap scale1000 = noScale, scale500 = noScale;
    scale1000["Scale"] = 1000.0f;
    scale500["Scale"] = 500.0f;
    const auto missing = run(noScale).heights;
    EXPECT_EQ(missing, run(scale1000).heights);
    // Shows that the scale is visible in this setup, without which the equality above would prove
    // little.
    EXPECT_NE(missing, run(scale500).heights);

    // Hostile counts are held to their declared ranges instead of stalling
    // the GPU; a scale of 0 acts as 1 instead of dividing by it.
    const ParamMap huge = rawParams({{"Noise Type", 5}, {"Octaves", 1e9f}, {"Gabor Impulses", 1e9f}});
    const ParamMap declared = rawParams({{"Noise Type", 5}, {"Octaves", 16}, {"Gabor Impulses", 64}});
    EXPECT_EQ(run(huge).heights, run(declared).heights);
    const auto zeroScale = run(rawParams({{"Scale", 0.0f}})).heights;
    EXPECT_EQ(zeroScale, run(rawParams({{"Scale", 1.0f}})).heights);
    // Written so that a NaN fails as well, since both comparisons are false for it.
    for (float v : zeroScale) ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
}

TEST_F(NoiseNodeTest, StateKeepsOneMaskTextureAndNoSlotMeansNoMask) {
    initWorld(37, 23);
    const ParamMap p = rawParams({});
    std::shared_ptr<void> slot;
    run(p, nullptr, nullptr, nullptr, &slot);
    ASSERT_TRUE(slot);
    // The slot stores a NoiseTextures pointer as void, so the cast has to go through that type
    // before going down to NoiseNodeState.
    auto* state = static_cast<NoiseNodeState*>(static_cast<NoiseTextures*>(slot.get()));
    const unsigned first = state->maskTexture;
    ASSERT_NE(first, 0u);
    EXPECT_EQ(state->pool, &exec_->pool());
    run(p, nullptr, nullptr, nullptr, &slot);
    EXPECT_EQ(state->maskTexture, first);  // reused, not acquired again

    // Dropping the state gives the texture back to the pool.
    const size_t idle = exec_->pool().idle.size();
    slot.reset();
    EXPECT_EQ(exec_->pool().idle.size(), idle + 1);

    // Without a slot there is no state and no "Mask" output, and the
    // heights are the same.
    NodeInputs inputs = inputsFor(p);
    const unsigned out = dirtyOutput();
    node(ActionNoise)->compute(*ctx_, inputs, out);
    TextureOutputs extra;
    node(ActionNoise)->extraOutputs(inputs, extra);
    EXPECT_TRUE(extra.empty());
    // run() supplies a slot of its own here, so this compares a run without state to one with it.
    EXPECT_EQ(readTextureR32F(out, 37, 23), run(p).heights);
    exec_->pool().release(out);
}

TEST_F(NoiseNodeTest, TilesCoverOddWorldsAndInvalidTilesKeepTheBase) {
    // 300 x 260: three tile columns (the last 44 wide) and three rows (the
    // last 4 high).
    initWorld(300, 260);
    const int W = 300, H = 260;
    const ParamMap p = rawParams({{"Noise Type", 6}, {"Octaves", 1}, {"Scale", 20}});
    // Computed while no tile is marked invalid; it serves below as the expected noise for the
    // valid tiles.
    const auto all = run(p).heights;
    expectMostlyNear(all, rawRef(p), 2e-3f, "tiled");

    // Tiles (1, 0) and (0, 2) invalid.
    exec_->setValidTiles({255, 0, 255, 255, 255, 255, 0, 255, 255}, 3, 3);
    ASSERT_NE(ctx_->validTilesTexture, 0u);
    std::vector<float> in(W * H);
    for (int i = 0; i < W * H; ++i) in[i] = float(i % 101);
    ParamMap shifted = p;
    // An offset of 1000 makes any noise written into an invalid tile stand out from the base,
    // which stays between 0 and 100.
    shifted["Height Min"] = 1000.0f;
    shifted["Height Max"] = 1001.0f;
    const auto got = run(shifted, &in);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int i = y * W + x;
            // Tiles are 128 texels on a side, so integer division gives the tile of a texel: x =
            // 130, y = 5 lies in tile (1, 0).
            const bool invalid = (x / 128 == 1 && y / 128 == 0) || (x / 128 == 0 && y / 128 == 2);
            if (invalid) {
                ASSERT_EQ(got.heights[i], in[i]) << x << "," << y;
                ASSERT_EQ(got.mask[i], 0.0f) << x << "," << y;
            } else {
                ASSERT_NEAR(got.heights[i], in[i] + 1000.0f + all[i], 1e-3f) << x << "," << y;
                ASSERT_NEAR(got.mask[i], all[i], 1e-6f) << x << "," << y;
            }
        }
}

TEST_F(NoiseNodeTest, GraphRunDeliversHeightsAndTheMaskOutput) {
    initWorld(64, 64);
    NodeGraph graph;
    GraphNode* input = graph.createNode(ActionInput, {0, 0});
    // The id is kept and the node looked up again later, so no pointer from createNode is relied
    // on once the graph has changed or run.
    const uint64_t inputId = input->id;
    std::vector<float> world(64 * 64);
    for (size_t i = 0; i < world.size(); ++i) world[i] = float(i % 64);
    exec_->setHeightData(world);
    GraphNode* noise = graph.createNode(ActionNoise, {1, 0});
    const uint64_t noiseId = noise->id;
    // A new node has the defaults (Scale 500) and the seeded curve.
    EXPECT_FLOAT_EQ(noise->params.at("Scale"), 500.0f);
    // The output flag is needed because the noise node has a "Mask" pin on either side. Returns 0
    // when no pin has that name.
    auto pinOf = [&](uint64_t node, const char* name, bool output) {
        const GraphNode* n = graph.findNode(node);
        for (const GraphPin& pin : output ? n->outputs : n->inputs)
            if (pin.name == name) return pin.id;
        return uint64_t{0};
    };
    ASSERT_NE(graph.createLink(pinOf(inputId, "Terrain", true), pinOf(noiseId, "In", false)), nullptr);
    exec_->executeDagPartial(graph, noiseId, {});
    const GraphNode* n = graph.findNode(noiseId);
    // Heights and the "Mask" entry are checked before they are dereferenced below.
    ASSERT_TRUE(n->streamOutputs.heights);
    ASSERT_EQ(n->streamOutputs.extraFloats.count("Mask"), 1u);
    const auto& heights = *n->streamOutputs.heights;
    const auto& mask = *n->streamOutputs.extraFloats.at("Mask");
    // The node's own parameters feed the reference, so this also covers the defaults a new node
    // starts with.
    ParamMap p = n->params;
    const auto raw = rawRef(p);
    std::vector<float> want(world.size());
    // The factor 100 is the default height range, starting at 0. The world is added unscaled
    // because it arrives through "In".
    for (size_t i = 0; i < want.size(); ++i) want[i] = world[i] + 100.0f * curve::evaluate(curve::identity(), raw[i]);
    expectMostlyNear(heights, want, 2e-2f, "graph heights");
    expectMostlyNear(mask, raw, 2e-3f, "graph mask");
    // The executor took the mask texture back after reading it.
    ASSERT_TRUE(n->stateSlot);
    EXPECT_EQ(static_cast<NoiseTextures*>(n->stateSlot.get())->maskTexture, 0u);
}

}  // namespace
}  // namespace orvane::test
