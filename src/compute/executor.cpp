/*
 * Builds, releases and rebuilds the GPU side of the executor. initialize() creates textures,
 * buffer and pool, then the compute context that points at them, and last the programs and node
 * resources that need that context. releaseGpuResources() takes these down and zeroes the names,
 * so it can run again and be followed by a new initialize(). rebuildAfterContextLoss() chains the
 * two around saved CPU data, once glContextUsable() has shown that the GL context still works.
 */
#include "compute/executor.h"

#include <glad/gl.h>

#include <cstdio>
#include <exception>
#include <utility>

#include "app/core/logger.h"
#include "compute/gl_errors.h"
#include "compute/utility_programs.h"
#include "graph/inode.h"
#include "graph/node_records.h"
#include "graph/node_registry.h"

namespace orvane {

namespace {

std::string hex(unsigned value) {
    // Room enough: a 32-bit value has at most 8 digits plus the terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", value);
    return buf;
}

}  // namespace

Executor::Executor() = default;

// Makes GL calls, so the context must still be current when an executor dies.
Executor::~Executor() { releaseGpuResources(); }

// Overwrites the name without deleting an old texture, which is why initialize() expects a fresh
// or released executor.
void Executor::createWorldTexture(unsigned& tex) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // Mutable storage: deleteTexture re-specifies level 0 as 1x1 first.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, width_, height_, 0, GL_RED, GL_FLOAT, nullptr);
    // The default minifying filter wants mipmaps; with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    tex = id;
}

bool Executor::initialize(int width, int height) {
    width_ = width;
    height_ = height;

    // The world size comes from the map editor; it sizes every texture and
    // CPU grid of the executor, so it must be one the GPU can hold.
    GLint maxSize = 0;
    // maxSize stays 0 if the query fails, and then every size is refused below.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) {
        logError("Executor: initialize refused: world size " + std::to_string(width) + "x" + std::to_string(height) +
                 " outside 1.." + std::to_string(maxSize));
        context_.reset();
        return false;
    }

    logInfo("Executor: compiling shadow shaders...");
    try {
        compileShadowShaders();
    } catch (const std::exception& e) {
        logError(std::string("Executor: shader compilation failed: ") + e.what());
        // Nothing may keep using a context made for another initialisation.
        context_.reset();
        return false;
    }
    logDebug("Executor: shadow shaders compiled OK");

    logInfo("Executor: creating textures...");
    createWorldTexture(heightTexture_);
    createWorldTexture(maskTexture_);
    logDebug("Executor: textures created OK");

    logInfo("Executor: creating buffers...");
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    // Zero bytes for now, in step with pointBufferBytes_; binding the name is what makes it a real
    // buffer object.
    glBufferData(GL_SHADER_STORAGE_BUFFER, 0, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    pointBuffer_ = buffer;
    pointBufferBytes_ = 0;
    logDebug("Executor: buffers created OK");

    logInfo("Executor: initializing texture pool...");
    pool_.init(width, height);
    logDebug("Executor: texture pool initialized OK");

    logInfo("Executor: registering node types...");
    // Must come before registeredTypes(), whose list also drives the node loop at the end.
    registerNodeTypes();
    const std::vector<int> types = NodeRegistry::instance().registeredTypes();
    logInfo("Executor: registered " + std::to_string(types.size()) + " node types");

    logInfo("Executor: creating compute context...");
    // The context points at the program table and pool but holds copies of the plain values, so a
    // later change to, say, tilesX_ does not reach it by itself.
    auto ctx = std::make_unique<ComputeContext>();
    ctx->programs = &programs_;
    ctx->pool = &pool_;
    ctx->width = width;
    ctx->height = height;
    ctx->pointBuffer = pointBuffer_;
    ctx->peakCount = peakCount_;
    ctx->seedCount = seedCount_;
    ctx->streamHash = streamHash_;
    ctx->hostHeights = nullptr;
    ctx->validTilesTexture = validTilesTexture_;
    ctx->tilesX = tilesX_;
    ctx->tilesY = tilesY_;
    ctx->tileSize = 128;
    // Hands out a reference into the map; the first request for a type creates an empty record
    // that the node can fill. Capturing this is sound because the executor cannot be copied or
    // moved.
    ctx->typeState = [this](int typeId) -> std::shared_ptr<void>& { return typeStates_[typeId]; };
    ctx->downloadTexture = [this](unsigned tex, std::vector<float>& out) {
        downloadTexToVec(tex, out, width_, height_);
    };
    context_ = std::move(ctx);
    logDebug("Executor: compute context created OK");

    logInfo("Executor: loading utility shaders...");
    // Loaded before the nodes' initGpu, which receives this same context.
    loadUtilityPrograms(*context_);
    logInfo("Executor: loaded 9 utility shaders OK");

    logInfo("Executor: initializing registered nodes...");
    for (int type : types) {
        INode* node = NodeRegistry::instance().find(type);
        if (!node) continue;
        logDebug("Executor: initializing node: " + node->displayName());
        node->initGpu(*context_);
    }
    logDebug("Executor: all nodes initialized OK");
    logInfo("Executor: initialized " + std::to_string(width) + "x" + std::to_string(height));
    return true;
}

