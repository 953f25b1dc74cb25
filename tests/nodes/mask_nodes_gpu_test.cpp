// Slope, Height, Shadow and Adjust masks against small CPU references,
// run through compute directly on small worlds of odd sizes.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "node_gpu_fixture.h"
#include "nodes/mask_common.h"
#include "nodes/shadow_mask_node.h"
#include "ui/model/curve.h"

namespace orvane::test {
namespace {

// Written into every output before compute runs, so a texel the program misses shows up as a huge
// error. The value is exact in a float, which lets the missing-input test compare with ASSERT_EQ.
constexpr float kGarbage = 1234.5f;
constexpr double kPi = 3.14159265358979323846;

using Grid = std::vector<float>;

// Row-major with y = 0 first, the layout every index in these tests assumes: texel (x, y) sits at
// y * w + x. The width is widened before the multiplication, so the product is not formed in int.
Grid makeGrid(int w, int h, const std::function<float(int, int)>& f) {
    Grid g(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g[static_cast<size_t>(y) * w + x] = f(x, y);
    return g;
}

// The curve as the programs get it: nothing when there is no "Curve".
float curveAt(const CurveMap& curves, float t) {
    auto it = curves.find("Curve");
    // A missing key passes t through unchanged. A "Curve" entry with no points is a different case
    // and still goes to curve::evaluate.
    if (it == curves.end()) return t;
    return curve::evaluate(it->second, t);
}

// The fallback stands for what the node itself should use when the key is absent, so a case with
// empty params also tests the node's built-in fallbacks.
float paramOr(const ParamMap& p, const char* key, float fallback) {
    auto it = p.find(key);
    return it == p.end() ? fallback : it->second;
}

// The value chain of Slope (no curve) and Adjust (with the curve).
float valueChain(float v, const ParamMap& p, const CurveMap* curves) {
    // Only the top is capped here: 0.7 amplified by 2 gives 1.4 and becomes 1, while a negative
    // value stays negative until the window step clamps it.
    v = std::min(v * paramOr(p, "Amplify", 1.0f), 1.0f);
    const float lo = paramOr(p, "Min", 0.0f), hi = paramOr(p, "Max", 1.0f);
    // The 0.0001 floor turns Min = Max into a step instead of a division by zero. With both at
    // 0.5, an input of 0.5 gives 0 and 0.5001 gives 1. Max below Min ends in the same step, placed
    // at Min.
    v = std::clamp((v - lo) / std::max(hi - lo, 0.0001f), 0.0f, 1.0f);
    if (curves) v = curveAt(*curves, v);
    // The upper limit is applied last, so it wins when the limits cross: Clamp Min 0.8 with Clamp
    // Max 0.3 gives 0.3. std::clamp cannot be used here, because its behaviour is undefined when
    // the low bound exceeds the high one.
    v = std::min(std::max(v, paramOr(p, "Clamp Min", 0.0f)), paramOr(p, "Clamp Max", 1.0f));
    // The switch is truncated to an integer, so 0.5 counts as off. Inverting comes after the
    // clamp, so a range of 0 ... 0.5 turns into 0.5 ... 1.
    if (static_cast<int>(paramOr(p, "Invert", 0.0f)) != 0) v = 1.0f - v;
    return v;
}

// Texels flagged in skip are left out of the comparison. The first five mismatches are reported
// with their coordinates and the rest are only counted, so a wholly wrong grid does not flood the
// log. A size mismatch returns from this helper alone; the calling test carries on.
void expectGridNear(const Grid& got, const Grid& want, int w, float tol, const std::string& what,
                    const std::vector<bool>* skip = nullptr) {
    ASSERT_EQ(got.size(), want.size()) << what;
    int bad = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (skip && (*skip)[i]) continue;
        // The test is written as "not within tolerance" so that a NaN, for which every comparison
        // is false, counts as a mismatch. The counter only moves for mismatches, because && stops
        // before it otherwise.
        if (!(std::fabs(got[i] - want[i]) <= tol) && ++bad <= 5)
            ADD_FAILURE() << what << ": texel (" << i % w << ", " << i / w << ") got " << got[i] << " want "
                          << want[i];
    }
    EXPECT_EQ(bad, 0) << what;
}

// Shared helpers for the mask tests. Both take their texture size from ctx_, so a test calls
// initWorld first and passes grids of exactly that size.
class MaskGpuTest : public NodeGpuTest {
protected:
    // Runs the node's compute on a garbage-filled pool texture with `input`
    // linked to `pin` (nothing linked when input is empty).
    Grid run(int type, const ParamMap& params, const char* pin, const Grid& input, const CurveMap& curves = {}) {
        const int W = ctx_->width, H = ctx_->height;
        unsigned in = 0;
        if (!input.empty()) in = makeTextureR32F(W, H, input);
        const unsigned out = dirtyOutput(kGarbage);
        NodeInputs inputs = inputsFor(params);
        // Only the address is stored. It stays valid through compute because even the defaulted
        // argument lives until the end of the caller's full expression.
        inputs.curveParams = &curves;
        // With an empty input the pin gets no entry at all, which is not the same as an entry
        // holding texture 0; the missing-input test covers that one separately.
        if (in) inputs.inputTextures[pin] = in;
        const unsigned result = node(type)->compute(*ctx_, inputs, out);
        EXPECT_EQ(result, out);
        // The texels are read back before the release, since the pool may hand the texture to the
        // next acquire.
        Grid got = readTextureR32F(result, W, H);
        exec_->pool().release(out);
        if (in) glDeleteTextures(1, &in);
        return got;
    }
    // ctx.blurMask on a copy of the grid, as the nodes' blur step does.
    Grid blurred(const Grid& g, int radius, int passes) {
        const unsigned tex = exec_->pool().acquire();
        glBindTexture(GL_TEXTURE_2D, tex);
        // Overwrites the whole texture, so whatever an earlier user left in the pooled texture
        // cannot leak into the blur.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, ctx_->width, ctx_->height, GL_RED, GL_FLOAT, g.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        ctx_->blurMask(tex, radius, passes);
        Grid got = readTextureR32F(tex, ctx_->width, ctx_->height);
        exec_->pool().release(tex);
        return got;
    }
};

// ---------------------------------------------------------------- Slope

struct SlopeRef {
    // The mask before the value chain: the curve and the direction filter are already in it, while
    // Amplify, the Min/Max window, the clamps and Invert are not.
    Grid value;
    std::vector<bool> nearEdge;  // slope within a hair of the window: either side is right
};

// Works in double precision so that the reference adds little rounding of its own; only the curve
// lookup goes through float. Texels outside the angle window keep the 0 the grid starts with.
SlopeRef referenceSlope(const Grid& h, int W, int H, const ParamMap& p, const CurveMap& curves) {
    SlopeRef r{Grid(h.size()), std::vector<bool>(h.size(), false)};
    // Coordinates are clamped to the world, so a border texel uses itself as the missing
    // neighbour.
    auto at = [&](int x, int y) { return double(h[size_t(std::clamp(y, 0, H - 1)) * W + std::clamp(x, 0, W - 1)]); };
    const double minA = paramOr(p, "Min Angle", 20), maxA = paramOr(p, "Max Angle", 50);
    const bool dirOn = static_cast<int>(paramOr(p, "Enable", 0)) != 0;
    const double dirAngle = paramOr(p, "Angle", 0), falloff = paramOr(p, "Falloff", 45);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y) * W + x;
            // Central differences over two texels, with neighbouring texels one height unit apart:
            // a rise of 2 between left and right is a gradient of 1, or 45 degrees.
            const double dzdx = (at(x + 1, y) - at(x - 1, y)) * 0.5, dzdy = (at(x, y + 1) - at(x, y - 1)) * 0.5;
            const double slope = std::atan(std::hypot(dzdx, dzdy)) * 180.0 / kPi;
            // At a window end the mask jumps between 0 and a curve value, which no tolerance can
            // absorb. If GPU floats put such a slope on the other side, the texel is skipped
            // instead of reported.
            r.nearEdge[i] = std::fabs(slope - minA) < 0.01 || std::fabs(slope - maxA) < 0.01;
            if (slope < minA || slope > maxA) continue;
            // The floor keeps a window of a single angle from dividing by zero; the one slope that
            // passes then has t = 0 and takes the curve's start.
            double t = (slope - minA) / std::max(maxA - minA, 0.001);
            t = curveAt(curves, float(t));
            if (dirOn) {
                // Level ground has no aspect. Without this branch atan2(0, 0) would give 0, and
                // flat texels would count as facing +x.
                if (dzdx == 0 && dzdy == 0) {
                    t = 0;
                } else {
                    const double aspect = std::fmod(std::atan2(dzdy, dzdx) * 180.0 / kPi + 360.0, 360.0);
                    // Shortest turn between the two directions, 0 ... 180. Aspect 350 against
                    // angle 10 gives 350 - 10 + 900 = 1240, which leaves 160 modulo 360, then -20,
                    // so 20 degrees. The added 720 keeps the argument positive, because fmod takes
                    // the sign of its first operand.
                    const double d = std::fabs(std::fmod(aspect - dirAngle + 180.0 + 720.0, 360.0) - 180.0);
                    const double e = std::max(falloff, 0.001);
                    const double s = std::clamp(d / e, 0.0, 1.0);
                    // One minus a smoothstep: full weight when facing the direction exactly, none
                    // from the falloff angle on. At 22.5 degrees off with a falloff of 45, s is
                    // 0.5 and the weight is 0.5.
                    t *= 1.0 - s * s * (3.0 - 2.0 * s);
                }
            }
            r.value[i] = float(t);
        }
    return r;
}

