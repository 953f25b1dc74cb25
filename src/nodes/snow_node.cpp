/*
 * Simulates snow on the GPU as a depth texture over the input heights, then writes the snowy
 * terrain and a snow mask. compute runs the main iterations of spawning, moving and melting,
 * follows them with passes that only move snow, and lets the finalize program produce both
 * outputs. The depth lives in two pooled textures that swap roles after each pass, so the current
 * state is in run.snowA. The mask stays in the per-instance state, where extraOutputs finds it and
 * where execute reads it back to mark snowy cells in the terrain and frost maps.
 */
#include "nodes/snow_node.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "compute/program_table.h"
#include "compute/texture_pool.h"
#include "compute/utility_programs.h"
#include "nodes/node_common.h"
#include "ui/model/curve.h"
#include "worldpainter/wp_types.h"

namespace orvane {
namespace {

constexpr float kPi = 3.1415927f;
constexpr int kShadowMaxSteps = 512;

// Orders image writes before later image reads. Each pass loads what the previous one stored, so
// without this it could see old depths.
void barrier() { glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT); }

}  // namespace

SnowState::~SnowState() { deleteTexture(snowTexture); }

// Gives null for a missing or an empty slot. The pointer was stored as SnowTextures, so the void
// pointer has to go back through that type before it is cast down to SnowState.
SnowState* snowState(const std::shared_ptr<void>* slot) {
    if (!slot || !*slot) return nullptr;
    return static_cast<SnowState*>(static_cast<SnowTextures*>(slot->get()));
}

// The contents are undefined until something writes them, since no data is passed in.
unsigned createLinearR32FTexture(int width, int height) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, width, height, 0, GL_RED, GL_FLOAT, nullptr);
    // The default minifying filter expects mipmaps, and with this single level the texture would
    // be incomplete when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

float SnowNode::evaluateMovementCurve(const Curve& points, float x) {
    // The curve the editor draws, like every other curve parameter.
    return curve::evaluate(points, x);
}

// Tabulates the movement curve for the shader. Entries are spaced evenly in the tangent of the
// slope from 0 to the stable angle, while the curve itself is defined over the angle, so each
// entry converts back. An empty curve counts as the straight line from (0,0) to (1,1).
std::vector<float> SnowNode::movementTable(const Curve& points, float maxStableAngle) {
    static const Curve kLine{{0.0f, 0.0f}, {1.0f, 1.0f}};
    const Curve& curve = points.empty() ? kLine : points;
    const float tanMin = 0.0f;
    const float tanMax = std::tan(maxStableAngle * kPi / 180.0f);
    std::vector<float> table(kLutSize);
    for (int i = 0; i < kLutSize; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(kLutSize - 1);
        // At 35 degrees tanMax is about 0.70. The middle of the table, t = 0.5, then stands for a
        // tangent of 0.35, which is 19.3 degrees, and the curve is read at 19.3 / 35, about 0.55.
        const float a = std::atan(t * (tanMax - tanMin) + tanMin);
        // The angle is divided by the stable angle, so the last entry reads the curve at about 1.
        // For an angle near zero t is used instead, which avoids dividing by zero.
        const float x = maxStableAngle > 0.001f ? (a * 180.0f / kPi) / maxStableAngle : t;
        table[i] = evaluateMovementCurve(curve, x);
    }
    return table;
}

// Looks the type up by name because its ordinal depends on the list supplied. The result is -1
// when there is no list or no such entry, and bake then leaves the terrain map as it is.
int SnowNode::deepSnowOrdinal(const std::vector<TerrainTypeInfo>* types) {
    if (!types) return -1;
    for (const TerrainTypeInfo& t : *types)
        if (t.enumName == "DEEP_SNOW") return t.ordinal;
    return -1;
}

