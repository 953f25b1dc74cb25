/*
 * Connects masks with WorldPainter layers in both directions. The source node uploads layer values
 * that something else has already put in its instance record, and outputs zeros until they fit the
 * world. The export node runs a compute program that turns a mask into layer values using a
 * threshold and a maximum value. Both offer the same layer and colour choices, and
 * layerHiddenParams decides from a flag in the parameters whether the colour is shown.
 */
#include "nodes/layer_nodes.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

#include "compute/program_table.h"
#include "compute/texture_pool.h"
#include "nodes/node_common.h"
#include "worldpainter/wp_types.h"

namespace orvane {
namespace {

// The options are not listed here; optionSource names the list they come from. Fields not set keep
// the defaults of ParamDesc.
ParamDesc choice(const char* key, const char* source) {
    ParamDesc d;
    d.key = key;
    d.label = key;
    d.kind = ParamChoice;
    d.optionSource = source;
    return d;
}

ParamDesc thresholdDesc() {
    ParamDesc d;
    d.key = "Threshold";
    d.label = "Threshold";
    d.kind = ParamFloat;
    d.defaultValue = 0.5f;
    d.minValue = 0.0f;
    d.maxValue = 1.0f;
    d.step = 0.01f;
    return d;
}

}  // namespace

// A missing flag counts as not set, so "Color" stays hidden until "_isAnnotations" is present and
// non-zero.
std::vector<std::string> layerHiddenParams(const ParamMap& params) {
    auto it = params.find("_isAnnotations");
    if (it != params.end() && !(it->second == 0.0f)) return {};  // NaN counts as set
    return {"Color"};
}

LayerSourceNode::~LayerSourceNode() = default;

std::vector<PinDesc> LayerSourceNode::pins() const { return {{PinOutput, PinMask, "Mask"}}; }

std::vector<ParamDesc> LayerSourceNode::paramDescs() const {
    return {choice("Layer", "wp_layers"), choice("Color", "wp_annotation_colors")};
}

ParamMap LayerSourceNode::defaultParams() const { return {{"Layer", 0.0f}, {"Color", 0.0f}}; }

unsigned LayerSourceNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    const int W = ctx.width, H = ctx.height;
    const size_t cells = static_cast<size_t>(std::max(W, 0)) * static_cast<size_t>(std::max(H, 0));
    const auto* state =
        inputs.stateSlot && *inputs.stateSlot ? static_cast<const LayerSourceState*>(inputs.stateSlot->get()) : nullptr;
    // compute only reads the record and never loads anything itself. The count has to match
    // exactly, so values taken for a world with another number of cells give an empty mask instead
    // of a shifted one.
    if (state && state->loaded && !state->values.empty() && state->values.size() == cells) {
        glBindTexture(GL_TEXTURE_2D, outputTex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        for (int y0 = 0; y0 < H; y0 += kStripRows) {
            const int rows = std::min(kStripRows, H - y0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, W, rows, GL_RED, GL_FLOAT,
                            state->values.data() + static_cast<size_t>(W) * static_cast<size_t>(y0));
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        return outputTex;
    }
    const float zero = 0.0f;
    // The output is cleared explicitly because a reused texture may still hold another node's
    // values.
    clearTexture(outputTex, 0, GL_RED, GL_FLOAT, &zero);
    return outputTex;
}

LayerExportNode::~LayerExportNode() = default;

std::vector<PinDesc> LayerExportNode::pins() const { return {{PinInput, PinMask, "Mask"}}; }

std::vector<ParamDesc> LayerExportNode::paramDescs() const {
    return {choice("Layer", "wp_layers"), choice("Color", "wp_annotation_colors"), thresholdDesc()};
}

ParamMap LayerExportNode::defaultParams() const {
    return {{"Layer", 0.0f}, {"Color", 0.0f}, {"Threshold", 0.5f}};
}

// Has to run before compute, which uses the program and both locations without checking them.
void LayerExportNode::initGpu(ComputeContext& ctx) {
    program_ = compileComputeProgram(*ctx.programs, "layer_export_quantize",
                                     nodeShaderSource("layer_export_quantize.comp"));
    maxValueLoc_ = glGetUniformLocation(program_, "u_maxValue");
    thresholdLoc_ = glGetUniformLocation(program_, "u_threshold");
}

unsigned LayerExportNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    auto mask = inputs.inputTextures.find("Mask");
    // Without a connected mask the output texture is returned as it came in, neither written nor
    // cleared.
    if (mask == inputs.inputTextures.end() || mask->second == 0) return outputTex;
    const float threshold = getFloatParam(inputs.params, "Threshold", 0.5f);
    // "_layerMaxValue" is neither described nor given a default by this node, so it has to be put
    // into the parameters from elsewhere; without it 15 is used.
    const int maxValue = getIntParam(inputs.params, "_layerMaxValue", 15, -1000000, 1000000);
    glUseProgram(program_);
    glUniform1i(maxValueLoc_, maxValue);
    glUniform1f(thresholdLoc_, threshold);
    glBindImageTexture(0, mask->second, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    dispatchComputeGrid(ctx.width, ctx.height);
    // Makes the shader's image writes visible to later passes that read the texture as an image.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    return outputTex;
}

}  // namespace orvane