// Gentle hills with slopes on both sides of the default window.
Grid hills(int W, int H) {
    // The sine alone rises by about 4 per texel at its steepest, some 76 degrees, and levels out
    // at its crests. The x * y term keeps the pattern from repeating exactly.
    return makeGrid(W, H, [](int x, int y) {
        return 12.0f * std::sin(x * 0.35f) + 9.0f * std::cos(y * 0.5f + 0.3f) + 0.4f * x * y / 10.0f;
    });
}

TEST_F(MaskGpuTest, SlopeFollowsTheReferenceAcrossParameterSets) {
    // Both sizes are prime, so square work groups larger than one texel cannot tile the world
    // evenly and the right and bottom borders fall into partly filled groups.
    constexpr int W = 37, H = 23;
    initWorld(W, H);
    const Grid terrain = hills(W, H);
    const CurveMap identity{{"Curve", curve::identity()}};
    // Starts at 0.1, not 0, so a slope at the lower end of the window differs from one outside it.
    // It also falls again after its peak, so a lookup that assumes rising values would show.
    const CurveMap bent{{"Curve", {{0.0f, 0.1f}, {0.4f, 0.8f}, {1.0f, 0.3f}}}};
    struct Case {
        const char* name;
        ParamMap params;
        CurveMap curves;
    };
    const Case cases[] = {
        {"fallbacks, no curve", {}, {}},
        {"defaults, identity", node(ActionMaskSlope)->defaultParams(), identity},
        {"from 0 degrees, bent curve", {{"Min Angle", 0}, {"Max Angle", 70}}, bent},
        {"direction 90 +- 60", {{"Min Angle", 5}, {"Max Angle", 80}, {"Enable", 1}, {"Angle", 90}, {"Falloff", 60}},
         identity},
        {"direction 300 +- 100", {{"Min Angle", 5}, {"Max Angle", 80}, {"Enable", 1}, {"Angle", 300}, {"Falloff", 100}},
         bent},
        {"value chain", {{"Amplify", 2}, {"Min", 0.1f}, {"Max", 0.9f}, {"Clamp Min", 0.2f}, {"Clamp Max", 0.7f}, {"Invert", 1}},
         bent},
    };
    for (const Case& c : cases) {
        const SlopeRef ref = referenceSlope(terrain, W, H, c.params, c.curves);
        Grid want = ref.value;
        // The curve is withheld here because referenceSlope has already applied it; passing it
        // again would bend the values twice.
        for (float& v : want) v = valueChain(v, c.params, nullptr);
        expectGridNear(run(ActionMaskSlope, c.params, "Terrain", terrain, c.curves), want, W, 2e-3f, c.name,
                       &ref.nearEdge);
    }
}