// Marks the cells with snow in copies of the two maps. A mask of the wrong size yields two empty
// results, and a map that is absent stays absent. The terrain and frost maps are handled
// independently, so one can pass through unchanged while the other is edited.
SnowNode::Baked SnowNode::bake(const std::vector<float>& mask, const ByteBuffer& terrain, const ByteBuffer& frost,
                               int ordinal, int width, int height) {
    Baked out;
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (mask.size() != cells) return out;
    if (terrain) {
        // The ordinal has to fit into one byte; otherwise, or when the sizes differ, the incoming
        // buffer itself is passed on.
        if (terrain->size() != cells || ordinal < 0 || ordinal > 255) {
            out.textures = terrain;
        } else {
            // The incoming buffer is shared, so the edit goes into a copy and other holders keep
            // their data.
            auto copy = std::make_shared<std::vector<uint8_t>>(*terrain);
            for (size_t c = 0; c < cells; ++c)
                if ((*copy)[c] != 255 && mask[c] > 0.0f) (*copy)[c] = static_cast<uint8_t>(ordinal);
            out.textures = std::move(copy);
        }
    }
    // Frost needs no ordinal, so this map is still marked when "DEEP_SNOW" was not found.
    if (frost) {
        if (frost->size() != cells) {
            out.frost = frost;
        } else {
            auto copy = std::make_shared<std::vector<uint8_t>>(*frost);
            // Value 255 is left alone here as in the terrain map. With a mask of 0.4, a cell of 0
            // becomes 1 and a cell of 255 stays 255; with a mask of 0 neither changes.
            for (size_t c = 0; c < cells; ++c)
                if ((*copy)[c] != 255 && mask[c] > 0.0f) (*copy)[c] = 1;
            out.frost = std::move(copy);
        }
    }
    return out;
}

SnowNode::~SnowNode() = default;

std::vector<PinDesc> SnowNode::pins() const {
    return {{PinInput, PinHeight, "In"},
            {PinInput, PinMask, "Mask"},
            {PinOutput, PinHeight, "Out"},
            {PinOutput, PinMask, "Snow"}};
}

std::vector<ParamDesc> SnowNode::paramDescs() const {
    // The value is the index into the options, and compute turns it into a divisor by shifting:
    // index 1, the default, means half resolution.
    ParamDesc resolution = makeParam("Shadow Resolution", "Resolution", ParamChoice, 1, 0, 3, 1, "Shadows");
    resolution.options = {"Full", "1/2", "1/4", "1/8"};
    // The first string is the key compute looks up and the second may differ from it, as with
    // "Melting Top Height" and "No Melting Height". Changing a key means changing defaultParams
    // and compute too.
    return {makeParam("Iterations", "Iterations", ParamInt, 500, 0, kMaxIterations, 100, ""),
            makeParam("Spawn Amount", "Spawn Amount", ParamFloat, 0.01f, 0.001f, 1, 0.001f, ""),
            makeParam("Snowfall Height", "Snowfall Height", ParamFloat, 200, -2048, 2048, 1, ""),
            makeParam("Max Stable Angle", "Stable Angle", ParamFloat, 35, 5, 89, 1, "Movement"),
            makeParam("Movement Curve", "Movement Curve", ParamCurve, 0, 0, 0, 0, "Movement"),
            makeParam("Steps", "Steps", ParamInt, 10, 1, kMaxSteps, 1, "Movement"),
            makeParam("Melting Speed", "Melting Speed", ParamFloat, 0.01f, 0.001f, 1, 0.001f, "Melting"),
            makeParam("Melting Top Height", "No Melting Height", ParamFloat, 400, -4096, 4096, 1, "Melting"),
            makeParam("Melting Bottom Height", "Full Melting Height", ParamFloat, 50, -4096, 4096, 1, "Melting"),
            makeParam("Post-Process Iterations", "Post-Process Iterations", ParamInt, 100, 0, kMaxIterations, 100,
                 "Post-Process"),
            makeParam("Snow Threshold", "Snow Threshold", ParamFloat, 1, 0.01f, 2, 0.01f, "Post-Process"),
            makeParam("Shadow Enable", "Enable", ParamBool, 0, 0, 1, 1, "Shadows"),
            makeParam("Shadow Direction", "Direction", ParamFloat, 315, 0, 360, 1, "Shadows"),
            makeParam("Shadow Elevation", "Elevation", ParamFloat, 30, 0, 89, 1, "Shadows"),
            makeParam("Shadow Modifier", "Modifier", ParamFloat, 0.5f, 0, 1, 0.01f, "Shadows"),
            resolution};
}

