// Pixel tests of the 2-D editor overlays: the height colour ramp, placement
// in pixels and by the editor camera, and the mountain editor's marks.
#include "render/camera.h"
#include "render/renderer.h"
#include "ui/model/terrain_editor.h"

#include "render/gl_target.h"
#include "support/gl_context.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace orvane {
namespace {

using test::PixelTarget;

// Expected 8-bit value of a colour, rounded to nearest: 0.45 becomes 114.75 and then 115. Nothing
// is clamped, so the inputs must lie in 0 to 1. Blended colours are passed already multiplied by
// their alpha, which works because the background is black.
std::array<int, 3> bytes(float r, float g, float b) {
    auto q = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
    return {q(r), q(g), q(b)};
}

// The default tolerance of 2 leaves room for rounding in the shader and in the 8-bit target.
void expectNear(const std::array<int, 3>& got, const std::array<int, 3>& want,
                const std::string& what, int tol = 2) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tol) << what << " channel " << i << " got (" << got[0] << ","
                                          << got[1] << "," << got[2] << ")";
}

// Nearest filtering gives each texel one flat colour. With linear filtering, neighbouring heights
// would mix and the ramp colours tested at texel centres would bleed into each other at the
// borders.
GLuint heightTexture(int w, int h, const std::vector<float>& data) {
    GLuint tex = test::makeTextureR32F(w, h, data);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

// The orthographic size equals the target size, so at zoom 1 one editor unit covers one pixel and
// at zoom 2 it covers two. The centre is the editor point that lands in the middle of the target.
Camera editorCamera(int w, int h, glm::vec2 centre, float zoom) {
    Camera c;
    c.setMode(Camera::kOrthographic);
    c.setOrthoSize(static_cast<float>(w), static_cast<float>(h));
    c.setOrthoCenter(centre.x, centre.y);
    c.setZoom(zoom);
    return c;
}

// The state an overlay must leave behind for the next pass: depth testing and blending off and no
// vertex array bound. The array starts at -1 so that a query that writes nothing cannot pass for
// 0.
void expectOverlayStateRestored() {
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint vao = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    EXPECT_EQ(vao, 0);
}

class OverlayTest : public test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A fatal failure or a skip in the base class returns only from its own SetUp, so it has
        // to be checked here before the renderer makes GL calls.
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_TRUE(renderer_.init());
    }
    void TearDown() override {
        // The renderer deletes its GL objects first, before the base class takes down its part.
        renderer_.shutdown();
        GlTest::TearDown();
    }
    Renderer renderer_;
};

TEST_F(OverlayTest, InitBuildsTheOverlayProgramsAndMeshes) {
    EXPECT_NE(renderer_.editorProgram(), 0u);
    EXPECT_NE(renderer_.primitiveProgram(), 0u);
    EXPECT_NE(renderer_.circleVertexArray(), 0u);
    // Nothing is reserved at start-up; the buffer gets its size when the first line is drawn, as
    // the ridge test shows.
    EXPECT_EQ(renderer_.lineBufferCapacity(), 0);
    ASSERT_NE(renderer_.programs(), nullptr);
    EXPECT_EQ(renderer_.programs()->count("editor"), 1u);
    EXPECT_EQ(renderer_.programs()->count("primitive"), 0u);  // built apart from the table
}

