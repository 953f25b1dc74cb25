// Renders a synthetic mountain as block terrain (CPU mesher with levels of
// detail and occlusion, and the GPU mesher) and the mountain editor's 2-D
// overlay, and saves the pictures as PNG in the build tree
// (ORVANE_RENDER_LOOK_DIR) to be inspected by eye. The assertions only check
// that the pictures show lit relief.
#include "render/camera.h"
#include "render/gpu_voxel_builder.h"
#include "render/renderer.h"
#include "render/voxel_mesh_builder.h"
#include "ui/model/terrain_editor.h"

#include "render/gl_target.h"
#include "support/gl_context.h"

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



void savePng(const test::PixelTarget& target, const std::string& name) {
    const std::vector<unsigned char> rgba = target.read();
    std::filesystem::create_directories(ORVANE_RENDER_LOOK_DIR);
    const std::string path = std::string(ORVANE_RENDER_LOOK_DIR) + "/" + name;
    EXPECT_EQ(lodepng::encode(path, rgba, static_cast<unsigned>(target.w), static_cast<unsigned>(target.h)), 0u)
        << path;
}

// Distinct colours and a mean brightness that is neither black nor flat.
void expectLitRelief(const test::PixelTarget& target, double minSd = 15.0) {
    const std::vector<unsigned char> img = target.read();
    double sum = 0, sumSq = 0;
    for (size_t i = 0; i < img.size(); i += 4) {
        const double l = (img[i] + img[i + 1] + img[i + 2]) / 3.0;
        sum += l;
        sumSq += l * l;
    }
    const double n = static_cast<double>(img.size() / 4);
    const double mean = sum / n, sd = std::sqrt(std::max(0.0, sumSq / n - mean * mean));
    EXPECT_GT(mean, 30.0);
    EXPECT_GT(sd, minSd);
}

Camera blockCamera(float distance = 1.0f) {
    Camera cam;
    const glm::vec3 eye = glm::vec3(-330.0f, 230.0f, -360.0f) * distance, target(0.0f, 50.0f, 0.0f);
    const glm::vec3 d = glm::normalize(target - eye);
    cam.setPosition(eye);
    cam.setYaw(glm::degrees(std::atan2(d.z, d.x)));
    cam.setPitch(glm::degrees(std::asin(d.y)));
    return cam;
}

class VoxelLook : public test::GlTest {};

TEST_F(VoxelLook, BlockMountainFromBothMeshersAndTheEditorOverlay) {
    Renderer renderer;
    ASSERT_TRUE(renderer.init());
    const std::vector<float> heights = mountainHeights();
    const GLuint heightTex = test::makeTextureR32F(kMap, kMap, heights);
    const GLuint shadowTex = test::makeTextureR32F(kMap, kMap, shadowMap(heights, 135.0f, 35.0f));
    const std::vector<unsigned char> rgb = colorImage(heights);
    GLuint colorTex = 0;
    glGenTextures(1, &colorTex);
    glBindTexture(GL_TEXTURE_2D, colorTex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kMap, kMap, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Frost on the high ground, so snow layers show on the peaks.
    std::vector<uint8_t> frost(heights.size());
    for (size_t i = 0; i < heights.size(); ++i) frost[i] = heights[i] > 120.0f ? 1 : 0;

    test::PixelTarget target(kImage, kImage);
    auto drawScene = [&](const char* file, float distance = 1.0f) {
        Camera cam = blockCamera(distance);
        target.clear(0, 0, 0);
        renderer.renderSky(cam, kImage, kImage, 135.0f, 35.0f, 0, glm::vec3(1.0f, 0.96f, 0.9f), 1.1f,
                           true, true, glm::vec3(0.7f, 0.78f, 0.88f), 0.0008f);
        renderer.renderVoxels(heightTex, cam, kMap, kMap, 135.0f, 35.0f, kImage, kImage, true, true,
                              true, shadowTex, 0, glm::vec3(1.0f, 0.96f, 0.9f), glm::vec3(0.35f, 0.4f, 0.5f),
                              1.1f, false, 0, true, 0.0008f, 0.002f, glm::vec3(0.7f, 0.78f, 0.88f), 200.0f,
                              0.6f, 0.25f, 32.0f, 0.2f, glm::vec3(0.45f, 0.55f, 0.7f),
                              glm::vec3(0.25f, 0.22f, 0.2f), colorTex);
        expectLitRelief(target);
        savePng(target, file);
    };

    VoxelMeshBuilder cpu;
    VoxelMesh levels[4];
    const int n = cpu.buildMultiLOD(heights.data(), kMap, kMap, true, levels, 0, nullptr, frost.data(), true);
    EXPECT_EQ(n, 3);
    renderer.uploadVoxelMeshLODs(levels, n);
    drawScene("voxel_cpu.png");
    drawScene("voxel_cpu_far.png", 3.0f);  // coarser levels of detail further away

    ProgramTable programs;
    GPUVoxelBuilder gpu;
    ASSERT_TRUE(gpu.init(programs));
    GLuint vbo = 0, ebo = 0;
    std::vector<GpuVoxelLod> gpuLevels;
    ASSERT_TRUE(gpu.buildMultiLOD(heightTex, nullptr, frost.data(), kMap, kMap, true, 3, vbo, ebo, gpuLevels,
                                  true));
    renderer.bindGpuVoxelMeshLODs(vbo, ebo, gpuLevels);
    EXPECT_TRUE(renderer.multiLevel());
    drawScene("voxel_gpu.png");
    renderer.clearVoxelMesh();
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    gpu.shutdown();
    deleteAllPrograms(programs);

    // The mountain editor canvas: heightmap backdrop, ridges and peaks.
    TerrainEditor editor;
    const int32_t a = editor.addPeak({200.0f, kMap - 230.0f});
    const int32_t b = editor.addPeak({320.0f, kMap - 280.0f});
    const int32_t c = editor.addPeak({260.0f, kMap - 360.0f});
    editor.addRidge(a, b);
    editor.addRidge(b, c);
    editor.selectPeak(b);
    editor.dragPeak = c;
    Camera ortho;
    ortho.setMode(Camera::kOrthographic);
    ortho.setOrthoSize(static_cast<float>(kImage), static_cast<float>(kImage));
    ortho.setOrthoCenter(kMap / 2.0f, kMap / 2.0f);
    ortho.setZoom(1.2f);
    target.clear(0.1f, 0.1f, 0.1f);
    renderer.drawHeightmapPanZoom(heightTex, kMap, kMap, ortho, kImage, kImage);
    renderer.drawMountainEditorOverlay(editor, ortho, kImage, kImage, {400.0f, 400.0f}, true, 10.0f, 50.0f, 4);
    expectLitRelief(target, 5.0);  // the backdrop's ramp is gentle below 512 blocks
    savePng(target, "mountain_editor.png");

    glDeleteTextures(1, &colorTex);
    glDeleteTextures(1, &shadowTex);
    glDeleteTextures(1, &heightTex);
    renderer.shutdown();
}

}  // namespace
}  // namespace orvane
