/*
 * Turns terrain heights into a band mask by running one compute program over the world and then
 * blurring the result in the same texture. initGpu compiles that program and keeps its uniform
 * locations, so it has to run before compute, which hands the output back unwritten while there is
 * no program or no terrain. Parameters are matched by their string keys across the descriptions,
 * the defaults and the reads in compute. The interface and the shader both take "Type" through one
 * helper, so they agree on odd values.
 */
#include "nodes/height_mask_node.h"

#include <glad/gl.h>

#include "compute/program_table.h"
#include "nodes/node_common.h"

namespace orvane {

namespace {
// "Type" is read by truncation; 0 is the switch, 1 the uploaded curve, and
// any other value takes the curve branch without a curve (a linear ramp).
// Values are held at +-2, which keeps that meaning.
int typeOf(const ParamMap* params) { return mask::truncatedParam(params, "Type", 0, 2); }
}  // namespace

MaskHeightNode::~MaskHeightNode() = default;

std::vector<ParamDesc> MaskHeightNode::paramDescs() const {
    using mask::param;
    // The option index is the stored value, so the order has to match the numbers typeOf returns:
    // 0 is "Switch", 1 is "Curve".
    ParamDesc type = param("Type", ParamChoice, 0, 0, 0, 0);
    type.options = {"Switch", "Curve"};
    return {type,
            param("Min", ParamFloat, 0, -2048, 2048, 0.01f),
            param("Max", ParamFloat, 1, -2048, 2048, 0.01f),
            param("Curve", ParamCurve, 0, 0, 0, 0),
            param("Blur Radius", ParamInt, 0, 0, 64, 1),
            param("Blur Iterations", ParamInt, 1, 1, 16, 1),
            param("Invert", ParamBool, 0, 0, 1, 1)};
}

ParamMap MaskHeightNode::defaultParams() const {
    // A new node starts with the band 0 ... 200, wider than the declared
    // (and compute fallback) maximum of 1.
    return {{"Type", 0.0f},        {"Min", 0.0f},           {"Max", 200.0f},
            {"Blur Radius", 0.0f}, {"Blur Iterations", 1.0f}, {"Invert", 0.0f}};
}

std::vector<std::string> MaskHeightNode::hiddenParams(const ParamMap& params) const {
    // A stored 0.9 truncates to 0 and still hides the curve.
    if (typeOf(&params) != 0) return {};
    return {"Curve"};
}

void MaskHeightNode::initGpu(ComputeContext& ctx) {
    program_ = compileComputeProgram(*ctx.programs, "mask_height", nodeShaderWithCurve("mask_height.comp"));
    loc_.minHeight = glGetUniformLocation(program_, "u_minHeight");
    loc_.maxHeight = glGetUniformLocation(program_, "u_maxHeight");
    loc_.invert = glGetUniformLocation(program_, "u_invert");
    loc_.type = glGetUniformLocation(program_, "u_type");
    loc_.curveCount = glGetUniformLocation(program_, "u_curvePointCount");
    loc_.curvePoints = glGetUniformLocation(program_, "u_curvePoints");
}

unsigned MaskHeightNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    const unsigned terrain = mask::inputTexture(inputs, "Terrain");
    if (terrain == 0 || program_ == 0) return outputTex;
    const ParamMap* params = inputs.params;
    const int type = typeOf(params);

    glUseProgram(program_);
    glUniform1f(loc_.minHeight, getFloatParam(params, "Min", 0.0f));
    glUniform1f(loc_.maxHeight, getFloatParam(params, "Max", 1.0f));
    glUniform1i(loc_.invert, mask::truncatedParam(params, "Invert", 0));
    glUniform1i(loc_.type, type);
    // Uniforms keep their values in the program between dispatches, so the count is set to 0 here;
    // otherwise the points of an earlier curve run would still apply.
    if (type == 1)
        mask::uploadCurve(inputs.curveParams, loc_.curveCount, loc_.curvePoints);
    else
        glUniform1i(loc_.curveCount, 0);
    glBindImageTexture(0, terrain, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    mask::dispatchWorld(ctx);

    mask::blur(ctx, outputTex, params, "Blur Radius", "Blur Iterations");
    return outputTex;
}

}  // namespace orvane