TEST_F(OverlayTest, HeightRampColours) {
    // One texel per case, each drawn into its own 8-pixel column.
    struct Case {
        float height;
        std::array<int, 3> want;
    };
    // Position of height 256 in its ramp segment. 256 / 512 is 0.5, and between the stops 0.3 and
    // 0.6 that is two thirds of the way, so red becomes 0.2 + 0.2 · 0.667 = 0.333.
    const float t = (0.5f - 0.3f) / 0.3f;
    // The first and last rows lie outside 0 to 512 and must take the colour of the nearest end of
    // the ramp.
    const Case cases[] = {
        {-10.0f, bytes(0.1f, 0.2f, 0.3f)},
        {0.0f, bytes(0.1f, 0.2f, 0.3f)},
        {256.0f, bytes(0.2f + 0.2f * t, 0.4f - 0.05f * t, 0.2f)},
        {0.7f * 512.0f, bytes(0.45f, 0.425f, 0.35f)},
        {512.0f, bytes(0.9f, 0.9f, 0.9f)},
        {5000.0f, bytes(0.9f, 0.9f, 0.9f)},
    };
    const int n = static_cast<int>(std::size(cases));
    std::vector<float> data;
    for (const Case& c : cases) data.push_back(c.height);
    const GLuint tex = heightTexture(n, 1, data);
    // Six texels over 48 pixels. The probes at 8 * i + 4 sit in the middle of each column, for
    // example x = 20 for the third case, away from the column borders.
    PixelTarget target(8 * n, 8);
    target.clear(0, 0, 0);
    renderer_.drawHeightmapOverlay(tex, 0, 0, static_cast<float>(target.w),
                                   static_cast<float>(target.h), target.w, target.h);
    expectOverlayStateRestored();
    const auto img = target.read();
    for (int i = 0; i < n; ++i)
        expectNear(PixelTarget::at(img, target.w, 8 * i + 4, 4), cases[i].want,
                   "height " + std::to_string(cases[i].height));
    glDeleteTextures(1, &tex);
}

TEST_F(OverlayTest, OverlayRectangleIsPlacedInPixelsFromTheTop) {
    const GLuint tex = heightTexture(1, 1, {512.0f});
    PixelTarget target(40, 30);
    target.clear(0, 0, 0);
    // The rectangle covers x from 10 to 29 and y from 5 to 14. The probes sit on both sides of its
    // edges, so an offset of one pixel or an upside-down y makes at least one of them fail.
    renderer_.drawHeightmapOverlay(tex, 10, 5, 20, 10, target.w, target.h);
    const auto img = target.read();
    const auto white = bytes(0.9f, 0.9f, 0.9f);
    const auto black = std::array<int, 3>{0, 0, 0};
    expectNear(PixelTarget::at(img, target.w, 10, 5), white, "top-left inside");
    expectNear(PixelTarget::at(img, target.w, 29, 14), white, "bottom-right inside");
    expectNear(PixelTarget::at(img, target.w, 9, 5), black, "left of it");
    expectNear(PixelTarget::at(img, target.w, 10, 4), black, "above it");
    expectNear(PixelTarget::at(img, target.w, 30, 14), black, "right of it");
    expectNear(PixelTarget::at(img, target.w, 10, 15), black, "below it");
    glDeleteTextures(1, &tex);
}

TEST_F(OverlayTest, PanZoomCoversTheTargetAndPutsRowZeroOnTop) {
    // Row 0 white, the other rows water blue; a 16 × 8 terrain.
    const int W = 16, H = 8;
    std::vector<float> data(W * H, 0.0f);
    std::fill(data.begin(), data.begin() + W, 512.0f);
    const GLuint tex = heightTexture(W, H, data);
    const auto white = bytes(0.9f, 0.9f, 0.9f), blue = bytes(0.1f, 0.2f, 0.3f);
    {
        PixelTarget target(W, H);
        target.clear(1, 0, 0);
        // Centred on the terrain at zoom 1, each texel falls on exactly one pixel and none of the
        // red background may remain.
        const Camera cam = editorCamera(W, H, {W / 2.0f, H / 2.0f}, 1.0f);
        renderer_.drawHeightmapPanZoom(tex, W, H, cam, target.w, target.h);
        const auto img = target.read();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                expectNear(PixelTarget::at(img, W, x, y), y == 0 ? white : blue,
                           "pixel " + std::to_string(x) + "," + std::to_string(y));
    }
    {
        // Zoom 2 around editor point (4, 6): the terrain's top-left corner
        // (editor (0, H)) lands at pixel (w/2 − 4·2, h/2 − (8 − 6)·2).
        PixelTarget target(60, 40);
        target.clear(1, 0, 0);
        const Camera cam = editorCamera(60, 40, {4.0f, 6.0f}, 2.0f);
        renderer_.drawHeightmapPanZoom(tex, W, H, cam, target.w, target.h);
        const auto img = target.read();
        // Gives the corner (22, 16). At zoom 2 the terrain spans 32 × 16 pixels, so the last pixel
        // inside is (53, 31), and the probes just beyond must still be red.
        const int left = 30 - 8, top = 20 - 4;
        expectNear(PixelTarget::at(img, 60, left, top), white, "corner");
        expectNear(PixelTarget::at(img, 60, left + 1, top + 1), white, "row 0 is two pixels high");
        expectNear(PixelTarget::at(img, 60, left, top + 2), blue, "row 1");
        expectNear(PixelTarget::at(img, 60, left - 1, top), {255, 0, 0}, "left of the terrain");
        expectNear(PixelTarget::at(img, 60, left, top - 1), {255, 0, 0}, "above the terrain");
        expectNear(PixelTarget::at(img, 60, left + 2 * W - 1, top + 2 * H - 1), blue, "far corner");
        expectNear(PixelTarget::at(img, 60, left + 2 * W, top + 2 * H - 1), {255, 0, 0},
                   "right of the terrain");
    }
    glDeleteTextures(1, &tex);
}

