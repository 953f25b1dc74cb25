/*
 * Lets material slide down steep slopes by iterating two compute passes over a separate layer,
 * leaving the input terrain itself untouched. One pass writes the movement per texel, the next
 * applies it to the layer, and the two layer textures swap roles after each round. compute() sets
 * up the textures, runs the loop, combines terrain and layer into the output and, given a state
 * slot, derives the "Sediment" mask. That mask lives in the per-instance state, where
 * extraOutputs() picks it up after the run. initGpu() has to come first, as it builds the five
 * programs.
 */
#include "nodes/thermal_erosion_node.h"

#include <glad/gl.h>

#include <cmath>
#include <memory>
#include <utility>

#include "compute/program_table.h"
#include "compute/texture_pool.h"
#include "nodes/node_common.h"

namespace orvane {
namespace {

constexpr float kPi = 3.1415927f;

// The key doubles as the label. Despite the name, the kind is the caller's choice: "Iterations"
// uses it with ParamInt.
ParamDesc floatDesc(const char* key, int kind, float def, float lo, float hi, float step) {
    ParamDesc d;
    d.key = key;
    d.label = key;
    d.kind = kind;
    d.defaultValue = def;
    d.minValue = lo;
    d.maxValue = hi;
    d.step = step;
    return d;
}

// Needed between passes: each one reads through image loads what the one before wrote through
// image stores, and without the barrier it could see old texels.
void barrier() { glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT); }

}  // namespace

// The state owns its texture, so the last reference has to be dropped while the GL context is
// current.
ThermalErosionState::~ThermalErosionState() { deleteTexture(sedimentTexture); }

// The slot's void pointer was made from a ThermalErosionTextures pointer, so it has to go back
// through that type before the downcast. Casting straight to ThermalErosionState would be wrong
// whenever the base does not sit at the start of the object.
ThermalErosionState* thermalState(const std::shared_ptr<void>* slot) {
    if (!slot || !*slot) return nullptr;
    return static_cast<ThermalErosionState*>(static_cast<ThermalErosionTextures*>(slot->get()));
}

ThermalErosionNode::~ThermalErosionNode() = default;

std::vector<PinDesc> ThermalErosionNode::pins() const {
    return {{PinInput, PinHeight, "In"},
            {PinInput, PinMask, "Mask"},
            {PinOutput, PinHeight, "Out"},
            {PinOutput, PinMask, "Sediment"}};
}

std::vector<ParamDesc> ThermalErosionNode::paramDescs() const {
    return {floatDesc("Angle", ParamFloat, 30, 0, 89, 1),
            floatDesc("Iterations", ParamInt, 200, 0, kMaxIterations, 10),
            floatDesc("Erosion Limit", ParamFloat, 0, 0, 10, 0.1f),
            floatDesc("Delta Time", ParamFloat, 0.1f, 0.001f, 1, 0.01f)};
}

ParamMap ThermalErosionNode::defaultParams() const {
    // The same defaults stand in paramDescs() and as fallbacks in compute(); a change to one has
    // to be made in all three.
    return {{"Angle", 30.0f}, {"Iterations", 200.0f}, {"Erosion Limit", 0.0f}, {"Delta Time", 0.1f}};
}

void ThermalErosionNode::initGpu(ComputeContext& ctx) {
    auto& table = *ctx.programs;
    initProgram_ = compileComputeProgram(table, "thermal_init_layers", nodeShaderSource("thermal_init_layers.comp"));
    outflowProgram_ =
        compileComputeProgram(table, "thermal_calc_outflow", nodeShaderSource("thermal_calc_outflow.comp"));
    applyProgram_ = compileComputeProgram(table, "thermal_apply_sed_movement",
                                          nodeShaderSource("thermal_apply_sed_movement.comp"));
    combineProgram_ =
        compileComputeProgram(table, "thermal_combine_layers", nodeShaderSource("thermal_combine_layers.comp"));
    maskProgram_ =
        compileComputeProgram(table, "thermal_sediment_mask", nodeShaderSource("thermal_sediment_mask.comp"));
    // Locations belong to one program: the first three are valid only while the outflow program is
    // in use, u_pass only with the mask program.
    talusLoc_ = glGetUniformLocation(outflowProgram_, "u_talusHeight");
    deltaTimeLoc_ = glGetUniformLocation(outflowProgram_, "u_deltaTime");
    erosionLimitLoc_ = glGetUniformLocation(outflowProgram_, "u_erosionLimit");
    passLoc_ = glGetUniformLocation(maskProgram_, "u_pass");
}

void ThermalErosionNode::extraOutputs(const NodeInputs& inputs, TextureOutputs& outputs) const {
    const ThermalErosionState* s = thermalState(inputs.stateSlot);
    // The pin gets an entry only once a run with a state slot has created the mask.
    if (s && s->sedimentTexture != 0) outputs["Sediment"] = s->sedimentTexture;
}

