#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/fnv1a.h"
#include "app/core/logger.h"
#include "compute/executor.h"
#include "compute/gl_errors.h"
#include "graph/inode.h"
#include "graph/node_graph.h"
#include "graph/node_records.h"
#include "graph/node_registry.h"

namespace orvane {

namespace {

// Rows per transfer call. A grid of 4097 rows takes five calls, the last with a single row.
constexpr int kStripRows = 1024;
// Type id that warmInputStreams looks for in the graph and in the registry.
constexpr int kInputType = 9;

// Gives upper-case digits without a prefix, so callers write the 0x themselves: 1282 becomes 502.
// A 32-bit value needs at most eight digits and the NUL, which fits the buffer.
std::string hex(unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", value);
    return buf;
}

uint64_t fnv1aBytes(const uint8_t* data, size_t size) { return fnv1a(kFnvOffsetBasis, data, size); }

// The Mountain program's per-group bound rises fastest when the highest cones
// come first, so the points it reads (the first `seedCount` whole records of
// x, y, height, slope) go up ordered by height, highest first; equal heights
// keep their order and a NaN height goes last. The envelope is a maximum, so
// the order changes no result, and the stream's hash is taken from the
// caller's bytes as they came.
std::vector<uint8_t> highestPointsFirst(const uint8_t* bytes, size_t byteCount, int seedCount) {
    constexpr size_t kRecord = 4 * sizeof(float);
    std::vector<uint8_t> out(bytes, bytes + byteCount);
    // Only whole records count. With 40 bytes and a seedCount of 5 there are two points, and the
    // last 8 bytes stay where they are.
    const size_t points = seedCount > 0 ? std::min(byteCount / kRecord, static_cast<size_t>(seedCount)) : 0;
    if (points < 2) return out;
    auto heightOf = [&](size_t i) {
        float h;
        // The height is the third float, at byte 8 of the record. It is copied out because a byte
        // pointer need not be aligned for float.
        std::memcpy(&h, bytes + i * kRecord + 2 * sizeof(float), sizeof h);
        return h;
    };
    std::vector<size_t> order(points);
    for (size_t i = 0; i < points; ++i) order[i] = i;
    // Heights 3, NaN, 7, 3 give the order 2, 0, 3, 1. The NaN test keeps this a valid ordering for
    // the sort: with a plain comparison NaN would count as equal to every number, although the
    // numbers differ among themselves.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const float ha = heightOf(a), hb = heightOf(b);
        if (std::isnan(hb)) return !std::isnan(ha);
        return ha > hb;
    });
    // Records are read from the caller's bytes and not from out, whose records are being
    // overwritten in this loop.
    for (size_t i = 0; i < points; ++i) std::memcpy(out.data() + i * kRecord, bytes + order[i] * kRecord, kRecord);
    return out;
}

// Widens before multiplying, since 65536 x 65536 does not fit an int. A zero or negative side
// gives 0, which callers treat as an empty grid.
size_t cellCount(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// Uploads rows [0, height) of a tightly packed float grid in strips.
void uploadStrips(const float* data, int width, int height) {
    // Writes to the texture bound by the caller, who also sets the unpack alignment. At width 512
    // the second strip starts 524288 floats into the data.
    for (int y = 0; y < height; y += kStripRows) {
        const int rows = std::min(kStripRows, height - y);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, rows, GL_RED, GL_FLOAT,
                        data + static_cast<size_t>(y) * static_cast<size_t>(width));
    }
}

// Reads from the framebuffer bound for reading, so the caller must have attached the texture and
// set the pack alignment. data needs room for width x height floats.
void readStrips(float* data, int width, int height) {
    for (int y = 0; y < height; y += kStripRows) {
        const int rows = std::min(kStripRows, height - y);
        glReadPixels(0, y, width, rows, GL_RED, GL_FLOAT, data + static_cast<size_t>(y) * static_cast<size_t>(width));
    }
}

}  // namespace