TEST_F(MaskGpuTest, SlopeEdgeCases) {
    constexpr int W = 19, H = 17;
    initWorld(W, H);
    const Grid flat(W * H, 3.0f);
    const Grid rampX = makeGrid(W, H, [](int x, int) { return 2.0f * x / 2.0f; });  // dzdx = 1: 45 degrees
    const CurveMap identity{{"Curve", curve::identity()}};
    // Its ends are 0.7 and 0.9 and neither is 0, so a result tells apart the window's start, its
    // end and a texel that was rejected.
    const CurveMap lifted{{"Curve", {{0.0f, 0.7f}, {1.0f, 0.9f}}}};
    auto interior = [&](const Grid& g, int x, int y) { return g[size_t(y) * W + x]; };

    // Flat ground has slope 0: outside the default window, inside from 0 degrees.
    for (float v : run(ActionMaskSlope, {}, "Terrain", flat, identity)) ASSERT_EQ(v, 0.0f);
    for (float v : run(ActionMaskSlope, {{"Min Angle", 0}}, "Terrain", flat, lifted)) ASSERT_NEAR(v, 0.7f, 1e-5f);

    // Neighbours two apart in x: exactly 45 degrees, (45 - 20) / 30 with the defaults.
    const Grid at45 = run(ActionMaskSlope, node(ActionMaskSlope)->defaultParams(), "Terrain", rampX, identity);
    EXPECT_NEAR(interior(at45, 9, 8), 25.0f / 30.0f, 1e-4f);
    EXPECT_NEAR(interior(at45, 0, 8), (26.565f - 20.0f) / 30.0f, 1e-3f);  // the edge repeats itself: half the rise
    // Exactly at the window's ends: the curve's ends.
    EXPECT_NEAR(interior(run(ActionMaskSlope, {{"Min Angle", 45}, {"Max Angle", 60}}, "Terrain", rampX, lifted), 9, 8),
                0.7f, 1e-5f);
    // Here t = (45 - 10) / 35 = 1, the curve's last point; a window that excluded its upper end
    // would give 0.
    EXPECT_NEAR(interior(run(ActionMaskSlope, {{"Min Angle", 10}, {"Max Angle", 45}}, "Terrain", rampX, lifted), 9, 8),
                0.9f, 1e-5f);
    // A window of one angle passes only that angle, at the curve's start.
    const Grid single = run(ActionMaskSlope, {{"Min Angle", 45}, {"Max Angle", 45}}, "Terrain", rampX, lifted);
    EXPECT_NEAR(interior(single, 9, 8), 0.7f, 1e-5f);
    // The border texel sees half the rise, 26.565 degrees, and so falls outside the one-angle
    // window.
    EXPECT_EQ(interior(single, 0, 8), 0.0f);
    // Min above max: nothing passes.
    for (float v : run(ActionMaskSlope, {{"Min Angle", 60}, {"Max Angle", 30}}, "Terrain", rampX, identity))
        ASSERT_EQ(v, 0.0f);

    // Direction filter, "Angle" 0 and "Falloff" 45: toward +x keeps, toward
    // +y (90 degrees off) drops, 22.5 degrees off halves.
    const ParamMap dir{{"Enable", 1}, {"Angle", 0}, {"Falloff", 45}};
    const Grid rampY = makeGrid(W, H, [](int, int y) { return float(y); });
    // Cosine and sine form a gradient of length 1, so the diagonal ramp is as steep as the other
    // two, 45 degrees, and only its direction differs.
    const float c = std::cos(22.5f * float(kPi) / 180.0f), s = std::sin(22.5f * float(kPi) / 180.0f);
    const Grid ramp225 = makeGrid(W, H, [&](int x, int y) { return x * c + y * s; });
    EXPECT_NEAR(interior(run(ActionMaskSlope, dir, "Terrain", rampX, identity), 9, 8), 25.0f / 30.0f, 1e-4f);
    EXPECT_NEAR(interior(run(ActionMaskSlope, dir, "Terrain", rampY, identity), 9, 8), 0.0f, 1e-6f);
    EXPECT_NEAR(interior(run(ActionMaskSlope, dir, "Terrain", ramp225, identity), 9, 8), 0.5f * 25.0f / 30.0f, 1e-3f);
    // "Enable" 0.5 is off: the +y slope keeps its value.
    ParamMap half = dir;
    half["Enable"] = 0.5f;
    EXPECT_NEAR(interior(run(ActionMaskSlope, half, "Terrain", rampY, identity), 9, 8), 25.0f / 30.0f, 1e-4f);
    // With the filter on, level ground faces no direction and gets 0 even
    // from 0 degrees.
    ParamMap level = dir;
    level["Min Angle"] = 0;
    for (float v : run(ActionMaskSlope, level, "Terrain", flat, lifted)) ASSERT_EQ(v, 0.0f);
}

