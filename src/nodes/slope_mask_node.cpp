/*
 * Turns terrain steepness into a mask in three stages that all work on the output texture: the
 * slope program writes the weight, the shared blur smooths it, and the value program reshapes the
 * result. The two programs are compiled in initGpu, together with their uniform locations. The
 * order matters, since clamping and inverting are meant for the blurred weights and not for the
 * raw ones. Without a terrain input or a slope program the output is returned unwritten.
 */
#include "nodes/slope_mask_node.h"

#include <glad/gl.h>

#include "compute/program_table.h"
#include "nodes/node_common.h"

namespace orvane {

MaskSlopeNode::~MaskSlopeNode() = default;

std::vector<ParamDesc> MaskSlopeNode::paramDescs() const {
    using mask::param;
    // With the defaults of 20 and 50 degrees, a slope of 35 degrees lies halfway through the
    // window.
    return {param("Min Angle", ParamFloat, 20, 0, 89, 1, "Slope"),
            param("Max Angle", ParamFloat, 50, 0, 89, 1, "Slope"),
            param("Amplify", ParamFloat, 1, 0, 10, 0.01f, "Value"),
            param("Curve", ParamCurve, 0, 0, 0, 0, "Value"),
            param("Min", ParamFloat, 0, 0, 1, 0.01f, "Value"),
            param("Max", ParamFloat, 1, 0, 1, 0.01f, "Value"),
            param("Clamp Min", ParamFloat, 0, 0, 1, 0.01f, "Value"),
            param("Clamp Max", ParamFloat, 1, 0, 1, 0.01f, "Value"),
            param("Invert", ParamBool, 0, 0, 1, 1, "Value"),
            param("Blur Radius", ParamInt, 0, 0, 64, 1, "Blur"),
            param("Blur Iterations", ParamInt, 1, 1, 16, 1, "Blur"),
            param("Enable", ParamBool, 0, 0, 1, 1, "Direction"),
            param("Angle", ParamFloat, 0, 0, 360, 1, "Direction"),
            param("Falloff", ParamFloat, 45, 0, 180, 1, "Direction")};
}

// "Curve" has no entry here because it is not a number; compute receives it separately through
// inputs.curveParams.
ParamMap MaskSlopeNode::defaultParams() const {
    return {{"Min Angle", 20.0f}, {"Max Angle", 50.0f}, {"Amplify", 1.0f},     {"Min", 0.0f},
            {"Max", 1.0f},        {"Clamp Min", 0.0f},  {"Clamp Max", 1.0f},   {"Invert", 0.0f},
            {"Blur Radius", 0.0f}, {"Blur Iterations", 1.0f}, {"Enable", 0.0f}, {"Angle", 0.0f},
            {"Falloff", 45.0f}};
}

std::vector<std::string> MaskSlopeNode::hiddenParams(const ParamMap& params) const {
    // Reads "Enable" the same way compute does, so the editor shows the two direction settings
    // exactly when the shader is told to use them.
    if (mask::truncatedParam(&params, "Enable", 0) != 0) return {};
    return {"Angle", "Falloff"};
}

void MaskSlopeNode::initGpu(ComputeContext& ctx) {
    // This source is loaded with the curve code added, as the shader evaluates the node's curve;
    // the value program below needs no curve.
    slopeProgram_ = compileComputeProgram(*ctx.programs, "mask_slope", nodeShaderWithCurve("mask_slope.comp"));
    slopeLoc_.minAngle = glGetUniformLocation(slopeProgram_, "u_minAngle");
    slopeLoc_.maxAngle = glGetUniformLocation(slopeProgram_, "u_maxAngle");
    slopeLoc_.curveCount = glGetUniformLocation(slopeProgram_, "u_curvePointCount");
    slopeLoc_.curvePoints = glGetUniformLocation(slopeProgram_, "u_curvePoints");
    slopeLoc_.dirEnable = glGetUniformLocation(slopeProgram_, "u_dirEnable");
    slopeLoc_.dirAngle = glGetUniformLocation(slopeProgram_, "u_dirAngle");
    slopeLoc_.dirFalloff = glGetUniformLocation(slopeProgram_, "u_dirFalloff");
    valueProgram_ =
        compileComputeProgram(*ctx.programs, "mask_slope_value", nodeShaderSource("mask_slope_value.comp"));
    valueLoc_.lookup(valueProgram_);
}

unsigned MaskSlopeNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    const unsigned terrain = mask::inputTexture(inputs, "Terrain");
    if (terrain == 0 || slopeProgram_ == 0) return outputTex;
    const ParamMap* params = inputs.params;

    glUseProgram(slopeProgram_);
    glUniform1f(slopeLoc_.minAngle, getFloatParam(params, "Min Angle", 20.0f));
    glUniform1f(slopeLoc_.maxAngle, getFloatParam(params, "Max Angle", 50.0f));
    // The direction angle and falloff are uploaded even when this is 0; the flag alone tells the
    // shader whether the filter is on.
    glUniform1i(slopeLoc_.dirEnable, mask::truncatedParam(params, "Enable", 0));
    glUniform1f(slopeLoc_.dirAngle, getFloatParam(params, "Angle", 0.0f));
    glUniform1f(slopeLoc_.dirFalloff, getFloatParam(params, "Falloff", 45.0f));
    mask::uploadCurve(inputs.curveParams, slopeLoc_.curveCount, slopeLoc_.curvePoints);
    glBindImageTexture(0, terrain, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    mask::dispatchWorld(ctx);

    // Has to run before the value chain: a blur after it would soften the edges that the clamp
    // produces.
    mask::blur(ctx, outputTex, params, "Blur Radius", "Blur Iterations");

    // The value uniforms belong to this program, so it must be in use before setValueChain uploads
    // them.
    glUseProgram(valueProgram_);
    mask::setValueChain(params, valueLoc_);
    // One binding with read and write access lets the chain rewrite the mask in place, without a
    // second texture.
    glBindImageTexture(0, outputTex, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32F);
    mask::dispatchWorld(ctx);
    return outputTex;
}

}  // namespace orvane
