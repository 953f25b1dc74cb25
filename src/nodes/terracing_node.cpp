/*
 * Terraces the heights at "In" with a single compute-shader pass; the C++ side only prepares the
 * numbers the shader works with. The declared parameter list is also the source of a new node's
 * values, so the two cannot drift apart. initGpu() has to run before compute(), because it builds
 * the program and looks up the uniform locations. compute() then turns the parameter map into a
 * TerracingUniforms, uploads it and dispatches once over the grid, with the displacement texture
 * as an optional second input.
 */
#include "nodes/terracing_node.h"

#include <glad/gl.h>

#include <algorithm>
#include <climits>

#include "compute/program_table.h"
#include "nodes/node_common.h"

namespace orvane {

TerracingNode::~TerracingNode() = default;

TerracingUniforms TerracingUniforms::fromParams(const ParamMap* p) {
    // Node creation gives every instance all keys; a map without one falls
    // back to the declared default instead of failing the graph run. Only
    // "Smoothing" (0) and "Displacement Strength" (10) have fallbacks of
    // their own.
    TerracingUniforms u;
    // With 0 as the first argument, max() also turns a NaN step into 0, because 0 < NaN is false.
    u.heightStep = std::max(0.0f, getFloatParam(p, "Height Step", 10.0f));
    u.strength = std::clamp(getFloatParam(p, "Strength", 0.5f), 0.0f, 1.0f);
    // Held to the range declared in paramDescs(): a preset with 40 levels runs with 16.
    u.levels = getIntParam(p, "Levels", 5, 1, TerracingNode::kMaxLevels);
    u.levelPersistence = getFloatParam(p, "Level Persistence", 1.0f);
    // Held to its declared range: at 0 or below the level steps divide by
    // zero and a preset would turn every height into NaN.
    u.levelLacunarity = getClampedFloatParam(p, "Level Lacunarity", 1.25f, 1.0f, 6.0f);
    // Any int passes, and the cast wraps a negative seed modulo 2^32: -1 reaches the shader as
    // 4294967295.
    u.seed = static_cast<unsigned>(getIntParam(p, "Seed", 12345, INT_MIN, INT_MAX));
    // A map without this key runs at 10, while a new node starts at the 0.5 declared in
    // paramDescs().
    u.displacementStrength = getFloatParam(p, "Displacement Strength", 10.0f);
    u.tiltAngle = getFloatParam(p, "Tilt Angle", 0.0f);
    u.tiltDirection = getFloatParam(p, "Tilt Direction", 0.0f);
    u.smoothing = getFloatParam(p, "Smoothing", 0.0f);
    return u;
}

std::vector<PinDesc> TerracingNode::pins() const {
    return {{PinInput, PinHeight, "In"},
            {PinInput, PinMask, "Mask"},
            {PinInput, PinMask, "Displacement"},
            {PinOutput, PinHeight, "Out"}};
}

// The first string of an entry is the key that fromParams() looks up, the second only the label:
// "Tilt Angle" is shown as "Angle". A changed key, default or range has to be carried over to
// fromParams() as well.
std::vector<ParamDesc> TerracingNode::paramDescs() const {
    return {makeParam("Height Step", "Height Step", ParamFloat, 10, 1, 1000, 1, ""),
            makeParam("Strength", "Strength", ParamFloat, 0.5f, 0, 1, 0.01f, ""),
            makeParam("Smoothing", "Smoothing", ParamFloat, 0, 0, 1, 0.01f, ""),
            makeParam("Levels", "Levels", ParamInt, 5, 1, 16, 1, ""),
            makeParam("Level Persistence", "Level Persistence", ParamFloat, 1, 0, 1, 0.05f, ""),
            makeParam("Level Lacunarity", "Level Lacunarity", ParamFloat, 1.25f, 1, 6, 0.1f, ""),
            makeParam("Seed", "Seed", ParamInt, 12345, 0, 100000, 1, ""),
            makeParam("Displacement Strength", "Displacement Strength", ParamFloat, 0.5f, 0, 1, 0.01f, ""),
            makeParam("Tilt Angle", "Angle", ParamFloat, 0, 0, 45, 0.5f, "Tilt"),
            makeParam("Tilt Direction", "Direction", ParamFloat, 0, 0, 360, 1, "Tilt")};
}

ParamMap TerracingNode::defaultParams() const {
    ParamMap m;
    for (const ParamDesc& d : paramDescs()) m[d.key] = d.defaultValue;
    return m;
}

void TerracingNode::initGpu(ComputeContext& ctx) {
    program_ = compileComputeProgram(*ctx.programs, "terracing", nodeShaderSource("terracing.comp"));
    // A name the linked program lacks yields -1, and glUniform* ignores location -1 without an
    // error. A misspelled name therefore shows up only as a parameter without effect.
    auto l = [this](const char* name) { return glGetUniformLocation(program_, name); };
    loc_.heightStep = l("u_heightStep");
    loc_.strength = l("u_strength");
    loc_.levels = l("u_levels");
    loc_.levelPersistence = l("u_levelPersistence");
    loc_.levelLacunarity = l("u_levelLacunarity");
    loc_.seed = l("u_seed");
    loc_.displacementEnabled = l("u_displacementEnabled");
    loc_.displacementStrength = l("u_displacementStrength");
    loc_.tiltAngle = l("u_tiltAngle");
    loc_.tiltDirection = l("u_tiltDirection");
    loc_.smoothing = l("u_smoothing");
}

unsigned TerracingNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    // Without an input, a size or a program nothing is dispatched, and outputTex keeps whatever it
    // held.
    auto in = inputs.inputTextures.find("In");
    if (in == inputs.inputTextures.end() || in->second == 0 || ctx.width <= 0 || ctx.height <= 0 || program_ == 0)
        return outputTex;
    auto disp = inputs.inputTextures.find("Displacement");
    const unsigned dispTex = disp == inputs.inputTextures.end() ? 0u : disp->second;

    glUseProgram(program_);
    glBindImageTexture(1, in->second, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(2, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    // Unit 3 is left alone without a displacement texture and may still hold an earlier binding;
    // u_displacementEnabled tells the shader whether the unit counts.
    if (dispTex != 0) glBindImageTexture(3, dispTex, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);

    // glUniform* writes to the program in use, so these uploads have to follow glUseProgram above.
    const TerracingUniforms u = TerracingUniforms::fromParams(inputs.params);
    glUniform1f(loc_.heightStep, u.heightStep);
    glUniform1f(loc_.strength, u.strength);
    glUniform1i(loc_.levels, u.levels);
    glUniform1f(loc_.levelPersistence, u.levelPersistence);
    glUniform1f(loc_.levelLacunarity, u.levelLacunarity);
    glUniform1ui(loc_.seed, u.seed);
    glUniform1i(loc_.displacementEnabled, dispTex != 0 ? 1 : 0);
    glUniform1f(loc_.displacementStrength, u.displacementStrength);
    glUniform1f(loc_.tiltAngle, u.tiltAngle);
    glUniform1f(loc_.tiltDirection, u.tiltDirection);
    glUniform1f(loc_.smoothing, u.smoothing);
    dispatchComputeGrid(ctx.width, ctx.height);
    // Makes the heights written here visible to image loads in the passes that follow.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    return outputTex;
}

}  // namespace orvane