// The flag makes the next computeShadows run even if the light has not moved; uploadHeights alone
// leaves it untouched.
void Executor::setHeightData(const std::vector<float>& heights) {
    uploadHeights(heights);
    outputChanged_ = true;
}

void Executor::uploadHeights(const std::vector<float>& heights) {
    if (heights.empty()) return;
    // A grid of another size would be read past its end by the upload.
    if (heights.size() != cellCount(width_, height_)) {
        logError("Executor: uploadHeights size mismatch (" + std::to_string(heights.size()) + " values for " +
                 std::to_string(width_) + "x" + std::to_string(height_) + ")");
        return;
    }
    // The copy is stored before the texture test, so warmInputStreams has heights to work with
    // even when no height texture exists.
    heights_ = heights;
    if (heightTexture_ == 0) return;
    glBindTexture(GL_TEXTURE_2D, heightTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    uploadStrips(heights_.data(), width_, height_);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Accepts more values than the grid needs and sends the first width x height of them, whereas
// uploadHeights demands an exact match. Nothing is stored on the CPU side.
void Executor::uploadVecToTex(const std::vector<float>& data, unsigned tex, int width, int height) {
    if (data.empty() || tex == 0) return;
    if (data.size() < cellCount(width, height)) {
        logError("Executor: uploadVecToTex data too small (" + std::to_string(data.size()) + " values for " +
                 std::to_string(width) + "x" + std::to_string(height) + ")");
        return;
    }
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    uploadStrips(data.data(), width, height);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Executor::setPointStream(const std::vector<uint8_t>& bytes, int peakCount, int seedCount) {
    setPointStream(bytes.data(), bytes.size(), peakCount, seedCount);
}

// The counts and the hash are stored even when there is no buffer to fill. An empty stream leaves
// the buffer's contents alone and sets the hash to 0.
void Executor::setPointStream(const void* data, size_t byteCount, int peakCount, int seedCount) {
    peakCount_ = peakCount;
    seedCount_ = seedCount;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Rounds down to whole 4-byte words: 18 bytes become 16.
    const size_t n = byteCount & ~static_cast<size_t>(3);
    if (pointBuffer_ != 0 && byteCount > 0) {
        const std::vector<uint8_t> ordered = highestPointsFirst(bytes, n, seedCount);
        // A stream of the same size overwrites the buffer in place and keeps its id. Another size
        // replaces the buffer, so pointBuffer_ can change here and its id should not be held
        // across calls.
        if (static_cast<int64_t>(n) == pointBufferBytes_) {
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, pointBuffer_);
            glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(n), ordered.data());
        } else {
            GLuint buffer = pointBuffer_;
            glDeleteBuffers(1, &buffer);
            glGenBuffers(1, &buffer);
            pointBuffer_ = buffer;
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
            glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(n), ordered.data(), GL_DYNAMIC_DRAW);
            pointBufferBytes_ = static_cast<int64_t>(n);
        }
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    }
    // Covers the rounded length, so the one to three bytes cut off above do not affect the hash.
    // warmInputStreams feeds this value into the node's key.
    streamHash_ = byteCount == 0 ? 0 : fnv1aBytes(bytes, n);
    // The context holds its own copies of these values, which must follow each change here.
    if (context_) {
        context_->peakCount = peakCount_;
        context_->seedCount = seedCount_;
        context_->streamHash = streamHash_;
    }
}

