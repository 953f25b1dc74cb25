/*
 * Looks up embedded shader text and runs a compute program over a grid in 128-cell tiles, holding
 * back the CPU so that only a few tile rows are queued on the GPU at once.
 */
#include <glad/gl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "compute/utility_programs.h"
#include "embedded_shaders.h"

namespace orvane {

const char* computeShaderSource(const char* fileName) {
    const std::string key = std::string("compute/") + fileName;
    const char* text = shaders::find(key);
    if (!text) throw std::runtime_error("Shader source missing: " + key);
    return text;
}

// Uses the program already bound. With 1000 rows there are 8 tile rows; the sixth first waits for
// the first one's fence.
void dispatchTiledGrid(int width, int height, int tileOffsetXLoc, int tileOffsetYLoc) {
    constexpr int kTile = 128;
    constexpr int kRing = 5;
    GLsync ring[kRing] = {};
    int slot = 0;
    int rowsIssued = 0;
    for (int y = 0; y < height; y += kTile) {
        if (rowsIssued >= kRing && ring[slot]) {
            glClientWaitSync(ring[slot], GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
            glDeleteSync(ring[slot]);
            ring[slot] = nullptr;
        }
        const int rows = std::min(height - y, kTile);
        for (int x = 0; x < width; x += kTile) {
            const int cols = std::min(width - x, kTile);
            glUniform1i(tileOffsetXLoc, x);
            glUniform1i(tileOffsetYLoc, y);
            // Rounded up at 16 cells per group: a 44-cell remainder takes 3 groups.
            glDispatchCompute(static_cast<GLuint>((cols + 15) / 16), static_cast<GLuint>((rows + 15) / 16), 1);
        }
        ring[slot] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        slot = (slot + 1) % kRing;
        ++rowsIssued;
    }
    // Waits for the remaining rows, so the GPU has finished them all on return.
    for (GLsync& fence : ring) {
        if (!fence) continue;
        glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        glDeleteSync(fence);
        fence = nullptr;
    }
}

}  // namespace orvane
