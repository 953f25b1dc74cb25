/*
 * Computes a shadow map and an ambient occlusion map from the height texture with three compute
 * programs. compileShadowShaders has to run first, because it fills in the program ids and uniform
 * locations that computeShadows uses. computeShadows then runs the ray march, blurs its result in
 * two passes through a texture borrowed from pool_, and computes occlusion last. outputChanged_
 * ties the methods together: releasing either map sets it, and a completed call to computeShadows
 * leaves it cleared.
 */
#include <glad/gl.h>

#include <vector>

#include "app/core/logger.h"
#include "compute/executor.h"
#include "compute/utility_programs.h"

namespace orvane {

namespace {

// Rows sent per upload call, which also bounds the size of the CPU buffer that fillWithOnes
// allocates.
constexpr int kStripRows = 1024;

// One strip of ones is reused for the whole texture. A height of 2500 takes three uploads, at rows
// 0, 1024 and 2048, and the last one sends 452 rows.
void fillWithOnes(unsigned tex, int width, int height) {
    if (width <= 0 || height <= 0) return;
    std::vector<float> ones(static_cast<size_t>(width) * kStripRows, 1.0f);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (int y = 0; y < height; y += kStripRows) {
        const int rows = std::min(kStripRows, height - y);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, rows, GL_RED, GL_FLOAT, ones.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

// compileComputeProgram throws on failure, so the lookup at the end runs only when all three
// programs exist. Locations belong to one linked program and must be fetched again after each
// rebuild.
void Executor::compileShadowShaders() {
    shadowProgram_ = compileComputeProgram(programs_, "shadow_ray_march", computeShaderSource("shadow_ray_march.comp"));
    shadowBlurProgram_ = compileComputeProgram(programs_, "shadow_blur", computeShaderSource("shadow_blur.comp"));
    aoProgram_ = compileComputeProgram(programs_, "ambient_occlusion", computeShaderSource("ambient_occlusion.comp"));
    lookupShadowUniforms();
}

// A name that is not an active uniform gives -1, which glUniform calls ignore. Equal names in two
// programs can have different locations, hence one set of fields per program.
void Executor::lookupShadowUniforms() {
    auto loc = [](unsigned program, const char* name) { return glGetUniformLocation(program, name); };
    rayMarchLoc_.lightAzimuth = loc(shadowProgram_, "u_lightAzimuth");
    rayMarchLoc_.lightElevation = loc(shadowProgram_, "u_lightElevation");
    rayMarchLoc_.terrainSize = loc(shadowProgram_, "u_terrainSize");
    rayMarchLoc_.maxSteps = loc(shadowProgram_, "u_maxSteps");
    rayMarchLoc_.tileOffsetX = loc(shadowProgram_, "u_tileOffsetX");
    rayMarchLoc_.tileOffsetY = loc(shadowProgram_, "u_tileOffsetY");
    rayMarchLoc_.validTilesTex = loc(shadowProgram_, "u_validTilesTex");
    rayMarchLoc_.tileSize = loc(shadowProgram_, "u_tileSize");
    rayMarchLoc_.hasValidTiles = loc(shadowProgram_, "u_hasValidTiles");

    shadowBlurLoc_.radius = loc(shadowBlurProgram_, "u_radius");
    shadowBlurLoc_.horizontal = loc(shadowBlurProgram_, "u_horizontal");
    shadowBlurLoc_.tileOffsetX = loc(shadowBlurProgram_, "u_tileOffsetX");
    shadowBlurLoc_.tileOffsetY = loc(shadowBlurProgram_, "u_tileOffsetY");
    shadowBlurLoc_.validTilesTex = loc(shadowBlurProgram_, "u_validTilesTex");
    shadowBlurLoc_.tileSize = loc(shadowBlurProgram_, "u_tileSize");
    shadowBlurLoc_.hasValidTiles = loc(shadowBlurProgram_, "u_hasValidTiles");

    aoLoc_.aoRadius = loc(aoProgram_, "u_aoRadius");
    aoLoc_.aoStrength = loc(aoProgram_, "u_aoStrength");
    aoLoc_.aoSamples = loc(aoProgram_, "u_aoSamples");
    aoLoc_.tileOffsetX = loc(aoProgram_, "u_tileOffsetX");
    aoLoc_.tileOffsetY = loc(aoProgram_, "u_tileOffsetY");
    aoLoc_.validTilesTex = loc(aoProgram_, "u_validTilesTex");
    aoLoc_.tileSize = loc(aoProgram_, "u_tileSize");
    aoLoc_.hasValidTiles = loc(aoProgram_, "u_hasValidTiles");
}

bool Executor::computeShadows(float azimuthDeg, float elevationDeg, float terrainWidth, float terrainHeight) {
    // The angles are compared exactly. With the same angles as last time and outputChanged_ clear,
    // both maps are kept and the result is false.
    if (azimuthDeg == lastAzimuth_ && elevationDeg == lastElevation_ && !outputChanged_) return false;
    // Without a compute context (failed or released initialisation) the
    // programs and the height texture do not exist.
    if (!context_ || shadowProgram_ == 0 || heightTexture_ == 0) {
        logError("Executor: computeShadows called without a compute context");
        return false;
    }

    // New textures have undefined contents, so both maps start at 1.0, and a texel that no pass
    // writes keeps that value. If just one map is missing the other is refilled too, which costs
    // nothing because the passes below recompute both.
    if (shadowTexture_ == 0 || aoTexture_ == 0) {
        if (shadowTexture_ == 0) createWorldTexture(shadowTexture_);
        if (aoTexture_ == 0) createWorldTexture(aoTexture_);
        fillWithOnes(shadowTexture_, width_, height_);
        fillWithOnes(aoTexture_, width_, height_);
    }

    lastAzimuth_ = azimuthDeg;
    lastElevation_ = elevationDeg;
    outputChanged_ = false;

    // Each pass reads image unit 0 and writes image unit 1. Image units are separate from texture
    // units, so the tile map on texture unit 0 does not collide with them.
    auto bindImages = [](unsigned in, unsigned out) {
        glBindImageTexture(0, in, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(1, out, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    };
    // Works on the program in use, so glUseProgram must come before it. Without a tile map the
    // flag is 0 and no texture is bound.
    auto setValidTileUniforms = [this](int texLoc, int sizeLoc, int hasLoc) {
        if (texLoc != -1) glUniform1i(texLoc, 0);
        if (sizeLoc != -1) glUniform1i(sizeLoc, 128);
        if (hasLoc != -1) glUniform1i(hasLoc, validTilesTexture_ != 0 ? 1 : 0);
        if (validTilesTexture_ != 0) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, validTilesTexture_);
        }
    };

    glUseProgram(shadowProgram_);
    bindImages(heightTexture_, shadowTexture_);
    glUniform1f(rayMarchLoc_.lightAzimuth, azimuthDeg);
    glUniform1f(rayMarchLoc_.lightElevation, elevationDeg);
    glUniform2f(rayMarchLoc_.terrainSize, terrainWidth, terrainHeight);
    glUniform1i(rayMarchLoc_.maxSteps, 512);
    setValidTileUniforms(rayMarchLoc_.validTilesTex, rayMarchLoc_.tileSize, rayMarchLoc_.hasValidTiles);
    dispatchTiledGrid(width_, height_, rayMarchLoc_.tileOffsetX, rayMarchLoc_.tileOffsetY);
    // Image writes are not ordered between dispatches by themselves; without this barrier the blur
    // could read texels the ray march has not finished.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);

    // The blur goes from shadowTexture_ to temp and back, so neither pass reads the image it
    // writes and the result ends in shadowTexture_.
    unsigned temp = pool_.acquire();
    glUseProgram(shadowBlurProgram_);
    bindImages(shadowTexture_, temp);
    glUniform1i(shadowBlurLoc_.radius, 3);
    glUniform1i(shadowBlurLoc_.horizontal, 1);
    setValidTileUniforms(shadowBlurLoc_.validTilesTex, shadowBlurLoc_.tileSize, shadowBlurLoc_.hasValidTiles);
    dispatchTiledGrid(width_, height_, shadowBlurLoc_.tileOffsetX, shadowBlurLoc_.tileOffsetY);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);

    // The tile uniforms and the tile texture are still set from the first blur pass, as the
    // program has not changed; only the images and the direction differ.
    bindImages(temp, shadowTexture_);
    glUniform1i(shadowBlurLoc_.radius, 3);
    glUniform1i(shadowBlurLoc_.horizontal, 0);
    dispatchTiledGrid(width_, height_, shadowBlurLoc_.tileOffsetX, shadowBlurLoc_.tileOffsetY);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);

    // Occlusion reads the heights, not the shadow map, so it does not depend on the blur.
    glUseProgram(aoProgram_);
    bindImages(heightTexture_, aoTexture_);
    glUniform1f(aoLoc_.aoRadius, 16.0f);
    glUniform1f(aoLoc_.aoStrength, 1.5f);
    glUniform1i(aoLoc_.aoSamples, 16);
    setValidTileUniforms(aoLoc_.validTilesTex, aoLoc_.tileSize, aoLoc_.hasValidTiles);
    dispatchTiledGrid(width_, height_, aoLoc_.tileOffsetX, aoLoc_.tileOffsetY);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);

    pool_.release(temp);
    return true;
}

// deleteTexture sets the id to 0, which makes computeShadows create the map again; the flag gets
// it past the unchanged-angles return.
void Executor::releaseShadowTexture() {
    deleteTexture(shadowTexture_);
    outputChanged_ = true;
}

void Executor::releaseAoTexture() {
    deleteTexture(aoTexture_);
    outputChanged_ = true;
}

}  // namespace orvane