TEST_F(MaskGpuTest, SlopeBlursBetweenItsTwoPrograms) {
    constexpr int W = 37, H = 23;
    initWorld(W, H);
    const Grid terrain = hills(W, H);
    const CurveMap curves{{"Curve", curve::identity()}};
    const ParamMap chain{{"Amplify", 3}, {"Min", 0.2f}, {"Max", 0.8f}};
    // With no chain parameters the value chain leaves 0 ... 1 unchanged, so this is the first
    // program's output: the mask as the blur receives it.
    const Grid raw = run(ActionMaskSlope, {}, "Terrain", terrain, curves);

    ParamMap p = chain;
    p["Blur Radius"] = 3;
    p["Blur Iterations"] = 2;
    // Amplify 3 and the narrow window cut values off at both ends, so blurring after the chain
    // would give a clearly different grid. That is what makes this comparison a test of the order.
    Grid want = blurred(raw, 3, 2);
    for (float& v : want) v = valueChain(v, chain, nullptr);
    expectGridNear(run(ActionMaskSlope, p, "Terrain", terrain, curves), want, W, 1e-5f, "blur then chain");

    // No blur with zero passes or radius; a hostile radius or pass count is
    // held at the declared maximum.
    Grid unblurred = raw;
    for (float& v : unblurred) v = valueChain(v, chain, nullptr);
    // Each pair disables the blur in its own way: no passes, no radius, a negative radius and a
    // NaN radius. NaN matters because it fails every comparison and can slip through a range
    // check.
    const std::pair<float, float> noBlur[] = {{3.0f, 0.0f}, {0.0f, 4.0f}, {-5.0f, 2.0f}, {std::nanf(""), 2.0f}};
    for (auto [r, n] : noBlur) {
        p["Blur Radius"] = r;
        p["Blur Iterations"] = n;
        expectGridNear(run(ActionMaskSlope, p, "Terrain", terrain, curves), unblurred, W, 1e-6f,
                       "no blur " + std::to_string(r) + " x " + std::to_string(n));
    }
    want = blurred(raw, 64, 16);
    for (float& v : want) v = valueChain(v, chain, nullptr);
    p["Blur Radius"] = 1e9f;
    // 3e9 does not fit a 32-bit int, so the limit has to be applied while the value is still a
    // float; converting first would be undefined behaviour.
    p["Blur Iterations"] = 3e9f;
    expectGridNear(run(ActionMaskSlope, p, "Terrain", terrain, curves), want, W, 1e-5f, "clamped blur");
}

// ---------------------------------------------------------------- Height

