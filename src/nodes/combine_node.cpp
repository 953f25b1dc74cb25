/*
 * Merges two textures with one of three compute programs, chosen by the mode: one for Blend, one
 * shared by Add to Multiply, and one for Transpose. compute reads the mode through modeOf and
 * leaves outputTex unwritten when A or B is missing, the mode is unknown or the needed program is
 * 0, so a program that is 0 disables just its own modes. Transpose first makes blurred copies of
 * both inputs in pool textures and releases them at the end. paramDescs is the source of the
 * defaults, and hiddenParams uses the same mode numbers to pick the settings to hide.
 */
#include "nodes/combine_node.h"

#include <glad/gl.h>

#include <algorithm>

#include "compute/program_table.h"
#include "compute/texture_pool.h"
#include "nodes/node_common.h"

namespace orvane {

CombineNode::~CombineNode() = default;

// Truncation maps 2.9 to Subtract and 6.9 to Transpose, while 7 and above, or -1 and below, give
// -1. The range test comes before the cast because converting a float that does not fit an int is
// undefined.
int CombineNode::modeOf(float value) {
    // Written so that NaN fails too; -0.5 truncates to Blend.
    if (!(value > -1.0f && value < static_cast<float>(ModeCount))) return -1;
    return static_cast<int>(value);
}

std::vector<PinDesc> CombineNode::pins() const {
    return {{PinInput, PinHeight, "A"},
            {PinInput, PinHeight, "B"},
            {PinInput, PinMask, "Mask"},
            {PinOutput, PinHeight, "out"}};
}

std::vector<ParamDesc> CombineNode::paramDescs() const {
    auto param = [](const char* key, int kind, float def, float lo, float hi, float step) {
        ParamDesc d;
        d.key = key;
        d.label = key;
        d.kind = kind;
        d.defaultValue = def;
        d.minValue = lo;
        d.maxValue = hi;
        d.step = step;
        return d;
    };
    ParamDesc mode = param("Mode", ParamChoice, 0, 0, 0, 0);
    // The position in this list is the stored value, so the order has to match the Mode enum.
    mode.options = {"Blend", "Add", "Subtract", "Min", "Max", "Multiply", "Transpose"};
    return {mode,
            param("Blend Factor", ParamFloat, 0.5f, 0, 1, 0.01f),
            param("Detail Mix Fine", ParamFloat, 0.5f, 0, 1, 0.01f),
            param("Detail Mix Medium", ParamFloat, 0.5f, 0, 1, 0.01f),
            param("Detail Mix Coarse", ParamFloat, 0.5f, 0, 1, 0.01f),
            param("Fine Radius", ParamInt, 4, 1, kMaxFineRadius, 1),
            param("Medium Radius", ParamInt, 16, 2, kMaxMediumRadius, 1),
            param("Blur Iterations", ParamInt, 1, 1, kMaxBlurIterations, 1),
            param("Threshold", ParamFloat, 0, -10, 10, 0.01f)};
}

ParamMap CombineNode::defaultParams() const {
    ParamMap m;
    // Taken from the descriptions, so a default is written in one place; Mode becomes 0, which is
    // Blend.
    for (const ParamDesc& d : paramDescs()) m[d.key] = d.defaultValue;
    return m;
}

void CombineNode::initGpu(ComputeContext& ctx) {
    blendProgram_ = compileComputeProgram(*ctx.programs, "merge_blend", nodeShaderSource("combine_merge_blend.comp"));
    blendFactorLoc_ = glGetUniformLocation(blendProgram_, "u_blendFactor");
    useMaskLoc_ = glGetUniformLocation(blendProgram_, "u_useMask");
    mathProgram_ = compileComputeProgram(*ctx.programs, "merge_math", nodeShaderSource("combine_merge_math.comp"));
    modeLoc_ = glGetUniformLocation(mathProgram_, "u_mode");
    transposeProgram_ = compileComputeProgram(*ctx.programs, "transpose_pyramid",
                                              nodeShaderSource("combine_transpose_pyramid.comp"));
    mixFineLoc_ = glGetUniformLocation(transposeProgram_, "u_mixFine");
    mixMediumLoc_ = glGetUniformLocation(transposeProgram_, "u_mixMedium");
    mixCoarseLoc_ = glGetUniformLocation(transposeProgram_, "u_mixCoarse");
    thresholdLoc_ = glGetUniformLocation(transposeProgram_, "u_threshold");
}

unsigned CombineNode::blurredCopy(ComputeContext& ctx, unsigned source, int radius, int iterations) const {
    // compute still needs the unblurred source for its own pass, so the blur runs on a copy. The
    // pool is not checked here: the caller makes sure that ctx.pool is set.
    const unsigned tex = ctx.pool->acquire();
    glCopyImageSubData(source, GL_TEXTURE_2D, 0, 0, 0, 0, tex, GL_TEXTURE_2D, 0, 0, 0, 0, ctx.width, ctx.height, 1);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    ctx.blurMask(tex, radius, iterations);
    return tex;
}

unsigned CombineNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    auto texOf = [&](const char* pin) {
        auto it = inputs.inputTextures.find(pin);
        return it == inputs.inputTextures.end() ? 0u : it->second;
    };
    const unsigned a = texOf("A"), b = texOf("B"), mask = texOf("Mask");
    if (a == 0 || b == 0 || ctx.width <= 0 || ctx.height <= 0) return outputTex;
    const int mode = modeOf(getFloatParam(inputs.params, "Mode", 0.0f));
    if (mode < 0) return outputTex;