// "Movement Curve" is left out because it arrives through curveParams, where a missing entry leads
// to the straight line.
ParamMap SnowNode::defaultParams() const {
    return {{"Iterations", 500},          {"Spawn Amount", 0.01f},        {"Snowfall Height", 200},
            {"Max Stable Angle", 35},     {"Steps", 10},                  {"Melting Speed", 0.01f},
            {"Melting Top Height", 400},
            {"Melting Bottom Height", 50}, {"Post-Process Iterations", 100}, {"Snow Threshold", 1},
            {"Shadow Enable", 0},         {"Shadow Direction", 315},      {"Shadow Elevation", 30},
            {"Shadow Modifier", 0.5f},    {"Shadow Resolution", 1}};
}

void SnowNode::initGpu(ComputeContext& ctx) {
    auto& table = *ctx.programs;
    spawnProgram_ = compileComputeProgram(table, "snow_spawn", nodeShaderSource("snow_spawn.comp"));
    moveProgram_ = compileComputeProgram(table, "snow_move", nodeShaderSource("snow_move.comp"));
    meltProgram_ = compileComputeProgram(table, "snow_melt", nodeShaderSource("snow_melt.comp"));
    finalizeProgram_ = compileComputeProgram(table, "snow_finalize", nodeShaderSource("snow_finalize.comp"));
    shadowProgram_ = compileComputeProgram(table, "snow_shadow", nodeShaderSource("snow_shadow.comp"));
    // Unlike the other five programs, this one comes from the general compute shaders and not from
    // the node shaders.
    blurProgram_ = compileComputeProgram(table, "snow_shadow_blur", computeShaderSource("shadow_blur.comp"));
    auto at = [](unsigned program, const char* name) { return glGetUniformLocation(program, name); };
    loc_.spawnAmount = at(spawnProgram_, "u_spawnAmount");
    loc_.snowfallHeight = at(spawnProgram_, "u_snowfallHeight");
    loc_.hasMask = at(spawnProgram_, "u_hasMask");
    loc_.spawnTanMax = at(spawnProgram_, "u_tanMaxAngle");
    loc_.tanMin = at(moveProgram_, "u_tanMinAngle");
    loc_.tanMax = at(moveProgram_, "u_tanMaxAngle");
    loc_.curveLUT = at(moveProgram_, "u_curveLUT");
    loc_.meltingSpeed = at(meltProgram_, "u_meltingSpeed");
    loc_.meltingTop = at(meltProgram_, "u_meltingTopHeight");
    loc_.meltingBottom = at(meltProgram_, "u_meltingBottomHeight");
    loc_.hasShadow = at(meltProgram_, "u_hasShadow");
    loc_.shadowModifier = at(meltProgram_, "u_shadowModifier");
    loc_.shadowTex = at(meltProgram_, "u_shadowTex");
    loc_.meltThreshold = at(meltProgram_, "u_snowThreshold");
    loc_.finalizeThreshold = at(finalizeProgram_, "u_snowThreshold");
    loc_.azimuth = at(shadowProgram_, "u_lightAzimuth");
    loc_.elevation = at(shadowProgram_, "u_lightElevation");
    loc_.terrainSize = at(shadowProgram_, "u_terrainSize");
    loc_.maxSteps = at(shadowProgram_, "u_maxSteps");
    loc_.resScale = at(shadowProgram_, "u_resScale");
    loc_.radius = at(blurProgram_, "u_radius");
    loc_.horizontal = at(blurProgram_, "u_horizontal");
    loc_.tileOffsetX = at(blurProgram_, "u_tileOffsetX");
    loc_.tileOffsetY = at(blurProgram_, "u_tileOffsetY");
    loc_.hasValidTiles = at(blurProgram_, "u_hasValidTiles");
}

void SnowNode::extraOutputs(const NodeInputs& inputs, TextureOutputs& outputs) const {
    const SnowState* s = snowState(inputs.stateSlot);
    // The entry is added only when a run has left a mask behind, so a reader must be ready for
    // "Snow" to be missing.
    if (s && s->snowTexture != 0) outputs["Snow"] = s->snowTexture;
}