void Executor::setValidTiles(const std::vector<uint8_t>& bytes, int tilesX, int tilesY) {
    // The tile counts come from the map editor; a map shorter than they say
    // would be read past its end by the texture upload.
    if (tilesX <= 0 || tilesY <= 0 || bytes.size() < static_cast<size_t>(tilesX) * static_cast<size_t>(tilesY)) {
        logError("ValidTiles: rejected " + std::to_string(tilesX) + "x" + std::to_string(tilesY) + " tile map (" +
                 std::to_string(bytes.size()) + " bytes)");
        return;
    }
    // Reached only with a valid map. A rejected one returns above and leaves the earlier map,
    // texture and counts in use.
    tilesX_ = tilesX;
    tilesY_ = tilesY;
    tileBytes_ = bytes;

    // Frees the old texture before the new one is made; this also sets validTilesTexture_ to 0
    // until the new id is stored.
    deleteTexture(validTilesTexture_);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Rows are tightly packed bytes. With the default alignment of 4, a map 6 tiles wide would be
    // read as if each row took 8 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, tilesX, tilesY, 0, GL_RED, GL_UNSIGNED_BYTE, tileBytes_.data());
    // One texel stands for one tile, so nearest filtering keeps neighbouring tiles from blending.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    validTilesTexture_ = tex;

    if (context_) {
        context_->validTilesTexture = validTilesTexture_;
        context_->tilesX = tilesX_;
        context_->tilesY = tilesY_;
    }
    // The CPU mask gets the same map and the same tile size of 128 that computeShadows passes to
    // its shaders; the two have to agree.
    validTilesMask_.update(width_, height_, &tileBytes_, 128, tilesX, tilesY);
    logInfo("ValidTiles: uploaded " + std::to_string(tilesX) + "x" + std::to_string(tilesY) + " tile map (" +
            std::to_string(bytes.size()) + " bytes)");
}

void Executor::setWorldTerrain(std::shared_ptr<std::vector<uint8_t>>& terrain) { worldTerrain_ = std::move(terrain); terrain.reset(); }

// Same hand-over as setWorldTerrain, with the size checked in frostFallback.
void Executor::setWorldFrost(std::shared_ptr<std::vector<uint8_t>>& frost) { worldFrost_ = std::move(frost); frost.reset(); }

namespace {
std::shared_ptr<const std::vector<uint8_t>> worldOrStandIn(const std::shared_ptr<std::vector<uint8_t>>& world,
                                                           std::shared_ptr<std::vector<uint8_t>> standIn,
                                                           size_t cells, bool& isStandIn) {
    isStandIn = !(world && cells > 0 && world->size() == cells);
    if (!isStandIn) return world;
    return standIn;
}
}  // namespace

std::shared_ptr<const std::vector<uint8_t>> Executor::terrainFallback(bool& standIn) {
    validTilesMask_.update(width_, height_, tileBytes_.empty() ? nullptr : &tileBytes_, 128, tilesX_, tilesY_);
    return worldOrStandIn(worldTerrain_, validTilesMask_.terrainFallback(), cellCount(width_, height_), standIn);
}

std::shared_ptr<const std::vector<uint8_t>> Executor::frostFallback(bool& standIn) {
    validTilesMask_.update(width_, height_, tileBytes_.empty() ? nullptr : &tileBytes_, 128, tilesX_, tilesY_);
    return worldOrStandIn(worldFrost_, validTilesMask_.frostFallback(), cellCount(width_, height_), standIn);
}

// Fills the first Input node's outputs from the data held here. It does nothing without stored
// heights, with an empty grid or when the graph has no such node.
void Executor::warmInputStreams(NodeGraph& graph) {
    const size_t cells = cellCount(width_, height_);
    if (heights_.empty() || cells == 0) return;
    GraphNode* input = nullptr;
    for (auto& node : graph.nodes) {
        if (node.typeId == kInputType) {
            input = &node;
            break;
        }
    }
    if (!input) return;

    // The key a graph run computes for a node without fresh upstream keys:
    // no input hashes, the executor's stream hash as the extra value.
    uint64_t key = 0;
    if (INode* type = NodeRegistry::instance().find(kInputType))
        key = type->hash(input->params, input->stringParams, input->curveParams, {}, streamHash_);

    StreamBundle& out = input->streamOutputs;
    // The node gets its own copy of the heights, so a later uploadHeights does not alter what the
    // graph holds.
    out.heights = std::make_shared<std::vector<float>>(heights_);
    out.width = width_;
    out.height = height_;
    out.textures = terrainFallback(out.texturesStandIn);
    out.frost = frostFallback(out.frostStandIn);
    // Key and flag belong together: cached marks the outputs as present, and storedHash says which
    // inputs they belong to.
    input->storedHash = key;
    input->cached = true;

    // The sum is only for the log line. It also counts streams that were already in the bundle and
    // were not set here.
    size_t total = 0;
    if (out.heights) total += out.heights->size() * sizeof(float);
    if (out.textures) total += out.textures->size();
    if (out.frost) total += out.frost->size();
    if (out.mask) total += out.mask->size() * sizeof(float);
    for (const auto& e : out.extraFloats)
        if (e.second) total += e.second->size() * sizeof(float);
    for (const auto& e : out.extraBytes)
        if (e.second) total += e.second->size();
    logInfo("Executor: warmed Input node streams (" + std::to_string(total) + " bytes, textures=" +
            (out.textures ? "yes" : "no") + ", frost=" + (out.frost ? "yes" : "no") + ")");
}