// Pixel of an editor point under the overlay's mapping.
glm::ivec2 toPixel(glm::vec2 p, glm::vec2 centre, float zoom, int w, int h) {
    // Editor y grows upwards and pixel y downwards, hence the minus in the second line. With width
    // 200, centre 30 and zoom 2.5, an editor x of 60 lands at 100 + 75 = 175.
    return {static_cast<int>(std::floor(w / 2.0f + (p.x - centre.x) * zoom)),
            static_cast<int>(std::floor(h / 2.0f - (p.y - centre.y) * zoom))};
}

TEST_F(OverlayTest, PeakDiscsKeepTenPixelsAtAnyZoomAndShowTheSelection) {
    const auto yellow = bytes(1.0f, 1.0f, 0.3f), red = bytes(1.0f, 0.3f, 0.3f);
    // The peaks are 60 units apart, which puts them at x 70 and 130 at zoom 1 and at 25 and 175 at
    // zoom 2.5. Their spacing follows the zoom while the probes around each centre stay at the
    // same pixel distances.
    for (float zoom : {1.0f, 2.5f}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        TerrainEditor editor;
        const int32_t a = editor.addPeak({0.0f, 30.0f});
        editor.addPeak({60.0f, 30.0f});
        editor.selectPeak(a);
        PixelTarget target(200, 80);
        target.clear(0, 0, 0);
        const glm::vec2 centre(30.0f, 30.0f);
        const Camera cam = editorCamera(target.w, target.h, centre, zoom);
        renderer_.drawMountainEditorOverlay(editor, cam, target.w, target.h, {0, 0}, false, 10.0f,
                                            50.0f, 4);
        expectOverlayStateRestored();
        const auto img = target.read();
        for (const Peak& p : editor.peaks) {
            const glm::ivec2 c = toPixel({p.x, p.y}, centre, zoom, target.w, target.h);
            const auto want = p.id == a ? red : yellow;
            expectNear(PixelTarget::at(img, target.w, c.x, c.y), want, "centre");
            // The probes at 8 and 12 pixels leave two pixels either side of the radius of 10, so
            // soft edges and the rounding in toPixel do not matter.
            expectNear(PixelTarget::at(img, target.w, c.x + 8, c.y), want, "8 px right");
            expectNear(PixelTarget::at(img, target.w, c.x, c.y - 8), want, "8 px up");
            expectNear(PixelTarget::at(img, target.w, c.x + 12, c.y), {0, 0, 0}, "12 px right");
            expectNear(PixelTarget::at(img, target.w, c.x, c.y + 12), {0, 0, 0}, "12 px down");
        }
    }
}