// Runs one program over the whole grid, reading the depth from snowA and writing it to snowB. The
// caller must have set the uniforms and bound the terrain to image unit 0, since only units 1 and
// 2 are bound here.
void SnowNode::pass(unsigned program, Run& run) {
    glUseProgram(program);
    glBindImageTexture(1, run.snowA, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(2, run.snowB, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    dispatchComputeGrid(run.width, run.height);
    barrier();
    // After the swap the fresh depth is in snowA again, whatever the number of passes, so no
    // caller has to track which texture is current.
    std::swap(run.snowA, run.snowB);
}

// One simulation step: new snow, then the moves, then melting. With 10 steps this makes 12 passes,
// plus the shadow work in the iterations where it is due.
void SnowNode::runIteration(Run& run, int i) {
    pass(spawnProgram_, run);
    for (int s = 0; s < run.steps; ++s) pass(moveProgram_, run);

    // The shadow map is refreshed only every kShadowInterval iterations and reused in between.
    // Iteration 0 always qualifies, so the first melt already has a computed map.
    if (run.shadows && i % kShadowInterval == 0) {
        glUseProgram(shadowProgram_);
        // The depth after the moves is bound together with the terrain still on unit 0, so the
        // cast sees the snow where it lies now.
        glBindImageTexture(1, run.snowA, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(2, run.shadowMap, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        dispatchComputeGrid(run.shadowW, run.shadowH);
        barrier();
        glUseProgram(blurProgram_);
        // The blur is split into a horizontal pass into shadowTemp and a vertical pass back into
        // shadowMap, so the result ends up where the melt pass expects it.
        glUniform1i(loc_.horizontal, 1);
        glBindImageTexture(0, run.shadowMap, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(1, run.shadowTemp, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        dispatchComputeGrid(run.shadowW, run.shadowH);
        barrier();
        glUniform1i(loc_.horizontal, 0);
        glBindImageTexture(0, run.shadowTemp, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(1, run.shadowMap, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        dispatchComputeGrid(run.shadowW, run.shadowH);
        barrier();
        // The blur took over image unit 0. Without restoring the terrain, the melt pass and the
        // following iterations would read a shadow texture as heights.
        glBindImageTexture(0, run.terrain, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    }

    if (run.shadows) {
        // Texture units are separate from image units, so this leaves the terrain on image unit 0
        // in place. The movement table on texture unit 1 is not disturbed either.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, run.shadowMap);
    }
    pass(meltProgram_, run);
    if (run.shadows) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

// Runs the whole simulation in one call: read the settings, prepare textures and uniforms,
// iterate, finalize, and free the temporaries. Without an "In" texture it returns the output
// unwritten. An absent "Mask" is allowed and becomes 0.
unsigned SnowNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    auto inIt = inputs.inputTextures.find("In");
    if (inIt == inputs.inputTextures.end() || inIt->second == 0) return outputTex;
    auto maskIt = inputs.inputTextures.find("Mask");
    const unsigned mask = maskIt == inputs.inputTextures.end() ? 0u : maskIt->second;
    const int W = ctx.width, H = ctx.height;

    // Counts are held to their declared ranges: a preset cannot stall the GPU.
    const ParamMap* params = inputs.params;
    const int iterations = getIntParam(params, "Iterations", 2000, 0, kMaxIterations);
    const float spawnAmount = getFloatParam(params, "Spawn Amount", 0.01f);
    const float snowfallHeight = getFloatParam(params, "Snowfall Height", 200.0f);
    // At 90 or more the tangent turns negative and no snow would ever fall.
    const float maxStableAngle = getClampedFloatParam(params, "Max Stable Angle", 35.0f, 5.0f, 89.0f);
    const int steps = getIntParam(params, "Steps", 0, 0, kMaxSteps);
    const float meltingSpeed = getFloatParam(params, "Melting Speed", 0.01f);
    const float meltingTop = getFloatParam(params, "Melting Top Height", 400.0f);
    const float meltingBottom = getFloatParam(params, "Melting Bottom Height", 50.0f);
    const int postIterations = getIntParam(params, "Post-Process Iterations", 0, 0, kMaxIterations);
    const float threshold = getFloatParam(params, "Snow Threshold", 1.0f);
    const bool shadows = getFloatParam(params, "Shadow Enable", 0.0f) > 0.5f;
    const float direction = getFloatParam(params, "Shadow Direction", 315.0f);
    // At 90 degrees and above the tangent is a matter of rounding.
    const float elevation = getClampedFloatParam(params, "Shadow Elevation", 30.0f, 0.0f, 89.0f);
    const float modifier = getFloatParam(params, "Shadow Modifier", 0.5f);
    // Limiting the index to 0 to 3 keeps the shift below within divisors from 1 to 8.
    const int resolution = getIntParam(params, "Shadow Resolution", 1, 0, 3);

    const float tanMin = 0.0f;
    const float tanMax = std::tan(maxStableAngle * kPi / 180.0f);

    Curve curve;
    if (inputs.curveParams) {
        auto c = inputs.curveParams->find("Movement Curve");
        if (c != inputs.curveParams->end()) curve = c->second;
    }
    // The table takes the clamped angle, the same one that gives tanMax, so its last entry matches
    // the upper limit sent to the move program.
    const std::vector<float> table = movementTable(curve, maxStableAngle);
    GLuint lut = 0;
    glGenTextures(1, &lut);
    glBindTexture(GL_TEXTURE_2D, lut);
    // The table is a texture one texel high, and linear filtering interpolates between
    // neighbouring entries.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, kLutSize, 1, 0, GL_RED, GL_FLOAT, table.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);

    Run run;
    run.snowA = ctx.pool->acquire();
    run.snowB = ctx.pool->acquire();
    // The simulation begins without snow. With zero iterations finalize reads snowA directly, so
    // it must hold defined values even then.
    ctx.pool->zeroFill(run.snowA);
    ctx.pool->zeroFill(run.snowB);
    run.steps = steps;
    run.shadows = shadows;
    run.terrain = inIt->second;
    run.width = W;
    run.height = H;
    const int scale = 1 << resolution;
    if (shadows) {
        // The lower limit of 1 keeps a valid texture for tiny worlds: a width of 5 at 1/8 would
        // otherwise give 0. A width of 1000 at 1/4 gives 250.
        run.shadowW = std::max(1, W / scale);
        run.shadowH = std::max(1, H / scale);
        run.shadowMap = createLinearR32FTexture(run.shadowW, run.shadowH);
        run.shadowTemp = createLinearR32FTexture(run.shadowW, run.shadowH);
        const float lit = 1.0f;
        clearTexture(run.shadowMap, 0, GL_RED, GL_FLOAT, &lit);
    }

    // Uniform values stay with their program, so setting them once here is enough for all
    // iterations. Only the blur direction changes inside the loop.
    glUseProgram(spawnProgram_);
    glUniform1f(loc_.spawnAmount, spawnAmount);
    glUniform1f(loc_.snowfallHeight, snowfallHeight);
    glUniform1i(loc_.hasMask, mask != 0 ? 1 : 0);
    glUniform1f(loc_.spawnTanMax, tanMax);
    glUseProgram(moveProgram_);
    glUniform1f(loc_.tanMin, tanMin);
    glUniform1f(loc_.tanMax, tanMax);
    // The sampler is pointed at texture unit 1, and the table stays bound there until the end of
    // the call.
    glUniform1i(loc_.curveLUT, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, lut);
    // Going back to unit 0 keeps later texture binds from replacing the table.
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(meltProgram_);
    glUniform1f(loc_.meltingSpeed, meltingSpeed);
    glUniform1f(loc_.meltingTop, meltingTop);
    glUniform1f(loc_.meltingBottom, meltingBottom);
    glUniform1f(loc_.meltThreshold, threshold);
    glUniform1i(loc_.hasShadow, shadows ? 1 : 0);
    if (shadows) {
        glUniform1f(loc_.shadowModifier, modifier);
        glUniform1i(loc_.shadowTex, 0);
        glUseProgram(shadowProgram_);
        glUniform1f(loc_.azimuth, direction);
        glUniform1f(loc_.elevation, elevation);
        glUniform2f(loc_.terrainSize, static_cast<float>(W), static_cast<float>(H));
        glUniform1i(loc_.maxSteps, kShadowMaxSteps);
        glUniform1i(loc_.resScale, scale);
        glUseProgram(blurProgram_);
        // The radius shrinks with the map: 3 texels at full resolution and 1 at 1/2. Integer
        // division would give 0 for 1/4 and 1/8, so it is held at 1.
        glUniform1i(loc_.radius, std::max(1, 3 / scale));
        glUniform1i(loc_.tileOffsetX, 0);
        glUniform1i(loc_.tileOffsetY, 0);
        glUniform1i(loc_.hasValidTiles, 0);
    }

    // Both bindings outlast the loops: pass touches units 1 and 2 only, and runIteration puts the
    // terrain back after a blur.
    glBindImageTexture(0, run.terrain, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    if (mask != 0) glBindImageTexture(3, mask, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);

    {
        // A fence is pushed after every kFenceInterval iterations, and the ring is drained before
        // the next phase begins.
        FenceRing fences(2);
        for (int i = 0; i < iterations; ++i) {
            runIteration(run, i);
            if ((i + 1) % kFenceInterval == 0) fences.push();
        }
        fences.drain();
    }
    {
        // These passes neither add nor melt snow, they only let what is left slide on, so steep
        // piles can settle after the last spawn.
        FenceRing fences(2);
        for (int i = 0; i < postIterations; ++i) {
            pass(moveProgram_, run);
            if ((i + 1) % kFenceInterval == 0) fences.push();
        }
        fences.drain();
    }

    // Without a slot the mask still needs a target; it dies with the call.
    std::shared_ptr<void> localSlot;
    std::shared_ptr<void>* slot = inputs.stateSlot ? inputs.stateSlot : &localSlot;
    // The object is created as SnowState but stored as SnowTextures, the type snowState casts
    // from. The shared pointer still remembers the created type, so SnowState's destructor runs
    // and deletes the texture.
    if (!*slot) *slot = std::static_pointer_cast<SnowTextures>(std::make_shared<SnowState>());
    SnowState* state = snowState(slot);
    // The mask of the previous run is dropped first, and the new one takes the size of this run.
    deleteTexture(state->snowTexture);
    state->snowTexture = createR32FTexture(W, H);

    glUseProgram(finalizeProgram_);
    glUniform1f(loc_.finalizeThreshold, threshold);
    // All four image units are bound anew, as units 1 to 3 change their meaning here: unit 1 is
    // now the output, unit 2 the final depth and unit 3 the mask.
    glBindImageTexture(0, run.terrain, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    glBindImageTexture(2, run.snowA, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(3, state->snowTexture, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    dispatchComputeGrid(W, H);
    barrier();

    // Waits for the queued work, so that the depth textures go back to the pool only when the GPU
    // is done with them.
    glFinish();
    ctx.pool->release(run.snowA);
    ctx.pool->release(run.snowB);
    deleteTexture(run.shadowMap);
    deleteTexture(run.shadowTemp);
    // The table is unbound from unit 1 before it is deleted, and unit 0 is made active again for
    // the code that follows.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    unsigned lutId = lut;
    deleteTexture(lutId);
    return outputTex;
}

// Wraps compute and adds the map streams, which are edited on the CPU and therefore need the mask
// read back.
NodeResult SnowNode::execute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    NodeResult result;
    result.texture = compute(ctx, inputs, outputTex);
    const SnowState* state = snowState(inputs.stateSlot);
    // Without a slot the mask has already gone with compute's local state, so only the height
    // texture is returned and the streams stay empty.
    if (!state || state->snowTexture == 0 || !ctx.downloadTexture || inputs.width <= 0 || inputs.height <= 0)
        return result;
    std::vector<float> mask;
    ctx.downloadTexture(state->snowTexture, mask);

    const auto [terrain, frost, terrainStandIn, frostStandIn] = inputMaps(inputs);
    Baked baked = bake(mask, terrain, frost, deepSnowOrdinal(inputs.terrainTypes), inputs.width, inputs.height);
    result.streams.textures = std::move(baked.textures);
    result.streams.frost = std::move(baked.frost);
    // The snow lands on part of the maps: the rest is still the stand-in.
    result.streams.texturesStandIn = terrainStandIn;
    result.streams.frostStandIn = frostStandIn;
    return result;
}

}  // namespace orvane