// Reads a float texture back through a framebuffer that is created on first use and kept in
// downloadFbo_. out is resized to width x height, and an empty grid returns before any GL call.
void Executor::downloadTexToVec(unsigned tex, std::vector<float>& out, int width, int height) {
    out.resize(cellCount(width, height));
    if (out.empty()) return;
    drainGlErrors();
    if (downloadFbo_ == 0) {
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        downloadFbo_ = fbo;
    }
    // Makes earlier shader writes to the texture visible to the framebuffer read below.
    glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
    // The caller's read framebuffer is remembered here and bound again at the end, on the
    // incomplete path too.
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, downloadFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    const GLenum status = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        readStrips(out.data(), width, height);
        const GLenum err = glGetError();
        if (err != GL_NO_ERROR)
            logError("Executor: downloadTexToVec glReadPixels error=0x" + hex(err) + " (tex=" + std::to_string(tex) +
                     " size=" + std::to_string(width) + "x" + std::to_string(height) + ")");
    } else {
        logError("Executor: downloadTexToVec incomplete FBO status=0x" + hex(status));
    }
    // Detached because downloadFbo_ outlives this call and would otherwise keep referring to a
    // texture its owner may delete.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
}

// Reads a signed 8-bit integer texture into bytes. The bit pattern is kept, so a texel of -1
// arrives as 255.
void Executor::downloadR8ITexToVec(unsigned tex, std::vector<uint8_t>& out, int width, int height) {
    out.resize(cellCount(width, height));
    if (out.empty()) return;
    drainGlErrors();
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    // Rows are written without padding, which is what the vector's size of one byte per cell
    // allows for.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, tex);
    // glGetTexImage writes the whole level: a texture of another size would
    // overrun the vector.
    GLint texW = 0, texH = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texW);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texH);
    if (texW != width || texH != height) {
        glBindTexture(GL_TEXTURE_2D, 0);
        logError("Executor: downloadR8ITexToVec size mismatch (tex=" + std::to_string(tex) + " is " +
                 std::to_string(texW) + "x" + std::to_string(texH) + ", expected " + std::to_string(width) + "x" +
                 std::to_string(height) + ")");
        return;
    }
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const GLenum err = glGetError();
    if (err != GL_NO_ERROR) logError("Executor: downloadR8ITexToVec error=0x" + hex(err));
}

// Reads maskTexture_ at the world size through a framebuffer made for this call. An empty out
// tells the caller that there was no mask to read. The read binding is 0 afterwards.
void Executor::downloadMaskData(std::vector<float>& out) {
    if (maskTexture_ == 0) {
        logError("Executor: downloadMaskData called but maskTexture_ is 0");
        out.clear();
        return;
    }
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, maskTexture_, 0);
    const GLenum status = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        logError("Executor: downloadMaskData framebuffer incomplete status=0x" + hex(status));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        // Whatever the caller passed in is not the mask: an export of it
        // would send stale data as if the read had worked.
        out.clear();
        return;
    }
    // Sized only after the framebuffer has proved complete, so the failure paths can hand back an
    // empty vector.
    out.resize(cellCount(width_, height_));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);  // float rows: no padding, whatever was set before
    readStrips(out.data(), width_, height_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
}

}  // namespace orvane
