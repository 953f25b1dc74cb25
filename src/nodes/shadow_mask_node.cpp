/*
 * Marches from each texel toward a light given by direction and elevation and writes a lit or
 * shadowed weight, which is then blurred in the same texture. initGpu compiles the cast program
 * and looks up its uniforms once; compute sets them again on each run, since the program object is
 * shared state. Without a terrain input or a compiled program, compute returns the output texture
 * unwritten.
 */
#include "nodes/shadow_mask_node.h"

#include <glad/gl.h>

#include "compute/program_table.h"
#include "nodes/node_common.h"

namespace orvane {

MaskShadowNode::~MaskShadowNode() = default;

std::vector<ParamDesc> MaskShadowNode::paramDescs() const {
    using mask::param;
    return {param("Shadow Direction", ParamFloat, 180, 0, 360, 1, "Shadow", "Direction"),
            param("Shadow Elevation", ParamFloat, 30, 0, 89, 1, "Shadow", "Elevation"),
            param("Shadow Blur Radius", ParamInt, 0, 0, 64, 1, "Blur", "Blur Radius"),
            param("Shadow Blur Iterations", ParamInt, 1, 1, 16, 1, "Blur", "Blur Iterations"),
            param("Shadow Invert", ParamBool, 0, 0, 1, 1, "", "Invert")};
}

// The keys must match the names in paramDescs, because compute finds its values by them.
ParamMap MaskShadowNode::defaultParams() const {
    return {{"Shadow Direction", 180.0f},
            {"Shadow Elevation", 30.0f},
            {"Shadow Blur Radius", 0.0f},
            {"Shadow Blur Iterations", 1.0f},
            {"Shadow Invert", 0.0f}};
}

void MaskShadowNode::initGpu(ComputeContext& ctx) {
    program_ = compileComputeProgram(*ctx.programs, "mask_shadow_cast", nodeShaderSource("mask_shadow_cast.comp"));
    loc_.azimuth = glGetUniformLocation(program_, "u_peakAzimuth");
    loc_.elevation = glGetUniformLocation(program_, "u_peakElevation");
    loc_.terrainSize = glGetUniformLocation(program_, "u_terrainSize");
    loc_.maxSteps = glGetUniformLocation(program_, "u_maxSteps");
    loc_.invert = glGetUniformLocation(program_, "u_invert");
}

unsigned MaskShadowNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    const unsigned terrain = mask::inputTexture(inputs, "Terrain");
    if (terrain == 0 || program_ == 0) return outputTex;
    const ParamMap* params = inputs.params;

    glUseProgram(program_);
    glUniform1f(loc_.azimuth, getFloatParam(params, "Shadow Direction", 180.0f));
    glUniform1f(loc_.elevation, getFloatParam(params, "Shadow Elevation", 30.0f));
    glUniform2f(loc_.terrainSize, static_cast<float>(ctx.width), static_cast<float>(ctx.height));
    // Bounds the cost per texel: a blocker that lies more than 512 steps away casts no shadow on
    // it.
    glUniform1i(loc_.maxSteps, kMaxSteps);
    // The inversion happens in the cast, so the blur below works on weights that are already
    // inverted.
    glUniform1i(loc_.invert, mask::truncatedParam(params, "Shadow Invert", 0));
    glBindImageTexture(0, terrain, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    mask::dispatchWorld(ctx);

    // The two names select this node's own blur settings; other masks call theirs "Blur Radius"
    // and "Blur Iterations".
    mask::blur(ctx, outputTex, params, "Shadow Blur Radius", "Shadow Blur Iterations");
    return outputTex;
}

}  // namespace orvane
