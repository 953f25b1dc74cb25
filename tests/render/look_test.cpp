// Renders a synthetic mountain range under each sky preset with shadows,
// ambient occlusion, fog and specular on, and saves the pictures as PNG in
// the build tree (ORVANE_RENDER_LOOK_DIR) so they can be inspected by eye.
// The assertions only check that the pictures show lit relief.
#include "render/camera.h"
#include "render/renderer.h"

#include "support/gl_context.h"

#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#ifndef ORVANE_RENDER_LOOK_DIR
#define ORVANE_RENDER_LOOK_DIR "."
#endif

namespace orvane {
namespace {

constexpr int kMap = 512;
constexpr int kImage = 512;

float hash2(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

float valueNoise(float x, float y) {
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(xi), fy = y - static_cast<float>(yi);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = hash2(xi, yi), b = hash2(xi + 1, yi), c = hash2(xi, yi + 1), d = hash2(xi + 1, yi + 1);
    return glm::mix(glm::mix(a, b, sx), glm::mix(c, d, sx), sy);
}

// A few Gaussian peaks with ridged detail on top.
std::vector<float> mountainHeights() {
    struct Peak {
        float x, z, height, radius;
    };
    const Peak peaks[] = {{200, 230, 170, 70}, {320, 280, 130, 55}, {260, 360, 95, 45},
                          {120, 340, 70, 60},  {380, 150, 110, 50}, {150, 120, 60, 65}};
    std::vector<float> h(static_cast<size_t>(kMap) * kMap);
    for (int z = 0; z < kMap; ++z)
        for (int x = 0; x < kMap; ++x) {
            float v = 4.0f;
            for (const Peak& p : peaks) {
                const float dx = static_cast<float>(x) - p.x, dz = static_cast<float>(z) - p.z;
                v += p.height * std::exp(-(dx * dx + dz * dz) / (2 * p.radius * p.radius));
            }
            float detail = 0, amp = 1, freq = 1.0f / 48.0f;
            for (int o = 0; o < 5; ++o) {
                detail += amp * (1.0f - std::fabs(valueNoise(x * freq, z * freq) * 2 - 1));
                amp *= 0.5f;
                freq *= 2.0f;
            }
            v += detail * (6.0f + v * 0.18f);
            h[static_cast<size_t>(z) * kMap + x] = v;
        }
    return h;
}

float at(const std::vector<float>& h, int x, int z) {
    x = std::clamp(x, 0, kMap - 1);
    z = std::clamp(z, 0, kMap - 1);
    return h[static_cast<size_t>(z) * kMap + x];
}

// Ray-marched hard shadows towards the light, softened by a 3 × 3 blur.
std::vector<float> shadowMap(const std::vector<float>& h, float azDeg, float elDeg) {
    const float az = glm::radians(azDeg), el = glm::radians(elDeg);
    const float dx = std::sin(az), dz = std::cos(az), rise = std::tan(el);
    std::vector<float> s(h.size(), 1.0f), out(h.size());
    for (int z = 0; z < kMap; ++z)
        for (int x = 0; x < kMap; ++x) {
            float px = static_cast<float>(x), pz = static_cast<float>(z);
            float ray = at(h, x, z) + 0.5f;
            for (int i = 0; i < 600; ++i) {
                px += dx;
                pz += dz;
                ray += rise;
                if (px < 0 || pz < 0 || px >= kMap || pz >= kMap || ray > 260.0f) break;
                if (at(h, static_cast<int>(px), static_cast<int>(pz)) > ray) {
                    s[static_cast<size_t>(z) * kMap + x] = 0.0f;
                    break;
                }
            }
        }
    for (int z = 0; z < kMap; ++z)
        for (int x = 0; x < kMap; ++x) {
            float sum = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    sum += s[static_cast<size_t>(std::clamp(z + j, 0, kMap - 1)) * kMap +
                             std::clamp(x + i, 0, kMap - 1)];
            out[static_cast<size_t>(z) * kMap + x] = sum / 9.0f;
        }
    return out;
}

// Cells below their neighbourhood's mean are occluded.
std::vector<float> occlusionMap(const std::vector<float>& h) {
    std::vector<float> ao(h.size());
    for (int z = 0; z < kMap; ++z)
        for (int x = 0; x < kMap; ++x) {
            float sum = 0;
            int n = 0;
            for (int j = -8; j <= 8; j += 2)
                for (int i = -8; i <= 8; i += 2, ++n) sum += at(h, x + i, z + j);
            const float diff = sum / static_cast<float>(n) - at(h, x, z);
            ao[static_cast<size_t>(z) * kMap + x] = std::clamp(1.0f - diff * 0.04f, 0.45f, 1.0f);
        }
    return ao;
}

// Grass low, rock on steep ground, snow high.
std::vector<unsigned char> colorImage(const std::vector<float>& h) {
    std::vector<unsigned char> rgb(h.size() * 3);
    for (int z = 0; z < kMap; ++z)
        for (int x = 0; x < kMap; ++x) {
            const float gx = (at(h, x + 1, z) - at(h, x - 1, z)) * 0.5f;
            const float gz = (at(h, x, z + 1) - at(h, x, z - 1)) * 0.5f;
            const float slope = std::sqrt(gx * gx + gz * gz);
            const float v = at(h, x, z);
            glm::vec3 c = glm::mix(glm::vec3(0.30f, 0.45f, 0.18f), glm::vec3(0.42f, 0.40f, 0.30f),
                                   glm::smoothstep(20.0f, 70.0f, v));
            c = glm::mix(c, glm::vec3(0.45f, 0.42f, 0.40f), glm::smoothstep(0.5f, 1.1f, slope));
            c = glm::mix(c, glm::vec3(0.93f, 0.94f, 0.97f),
                         glm::smoothstep(120.0f, 140.0f, v) * (1.0f - glm::smoothstep(1.0f, 1.6f, slope)));
            for (int k = 0; k < 3; ++k)
                rgb[(static_cast<size_t>(z) * kMap + x) * 3 + k] =
                    static_cast<unsigned char>(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255));
        }
    return rgb;
}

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

Camera lookCamera() {
    Camera cam;
    const glm::vec3 eye(-470.0f, 260.0f, -520.0f), target(10.0f, 60.0f, 10.0f);
    const glm::vec3 d = glm::normalize(target - eye);
    cam.setPosition(eye);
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
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kMap, kMap, 0, GL_RGB, GL_UNSIGNED_BYTE, colors.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    renderer.setHeightRange(-10, 230);
    renderer.setGridResolution(kMap, kMap, 2048);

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
        const std::vector<float> shadow = shadowMap(heights, c.az, c.el);
        GLuint shadowTex = test::makeTextureR32F(kMap, kMap, shadow);

        Camera cam = lookCamera();

        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kImage, kImage);
        renderer.clear();
        const bool on = c.features;
        renderer.renderSky(cam, kImage, kImage, c.az, c.el, c.preset, c.sun, c.intensity,
                           c.atmosphere, on, fogColor, 0.0015f);
        renderer.renderTerrain(heightTex, cam, kMap, kMap, c.az, c.el, kImage, kImage, on, on, on,
                               on ? shadowTex : 0, on ? aoTex : 0, c.sun, c.ambient, c.intensity,
                               false, 0, on, 0.0015f, 0.002f, fogColor, 0.0f, 1.0f,
                               c.specIntensity, c.specPower, c.fresnel, c.ambientSky,
                               c.ambientGround, on ? colorTex : 0);
        EXPECT_GT(renderer.lastDrawnChunks(), 0);

