// Renders a synthetic mountain range under each sky preset with shadows,
// ambient occlusion, fog and specular on, and saves the pictures as PNG in
// the build tree (ORVANE_RENDER_LOOK_DIR) so they can be inspected by eye.
// The assertions only check that the pictures show lit relief.
#include "render/camera.h"
#include "render/renderer.h"

#include "support/gl_context.h"
#include "look_scene.h"

#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#ifndef ORVANE_RENDER_LOOK_DIR
// Without a directory from the build, the pictures land in the working directory of the test
// process.
#define ORVANE_RENDER_LOOK_DIR "."
#endif

namespace orvane {
namespace {

// Side of the square pictures in pixels. lookCamera fixes the aspect ratio at 1, so a picture that
// is not square needs a change there as well.
constexpr int kImage = 512;

using namespace test::look;

// One row of the picture table. Rows are filled by position, so a field added or moved here shifts
// the values in the table below. The flag at the end has a default, which lets a row leave it out.
// The pair az and el feeds both shadowMap and the renderer, so the baked shadows and the drawn sun
// agree.
struct LookCase {
    const char* file;
    int preset;
    bool atmosphere;
    float az, el;
    glm::vec3 sun, ambient;
    float intensity;
    float specIntensity, specPower, fresnel;
    glm::vec3 ambientSky, ambientGround;
    // false: the start-up look, with shadows, occlusion, fog and specular
    // off and no terrain colour texture.
    bool features = true;
};

class RenderLook : public test::GlTest {};

// Reads the framebuffer bound for reading, so the caller binds it first and, for the window, also
// picks the back buffer. Alpha is dropped and the rows are flipped: with h = 512, GL row 0 becomes
// output row 511. The result is tightly packed, three bytes per pixel, which is the layout
// imageStats and the PNG encoder take.
std::vector<unsigned char> readRgbTopDown(int w, int h) {
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)  // GL rows run bottom-up, PNG rows top-down
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                rgb[(static_cast<size_t>(h - 1 - y) * w + x) * 3 + k] =
                    rgba[(static_cast<size_t>(y) * w + x) * 4 + k];
    return rgb;
}

struct ImageStats {
    double mean[3] = {0, 0, 0};
    double edgeEnergy = 0;  // mean squared luma step to the right and downward neighbour
};

// Expects the packed output of readRgbTopDown. Because the steps are squared, the energy tells a
// hard edge from a soft one: a single luma step of 100 adds 10000, while the same change spread
// over two steps of 50 adds 5000. Both w and h must be at least 2, or the last division is by
// zero.
ImageStats imageStats(const std::vector<unsigned char>& rgb, int w, int h) {
    ImageStats s;
    auto luma = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * w + x) * 3;
        return 0.299 * rgb[i] + 0.587 * rgb[i + 1] + 0.114 * rgb[i + 2];
    };
    // The bytes run R, G, B, R and so on, so the index modulo 3 is the channel.
    for (size_t i = 0; i < rgb.size(); ++i) s.mean[i % 3] += rgb[i];
    for (double& m : s.mean) m /= static_cast<double>(w) * h;
    // Both loops stop one short so that the right and lower neighbours exist. A 512 × 512 picture
    // therefore gives 511 × 511 terms, the count divided by below.
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x) {
            const double l = luma(x, y), dx = luma(x + 1, y) - l, dy = luma(x, y + 1) - l;
            s.edgeEnergy += dx * dx + dy * dy;
        }
    s.edgeEnergy /= static_cast<double>(w - 1) * (h - 1);
    return s;
}