float referenceHeight(float h, const ParamMap& p, const CurveMap& curves) {
    const float lo = paramOr(p, "Min", 0), hi = paramOr(p, "Max", 1);
    // Truncated, not rounded: a Type of 1.7 still selects the curve.
    const int type = static_cast<int>(paramOr(p, "Type", 0));
    float m;
    // Both ends belong to the band. With Min above Max every height fails one of the two tests, so
    // the mask is 0 everywhere, or 1 when inverted.
    if (h < lo || h > hi)
        m = 0;
    else if (type == 0)
        m = 1;
    else
        m = (type == 1 ? curveAt(curves, (h - lo) / std::max(hi - lo, 0.0001f))
                       : (h - lo) / std::max(hi - lo, 0.0001f));
    // Inverting also turns the area outside the band into 1. Nothing is clamped, so a curve value
    // of 1.4 comes out as -0.4.
    if (static_cast<int>(paramOr(p, "Invert", 0)) != 0) m = 1 - m;
    return m;
}

// Each case runs the GPU mask and compares it with referenceHeight texel by texel. Several switch
// cases carry a bent curve on purpose: with Type 0 it must have no effect.
TEST_F(MaskGpuTest, HeightBandAgainstTheReference) {
    constexpr int W = 37, H = 23;
    initWorld(W, H);
    // Heights -20 ... 220 in steps of 0.25, so band ends are hit exactly.
    const Grid terrain = makeGrid(W, H, [](int x, int y) { return -20.0f + 0.25f * float((x * 7 + y * 13) % 961); });
    const CurveMap identity{{"Curve", curve::identity()}};
    const CurveMap bent{{"Curve", {{0.0f, 0.2f}, {0.5f, 0.9f}, {1.0f, 0.4f}}}};
    struct Case {
        const char* name;
        ParamMap params;
        CurveMap curves;
    };
    const Case cases[] = {
        {"fallbacks: band 0 ... 1", {}, bent},
        {"switch", {{"Min", 10}, {"Max", 150}}, bent},
        {"switch inverted", {{"Min", 10}, {"Max", 150}, {"Invert", 1}}, bent},
        {"curve, identity: a ramp", {{"Type", 1}, {"Min", 0}, {"Max", 200}}, identity},
        {"curve, bent", {{"Type", 1}, {"Min", -10}, {"Max", 100}}, bent},
        {"curve inverted", {{"Type", 1.7f}, {"Min", -10}, {"Max", 100}, {"Invert", 1}}, bent},
        {"type 2: the curve branch without a curve", {{"Type", 2}, {"Min", 0}, {"Max", 200}}, bent},
        {"curve ends are not clamped", {{"Type", 1}, {"Min", 0}, {"Max", 200}}, {{"Curve", {{0.2f, 1.4f}, {0.9f, -0.5f}}}}},
        {"curve ends inverted", {{"Type", 1}, {"Min", 0}, {"Max", 200}, {"Invert", 1}}, {{"Curve", {{0.2f, 1.4f}, {0.9f, 0.5f}}}}},
        {"min above max", {{"Min", 100}, {"Max", 50}}, bent},
        {"min above max inverted", {{"Min", 100}, {"Max", 50}, {"Invert", 1}}, bent},
    };
    for (const Case& c : cases) {
        Grid want(terrain.size());
        for (size_t i = 0; i < want.size(); ++i) want[i] = referenceHeight(terrain[i], c.params, c.curves);
        expectGridNear(run(ActionMaskHeight, c.params, "Terrain", terrain, c.curves), want, W, 1e-4f, c.name);
    }
    // Band ends are inside.
    const Grid ends = makeGrid(W, H, [](int x, int) { return x % 2 ? 10.0f : 150.0f; });
    for (float v : run(ActionMaskHeight, {{"Min", 10}, {"Max", 150}}, "Terrain", ends)) ASSERT_EQ(v, 1.0f);
    // Blur last, with its own keys.
    const ParamMap blur{{"Min", 10}, {"Max", 150}, {"Blur Radius", 2}, {"Blur Iterations", 1}};
    expectGridNear(run(ActionMaskHeight, blur, "Terrain", terrain),
                   blurred(run(ActionMaskHeight, {{"Min", 10}, {"Max", 150}}, "Terrain", terrain), 2, 1), W, 1e-5f,
                   "height blur");
}

// ---------------------------------------------------------------- Shadow

