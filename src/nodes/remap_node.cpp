/*
 * Measures the lowest and highest height of the input on the GPU, then stretches that range onto
 * the two chosen limits through the curve. initGpu compiles both programs and puts the two 1 x 1
 * range textures into a record kept per node type, and compute depends on that record. Within a
 * run the reduction has to come first, because the remap dispatch reads the range it has just
 * written.
 */
#include "nodes/remap_node.h"

#include <glad/gl.h>

#include <memory>

#include "compute/program_table.h"
#include "compute/texture_pool.h"
#include "nodes/mask_common.h"
#include "nodes/node_common.h"

namespace orvane {

ReMapImplState::~ReMapImplState() {
    deleteTexture(minTex);
    deleteTexture(maxTex);
}

ReMapNode::~ReMapNode() = default;

std::vector<PinDesc> ReMapNode::pins() const {
    return {{PinInput, PinHeight, "In"}, {PinInput, PinMask, "Mask"}, {PinOutput, PinHeight, "Out"}};
}

std::vector<ParamDesc> ReMapNode::paramDescs() const {
    using mask::param;
    return {param("Out Min", ParamFloat, 0, -2048, 2048, 0.01f), param("Out Max", ParamFloat, 319, -2048, 2048, 0.01f),
            param("Curve", ParamCurve, 0, 0, 0, 0)};
}

ParamMap ReMapNode::defaultParams() const { return {{"Out Min", 0.0f}, {"Out Max", 319.0f}}; }

void ReMapNode::initGpu(ComputeContext& ctx) {
    minMaxProgram_ = compileComputeProgram(*ctx.programs, kMinMaxProgramName, nodeShaderSource(kMinMaxShaderPath));
    remapProgram_ = compileComputeProgram(*ctx.programs, "remap", nodeShaderWithCurve("remap.comp"));
    loc_.outMin = glGetUniformLocation(remapProgram_, "u_outMin");
    loc_.outMax = glGetUniformLocation(remapProgram_, "u_outMax");
    loc_.curvePoints = glGetUniformLocation(remapProgram_, "u_curvePoints");
    loc_.curveCount = glGetUniformLocation(remapProgram_, "u_curvePointCount");

    // All nodes of this type in the context use one record, so it is created once. A repeated
    // initGpu keeps the record and replaces the two textures inside it.
    std::shared_ptr<void>& slot = ctx.typeState(ActionReMap);
    if (!slot) slot = std::make_shared<ReMapImplState>();
    auto* state = static_cast<ReMapImplState*>(slot.get());
    deleteTexture(state->minTex);
    deleteTexture(state->maxTex);
    state->minTex = create1x1R32ITexture();
    state->maxTex = create1x1R32ITexture();
}

unsigned ReMapNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    const unsigned in = mask::inputTexture(inputs, "In");
    // With no input or no program the output texture is handed back unwritten.
    if (in == 0 || remapProgram_ == 0) return outputTex;
    // initGpu placed the record; without it (no initialisation ran in this
    // executor) there is nothing to measure into.
    std::shared_ptr<void>& slot = ctx.typeState(ActionReMap);
    if (!slot) return outputTex;
    const auto* state = static_cast<const ReMapImplState*>(slot.get());

    // The range textures are shared between nodes of this type, so each run measures again right
    // before the remap instead of relying on what another node left there.
    runMinMaxReduction(minMaxProgram_, in, state->minTex, state->maxTex, ctx.width, ctx.height);

    // Selected only after the reduction, which runs a program of its own; the glUniform calls
    // below act on the program in use.
    glUseProgram(remapProgram_);
    glBindImageTexture(0, in, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, state->minTex, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32I);
    glBindImageTexture(2, state->maxTex, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32I);
    glBindImageTexture(3, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    glUniform1f(loc_.outMin, getFloatParam(inputs.params, "Out Min", 0.0f));
    glUniform1f(loc_.outMax, getFloatParam(inputs.params, "Out Max", 1000.0f));
    mask::uploadCurve(inputs.curveParams, loc_.curveCount, loc_.curvePoints);
    mask::dispatchWorld(ctx);
    return outputTex;
}

}  // namespace orvane
