// The nine utility programs against CPU references, on odd-sized images so
// that partial work groups and edge clamping are exercised.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "gl_helpers.h"

namespace orvane::test {
namespace {

// Both sizes are odd, so no even work group size divides them and the last groups hang over the
// edge.
constexpr int kW = 37;
constexpr int kH = 23;

// The fixed seed gives the same image on each run, so a failure can be repeated. The default range
// has both signs, so a lost sign or a clamp at zero would show.
std::vector<float> randomImage(int w, int h, unsigned seed, float lo = -50.0f, float hi = 200.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(static_cast<size_t>(w) * h);
    for (float& x : v) x = dist(rng);
    return v;
}

// Runs a program with image 0 = input (read) and image 1 = output (write).
std::vector<float> runTwoImage(const std::string& name, const std::vector<float>& in, int inW, int inH, int outW,
                               int outH, float scale) {
    GLuint prog = utilityProgram(name);
    GLuint src = makeTextureR32F(inW, inH, in);
    GLuint dst = makeTextureR32F(outW, outH);
    // glUniform calls act on the current program, so it has to be bound before the scale is set.
    glUseProgram(prog);
    glUniform1f(glGetUniformLocation(prog, "u_scale"), scale);
    glBindImageTexture(0, src, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, dst, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    // The dispatch covers the output size, not the input size; the two differ whenever the image
    // is scaled.
    dispatchOver(outW, outH);
    auto out = readTextureR32F(dst, outW, outH);
    deleteTex(src);
    deleteTex(dst);
    return out;
}

// CPU references, written from the definitions (not from the shaders).
float downscaleRef(const std::vector<float>& in, int inW, int inH, int x, int y, float s, bool horizontal) {
    int along = horizontal ? x : y;
    int extent = horizontal ? inW : inH;
    // Centre of the output texel in input indices, where whole numbers are texel centres. With s =
    // 3 and along = 1 it is 4, and the box covers texels 3 to 5.
    double centre = (along + 0.5) * s - 0.5;
    int first = static_cast<int>(std::ceil(centre - s * 0.5));
    // The box includes its lower end but not its upper one, so a texel lying exactly on the border
    // of two boxes is counted in one of them only.
    int last = static_cast<int>(std::ceil(centre + s * 0.5)) - 1;
    double sum = 0;
    int n = 0;
    for (int i = first; i <= last; ++i) {
        // Texels outside the image are left out of the count as well as the sum. Halving 37
        // columns, output 18 covers 36 and 37, so it equals column 36 alone and is not darkened.
        if (i < 0 || i >= extent) continue;
        sum += horizontal ? in[y * inW + i] : in[i * inW + x];
        ++n;
    }
    return n ? static_cast<float>(sum / n) : 0.0f;
}

float upscaleRef(const std::vector<float>& in, int inW, int inH, int x, int y, float s, bool horizontal) {
    int along = horizontal ? x : y;
    int extent = horizontal ? inW : inH;
    // Clamping keeps the position between the first and last texel centres. At scale 2, output 0
    // would sit at -0.25 and becomes 0, while output 1 sits at 0.25.
    double pos = std::clamp((along + 0.5) / s - 0.5, 0.0, static_cast<double>(extent - 1));
    int x1 = static_cast<int>(std::floor(pos));
    double t = pos - x1;
    // The four neighbours may still reach past the border, so their indices are clamped too and
    // the edge texel is used more than once.
    int idx[4] = {std::max(x1 - 1, 0), x1, std::min(x1 + 1, extent - 1), std::min(x1 + 2, extent - 1)};
    // Cubic B-spline weights. For t = 0 they are 1/6, 4/6, 1/6, 0, and for t = 0.5 they are 1/48,
    // 23/48, 23/48, 1/48.
    double w[4] = {(-t * t * t + 3 * t * t - 3 * t + 1) / 6, (3 * t * t * t - 6 * t * t + 4) / 6,
                   (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6, t * t * t / 6};
    double r = 0;
    for (int k = 0; k < 4; ++k) r += w[k] * (horizontal ? in[y * inW + idx[k]] : in[idx[k] * inW + x]);
    return static_cast<float>(r);
}

class UtilityPrograms : public GlTest {};

TEST_F(UtilityPrograms, ScalingMatchesCpuReferenceOnOddImages) {
    struct Case {
        const char* name;
        bool horizontal;
        bool down;
        float scale;
    };
    const Case cases[] = {
        {"downscale_h", true, true, 2.0f}, {"downscale_h", true, true, 3.0f}, {"downscale_v", false, true, 2.0f},
        {"downscale_v", false, true, 4.0f}, {"upscale_h", true, false, 2.0f}, {"upscale_h", true, false, 3.0f},
        {"upscale_v", false, false, 2.0f}, {"upscale_v", false, false, 4.0f},
    };
    const auto in = randomImage(kW, kH, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " x" + std::to_string(c.scale));
        int outW = kW, outH = kH;
        // A reference to the one side that is scaled; the other keeps its input size.
        int& along = c.horizontal ? outW : outH;
        // Shrinking rounds up so that the leftover texels get an output of their own: 37 / 2 gives
        // 19 and 37 / 3 gives 13.
        along = c.down ? static_cast<int>(std::ceil(along / c.scale)) : static_cast<int>(along * c.scale);
        auto out = runTwoImage(c.name, in, kW, kH, outW, outH, c.scale);
        int bad = 0;
        for (int y = 0; y < outH; ++y)
            for (int x = 0; x < outW; ++x) {
                float ref = c.down ? downscaleRef(in, kW, kH, x, y, c.scale, c.horizontal)
                                   : upscaleRef(in, kW, kH, x, y, c.scale, c.horizontal);
                // The counter rises on each mismatch, but only the first five are printed, so a
                // broken shader does not flood the output.
                if (std::fabs(out[y * outW + x] - ref) > 1e-3f && bad++ < 5)
                    ADD_FAILURE() << "(" << x << "," << y << ") got " << out[y * outW + x] << " want " << ref;
            }
        EXPECT_EQ(bad, 0);
    }
}

TEST_F(UtilityPrograms, ScalingExactCases) {
    // A box of two over 1 3 5 7 averages pairs.
    auto down = runTwoImage("downscale_h", {1, 3, 5, 7}, 4, 1, 2, 1, 2.0f);
    EXPECT_FLOAT_EQ(down[0], 2.0f);
    EXPECT_FLOAT_EQ(down[1], 6.0f);
    // The B-spline weights sum to one: a constant stays constant.
    std::vector<float> flat(static_cast<size_t>(kW) * kH, 42.5f);
    for (const char* name : {"upscale_h", "upscale_v"}) {
        bool h = std::string(name) == "upscale_h";
        auto up = runTwoImage(name, flat, kW, kH, h ? 2 * kW : kW, h ? kH : 2 * kH, 2.0f);
        for (float v : up) ASSERT_NEAR(v, 42.5f, 1e-4f) << name;
    }
    // The spline approximates: at a sample (t = 0) it gives (a + 4b + c) / 6.
    auto up = runTwoImage("upscale_h", {0, 6, 0, 0}, 4, 1, 4, 1, 1.0f);
    // Texel 1 is (0 + 4 * 6 + 0) / 6 = 4. Texel 0 is (0 + 4 * 0 + 6) / 6 = 1.
    EXPECT_NEAR(up[1], 4.0f, 1e-5f);
    EXPECT_NEAR(up[0], 1.0f, 1e-5f);  // the left neighbour is clamped to the edge texel
}

TEST_F(UtilityPrograms, MaskBlendMixesWithoutClamping) {
    GLuint prog = utilityProgram("mask_blend");
    const auto o = randomImage(kW, kH, 1);
    const auto m = randomImage(kW, kH, 2);
    // The last two values lie outside 0..1 and must extrapolate: with 10 and 20 as inputs, 1.5
    // gives 25 and -0.5 gives 5. A shader that clamps the mask would fail there.
    for (float k : {0.0f, 1.0f, 0.25f, 1.5f, -0.5f}) {
        SCOPED_TRACE(k);
        std::vector<float> mask(o.size(), k);
        GLuint to = makeTextureR32F(kW, kH, o), tm = makeTextureR32F(kW, kH, m), tk = makeTextureR32F(kW, kH, mask),
               tw = makeTextureR32F(kW, kH);
        glUseProgram(prog);
        // Bindings 0 and 1 are the images for mask 0 and mask 1, 2 is the mask itself and 3
        // receives the result.
        glBindImageTexture(0, to, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(1, tm, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(2, tk, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(3, tw, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        dispatchOver(kW, kH);
        auto out = readTextureR32F(tw, kW, kH);
        for (size_t i = 0; i < out.size(); ++i) {
            float want = k == 0.0f ? o[i] : k == 1.0f ? m[i] : o[i] + (m[i] - o[i]) * k;
            ASSERT_NEAR(out[i], want, 1e-3f) << i;
        }
        for (GLuint t : {to, tm, tk, tw}) deleteTex(t);
    }
}

std::vector<float> blurRef(const std::vector<float>& in, int w, int h, int radius, bool horizontal) {
    // The lower bound keeps radius 0 from dividing zero by zero. Its single weight is then exp(0)
    // = 1, and the reference is a plain copy.
    double sigma = std::max(radius / 3.0, 0.001);
    std::vector<float> out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0, ws = 0;
            for (int i = -radius; i <= radius; ++i) {
                int sx = horizontal ? std::clamp(x + i, 0, w - 1) : x;
                int sy = horizontal ? y : std::clamp(y + i, 0, h - 1);
                // For radius 1 sigma is 1/3, so a direct neighbour weighs exp(-4.5), about 0.011
                // against 1 for the centre.
                double wt = std::exp(-(double(i) * i) / (2 * sigma * sigma));
                sum += wt * in[sy * w + sx];
                // Dividing by the summed weights keeps the overall level, so the cut-off tails of
                // the curve do not darken the image.
                ws += wt;
            }
            out[y * w + x] = static_cast<float>(sum / ws);
        }
    return out;
}

TEST_F(UtilityPrograms, MaskBlurIsAGaussianWithFloatSigma) {
    GLuint prog = utilityProgram("mask_blur");
    const auto in = randomImage(kW, kH, 3, 0.0f, 1.0f);
    // Radii 1 and 2 would collapse to a copy if radius / 3 were integer maths.
    for (int radius : {0, 1, 2, 5}) {
        for (int horizontal : {1, 0}) {
            SCOPED_TRACE("radius " + std::to_string(radius) + " horizontal " + std::to_string(horizontal));
            GLuint src = makeTextureR32F(kW, kH, in), dst = makeTextureR32F(kW, kH);
            glUseProgram(prog);
            glUniform1i(glGetUniformLocation(prog, "u_radius"), radius);
            glUniform1i(glGetUniformLocation(prog, "u_horizontal"), horizontal);
            glBindImageTexture(0, src, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
            glBindImageTexture(1, dst, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
            dispatchOver(kW, kH);
            auto out = readTextureR32F(dst, kW, kH);
            auto ref = blurRef(in, kW, kH, radius, horizontal == 1);
            for (size_t i = 0; i < out.size(); ++i) {
                // With radius 0 the output has to be bit-identical, not merely close.
                if (radius == 0)
                    ASSERT_EQ(out[i], in[i]) << i;
                else
                    ASSERT_NEAR(out[i], ref[i], 1e-5f) << i;
            }
            // Catches a blur that does nothing, independently of the reference.
            if (radius == 2) {
                EXPECT_NE(out, in);
            }
            deleteTex(src);
            deleteTex(dst);
        }
    }
}

TEST_F(UtilityPrograms, FixedPointConversions) {
    // Heights are stored as whole ten-thousandths. The last two values show that the shader rounds
    // and does not truncate: 0.4 becomes 0 and 0.6 becomes 1. -4999 becomes -49990000, which still
    // fits in 32 bits.
    std::vector<float> heights = {1.5f, -2.25f, 0.0f, 123.4567f, -4999.0f, 0.00004f, 0.00006f};
    const int n = static_cast<int>(heights.size());
    GLuint f = makeTextureR32F(n, 1, heights), i = makeTextureR32I(n, 1), back = makeTextureR32F(n, 1);
    glUseProgram(utilityProgram("float_to_int"));
    glBindImageTexture(0, f, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, i, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32I);
    dispatchOver(n, 1);
    auto ints = readTextureR32I(i, n, 1);
    const std::vector<int> wantInts = {15000, -22500, 0, 1234567, -49990000, 0, 1};
    EXPECT_EQ(ints, wantInts);

    glUseProgram(utilityProgram("int_to_float"));
    // Reads the texture the first program has just written, so this half tests the round trip. The
    // smallest heights cannot survive it: 0.00006 was stored as 1, which stands for 0.0001.
    glBindImageTexture(0, i, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32I);
    glBindImageTexture(1, back, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    dispatchOver(n, 1);
    auto floats = readTextureR32F(back, n, 1);
    EXPECT_FLOAT_EQ(floats[0], 1.5f);
    EXPECT_FLOAT_EQ(floats[1], -2.25f);
    EXPECT_FLOAT_EQ(floats[3], 123.4567f);
    for (GLuint t : {f, i, back}) deleteTex(t);
}

std::vector<float> runNormalize(const std::vector<int>& in, int w, int h, float logK) {
    GLuint prog = utilityProgram("normalize_mask");
    // The 1 x 1 texture carries the maximum from the first pass to the second. It starts at 0, so
    // input without a positive value leaves it at 0.
    GLuint src = makeTextureR32I(w, h, in), dst = makeTextureR32F(w, h), maxTex = makeTextureR32I(1, 1, {0});
    glUseProgram(prog);
    glUniform1f(glGetUniformLocation(prog, "u_logK"), logK);
    glBindImageTexture(0, src, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32I);
    glBindImageTexture(1, dst, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    // Bound for reading and writing, because the first pass updates the maximum and the second
    // divides by it.
    glBindImageTexture(2, maxTex, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32I);
    // Pass 0 must cover the whole image before pass 1 starts, since no texel can be scaled until
    // the maximum is known.
    glUniform1i(glGetUniformLocation(prog, "u_pass"), 0);
    dispatchOver(w, h);
    glUniform1i(glGetUniformLocation(prog, "u_pass"), 1);
    dispatchOver(w, h);
    auto out = readTextureR32F(dst, w, h);
    for (GLuint t : {src, dst, maxTex}) deleteTex(t);
    return out;
}

TEST_F(UtilityPrograms, NormalizeMaskModes) {
    auto linear = runNormalize({0, 5, 10}, 3, 1, 0.0f);
    EXPECT_FLOAT_EQ(linear[0], 0.0f);
    EXPECT_FLOAT_EQ(linear[1], 0.5f);
    EXPECT_FLOAT_EQ(linear[2], 1.0f);
    auto logarithmic = runNormalize({0, 5, 10}, 3, 1, 3.0f);
    EXPECT_FLOAT_EQ(logarithmic[0], 0.0f);
    // The middle value is lifted from 0.5 to about 0.585, while 0 and the maximum still map to 0
    // and 1.
    EXPECT_NEAR(logarithmic[1], std::log(1.5) / std::log(2.0), 1e-6);
    EXPECT_NEAR(logarithmic[2], 1.0f, 1e-6);
    // With no positive maximum there is nothing to divide by, and the negative texels must come
    // out as 0 too.
    for (float v : runNormalize({0, -3, -7, 0}, 2, 2, 0.0f)) EXPECT_EQ(v, 0.0f);

    // Odd size: the maximum is found in the partial work groups too.
    std::vector<int> big(static_cast<size_t>(kW) * kH);
    // The pattern itself peaks at 96. If the last texel were missed, values would be divided by 96
    // instead of 1000, and 50 would give about 0.52 instead of 0.05.
    for (size_t k = 0; k < big.size(); ++k) big[k] = static_cast<int>(k % 97);
    big.back() = 1000;  // last texel, in the last partial group
    auto out = runNormalize(big, kW, kH, 0.0f);
    for (size_t k = 0; k < big.size(); ++k) ASSERT_NEAR(out[k], big[k] / 1000.0f, 1e-6f) << k;
}

}  // namespace
}  // namespace orvane::test
