// 2-D overlays of the editor canvases: heightmap backdrops with the "editor"
// program and the mountain editor's ridges and peaks with "primitive".
#include "render/camera.h"
#include "render/renderer.h"
#include "ui/model/terrain_editor.h"

#include <glad/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <vector>

namespace orvane {
namespace {

// Draws flat shapes over whatever is already in the current target, with draw order rather than
// depth deciding what ends up on top. Both drawing paths sit between beginOverlay and endOverlay.
// The pan and zoom version only turns the camera into a pixel rectangle and passes it to the plain
// rectangle draw. The mountain overlay instead works in editor coordinates through the camera's
// projection: ridges first, then the line being dragged, then the peak discs, which therefore
// cover the line ends. It draws nothing until buildCircleMesh has made the disc.
constexpr int kCircleSegments = 32;
constexpr int kCircleVertices = kCircleSegments + 2;  // centre + closed rim
constexpr float kPeakRadiusPx = 10.0f;
constexpr float kRidgeLineWidth = 3.0f;
// Number of points asked for per ridge. The upload and the draw use the size of the path that
// comes back, so they follow whatever length is returned.
constexpr int kRidgePathPoints = 64;

void beginOverlay(unsigned program) {
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program);
}

// Depth testing stays off and the program stays bound, so a later 3-D pass has to set both itself,
// as renderVoxels does.
void endOverlay() {
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

}  // namespace

void Renderer::buildCircleMesh() {
    std::vector<float> v;
    v.reserve(2 * kCircleVertices);
    v.push_back(0.0f);
    v.push_back(0.0f);
    // The end is inclusive, giving 33 rim points. The last, at a full turn, repeats the first and
    // closes the fan; with the centre that makes the 34 vertices of kCircleVertices.
    for (int i = 0; i <= kCircleSegments; ++i) {
        const double a = static_cast<double>(i) * 2.0 * 3.14159265358979323846 / kCircleSegments;
        v.push_back(static_cast<float>(std::cos(a)));
        v.push_back(static_cast<float>(std::sin(a)));
    }
    // A repeated call replaces the old objects instead of leaking them.
    if (circleVao_) glDeleteVertexArrays(1, &circleVao_);
    if (circleVbo_) glDeleteBuffers(1, &circleVbo_);
    glGenVertexArrays(1, &circleVao_);
    glGenBuffers(1, &circleVbo_);
    glBindVertexArray(circleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, circleVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // The stride of 8 bytes is one x, y pair of floats. This call records the buffer bound to
    // GL_ARRAY_BUFFER in the vertex array, so both must be bound here.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Renderer::drawHeightmapOverlay(unsigned heightTexture, float x, float y, float width,
                                    float height, int targetWidth, int targetHeight) {
    if (!editorProgram_ || !overlayVao_) return;
    beginOverlay(editorProgram_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, heightTexture);
    // A sampler uniform takes the texture unit number, here 0 to match GL_TEXTURE0, not the
    // texture's name.
    glUniform1i(glGetUniformLocation(editorProgram_, "u_heightTex"), 0);
    glUniform1f(glGetUniformLocation(editorProgram_, "u_heightOffset"), 0.0f);
    glUniform1f(glGetUniformLocation(editorProgram_, "u_invHeightScale"), 1.0f / 512.0f);
    glUniform2f(glGetUniformLocation(editorProgram_, "u_screenSize"),
                static_cast<float>(targetWidth), static_cast<float>(targetHeight));
    glUniform2f(glGetUniformLocation(editorProgram_, "u_pos"), x, y);
    glUniform2f(glGetUniformLocation(editorProgram_, "u_size"), width, height);
    glBindVertexArray(overlayVao_);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    endOverlay();
}

void Renderer::drawHeightmapPanZoom(unsigned heightTexture, int terrainWidth, int terrainHeight,
                                    const Camera& camera, int targetWidth, int targetHeight) {
    // Example: an 800 x 600 target, a 512 x 512 terrain, centre (256, 256) and zoom 1 give left
    // 400 - 256 = 144 and top 300 + 256 - 512 = 44, so the map sits in the middle.
    const float z = camera.zoom();
    const float cx = camera.orthoCenter().x, cy = camera.orthoCenter().y;
    const float w = static_cast<float>(targetWidth), h = static_cast<float>(targetHeight);
    const float W = static_cast<float>(terrainWidth), H = static_cast<float>(terrainHeight);
    // Editor point (X, Y) lands at pixel (w/2 + (X − cx)·z, h/2 − (Y − cy)·z),
    // so the rectangle's top edge is editor y = H, where texture row 0 goes.
    drawHeightmapOverlay(heightTexture, w * 0.5f - cx * z, h * 0.5f + cy * z - H * z, W * z, H * z,
                         targetWidth, targetHeight);
}

void Renderer::drawMountainEditorOverlay(const TerrainEditor& editor, const Camera& camera,
                                         int /*targetWidth*/, int /*targetHeight*/,
                                         const glm::vec2& mouse, bool ridgeDrag,
                                         float pathAmplitude, float pathScale, int pathOctaves) {
    if (!primitiveProgram_ || !lineVao_ || !circleVao_) return;
    beginOverlay(primitiveProgram_);
    const GLint uProjection = glGetUniformLocation(primitiveProgram_, "u_projection");
    const GLint uOffset = glGetUniformLocation(primitiveProgram_, "u_offset");
    const GLint uScale = glGetUniformLocation(primitiveProgram_, "u_scale");
    const GLint uColor = glGetUniformLocation(primitiveProgram_, "u_color");
    const glm::mat4 projection = camera.projectionMatrix();
    glUniformMatrix4fv(uProjection, 1, GL_FALSE, glm::value_ptr(projection));
    glLineWidth(kRidgeLineWidth);

    glBindVertexArray(lineVao_);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
    for (const Ridge& ridge : editor.ridges) {
        // A ridge is skipped when either of its end peaks can no longer be found.
        if (!editor.findPeak(ridge.peakA) || !editor.findPeak(ridge.peakB)) continue;
        const std::vector<glm::vec2> path = editor.noisyRidgePath(
            ridge, kRidgePathPoints, pathAmplitude, pathScale, pathOctaves);
        if (path.size() < 2) continue;
        const int64_t bytes = static_cast<int64_t>(path.size() * sizeof(glm::vec2));
        // The buffer only grows. A path of 64 points needs 512 bytes: a smaller store is
        // reallocated once, and later paths of that size just overwrite it.
        if (bytes > lineBufferCapacity_) {
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), path.data(),
                         GL_DYNAMIC_DRAW);
            lineBufferCapacity_ = bytes;
        } else {
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), path.data());
        }
        glUniform2f(uOffset, 0.0f, 0.0f);
        glUniform1f(uScale, 1.0f);
        glUniform4f(uColor, 1.0f, 0.8f, 0.2f, 0.9f);
        glDrawArrays(GL_LINE_STRIP, 0, static_cast<GLsizei>(path.size()));
    }

    // The mouse position goes through the same projection as the peaks with no offset, so it must
    // be in editor coordinates, not pixels.
    if (ridgeDrag) {
        if (const Peak* from = editor.findPeak(editor.dragPeak)) {
            // The buffer always holds at least the 16 bytes it was made with.
            const float line[4] = {from->x, from->y, mouse.x, mouse.y};
            glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(line), line);
            glUniform2f(uOffset, 0.0f, 0.0f);
            glUniform1f(uScale, 1.0f);
            glUniform4f(uColor, 1.0f, 0.5f, 0.0f, 0.6f);
            glDrawArrays(GL_LINES, 0, 2);
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    glLineWidth(1.0f);
    glBindVertexArray(circleVao_);
    // Dividing by the zoom cancels the projection's scaling: at zoom 2 the radius is 5 editor
    // units, which is again 10 pixels.
    const float scale = kPeakRadiusPx / camera.zoom();
    for (const Peak& peak : editor.peaks) {
        glUniform2f(uOffset, peak.x, peak.y);
        glUniform1f(uScale, scale);
        if (peak.id == editor.selectedPeak)
            glUniform4f(uColor, 1.0f, 0.3f, 0.3f, 1.0f);
        else
            glUniform4f(uColor, 1.0f, 1.0f, 0.3f, 1.0f);
        glDrawArrays(GL_TRIANGLE_FAN, 0, kCircleVertices);
    }
    endOverlay();
}

}  // namespace orvane