// Expects the slope, time step and limit to be set on the outflow program already. `current` and
// `next` are references, so after the swaps the caller's `current` names the newest layer whether
// the count was odd or even. With a count of 0 it stays the initial layer.
void ThermalErosionNode::runIterations(int count, int fenceInterval, unsigned terrain, unsigned& current,
                                       unsigned& next, unsigned movement, int width, int height) {
    FenceRing fences(2);
    for (int i = 0; i < count; ++i) {
        glUseProgram(outflowProgram_);
        glBindImageTexture(0, terrain, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(1, current, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(2, movement, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA32F);
        dispatchComputeGrid(width, height);
        barrier();

        // The layer is read from one texture and written to the other, so no texel is computed
        // from values already advanced in this round.
        glUseProgram(applyProgram_);
        glBindImageTexture(0, current, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(1, next, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        glBindImageTexture(2, movement, 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA32F);
        dispatchComputeGrid(width, height);
        barrier();

        std::swap(current, next);
        // An interval of 20 puts a fence after rounds 20, 40 and so on. The first test switches
        // fences off for 0 and also keeps the modulo from dividing by zero.
        if (fenceInterval > 0 && (i + 1) % fenceInterval == 0) fences.push();
    }
    fences.drain();
}

unsigned ThermalErosionNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    auto in = inputs.inputTextures.find("In");
    // Returns before anything is acquired, so there is nothing to give back.
    if (in == inputs.inputTextures.end() || in->second == 0) return outputTex;
    const unsigned terrain = in->second;
    const int W = ctx.width, H = ctx.height;

    // Presets may lack a key or carry any value: every key has the new-node
    // value as its fallback, and the count is held to its declared range.
    // Held to their declared ranges: a preset far outside them drives the
    // heights to inf or NaN (an angle of 90 has no talus slope at all).
    const float angle = getClampedFloatParam(inputs.params, "Angle", 30.0f, 0.0f, 89.0f);
    const float erosionLimit = getFloatParam(inputs.params, "Erosion Limit", 0.0f);
    const float deltaTime = getClampedFloatParam(inputs.params, "Delta Time", 0.1f, 0.001f, 1.0f);
    const int iterations = getIntParam(inputs.params, "Iterations", 200, 0, kMaxIterations);
    // The slope limit as a tangent, height per unit of distance: 30 degrees gives about 0.577, 45
    // gives 1, and the maximum of 89 about 57.3.
    const float talus = std::tan(angle * kPi / 180.0f);

    // Both layers are borrowed from the pool and have to be released on every path out from here
    // on.
    unsigned current = ctx.pool->acquire();
    unsigned next = ctx.pool->acquire();
    // Movement needs four channels per texel, unlike the single-channel layers, so it gets a
    // texture of its own that lives only for this call.
    GLuint movement = 0;
    glGenTextures(1, &movement);
    glBindTexture(GL_TEXTURE_2D, movement);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, W, H, 0, GL_RGBA, GL_FLOAT, nullptr);
    // The texture has one level only. The GL default minifying filter expects mipmaps and would
    // leave it incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);

    // Gives the first layer its starting content, which even a run of 0 iterations reads when
    // combining. `next` needs none, because the apply pass writes it before anything reads it.
    glUseProgram(initProgram_);
    glBindImageTexture(0, current, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    dispatchComputeGrid(W, H);
    barrier();

    glUseProgram(outflowProgram_);
    // Set once ahead of the loop: uniform values stay with their program while runIterations()
    // switches between the two.
    glUniform1f(talusLoc_, talus);
    glUniform1f(deltaTimeLoc_, deltaTime);
    glUniform1f(erosionLimitLoc_, erosionLimit);
    runIterations(iterations, kFenceInterval, terrain, current, next, movement, W, H);

    // Reads `current` after the loop, where the swaps have left the newest layer.
    glUseProgram(combineProgram_);
    glBindImageTexture(0, terrain, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, current, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(2, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    dispatchComputeGrid(W, H);
    barrier();

    // Without a slot there is nowhere to keep the mask, so it is skipped; the heights are finished
    // by now.
    if (inputs.stateSlot) {
        // Stored through the base type that thermalState() casts back to. The shared pointer still
        // destroys a full ThermalErosionState, so the texture is deleted with it.
        if (!*inputs.stateSlot)
            *inputs.stateSlot = std::static_pointer_cast<ThermalErosionTextures>(std::make_shared<ThermalErosionState>());
        ThermalErosionState* state = thermalState(inputs.stateSlot);
        // The mask of the previous run goes first, as the grid size may have changed; an id handed
        // out by extraOutputs() earlier is invalid from here on.
        deleteTexture(state->sedimentTexture);
        state->sedimentTexture = createR32FTexture(W, H);
        unsigned maxTex = create1x1R32ITexture();

        glUseProgram(maskProgram_);
        // Pass 0 goes over the whole layer and leaves its result in the single integer texel. Pass
        // 1 reads that texel together with the layer and writes the mask, so the barrier between
        // them has to stay.
        glUniform1i(passLoc_, 0);
        glBindImageTexture(0, current, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(2, maxTex, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32I);
        dispatchComputeGrid(W, H);
        barrier();
        glUniform1i(passLoc_, 1);
        glBindImageTexture(0, current, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(1, state->sedimentTexture, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        glBindImageTexture(2, maxTex, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32I);
        dispatchComputeGrid(W, H);
        barrier();
        deleteTexture(maxTex);
    }

    // Waits until the GPU has completed all queued work, so the layers return to the pool with
    // nothing pending on them.
    glFinish();
    ctx.pool->release(current);
    ctx.pool->release(next);
    unsigned movementId = movement;
    deleteTexture(movementId);
    return outputTex;
}

}  // namespace orvane
