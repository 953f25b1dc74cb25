// The Draw node: the painted canvas stretched to the world with the cubic
// B-spline upscaling programs, then blurred; a zero mask without a usable
// canvas.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "node_gpu_fixture.h"
#include "nodes/draw_mask_node.h"
#include "ui/model/paint_mask_data.h"

namespace orvane::test {
namespace {

// Handed to dirtyOutput before the node runs. It lies far outside the 0 to 1 range of the canvases
// below, so a texel left unwritten would fail the comparisons.
constexpr float kGarbage = 1234.5f;

// The canvas-to-world mapping: world texel i samples the canvas at
// (i + 0.5) / scale - 0.5, clamped, with cubic B-spline weights.
std::vector<double> upscaleAxis(const std::vector<double>& line, int outN) {
    // The line needs at least one cell: with n = 0 the clamp below would get an upper bound of -1,
    // under its lower bound.
    const int n = static_cast<int>(line.size());
    // The ratio is rounded to float before it is widened, so 1001 / 125 = 8.008 carries
    // single-precision rounding while the rest of the reference runs in double.
    const double scale = double(float(outN) / float(n));
    std::vector<double> out(outN);
    for (int i = 0; i < outN; ++i) {
        // With 4 cells over 37 texels the scale is 9.25. Texel 18 lands on 18.5 / 9.25 - 0.5 =
        // 1.5, so x1 = 1 and t = 0.5; texel 0 would land on -0.446 and is clamped to 0.
        const double pos = std::clamp((i + 0.5) / scale - 0.5, 0.0, double(n - 1));
        const int x1 = int(std::floor(pos));
        const double t = pos - x1;
        // Neighbours beyond an end repeat the end cell. A line of one cell reads index 0 four
        // times and comes out constant.
        const int x0 = std::max(x1 - 1, 0), x2 = std::min(x1 + 1, n - 1), x3 = std::min(x1 + 2, n - 1);
        // The four weights are never negative for t in 0 to 1 and sum to 1, so the result stays
        // within the cells it mixes. At t = 0 they are 1/6, 4/6, 1/6 and 0: even exactly on a cell
        // the neighbours count, so the curve does not pass through the painted value.
        const double w0 = (-t * t * t + 3 * t * t - 3 * t + 1) / 6, w1 = (3 * t * t * t - 6 * t * t + 4) / 6,
                     w2 = (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6, w3 = t * t * t / 6;
        out[i] = w0 * line[x0] + w1 * line[x1] + w2 * line[x2] + w3 * line[x3];
    }
    return out;
}

// Works one axis at a time: each canvas row is widened to W, then each of the W columns is
// lengthened to H. The intermediate stays in double and only the final texel is rounded to float.
// The values must cover width * height, since the row iterators are not checked.
std::vector<float> referenceStretch(const PaintMaskData& c, int W, int H) {
    std::vector<double> rows(size_t(W) * c.height);
    for (int r = 0; r < c.height; ++r) {
        std::vector<double> line(c.values.begin() + size_t(r) * c.width, c.values.begin() + size_t(r + 1) * c.width);
        const auto up = upscaleAxis(line, W);
        std::copy(up.begin(), up.end(), rows.begin() + size_t(r) * W);
    }
    std::vector<float> out(size_t(W) * H);
    for (int x = 0; x < W; ++x) {
        std::vector<double> col(c.height);
        for (int r = 0; r < c.height; ++r) col[r] = rows[size_t(r) * W + x];
        const auto up = upscaleAxis(col, H);
        for (int y = 0; y < H; ++y) out[size_t(y) * W + x] = float(up[y]);
    }
    return out;
}

// The size is taken as given and not compared with the number of values, which lets the tests
// build canvases whose size and data disagree.
PaintMaskData canvasOf(int w, int h, std::vector<float> values) {
    PaintMaskData c;
    c.width = w;
    c.height = h;
    c.values = std::move(values);
    return c;
}

class DrawMaskTest : public NodeGpuTest {
protected:
    // A null canvas is passed on as it is. The node must return the very texture it was given, and
    // that texture is read back before it goes to the pool, where another user could overwrite it.
    std::vector<float> run(const PaintMaskData* canvas, const ParamMap& params = {}) {
        const unsigned out = dirtyOutput(kGarbage);
        NodeInputs in = inputsFor(params);
        in.paintMaskData = canvas;
        const unsigned result = node(ActionMaskDraw)->compute(*ctx_, in, out);
        EXPECT_EQ(result, out);
        auto v = readTextureR32F(result, ctx_->width, ctx_->height);
        exec_->pool().release(out);
        return v;
    }
};

TEST_F(DrawMaskTest, WithoutAUsableCanvasTheMaskIsZero) {
    initWorld(37, 23);
    const std::vector<float> zeros(37 * 23, 0.0f);
    EXPECT_EQ(run(nullptr), zeros);  // the editor was never opened
    const PaintMaskData empty = canvasOf(4, 2, {});
    EXPECT_EQ(run(&empty), zeros);
    const PaintMaskData noWidth = canvasOf(0, 2, {1, 1});
    EXPECT_EQ(run(&noWidth), zeros);
    // The product of -4 and -2 is 8, which matches the number of values, so a check on the product
    // alone would accept this canvas.
    const PaintMaskData negative = canvasOf(-4, -2, std::vector<float>(8, 1.0f));
    EXPECT_EQ(run(&negative), zeros);
    // Fewer values than the canvas claims: the upload would read past them.
    const PaintMaskData shortValues = canvasOf(4, 2, std::vector<float>(7, 1.0f));
    EXPECT_EQ(run(&shortValues), zeros);
}

TEST_F(DrawMaskTest, CanvasStretchesToTheWorld) {
    struct Case {
        const char* name;
        int W, H;
        PaintMaskData canvas;
    };
    std::vector<float> painted(125 * 2);
    // Gives tenths from 0 to 1 in a scrambled order: 0, 0.4, 0.8, 0.1 for the first four cells.
    // Neighbours differ, so a sample shifted by a cell shows.
    for (size_t i = 0; i < painted.size(); ++i) painted[i] = float((i * 37) % 11) / 10.0f;
    // The last two worlds share one canvas. 1000 / 125 is exactly 8, while 1001 / 125 = 8.008
    // makes the sample positions drift slowly against the cells.
    const Case cases[] = {
        {"one cell fills the world", 37, 23, canvasOf(1, 1, {0.6f})},
        {"all ones", 37, 23, canvasOf(4, 2, std::vector<float>(8, 1.0f))},
        {"odd scale", 37, 23, canvasOf(4, 2, {0, 1, 0.25f, 0.5f, 1, 0, 0.75f, 0})},
        {"editor canvas of a 1001-wide world", 1001, 16, canvasOf(125, 2, painted)},
        {"editor canvas of a 1000-wide world", 1000, 16, canvasOf(125, 2, painted)},
    };
    for (const Case& c : cases) {
        initWorld(c.W, c.H);
        const auto got = run(&c.canvas);
        const auto want = referenceStretch(c.canvas, c.W, c.H);
        ASSERT_EQ(got.size(), want.size());
        int bad = 0;
        // The comparison is written as a negated <= so that a NaN counts as bad too. Only the
        // first three bad texels of a case are printed, but all of them are counted.
        for (size_t i = 0; i < got.size(); ++i)
            if (!(std::fabs(got[i] - want[i]) <= 1e-5f) && ++bad < 4)
                ADD_FAILURE() << c.name << " texel " << i % c.W << ", " << i / c.W << ": " << got[i] << " vs " << want[i];
        EXPECT_EQ(bad, 0) << c.name;
        // The B-spline does not overshoot the painted values.
        const auto [lo, hi] = std::minmax_element(c.canvas.values.begin(), c.canvas.values.end());
        for (float v : got) {
            ASSERT_GE(v, *lo - 1e-6f) << c.name;
            ASSERT_LE(v, *hi + 1e-6f) << c.name;
        }
    }
}

TEST_F(DrawMaskTest, OnePaintedCellGivesASmoothBumpBelowOne) {
    initWorld(64, 64);
    PaintMaskData c = canvasOf(8, 8, std::vector<float>(64, 0.0f));
    // Row 3, column 4. With 64 texels over 8 cells, each cell is 8 texels wide.
    c.values[3 * 8 + 4] = 1.0f;
    const auto got = run(&c);
    const auto peak = std::max_element(got.begin(), got.end());
    // On a cell's centre the weight is 4/6 per axis, so the bump can reach at most 4/9, about
    // 0.44.
    EXPECT_LT(*peak, 1.0f);
    EXPECT_GT(*peak, 0.3f);
    // The peak sits on the painted cell's stretched centre: world cells 32-39, 24-31.
    const int px = int((peak - got.begin()) % 64), py = int((peak - got.begin()) / 64);
    // Texels 35 and 36 sample the canvas at 3.9375 and 4.0625, equally far from cell 4, so either
    // may hold the maximum; rows 27 and 28 tie around cell 3 in the same way.
    EXPECT_TRUE(px >= 35 && px <= 36 && py >= 27 && py <= 28) << px << ", " << py;
    // Smooth: neighbouring texels never jump by more than a small step.
    for (int y = 0; y < 64; ++y)
        for (int x = 1; x < 64; ++x) ASSERT_LT(std::fabs(got[y * 64 + x] - got[y * 64 + x - 1]), 0.1f);
}

TEST_F(DrawMaskTest, BlurFollowsTheStretchWithClampedKeys) {
    initWorld(37, 23);
    const PaintMaskData c = canvasOf(4, 2, {0, 1, 0.25f, 0.5f, 1, 0, 0.75f, 0});
    // This run sets no parameters and serves as the unblurred stretch; the zero-pass comparison
    // below holds it to that.
    const auto plain = run(&c);
    // Applies the context's own blur to the finished stretch. The test therefore pins the order of
    // the two steps and the limits of the keys, not the arithmetic of the blur.
    auto blurred = [&](int radius, int passes) {
        const unsigned tex = exec_->pool().acquire();
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 37, 23, GL_RED, GL_FLOAT, plain.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        ctx_->blurMask(tex, radius, passes);
        auto v = readTextureR32F(tex, 37, 23);
        exec_->pool().release(tex);
        return v;
    };
    // ASSERT leaves only this lambda, so after one failed comparison the ones that follow still
    // run.
    auto expectNear = [](const std::vector<float>& a, const std::vector<float>& b, const char* what) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-6f) << what << " " << i;
    };
    expectNear(run(&c, {{"Blur Radius", 5}, {"Blur Iterations", 2}}), blurred(5, 2), "blurred");
    expectNear(run(&c, {{"Blur Radius", 5}, {"Blur Iterations", 0}}), plain, "zero passes");
    // Both keys are far too large and must act as radius 64 and 16 passes.
    expectNear(run(&c, {{"Blur Radius", 1e10f}, {"Blur Iterations", 1e10f}}), blurred(64, 16), "clamped");
    // The brush keys are the editor's: they change nothing here.
    expectNear(run(&c, {{"_brushSize", 100}, {"_brushValue", 1}, {"_brushType", 2}}), plain, "brush keys");
}

}  // namespace
}  // namespace orvane::test