Grid referenceShadow(const Grid& h, int W, int H, float azimuth, float elevation, bool invert) {
    Grid out(h.size());
    const float a = azimuth * float(kPi) / 180.0f;
    // Azimuth is measured from +y towards +x: 0 marches up the rows and 90 marches along them
    // towards larger x.
    float dx = std::sin(a), dy = std::cos(a);
    // Dividing by the larger component makes each step advance exactly one texel along the main
    // axis, so the march skips no row or column there. A step is between 1 and about 1.41 texels
    // long.
    const float m = std::max(std::fabs(dx), std::fabs(dy));
    dx /= m;
    dy /= m;
    // The ray climbs in proportion to the real step length. For azimuth 45 and elevation 45 both
    // components are 1, and the rise per step is about 1.41, not 1.
    const float rise = std::tan(elevation * float(kPi) / 180.0f) * std::hypot(dx, dy);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float px = x + 0.5f, py = y + 0.5f, ray = h[size_t(y) * W + x], lit = 1.0f;
            for (int i = 0; i < MaskShadowNode::kMaxSteps; ++i) {
                // The position and the ray move before the first height test, so a texel never
                // shadows itself.
                px += dx;
                py += dy;
                ray += rise;
                const int qx = int(std::floor(px)), qy = int(std::floor(py));
                // A ray that leaves the world has met nothing higher, so its texel stays lit.
                if (qx < 0 || qy < 0 || qx >= W || qy >= H) break;
                // Strictly higher: terrain level with the ray does not block it. That keeps flat
                // ground lit at elevation 0, where the ray never rises.
                if (h[size_t(qy) * W + qx] > ray) {
                    lit = 0.0f;
                    break;
                }
            }
            out[size_t(y) * W + x] = invert ? 1.0f - lit : lit;
        }
    return out;
}

TEST_F(MaskGpuTest, ShadowAgainstTheReference) {
    constexpr int W = 37, H = 23;
    initWorld(W, H);
    const Grid terrain = makeGrid(W, H, [](int x, int y) {
        return 6.0f * std::sin(x * 0.4f) * std::cos(y * 0.3f) + 0.1f * float((x * 31 + y * 17) % 7);
    });
    struct Case {
        float azimuth, elevation;
        bool invert;
    };
    // The four axis directions step through whole texels and must match exactly; 30 and 135 take
    // fractional steps.
    const Case cases[] = {{0, 20, false}, {90, 10, false}, {180, 30, true}, {270, 5, false}, {30, 15, false},
                          {135, 25, false}};
    for (const Case& c : cases) {
        const ParamMap p{{"Shadow Direction", c.azimuth}, {"Shadow Elevation", c.elevation}, {"Shadow Invert", float(c.invert)}};
        const Grid got = run(ActionMaskShadow, p, "Terrain", terrain);
        const Grid want = referenceShadow(terrain, W, H, c.azimuth, c.elevation, c.invert);
        // Oblique rays accumulate float rounding that may tip one or two
        // grazing texels either way.
        int differ = 0;
        // Both grids hold only 0 and 1 here, so exact comparison is meaningful and the sum is the
        // number of texels that disagree.
        for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
        EXPECT_LE(differ, (c.azimuth == 30 || c.azimuth == 135) ? 2 : 0) << c.azimuth;
        int shadowed = 0;
        // Counts shadowed texels in the reference, which read 1 when inverted. Without this check
        // a case where everything is lit would pass and prove nothing about the march.
        for (float v : want) shadowed += v == (c.invert ? 1.0f : 0.0f);
        EXPECT_GT(shadowed, 0) << "the case must shadow something: " << c.azimuth;
    }
    // The fallbacks: direction 180, elevation 30.
    const Grid fallbacks = run(ActionMaskShadow, {}, "Terrain", terrain);
    EXPECT_EQ(fallbacks, referenceShadow(terrain, W, H, 180, 30, false));
    // Blur last, with the prefixed keys.
    expectGridNear(run(ActionMaskShadow, {{"Shadow Blur Radius", 2}, {"Shadow Blur Iterations", 2}}, "Terrain", terrain),
                   blurred(fallbacks, 2, 2), W, 1e-5f, "shadow blur");
    expectGridNear(run(ActionMaskShadow, {{"Blur Radius", 2}, {"Blur Iterations", 2}}, "Terrain", terrain), fallbacks, W,
                   0.0f, "unprefixed keys are not the shadow's");
}

