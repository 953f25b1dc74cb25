/*
 * Builds the mountain terrain on the GPU from a buffer of points. compute works out how many
 * points it may use, clears a quarter-resolution texture to the no-terrain height, raises the
 * points into it tile by tile and chunk by chunk, and enlarges the result in a horizontal and a
 * vertical pass. The envelope program and its uniform locations are set by useEnvelopeProgram,
 * which initGpu calls and a derived class can call with a program of its own; compute writes
 * nothing while that program is 0. hash mixes in the point stream, since the points are not among
 * the parameters.
 */
#include "nodes/base_height_node.h"

#include <glad/gl.h>

#include <algorithm>
#include <cstdint>

#include "compute/program_table.h"
#include "compute/texture_pool.h"
#include "nodes/node_common.h"

namespace orvane {

BaseHeightNode::~BaseHeightNode() = default;

std::vector<PinDesc> BaseHeightNode::pins() const { return {{PinOutput, PinHeight, "Terrain"}}; }

std::vector<ParamDesc> BaseHeightNode::paramDescs() const {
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
    return {floatParam("Slope Modifier", 0.0f, -20.0f, 20.0f, 1.0f),
            floatParam("Height Offset", 0.0f, -2000.0f, 2000.0f, 10.0f),
            // Read by the peak synchronisation (the ridge bulge), not by compute.
            floatParam("Height Curve", 0.0f, -1.0f, 1.0f, 0.01f)};
}

ParamMap BaseHeightNode::defaultParams() const {
    return {{"Slope Modifier", 0.0f}, {"Height Offset", 0.0f}, {"Height Curve", 0.0f}};
}

void BaseHeightNode::initGpu(ComputeContext& ctx) {
    useEnvelopeProgram(compileComputeProgram(*ctx.programs, "base_height", nodeShaderSource("base_height.comp")));
}

// Program and locations are replaced together because a location is valid only for the program it
// was looked up in.
void BaseHeightNode::useEnvelopeProgram(unsigned program) {
    program_ = program;
    loc_.slopeModifier = glGetUniformLocation(program_, "u_slopeModifier");
    loc_.tileOffsetX = glGetUniformLocation(program_, "u_tileOffsetX");
    loc_.tileOffsetY = glGetUniformLocation(program_, "u_tileOffsetY");
    loc_.seedStartIndex = glGetUniformLocation(program_, "u_seedStartIndex");
    loc_.seedEndIndex = glGetUniformLocation(program_, "u_seedEndIndex");
    loc_.pixelScale = glGetUniformLocation(program_, "u_pixelScale");
    loc_.heightOffset = glGetUniformLocation(program_, "u_heightOffset");
    loc_.validTilesTex = glGetUniformLocation(program_, "u_validTilesTex");
    loc_.tileSize = glGetUniformLocation(program_, "u_tileSize");
    loc_.hasValidTiles = glGetUniformLocation(program_, "u_hasValidTiles");
}

unsigned BaseHeightNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    const int W = ctx.width, H = ctx.height;
    if (W <= 0 || H <= 0 || program_ == 0) return outputTex;
    // The division drops the remainder, and the lower bound of 1 keeps a world under 4 texels from
    // asking for an empty texture: 1026 gives 256, 3 gives 1.
    const int w4 = std::max(1, W / 4), h4 = std::max(1, H / 4);

