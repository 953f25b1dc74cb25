/*
 * Supplies the OpenGL and shader groundwork for nodes: small textures, GPU pacing, the min/max
 * reduction, shader text lookup, parameter declarations and the choice of input maps. Pacing rests
 * on FenceRing, a circular buffer of sync objects that dispatchTiled fills with one fence per row
 * of tiles. Its functions call OpenGL directly, so a context must be current.
 */
#include "nodes/node_common.h"

#include <glad/gl.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "compute/texture_pool.h"
#include "embedded_shaders.h"
#include "graph/node_records.h"

namespace orvane {

unsigned createR32FTexture(int width, int height) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, width, height, 0, GL_RED, GL_FLOAT, nullptr);
    // Only level 0 is allocated, and OpenGL's default minifying filter expects mipmaps, so without
    // this the texture would be incomplete for sampling. The active unit's 2D binding is 0
    // afterwards.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

unsigned create1x1R32ITexture() {
    GLuint tex = 0;
    const GLint zero = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Integer formats need the GL_RED_INTEGER transfer format and cannot be filtered linearly.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32I, 1, 1, 0, GL_RED_INTEGER, GL_INT, &zero);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

// Holding capacity between 1 and 8 keeps the modulo below from dividing by zero and each index
// inside slots_.
FenceRing::FenceRing(int capacity) : capacity_(std::clamp(capacity, 1, kMaxCapacity)) {}

FenceRing::~FenceRing() {
    // Outstanding fences are only deleted, not waited for.
    for (int i = 0; i < count_; ++i) {
        // Walks from the oldest fence to the newest; the added capacity keeps the sum from going
        // negative. With capacity 3, head_ 1 and count_ 2, it visits slots 2 and 0.
        const int slot = (head_ - count_ + i + capacity_ * 2) % capacity_;
        glDeleteSync(static_cast<GLsync>(slots_[slot]));
    }
}

void FenceRing::wait() {
    if (count_ < capacity_) return;
    // The ring is full here, so this is the same slot as head_, the one push() fills next.
    const int oldest = (head_ - count_ + capacity_) % capacity_;
    auto sync = static_cast<GLsync>(slots_[oldest]);
    // The flush bit sends the fence to the GPU; waiting without a timeout on an unflushed fence
    // might never end.
    glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
    glDeleteSync(sync);
    slots_[oldest] = nullptr;
    --count_;
}

void FenceRing::push() {
    wait();  // never overwrite a live fence
    slots_[head_] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    head_ = (head_ + 1) % capacity_;
    ++count_;
}

void FenceRing::drain() {
    while (count_ > 0) {
        const int oldest = (head_ - count_ + capacity_) % capacity_;
        auto sync = static_cast<GLsync>(slots_[oldest]);
        glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        glDeleteSync(sync);
        slots_[oldest] = nullptr;
        --count_;
    }
}

// A width of 2500 with tiles of 1024 gives x = 0, 1024 and 2048, the last tile 452 wide. With two
// rows in flight, the third row waits for the first. An empty grid or a tile size of 0 or less
// issues nothing.
void dispatchTiled(int width, int height, int tileSize, int rowsInFlight,
                   const std::function<void(int, int, int, int)>& tile) {
    if (width <= 0 || height <= 0 || tileSize <= 0) return;
    FenceRing ring(rowsInFlight);
    for (int ty = 0; ty < height; ty += tileSize) {
        ring.wait();
        for (int tx = 0; tx < width; tx += tileSize)
            tile(tx, ty, std::min(tileSize, width - tx), std::min(tileSize, height - ty));
        ring.push();
    }
    ring.drain();
}

void runMinMaxReduction(unsigned program, unsigned terrain, unsigned minTex, unsigned maxTex,
                        int width, int height) {
    // Each start value loses to any real height, so the first one counted replaces both.
    const GLint lo = INT_MAX, hi = INT_MIN;
    clearTexture(minTex, 0, GL_RED_INTEGER, GL_INT, &lo);
    clearTexture(maxTex, 0, GL_RED_INTEGER, GL_INT, &hi);
    // The resets must land before the program starts updating the two texels.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
    glUseProgram(program);
    glBindImageTexture(0, terrain, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, minTex, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32I);
    glBindImageTexture(2, maxTex, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32I);
    dispatchComputeGrid(width, height);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}

// Throws rather than returning null, so callers can build a std::string from the result directly.
const char* nodeShaderSource(const char* path) {
    const std::string key = std::string("nodes/") + path;
    const char* text = shaders::find(key);
    if (!text) throw std::runtime_error("Shader source missing: " + key);
    return text;
}

std::string nodeShaderWithCurve(const char* path) {
    std::string source = nodeShaderSource(path);
    const char* curve = nodeShaderSource("shared/evaluate_curve.glsl");
    const size_t lineEnd = source.find('\n');
    // GLSL wants #version ahead of other code, so the curve goes in just after the first line
    // break.
    const size_t at = lineEnd == std::string::npos ? source.size() : lineEnd + 1;
    source.insert(at, std::string(curve) + "\n");
    return source;
}

ParamDesc makeParam(const char* key, const char* label, int kind, float def, float lo, float hi, float step,
                    const char* group) {
    ParamDesc d;
    d.key = key;
    d.label = label;
    d.kind = kind;
    d.defaultValue = def;
    d.minValue = lo;
    d.maxValue = hi;
    d.step = step;
    d.group = group;
    return d;
}

InputMaps inputMaps(const NodeInputs& inputs) {
    InputMaps maps{inputs.terrainFallback, inputs.frostFallback, inputs.terrainFallbackStandIn,
                   inputs.frostFallbackStandIn};
    auto up = inputs.upstreamStreams.find("In");
    if (up == inputs.upstreamStreams.end()) return maps;
    if (up->second.textures) {
        maps.terrain = up->second.textures;
        maps.terrainStandIn = up->second.texturesStandIn;
    }
    if (up->second.frost) {
        maps.frost = up->second.frost;
        maps.frostStandIn = up->second.frostStandIn;
    }
    return maps;
}

}  // namespace orvane