    if (mode == Blend) {
        if (blendProgram_ == 0) return outputTex;
        glUseProgram(blendProgram_);
        glBindImageTexture(0, a, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(1, b, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        // Without a mask, A stands in so that unit 2 has a valid image; u_useMask set to 0 tells
        // the program that it is not a mask.
        glBindImageTexture(2, mask != 0 ? mask : a, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(3, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        glUniform1f(blendFactorLoc_, getFloatParam(inputs.params, "Blend Factor", 0.5f));
        glUniform1i(useMaskLoc_, mask != 0 ? 1 : 0);
        dispatchComputeGrid(ctx.width, ctx.height);
        glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        return outputTex;
    }
    if (mode != Transpose) {
        if (mathProgram_ == 0) return outputTex;
        glUseProgram(mathProgram_);
        glBindImageTexture(0, a, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(1, b, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(2, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        // This program numbers its modes from 0, without Blend: Add, 1, is sent as 0 and Multiply,
        // 5, as 4.
        glUniform1i(modeLoc_, mode - 1);
        dispatchComputeGrid(ctx.width, ctx.height);
        glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        return outputTex;
    }

    if (transposeProgram_ == 0 || !ctx.pool) return outputTex;
    const ParamMap* p = inputs.params;
    const float mixFine = getFloatParam(p, "Detail Mix Fine", 0.5f);
    const float mixMedium = getFloatParam(p, "Detail Mix Medium", 0.5f);
    const float mixCoarse = getFloatParam(p, "Detail Mix Coarse", 0.5f);
    // Radii and iterations size the blur loops, so they stay within their
    // declared maxima; 0 iterations (below the declared minimum) still
    // means "no blur".
    const int fineRadius = getIntParam(p, "Fine Radius", 4, 1, kMaxFineRadius);
    const int mediumRadius = getIntParam(p, "Medium Radius", 16, 2, kMaxMediumRadius);
    const int iterations = getIntParam(p, "Blur Iterations", 1, 0, kMaxBlurIterations);
    const float threshold = getFloatParam(p, "Threshold", 0.0f);
    // The two settings may come in either order. Fine 32 with Medium 8 becomes small 8 and large
    // 32, so the first copy is the less blurred one and the bands keep their order.
    const int small = std::min(fineRadius, mediumRadius), large = std::max(fineRadius, mediumRadius);

    const unsigned a1 = blurredCopy(ctx, a, small, iterations);
    const unsigned a2 = blurredCopy(ctx, a, large, iterations);
    const unsigned b1 = blurredCopy(ctx, b, small, iterations);
    const unsigned b2 = blurredCopy(ctx, b, large, iterations);

    // Set after the copies, since blurring may leave another program in use.
    glUseProgram(transposeProgram_);
    // The index is the image unit: A and its two copies on 0 to 2, B and its copies on 3 to 5,
    // each group from the source to the larger radius.
    const unsigned images[] = {a, a1, a2, b, b1, b2};
    for (unsigned unit = 0; unit < 6; ++unit)
        glBindImageTexture(unit, images[unit], 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(6, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    glUniform1f(mixFineLoc_, mixFine);
    glUniform1f(mixMediumLoc_, mixMedium);
    glUniform1f(mixCoarseLoc_, mixCoarse);
    glUniform1f(thresholdLoc_, threshold);
    dispatchComputeGrid(ctx.width, ctx.height);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);

    // Released only now that the pass reading them has been issued; a texture given back earlier
    // could be handed out again and overwritten.
    for (unsigned tex : {a1, a2, b1, b2}) ctx.pool->release(tex);
    return outputTex;
}

std::vector<std::string> CombineNode::hiddenParams(const ParamMap& params) const {
    // An absent key counts as Blend; any other value as its truncation.
    const int mode = clampToInt(getFloatParam(params, "Mode", 0.0f), -1, ModeCount, Blend);
    std::vector<std::string> hidden;
    // Values outside the list are held to -1 or 7, which match neither mode tested here, so both
    // groups are hidden for them, as they are for Add to Multiply.
    if (mode != Blend) hidden.push_back("Blend Factor");
    if (mode != Transpose)
        hidden.insert(hidden.end(), {"Detail Mix Fine", "Detail Mix Medium", "Detail Mix Coarse", "Fine Radius",
                                     "Medium Radius", "Blur Iterations", "Threshold"});
    return hidden;
}

}  // namespace orvane