    // The number of points is bounded by what the buffer really holds, so a
    // count that disagrees with the stream can neither make the program read
    // past it nor overflow the chunk arithmetic.
    int64_t points = 0;
    if (ctx.pointBuffer != 0 && ctx.seedCount > 0) {
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, ctx.pointBuffer);
        GLint64 bytes = 0;
        glGetBufferParameteri64v(GL_SHADER_STORAGE_BUFFER, GL_BUFFER_SIZE, &bytes);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        // A point takes 16 bytes, four floats. With a seedCount of 150 and a buffer of 1600 bytes,
        // 100 points are used.
        points = std::min<int64_t>(ctx.seedCount, bytes / static_cast<GLint64>(4 * sizeof(float)));
    }
    const int N = static_cast<int>(points);

    unsigned lowTex = createR32FTexture(w4, h4);
    unsigned midTex = createR32FTexture(W, h4);

    glUseProgram(program_);
    // Read and write access, because a tile is dispatched once per chunk and each chunk has to
    // keep the higher terrain left by the ones before it.
    glBindImageTexture(1, lowTex, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32F);
    if (N > 0) glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, ctx.pointBuffer);

    glUniform1f(loc_.slopeModifier, getFloatParam(inputs.params, "Slope Modifier", 0.0f));
    // One texel here spans four texels of the world.
    glUniform1f(loc_.pixelScale, 4.0f);
    glUniform1f(loc_.heightOffset, getFloatParam(inputs.params, "Height Offset", 0.0f));
    // Rounds up: 25000 points give 3 chunks, the last covering 20000 to 25000. Without points one
    // pass still runs, with an empty range from 0 to 0.
    const int chunks = std::max(1, (N + kPointsPerChunk - 1) / kPointsPerChunk);

    const float fill = kNoTerrain;
    clearTexture(lowTex, 0, GL_RED, GL_FLOAT, &fill);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    glFinish();

    glUseProgram(program_);  // the clear may have used a program of its own
    if (loc_.validTilesTex >= 0) glUniform1i(loc_.validTilesTex, 0);
    // The program counts quarter-resolution texels, so the world's tile size is divided to match:
    // 512 becomes 128.
    if (loc_.tileSize >= 0) glUniform1i(loc_.tileSize, ctx.tileSize / 4);
    if (loc_.hasValidTiles >= 0) glUniform1i(loc_.hasValidTiles, ctx.validTilesTexture != 0 ? 1 : 0);
    if (ctx.validTilesTexture != 0) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, ctx.validTilesTexture);
    }

    dispatchTiled(w4, h4, kTileSize, kRowsInFlight, [&](int tx, int ty, int tw, int th) {
        glUniform1i(loc_.tileOffsetX, tx);
        glUniform1i(loc_.tileOffsetY, ty);
        for (int c = 0; c < chunks; ++c) {
            const int start = c * kPointsPerChunk;
            glUniform1i(loc_.seedStartIndex, start);
            glUniform1i(loc_.seedEndIndex, std::min(N, start + kPointsPerChunk));
            dispatchComputeGrid(tw, th);
            // Makes this chunk's heights visible to the next chunk, which reads the same texels.
            glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        }
    });
    if (ctx.validTilesTexture != 0) glBindTexture(GL_TEXTURE_2D, 0);

    // Quarter resolution to full resolution with the B-spline upscalers.
    glUseProgram(ctx.upscaleHProgram);
    // The horizontal pass goes first and has only the quarter-height rows to fill: a 1024 x 1024
    // world goes from 256 x 256 through 1024 x 256 to full size.
    glBindImageTexture(0, lowTex, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, midTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    glUniform1f(ctx.upscaleHScaleLoc, 4.0f);
    dispatchComputeGrid(W, h4);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    glUseProgram(ctx.upscaleVProgram);
    glBindImageTexture(0, midTex, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    glUniform1f(ctx.upscaleVScaleLoc, 4.0f);
    dispatchComputeGrid(W, H);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);

    deleteTexture(lowTex);
    deleteTexture(midTex);
    return outputTex;
}

uint64_t BaseHeightNode::hash(const ParamMap& params, const StringParamMap& stringParams,
                              const CurveMap& curveParams, const InputHashMap& inputHashes,
                              uint64_t pointStreamHash) const {
    return fnv1aU64(defaultNodeHash(typeId(), params, stringParams, curveParams, inputHashes),
                    pointStreamHash);
}

}  // namespace orvane
