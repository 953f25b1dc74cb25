/*
 * Shapes a mask with a single compute pass over the world and then blurs the result. initGpu
 * compiles the program and looks up its uniforms, and compute relies on both, so initGpu has to
 * run first. The input is bound for reading alone; the pass and the blur both work on outputTex,
 * which is also what compute returns when it has nothing to do.
 */
#include "nodes/adjust_mask_node.h"

#include <glad/gl.h>

#include "compute/program_table.h"
#include "nodes/node_common.h"

namespace orvane {

MaskAdjustNode::~MaskAdjustNode() = default;

std::vector<PinDesc> MaskAdjustNode::pins() const { return {{PinInput, PinMask, "in"}, {PinOutput, PinMask, "out"}}; }

std::vector<ParamDesc> MaskAdjustNode::paramDescs() const {
    using mask::param;
    return {param("Blur Radius", ParamInt, 0, 0, 64, 1, "Blur"),
            param("Blur Iterations", ParamInt, 1, 1, 16, 1, "Blur"),
            param("Amplify", ParamFloat, 1, 0, 10, 0.01f, "Value"),
            param("Curve", ParamCurve, 0, 0, 0, 0, "Value"),
            param("Min", ParamFloat, 0, 0, 1, 0.01f, "Value"),
            param("Max", ParamFloat, 1, 0, 1, 0.01f, "Value"),
            param("Clamp Min", ParamFloat, 0, 0, 1, 0.01f, "Value"),
            param("Clamp Max", ParamFloat, 1, 0, 1, 0.01f, "Value"),
            param("Invert", ParamBool, 0, 0, 1, 1, "Value")};
}

// Curve has a description but no entry here: this map holds floats, and the curve's points reach
// compute through inputs.curveParams.
ParamMap MaskAdjustNode::defaultParams() const {
    return {{"Blur Radius", 0.0f}, {"Blur Iterations", 1.0f}, {"Amplify", 1.0f},   {"Min", 0.0f},
            {"Max", 1.0f},         {"Clamp Min", 0.0f},       {"Clamp Max", 1.0f}, {"Invert", 0.0f}};
}

void MaskAdjustNode::initGpu(ComputeContext& ctx) {
    program_ = compileComputeProgram(*ctx.programs, "mask_adjust", nodeShaderWithCurve("mask_adjust.comp"));
    valueLoc_.lookup(program_);
    curveCountLoc_ = glGetUniformLocation(program_, "u_curvePointCount");
    curvePointsLoc_ = glGetUniformLocation(program_, "u_curvePoints");
}

unsigned MaskAdjustNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    const unsigned in = mask::inputTexture(inputs, "in");
    if (in == 0 || program_ == 0) return outputTex;
    const ParamMap* params = inputs.params;

    // The locations used below belong to this program, so it has to be current before the value
    // chain and the curve are set.
    glUseProgram(program_);
    glBindImageTexture(0, in, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    mask::setValueChain(params, valueLoc_);
    mask::uploadCurve(inputs.curveParams, curveCountLoc_, curvePointsLoc_);
    mask::dispatchWorld(ctx);

    // Blurring last smooths the edges left by the curve and the clamps, instead of feeding
    // softened values into them.
    mask::blur(ctx, outputTex, params, "Blur Radius", "Blur Iterations");
    return outputTex;
}

}  // namespace orvane