// Turns an eye and a target into the yaw and pitch the camera takes. The offset here is (480,
// -200, 530), about 742.5 long, which gives a yaw near 47.8° and a pitch near -15.6°.
Camera lookCamera() {
    Camera cam;
    const glm::vec3 eye(-470.0f, 260.0f, -520.0f), target(10.0f, 60.0f, 10.0f);
    const glm::vec3 d = glm::normalize(target - eye);
    cam.setPosition(eye);
    // Yaw runs from +x towards +z, hence z as the first argument of atan2.
    cam.setYaw(glm::degrees(std::atan2(d.z, d.x)));
    cam.setPitch(glm::degrees(std::asin(d.y)));
    cam.setPerspective(45, 1, 0.1f, 10000);
    return cam;
}

TEST_F(RenderLook, MountainUnderEverySky) {
    Renderer renderer;
    ASSERT_TRUE(renderer.init());
    const std::vector<float> heights = mountainHeights();
    GLuint heightTex = test::makeTextureR32F(kMap, kMap, heights);
    glBindTexture(GL_TEXTURE_2D, heightTex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const std::vector<float> ao = occlusionMap(heights);
    GLuint aoTex = test::makeTextureR32F(kMap, kMap, ao);
    const std::vector<unsigned char> colors = colorImage(heights);
    GLuint colorTex = 0;
    glGenTextures(1, &colorTex);
    glBindTexture(GL_TEXTURE_2D, colorTex);
    // Rows of three-byte pixels are packed without padding. With the default alignment of 4, GL
    // would skip bytes at the end of each row whenever kMap * 3 is not a multiple of 4, and the
    // picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kMap, kMap, 0, GL_RGB, GL_UNSIGNED_BYTE, colors.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // The chunk boxes take their vertical extent from this range and culling tests those boxes, so
    // the range has to enclose the terrain heights or visible chunks may be dropped.
    renderer.setHeightRange(-10, 230);
    renderer.setGridResolution(kMap, kMap, 2048);

    // The pictures are drawn into an own framebuffer, so their size does not depend on the window.
    GLuint fbo = 0, rt = 0, depth = 0;
    glGenTextures(1, &rt);
    glBindTexture(GL_TEXTURE_2D, rt);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kImage, kImage, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kImage, kImage);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    // Some rows are made to be compared: sky_day.png and sky_atmosphere_day.png differ only in the
    // atmosphere flag, and sky_day.png and plain_day.png only in the features flag. The two sunset
    // rows also differ in sun elevation, 10 against 6.
    const std::vector<LookCase> cases = {
        {"sky_day.png", 0, false, 135, 30, {1.0f, 0.98f, 0.92f}, {0.4f, 0.45f, 0.55f}, 1.0f, 0.15f,
         64, 0.08f, {0.5f, 0.55f, 0.7f}, {0.15f, 0.1f, 0.08f}},
        {"sky_sunset.png", 1, false, 270, 10, {1.0f, 0.45f, 0.15f}, {0.25f, 0.2f, 0.35f}, 0.85f,
         0.12f, 48, 0.06f, {0.35f, 0.25f, 0.4f}, {0.1f, 0.06f, 0.04f}},
        {"sky_night.png", 2, false, 90, 30, {0.25f, 0.3f, 0.5f}, {0.05f, 0.05f, 0.12f}, 0.8f, 0.08f,
         80, 0.03f, {0.08f, 0.08f, 0.15f}, {0.02f, 0.02f, 0.03f}},
        {"sky_atmosphere_day.png", 0, true, 135, 30, {1.0f, 0.98f, 0.92f}, {0.4f, 0.45f, 0.55f},
         1.0f, 0.15f, 64, 0.08f, {0.5f, 0.55f, 0.7f}, {0.15f, 0.1f, 0.08f}},
        {"sky_atmosphere_sunset.png", 1, true, 270, 6, {1.0f, 0.45f, 0.15f},
         {0.25f, 0.2f, 0.35f}, 0.85f, 0.12f, 48, 0.06f, {0.35f, 0.25f, 0.4f}, {0.1f, 0.06f, 0.04f}},
        {"plain_day.png", 0, false, 135, 30, {1.0f, 0.98f, 0.92f}, {0.4f, 0.45f, 0.55f}, 1.0f,
         0.15f, 64, 0.08f, {0.5f, 0.55f, 0.7f}, {0.15f, 0.1f, 0.08f}, false},
    };
    const std::filesystem::path dir = ORVANE_RENDER_LOOK_DIR;
    std::filesystem::create_directories(dir);
    const glm::vec3 fogColor(0.7f, 0.78f, 0.9f);
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.file);
        // Shadows depend on the sun, so this map is built again for each row. Occlusion and colour
        // depend on the heights alone and are made once before the loop.
        const std::vector<float> shadow = shadowMap(heights, c.az, c.el);
        GLuint shadowTex = test::makeTextureR32F(kMap, kMap, shadow);

        Camera cam = lookCamera();

        // The clear and both passes draw into whatever is bound, so the target and viewport are
        // set anew for each row.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kImage, kImage);
        renderer.clear();
        const bool on = c.features;
        // The sky goes first and the terrain is drawn over it. Both get the same fog colour and
        // the same density of 0.0015, so distant slopes and horizon haze tend towards one colour.
        renderer.renderSky(cam, kImage, kImage, c.az, c.el, c.preset, c.sun, c.intensity,
                           c.atmosphere, on, fogColor, 0.0015f);
        renderer.renderTerrain(heightTex, cam, kMap, kMap, c.az, c.el, kImage, kImage, on, on, on,
                               on ? shadowTex : 0, on ? aoTex : 0, c.sun, c.ambient, c.intensity,
                               false, 0, on, 0.0015f, 0.002f, fogColor, 0.0f, 1.0f,
                               c.specIntensity, c.specPower, c.fresnel, c.ambientSky,
                               c.ambientGround, on ? colorTex : 0);
        // Catches a picture of bare sky, for instance when the camera or the height range makes
        // culling drop the whole map.
        EXPECT_GT(renderer.lastDrawnChunks(), 0);

        const std::vector<unsigned char> rgb = readRgbTopDown(kImage, kImage);
        const std::string path = (dir / c.file).string();
        // The encoder returns 0 on success. An unwritable directory fails this check but the
        // remaining rows still run.
        EXPECT_EQ(lodepng::encode(path, rgb, kImage, kImage, LCT_RGB, 8), 0u) << path;

        // The middle row crosses the mountain: lit and shaded slopes.
        auto luma = [&rgb](int x, int y) {
            const size_t i = (static_cast<size_t>(y) * kImage + x) * 3;
            return 0.299f * rgb[i] + 0.587f * rgb[i + 1] + 0.114f * rgb[i + 2];
        };
        // The bounds start reversed so that the first sample sets both. Every fourth pixel gives
        // 128 samples; a row of one flat colour would leave a difference of 0.
        float minL = 255, maxL = 0;
        for (int x = 0; x < kImage; x += 4) {
            minL = std::min(minL, luma(x, kImage / 2));
            maxL = std::max(maxL, luma(x, kImage / 2));
        }
        EXPECT_GT(maxL - minL, 10.0f) << "the terrain shows relief";
        glDeleteTextures(1, &shadowTex);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &rt);
    glDeleteRenderbuffers(1, &depth);
    glDeleteTextures(1, &heightTex);
    glDeleteTextures(1, &aoTex);
    glDeleteTextures(1, &colorTex);
    renderer.shutdown();
}

