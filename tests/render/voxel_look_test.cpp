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
#include "look_scene.h"

#include <lodepng.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#ifndef ORVANE_RENDER_LOOK_DIR
// Used when the build does not define the directory; the pictures then land in the working
// directory of the test process.
#define ORVANE_RENDER_LOOK_DIR "."
#endif

namespace orvane {
namespace {

// Side of the square pictures in pixels. The render target, the viewport sizes passed to the
// renderer and the orthographic view all take it, so they stay in agreement.
constexpr int kImage = 512;

using namespace test::look;

// The directory is created first because lodepng does not create missing folders. A failed write
// is a non-fatal failure that prints the path, so the remaining pictures are still produced.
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
        // Four bytes per pixel, of which the alpha byte is left out of the brightness.
        const double l = (img[i] + img[i + 1] + img[i + 2]) / 3.0;
        sum += l;
        sumSq += l * l;
    }
    const double n = static_cast<double>(img.size() / 4);
    // Mean of the squares minus the square of the mean. Half the pixels at 20 and half at 60 give
    // a mean of 40 and 2000 - 1600 = 400, so a deviation of 20, which passes both default limits.
    // For an evenly coloured picture rounding can push the difference just below zero, and the
    // clamp keeps the root from becoming NaN.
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
    // The rows are tightly packed at three bytes per pixel, so their length need not be a multiple
    // of the default alignment of four. The default is put back after the upload because it is
    // context state that later uploads share.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kMap, kMap, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Only level 0 is uploaded, and the default minifying filter expects mipmaps, without which
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Frost on the high ground, so snow layers show on the peaks.
    std::vector<uint8_t> frost(heights.size());
    for (size_t i = 0; i < heights.size(); ++i) frost[i] = heights[i] > 120.0f ? 1 : 0;

    test::PixelTarget target(kImage, kImage);
    // Draws whichever mesh the renderer currently holds, so a mesh must be uploaded or bound
    // before each call. The angles 135 and 35 repeat those given to shadowMap above; change them
    // together or the shadows no longer match the light.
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
        // This check is non-fatal, so a picture that fails it is still saved for inspection.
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
    // Asks for three levels, the count expected from the CPU mesher above. The two buffers come
    // back through vbo and ebo and are deleted by this test once the renderer has cleared its
    // mesh.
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
    // One peak is selected and another marked as dragged, so the overlay is drawn with both states
    // present.
    editor.selectPeak(b);
    editor.dragPeak = c;
    Camera ortho;
    ortho.setMode(Camera::kOrthographic);
    ortho.setOrthoSize(static_cast<float>(kImage), static_cast<float>(kImage));
    ortho.setOrthoCenter(kMap / 2.0f, kMap / 2.0f);
    ortho.setZoom(1.2f);
    // This grey is about 26 of 255, so a canvas left undrawn fails both the brightness and the
    // deviation check.
    target.clear(0.1f, 0.1f, 0.1f);
    // The backdrop goes first so that the overlay lands on top, and both take the same camera so
    // that they line up.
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