TEST_F(MaskGpuTest, ShadowEdgeCases) {
    {
        constexpr int W = 16, H = 128;
        initWorld(W, H);
        // Flat ground is lit everywhere, at any elevation.
        for (float e : {0.0f, 30.0f})
            for (float v : run(ActionMaskShadow, {{"Shadow Elevation", e}}, "Terrain", Grid(W * H, 5.0f)))
                ASSERT_EQ(v, 1.0f);

        // One texel of height 100 at (8, 120) on flat 0, light at azimuth 0
        // and elevation 45: rows 1 ... 99 before it are shadowed.
        Grid spike(W * H, 0.0f);
        spike[120 * W + 8] = 100.0f;
        const Grid got =
            run(ActionMaskShadow, {{"Shadow Direction", 0}, {"Shadow Elevation", 45}}, "Terrain", spike);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // At 45 degrees the ray rises 1 per step. A texel n rows before the spike meets it
                // at height n and is dark while 100 > n, so n = 1 ... 99, rows 119 down to 21. At
                // row 20 the ray just reaches 100 and passes.
                const bool shadowed = x == 8 && y >= 21 && y <= 119;
                ASSERT_EQ(got[size_t(y) * W + x], shadowed ? 0.0f : 1.0f) << x << ", " << y;
            }
        // Elevation 0: everything behind a strictly higher texel; near 89:
        // almost nothing.
        const Grid flatLight = run(ActionMaskShadow, {{"Shadow Direction", 0}, {"Shadow Elevation", 0}}, "Terrain", spike);
        // The ray stays at height 0 and the spike is within 120 steps of every row before it, so
        // all of those are dark. The spike itself and the rows beyond it are lit.
        for (int y = 0; y < H; ++y) ASSERT_EQ(flatLight[size_t(y) * W + 8], y < 120 ? 0.0f : 1.0f) << y;
        // The tangent of 89 degrees is about 57.3: one step away the ray is at 57.3, below 100,
        // and two steps away it is at 114.6, already above.
        const Grid steep = run(ActionMaskShadow, {{"Shadow Direction", 0}, {"Shadow Elevation", 89}}, "Terrain", spike);
        int dark = 0;
        for (float v : steep) dark += v == 0.0f;
        EXPECT_EQ(dark, 1);  // only the texel next to the spike (57 units of rise per step)
        // Inverted.
        const Grid inv = run(ActionMaskShadow, {{"Shadow Direction", 0}, {"Shadow Elevation", 45}, {"Shadow Invert", 1}},
                             "Terrain", spike);
        for (size_t i = 0; i < inv.size(); ++i) ASSERT_EQ(inv[i], 1.0f - got[i]);
    }
    {
        // An occluder 600 texels along the march is beyond the 512 steps.
        constexpr int W = 4, H = 700;
        initWorld(W, H);
        Grid wall(W * H, 0.0f);
        // At elevation 1 the ray gains only about 0.017 per step, far too little to clear a wall
        // of 1000. Only the step limit can leave a texel before it lit.
        for (int x = 0; x < W; ++x) wall[size_t(650) * W + x] = 1000.0f;
        const Grid got = run(ActionMaskShadow, {{"Shadow Direction", 0}, {"Shadow Elevation", 1}}, "Terrain", wall);
        // Row 50 plus 512 steps ends at row 562, short of the wall at 650, while row 200 reaches
        // it on step 450.
        EXPECT_EQ(got[size_t(50) * W + 1], 1.0f);    // 600 rows before the wall
        EXPECT_EQ(got[size_t(200) * W + 1], 0.0f);   // 450 rows before it
        EXPECT_EQ(got[size_t(699) * W + 1], 1.0f);   // the edge facing the light marches out at once
    }
}

// ---------------------------------------------------------------- Adjust