// The off-screen pass: the same scene through beginFrame / endFrame with
// FXAA alone and with 4 × MSAA, composited into the (resized) window.
TEST_F(RenderLook, MountainThroughThePostProcessPass) {
    Renderer renderer;
    ASSERT_TRUE(renderer.init());
    const std::vector<float> heights = mountainHeights();
    GLuint heightTex = test::makeTextureR32F(kMap, kMap, heights);
    renderer.setHeightRange(-10, 230);
    renderer.setGridResolution(kMap, kMap, 2048);
    // The window's back buffer takes the new size once the driver sees the
    // resized drawable, after a buffer swap.
    glfwSetWindowSize(gl_->window(), kImage, kImage);
    // Both calls are needed before the size can be probed: the poll handles the resize event, the
    // swap gives the driver a chance to replace the back buffer.
    glfwPollEvents();
    glfwSwapBuffers(gl_->window());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kImage, kImage);
    // Green marks the pixels that really exist. The top right corner (511, 511) reads back as
    // green only if the buffer has grown to the full picture size; otherwise the comparison would
    // run on undefined pixels.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char probe[4] = {};
    glReadPixels(kImage - 1, kImage - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
    if (probe[1] != 255) GTEST_SKIP() << "the window's back buffer did not resize";
    const std::filesystem::path dir = ORVANE_RENDER_LOOK_DIR;
    std::filesystem::create_directories(dir);
    // Shared by the direct and the post-processed pictures, so any difference between them comes
    // from the pass and not from the scene.
    auto drawScene = [&] {
        Camera cam = lookCamera();
        renderer.renderSky(cam, kImage, kImage, 135, 30, 0, glm::vec3(1.0f, 0.98f, 0.92f), 1.0f,
                           false, false, glm::vec3(0), 0);
        renderer.renderTerrain(heightTex, cam, kMap, kMap, 135, 30, kImage, kImage, false, false,
                               false, 0, 0, glm::vec3(1), glm::vec3(0.4f), 1, false, 0, false, 0, 0,
                               glm::vec3(0), 0, 1, 0, 1, 0, glm::vec3(0), glm::vec3(0), 0);
    };
    // The same scene straight into the window: what the pass must keep.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    renderer.clear();
    drawScene();
    // The back buffer is read before any swap, since its content is undefined after one.
    glReadBuffer(GL_BACK);
    const std::vector<unsigned char> direct = readRgbTopDown(kImage, kImage);
    const ImageStats directStats = imageStats(direct, kImage, kImage);
    for (int samples : {0, 4}) {
        SCOPED_TRACE(samples ? "MSAA 4 + FXAA" : "FXAA");
        // The sample count is set before beginFrame, which creates the targets to match it.
        renderer.setMsaaSamples(samples);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Wipes the previous picture from the window; without this an endFrame that drew nothing
        // would leave the direct picture behind and the mean colours would still agree.
        renderer.clear();
        renderer.beginFrame(kImage, kImage);
        ASSERT_NE(renderer.postFramebuffer(), 0u);
        drawScene();
        renderer.endFrame(0, 0, kImage, kImage);
        glReadBuffer(GL_BACK);
        const std::vector<unsigned char> rgb = readRgbTopDown(kImage, kImage);
        const std::string path =
            (dir / (samples ? "post_msaa4_fxaa.png" : "post_fxaa.png")).string();
        EXPECT_EQ(lodepng::encode(path, rgb, kImage, kImage, LCT_RGB, 8), 0u) << path;
        // Anti-aliasing moves no colour overall but softens the edges: the
        // mean colour stays, the luma steps between neighbours shrink.
        const ImageStats post = imageStats(rgb, kImage, kImage);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(post.mean[k], directStats.mean[k], 1.5) << "channel " << k;
        // An energy of 100 in the direct picture allows values between 30 and 97. A plain copy
        // without smoothing would give 100 and fail here, a heavy blur fails the next check.
        EXPECT_LT(post.edgeEnergy, 0.97 * directStats.edgeEnergy);
        EXPECT_GT(post.edgeEnergy, 0.3 * directStats.edgeEnergy) << "the picture is not washed out";
    }
    // Brings the window back to 64 × 64, the size that EndFrameCompositesOnlyInsideItsRectangle
    // takes for granted.
    glfwSetWindowSize(gl_->window(), 64, 64);
    glfwPollEvents();
    glfwSwapBuffers(gl_->window());
    glDeleteTextures(1, &heightTex);
    renderer.shutdown();
}

}  // namespace
}  // namespace orvane