void Executor::releaseGpuResources() {
    // Per-type records free their own GPU objects in their destructors; they
    // go before the programs, textures and pool they may refer to.
    typeStates_.clear();
    context_.reset();

    // Tested before the next line empties the table, while it still shows whether programs
    // existed.
    if (!programs_.empty()) gpuMesherProgramsLost_ = true;
    deleteAllPrograms(programs_);
    shadowProgram_ = 0;
    shadowBlurProgram_ = 0;
    aoProgram_ = 0;

    if (pointBuffer_ != 0) {
        GLuint buffer = pointBuffer_;
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
        // Gives up the storage by re-specifying it as empty before the name is deleted.
        glBufferData(GL_SHADER_STORAGE_BUFFER, 0, nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        glDeleteBuffers(1, &buffer);
        pointBuffer_ = 0;
    }
    pointBufferBytes_ = 0;

    deleteTexture(heightTexture_);
    deleteTexture(maskTexture_);
    deleteTexture(validTilesTexture_);
    deleteTexture(shadowTexture_);
    deleteTexture(aoTexture_);

    // Swapping with an empty vector frees the memory, which clear() would keep: a 4096 x 4096
    // world holds 64 MiB of heights.
    std::vector<float>().swap(heights_);
    std::vector<uint8_t>().swap(tileBytes_);
    tilesX_ = 0;
    tilesY_ = 0;

    if (downloadFbo_ != 0) {
        GLuint fbo = downloadFbo_;
        glDeleteFramebuffers(1, &fbo);
        downloadFbo_ = 0;
    }

    pool_.reset();
    validTilesMask_.clear();
    // Drops only this executor's references; rebuildAfterContextLoss() holds its own across the
    // release.
    worldTerrain_.reset();
    worldFrost_.reset();
    lastFinalHash_ = 0;
}

// An injected source wins, then the KHR entry point, then the ARB one. With none of them the
// answer is GL_NO_ERROR, so a reset goes unnoticed here.
unsigned Executor::queryResetStatus() {
    if (resetStatusSource_) return resetStatusSource_();
    if (GLAD_GL_KHR_robustness && glGetGraphicsResetStatus != nullptr) return glGetGraphicsResetStatus();
    if (GLAD_GL_ARB_robustness && glGetGraphicsResetStatusARB != nullptr) return glGetGraphicsResetStatusARB();
    return GL_NO_ERROR;
}

// Only reports; releasing or rebuilding is left to the caller. A guilty reset is logged with
// status=0x8253.
bool Executor::checkContextReset() {
    const unsigned status = queryResetStatus();
    if (status == GL_NO_ERROR) return false;
    const char* reason = "unspecified";
    if (status == GL_GUILTY_CONTEXT_RESET)
        reason = "guilty (this context caused the reset)";
    else if (status == GL_INNOCENT_CONTEXT_RESET)
        reason = "innocent (another context caused the reset)";
    else if (status == GL_UNKNOWN_CONTEXT_RESET)
        reason = "unknown";
    logError("Executor: GPU context reset detected (status=0x" + hex(status) + " - " + reason + ")");
    return true;
}

// A reset context ignores every command until it is re-created: a reset
// still reported, a GL_CONTEXT_LOST error, or a fresh object that does not
// exist all mean that nothing built in it now would be real.
bool Executor::glContextUsable() {
    if (queryResetStatus() != GL_NO_ERROR) return false;
    if (drainGlErrors()) return false;
    GLuint probe = 0;
    glGenTextures(1, &probe);
    // A generated name becomes a texture only when first bound; without this glIsTexture would be
    // false even in a working context.
    glBindTexture(GL_TEXTURE_2D, probe);
    const bool alive = probe != 0 && glIsTexture(probe) == GL_TRUE;
    glBindTexture(GL_TEXTURE_2D, 0);
    if (probe != 0) glDeleteTextures(1, &probe);
    return alive;
}

// Saves the world, releases, checks the context, initializes, then uploads the saved data again.
bool Executor::rebuildAfterContextLoss() {
    logError("Executor: rebuilding GPU resources after context reset...");
    // Taken out first because releaseGpuResources() frees heights_, tileBytes_ and the tile
    // counts.
    std::vector<float> keptHeights = std::move(heights_);
    heights_.clear();
    std::vector<uint8_t> keptTiles = tileBytes_;
    const int keptTilesX = tilesX_;
    const int keptTilesY = tilesY_;
    const int keptWidth = width_;
    const int keptHeight = height_;
    // The world's terrain and frost maps are CPU data from the map editor:
    // a later export sends them back, so they survive the rebuild.
    auto keptTerrain = worldTerrain_;
    auto keptFrost = worldFrost_;

    releaseGpuResources();
    // Put back before the context check, so that both outcomes keep the maps.
    worldTerrain_ = std::move(keptTerrain);
    worldFrost_ = std::move(keptFrost);

    if (!glContextUsable()) {
        // Keep the CPU world so that a new context can take it up again.
        heights_ = std::move(keptHeights);
        tileBytes_ = std::move(keptTiles);
        tilesX_ = keptTilesX;
        tilesY_ = keptTilesY;
        logError("Executor: rebuildAfterContextLoss: the GL context is lost; GPU resources released, "
                 "no rebuild is possible in this context");
        return false;
    }

    if (!initialize(keptWidth, keptHeight)) {
        logError("Executor: rebuildAfterContextLoss: initialize() failed");
        return false;
    }
    // Uploading needs the textures that initialize() has just made; an empty vector means no
    // heights were loaded.
    if (!keptHeights.empty()) {
        uploadHeights(keptHeights);
    }
    if (!keptTiles.empty() && keptTilesX > 0 && keptTilesY > 0) setValidTiles(keptTiles, keptTilesX, keptTilesY);
    outputChanged_ = true;
    // Back to the starting values, which are no real light angles, so the next shadow pass cannot
    // take the light as unchanged and skip the new, empty maps.
    lastAzimuth_ = -999.0f;
    lastElevation_ = -999.0f;
    lastFinalHash_ = 0;
    logInfo("Executor: GPU resources rebuilt successfully");
    return true;
}

}  // namespace orvane
