/*
 * Lowers terrain towards a chosen slope around its low points. compute binds input and output as
 * separate images, sets the radius, the slope and the filter strength, and runs the program tile
 * by tile. When the world has a texture of valid tiles, the input is copied to the output first
 * and the program then overwrites the tiles it handles. Without a linked input, a world size or a
 * program, outputTex is returned unwritten. initGpu has to run first, as it provides the program
 * and the uniform locations.
 */
#include "nodes/cut_node.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

#include "compute/program_table.h"
#include "nodes/node_common.h"

namespace orvane {

CutNode::~CutNode() = default;

// The result is the rise per texel of distance: 45 gives 1 and 40 gives about 0.839, so a
// neighbour 10 texels away allows about 8.39 above its own height. The tangent grows without bound
// towards 90; the declared maximum of 89 gives about 57.3.
float cutSlopeForAngle(float degrees) { return std::tan(degrees * 3.1415927f / 180.0f); }

std::vector<PinDesc> CutNode::pins() const {
    return {{PinInput, PinHeight, "In"}, {PinInput, PinMask, "Mask"}, {PinOutput, PinHeight, "Out"}};
}

std::vector<ParamDesc> CutNode::paramDescs() const {
    auto floatParam = [](const char* key, float def, float lo, float hi, float step) {
        ParamDesc d;
        d.key = key;
        d.label = key;
        d.kind = ParamFloat;
        d.defaultValue = def;
        d.minValue = lo;
        d.maxValue = hi;
        d.step = step;
        return d;
    };
    return {floatParam("Radius", 15, 1, kMaxRadius, 1), floatParam("Angle", 40, 1, 89, 1),
            floatParam("Filter Strength", 0.5f, 0, 1, 0.01f)};
}

ParamMap CutNode::defaultParams() const { return {{"Radius", 15.0f}, {"Angle", 40.0f}, {"Filter Strength", 0.5f}}; }

void CutNode::initGpu(ComputeContext& ctx) {
    program_ = compileComputeProgram(*ctx.programs, "cut", nodeShaderSource("cut.comp"));
    loc_.cutScale = glGetUniformLocation(program_, "u_cutScale");
    loc_.filterStrength = glGetUniformLocation(program_, "u_filterStrength");
    loc_.cutAngle = glGetUniformLocation(program_, "u_cutAngle");
    loc_.tileOffsetX = glGetUniformLocation(program_, "u_tileOffsetX");
    loc_.tileOffsetY = glGetUniformLocation(program_, "u_tileOffsetY");
    loc_.validTilesTex = glGetUniformLocation(program_, "u_validTilesTex");
    loc_.tileSize = glGetUniformLocation(program_, "u_tileSize");
    loc_.hasValidTiles = glGetUniformLocation(program_, "u_hasValidTiles");
}

unsigned CutNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    const int W = ctx.width, H = ctx.height;
    auto in = inputs.inputTextures.find("In");
    if (in == inputs.inputTextures.end() || in->second == 0 || W <= 0 || H <= 0 || program_ == 0)
        return outputTex;
    const unsigned inTex = in->second;

    // Every node instance gets the defaults, but a missing key (a hand-made
    // parameter map) falls back to them too instead of throwing out of the
    // graph run. The radius sizes a (2r + 1)^2 loop per texel: it is held to
    // its declared range.
    const float angle = getFloatParam(inputs.params, "Angle", 40.0f);
    const float radius = getClampedFloatParam(inputs.params, "Radius", 15.0f, 1.0f, kMaxRadius);
    const float strength = getFloatParam(inputs.params, "Filter Strength", 0.5f);

    // Texels of invalid tiles are skipped by the program; they keep the
    // input heights rather than the zeros of a fresh pool texture.
    if (ctx.validTilesTexture != 0) {
        glCopyImageSubData(inTex, GL_TEXTURE_2D, 0, 0, 0, 0, outputTex, GL_TEXTURE_2D, 0, 0, 0, 0, W, H, 1);
        glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    }

    glUseProgram(program_);
    glBindImageTexture(1, inTex, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(2, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    glUniform1f(loc_.cutScale, radius);
    glUniform1f(loc_.filterStrength, strength);
    // The uniform takes the slope, not the angle in degrees.
    glUniform1f(loc_.cutAngle, cutSlopeForAngle(angle));
    if (loc_.validTilesTex >= 0) glUniform1i(loc_.validTilesTex, 0);
    // Passed undivided, since this program runs at the world's full resolution.
    if (loc_.tileSize >= 0) glUniform1i(loc_.tileSize, ctx.tileSize);
    if (loc_.hasValidTiles >= 0) glUniform1i(loc_.hasValidTiles, ctx.validTilesTexture != 0 ? 1 : 0);
    if (ctx.validTilesTexture != 0) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, ctx.validTilesTexture);
    }
    // The last tiles of a row or column are cut to what is left: a width of 300 gives 128, 128 and
    // 44. No barrier is needed between tiles, because they read heights from inTex alone and write
    // separate texels of outputTex.
    for (int y = 0; y < H; y += kTileSize) {
        for (int x = 0; x < W; x += kTileSize) {
            glUniform1i(loc_.tileOffsetX, x);
            glUniform1i(loc_.tileOffsetY, y);
            dispatchComputeGrid(std::min(kTileSize, W - x), std::min(kTileSize, H - y));
        }
    }
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    if (ctx.validTilesTexture != 0) glBindTexture(GL_TEXTURE_2D, 0);
    // Waits until the GPU has finished all the tiles before the node returns.
    glFinish();
    return outputTex;
}

}  // namespace orvane