// Counts pixels whose red, green and blue all lie within tol of the wanted colour; alpha is
// ignored. Expects tightly packed RGBA.
int countColour(const std::vector<unsigned char>& img, const std::array<int, 3>& want, int tol) {
    int n = 0;
    for (size_t i = 0; i + 3 < img.size(); i += 4) {
        bool ok = true;
        for (int c = 0; c < 3; ++c) ok = ok && std::abs(img[i + c] - want[c]) <= tol;
        n += ok;
    }
    return n;
}

TEST_F(OverlayTest, RidgesAndRidgeDrag) {
    // Ridge colour (1, 0.8, 0.2) at alpha 0.9 over black; drag line (1, 0.5, 0) at 0.6.
    const auto ridgeColour = bytes(0.9f, 0.72f, 0.18f);
    const auto dragColour = bytes(0.6f, 0.3f, 0.0f);
    PixelTarget target(128, 64);
    const glm::vec2 centre(64.0f, 32.0f);
    const Camera cam = editorCamera(target.w, target.h, centre, 1.0f);

    TerrainEditor editor;
    // The discs end about 10 pixels from x = 10 and x = 118, so the probe at x = 64 can only hit
    // the ridge.
    const int32_t a = editor.addPeak({10.0f, 32.0f});
    const int32_t b = editor.addPeak({118.0f, 32.0f});
    editor.addRidge(a, b);
    target.clear(0, 0, 0);
    renderer_.drawMountainEditorOverlay(editor, cam, target.w, target.h, {0, 0}, false, 0.0f,
                                        50.0f, 4);
    auto img = target.read();
    // Without noise the ridge is the straight line between the peaks: its
    // middle, far from both discs, is lit in the ridge colour.
    expectNear(PixelTarget::at(img, target.w, 64, 31), ridgeColour, "ridge middle", 3);
    EXPECT_EQ(renderer_.lineBufferCapacity(), 64 * 8);
    EXPECT_EQ(countColour(img, dragColour, 3), 0);

    // A drag from peak a towards the bottom-left corner.
    editor.dragPeak = a;
    // The cursor at editor (10, 2) is pixel row 62 and the peak is at row 32, so the drag line
    // runs straight down through the probe at row 50.
    target.clear(0, 0, 0);
    renderer_.drawMountainEditorOverlay(editor, cam, target.w, target.h, {10.0f, 2.0f}, true, 0.0f,
                                        50.0f, 4);
    img = target.read();
    expectNear(PixelTarget::at(img, target.w, 10, 50), dragColour, "drag line below the peak", 3);
    EXPECT_EQ(renderer_.lineBufferCapacity(), 64 * 8);  // the buffer only grows

    // The dragged peak is gone: no drag line, no ridge, one disc.
    editor.removePeak(a);
    // Set after the removal so that the id names a peak that no longer exists; the overlay must
    // look it up and draw no line rather than trust it.
    editor.dragPeak = a;
    target.clear(0, 0, 0);
    renderer_.drawMountainEditorOverlay(editor, cam, target.w, target.h, {10.0f, 2.0f}, true, 0.0f,
                                        50.0f, 4);
    img = target.read();
    EXPECT_EQ(countColour(img, dragColour, 3), 0);
    EXPECT_EQ(countColour(img, ridgeColour, 3), 0);
    // A disc of radius 10 covers about 314 pixels. The limit of 250 allows for edge pixels that
    // are blended away from the pure colour.
    EXPECT_GT(countColour(img, bytes(1.0f, 1.0f, 0.3f), 2), 250);  // one 10-pixel disc

    // An empty model draws nothing.
    TerrainEditor empty;
    target.clear(0, 0, 0);
    // The drag flag is on, yet without peaks nothing may be drawn: all 128 × 64 pixels must stay
    // exactly black.
    renderer_.drawMountainEditorOverlay(empty, cam, target.w, target.h, {0, 0}, true, 10.0f, 50.0f,
                                        4);
    EXPECT_EQ(countColour(target.read(), {0, 0, 0}, 0), target.w * target.h);
    expectOverlayStateRestored();
}

}  // namespace
}  // namespace orvane