TEST_F(MaskGpuTest, AdjustAgainstTheValueChain) {
    constexpr int W = 37, H = 23;
    initWorld(W, H);
    // -0.5 ... 1.5 with the values the cases single out among them.
    Grid mask = makeGrid(W, H, [](int x, int y) { return -0.5f + 2.0f * float((x * 11 + y * 29) % 401) / 400.0f; });
    const float special[] = {0.2f, 0.4f, 0.6f, 0.3f, 0.7f, 0.5f, 0.5001f, 0.4999f, 1.0f, 0.0f};
    // These overwrite the first ten texels of row 0. The checks below pick them out by index, so
    // the order of the list matters.
    for (size_t i = 0; i < std::size(special); ++i) mask[i] = special[i];

    const CurveMap identity{{"Curve", curve::identity()}};
    // Its first and last points lie inside 0 ... 1 and its values run from -0.3 to 1.4, so both
    // the lookup beyond the ends and the clamp after the curve are exercised.
    const CurveMap bent{{"Curve", {{0.1f, 1.4f}, {0.5f, 0.2f}, {0.8f, 0.9f}, {0.95f, -0.3f}}}};
    Curve forty;
    // The y values cycle through 0, 0.5 and 1 and keep changing past the 32nd point, so the
    // program and curve::evaluate must stop at the same point to agree.
    for (int i = 0; i < 40; ++i) forty.push_back({i / 39.0f, (i % 3) / 2.0f});
    const CurveMap many{{"Curve", forty}};
    const CurveMap one{{"Curve", {{0.3f, 0.65f}}}};
    const CurveMap sameX{{"Curve", {{0.0f, 0.0f}, {0.5f, 0.25f}, {0.5f, 0.75f}, {1.0f, 1.0f}}}};
    const CurveMap empty{{"Curve", {}}};
    struct Case {
        const char* name;
        ParamMap params;
        CurveMap curves;
    };
    const Case cases[] = {
        {"defaults: clamped to 0 ... 1", node(ActionMaskAdjust)->defaultParams(), identity},
        {"window 0.2 ... 0.6", {{"Min", 0.2f}, {"Max", 0.6f}}, identity},
        {"clamp max 0.5, inverted", {{"Clamp Max", 0.5f}, {"Invert", 1}}, identity},
        {"amplify 0", {{"Amplify", 0}}, identity},
        {"amplify 0, inverted", {{"Amplify", 0}, {"Invert", 1}}, identity},
        {"amplify 2", {{"Amplify", 2}}, identity},
        {"min = max = 0.5", {{"Min", 0.5f}, {"Max", 0.5f}}, identity},
        {"clamp min above clamp max: the max wins", {{"Clamp Min", 0.8f}, {"Clamp Max", 0.3f}}, identity},
        {"bent curve beyond its ends", {}, bent},
        {"40 points: the first 32 count", {}, many},
        {"one point", {}, one},
        {"two points at one x", {}, sameX},
        {"empty curve", {{"Amplify", 1.5f}}, empty},
        {"no curve", {{"Amplify", 1.5f}}, {}},
    };
    for (const Case& c : cases) {
        Grid want(mask.size());
        for (size_t i = 0; i < mask.size(); ++i) want[i] = valueChain(mask[i], c.params, &c.curves);
        expectGridNear(run(ActionMaskAdjust, c.params, "in", mask, c.curves), want, W, 2e-4f, c.name);
    }

    // The worked values of the window case.
    const Grid window = run(ActionMaskAdjust, {{"Min", 0.2f}, {"Max", 0.6f}}, "in", mask, identity);
    EXPECT_NEAR(window[0], 0.0f, 1e-5f);
    // (0.4 - 0.2) / (0.6 - 0.2) = 0.5, halfway through the window.
    EXPECT_NEAR(window[1], 0.5f, 1e-4f);
    EXPECT_NEAR(window[2], 1.0f, 1e-5f);
    const Grid amp = run(ActionMaskAdjust, {{"Amplify", 2}}, "in", mask, identity);
    // 0.3 doubled is 0.6; the next texel, 0.7, doubles to 1.4 and is capped at 1.
    EXPECT_NEAR(amp[3], 0.6f, 1e-5f);
    EXPECT_NEAR(amp[4], 1.0f, 1e-6f);
    const Grid narrow = run(ActionMaskAdjust, {{"Min", 0.5f}, {"Max", 0.5f}}, "in", mask, identity);
    // The window is only 0.0001 wide: 0.5 sits at its start, 0.5001 at its end and 0.4999 below
    // it.
    EXPECT_EQ(narrow[5], 0.0f);
    EXPECT_EQ(narrow[6], 1.0f);
    EXPECT_EQ(narrow[7], 0.0f);
    for (float v : run(ActionMaskAdjust, {{"Clamp Max", 0.5f}, {"Invert", 1}}, "in", mask, identity)) {
        ASSERT_GE(v, 0.5f);
        ASSERT_LE(v, 1.0f);
    }
    // A single point is that point's y everywhere.
    for (float v : run(ActionMaskAdjust, {}, "in", mask, one)) ASSERT_NEAR(v, 0.65f, 1e-6f);
    // Two points at one x: that x gives the first one's y.
    const Grid dup = run(ActionMaskAdjust, {}, "in", makeGrid(W, H, [](int, int) { return 0.5f; }), sameX);
    EXPECT_NEAR(dup[0], 0.25f, 1e-4f);

    // Blur last.
    const ParamMap blur{{"Blur Radius", 4}, {"Blur Iterations", 1}, {"Amplify", 2}};
    // The amplified, bent chain is not linear, so blurring its finished result differs from
    // blurring its input, and a match shows that the blur comes last.
    expectGridNear(run(ActionMaskAdjust, blur, "in", mask, bent),
                   blurred(run(ActionMaskAdjust, {{"Amplify", 2}}, "in", mask, bent), 4, 1), W, 1e-5f, "adjust blur");
}

// ------------------------------------------------------- Missing inputs

TEST_F(MaskGpuTest, MissingInputLeavesTheOutputAsHandedOver) {
    initWorld(21, 13);
    // Blur is requested as well, so the blur step too must leave the output alone when the input
    // is absent.
    const ParamMap blur{{"Blur Radius", 3}, {"Blur Iterations", 2}, {"Shadow Blur Radius", 3}};
    struct Case {
        int type;
        const char* pin;  // the pin it needs
        // A real texture is linked under this name, which the node must ignore. Two of the names
        // differ from the right one only in case, so pins are matched exactly.
        const char* wrongPin;
    };
    const Case cases[] = {{ActionMaskSlope, "Terrain", "In"},
                          {ActionMaskHeight, "Terrain", "in"},
                          {ActionMaskShadow, "Terrain", "terrain"},
                          {ActionMaskAdjust, "in", "In"}};
    const Grid some(21 * 13, 0.25f);
    for (const Case& c : cases) {
        for (float v : run(c.type, blur, c.pin, {})) ASSERT_EQ(v, kGarbage) << c.pin;
        for (float v : run(c.type, blur, c.wrongPin, some)) ASSERT_EQ(v, kGarbage) << c.wrongPin;
        // An entry of texture 0 is no input either.
        const unsigned out = dirtyOutput(kGarbage);
        NodeInputs in = inputsFor(blur);
        // Built by hand because run() never stores a zero texture name. In OpenGL, 0 stands for no
        // texture.
        in.inputTextures[c.pin] = 0;
        EXPECT_EQ(node(c.type)->compute(*ctx_, in, out), out);
        for (float v : readTextureR32F(out, 21, 13)) ASSERT_EQ(v, kGarbage);
        exec_->pool().release(out);
    }
}

}  // namespace
}  // namespace orvane::test