        const std::vector<unsigned char> rgb = readRgbTopDown(kImage, kImage);
        const std::string path = (dir / c.file).string();
        EXPECT_EQ(lodepng::encode(path, rgb, kImage, kImage, LCT_RGB, 8), 0u) << path;

        // The middle row crosses the mountain: lit and shaded slopes.
        auto luma = [&rgb](int x, int y) {
            const size_t i = (static_cast<size_t>(y) * kImage + x) * 3;
            return 0.299f * rgb[i] + 0.587f * rgb[i + 1] + 0.114f * rgb[i + 2];
        };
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
    glfwPollEvents();
    glfwSwapBuffers(gl_->window());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kImage, kImage);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char probe[4] = {};
    glReadPixels(kImage - 1, kImage - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
    if (probe[1] != 255) GTEST_SKIP() << "the window's back buffer did not resize";
    const std::filesystem::path dir = ORVANE_RENDER_LOOK_DIR;
    std::filesystem::create_directories(dir);
    for (int samples : {0, 4}) {
        renderer.setMsaaSamples(samples);
        Camera cam = lookCamera();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        renderer.clear();
        renderer.beginFrame(kImage, kImage);
        ASSERT_NE(renderer.postFramebuffer(), 0u);
        renderer.renderSky(cam, kImage, kImage, 135, 30, 0, glm::vec3(1.0f, 0.98f, 0.92f), 1.0f,
                           false, false, glm::vec3(0), 0);
        renderer.renderTerrain(heightTex, cam, kMap, kMap, 135, 30, kImage, kImage, false, false,
                               false, 0, 0, glm::vec3(1), glm::vec3(0.4f), 1, false, 0, false, 0, 0,
                               glm::vec3(0), 0, 1, 0, 1, 0, glm::vec3(0), glm::vec3(0), 0);
        renderer.endFrame(0, 0, kImage, kImage);
        glReadBuffer(GL_BACK);
        const std::vector<unsigned char> rgb = readRgbTopDown(kImage, kImage);
        const std::string path =
            (dir / (samples ? "post_msaa4_fxaa.png" : "post_fxaa.png")).string();
        EXPECT_EQ(lodepng::encode(path, rgb, kImage, kImage, LCT_RGB, 8), 0u) << path;
    }
    glfwSetWindowSize(gl_->window(), 64, 64);
    glfwPollEvents();
    glfwSwapBuffers(gl_->window());
    glDeleteTextures(1, &heightTex);
    renderer.shutdown();
}

}  // namespace
}  // namespace orvane
