/*
 * Erodes a height texture by running batches of particles on the GPU, in one or more passes from a
 * coarse grid to a fine one. compute keeps two full-size layers, bedrock and loose sediment, and
 * feeds both from pass to pass; a pass at factor 1 works on them directly, others work on reduced
 * copies and carry the change back. Within a pass the layers are turned into integer textures for
 * the particles and back into floats afterwards. At the end the layers are combined into the
 * height output, and flow, erosion and sediment masks stay in the per-instance state for
 * extraOutputs. initGpu has to run first, since it compiles the programs and fills the record
 * shared by the node type.
 */
#include "nodes/particle_erosion_node.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "compute/program_table.h"
#include "compute/texture_pool.h"
#include "nodes/node_common.h"

namespace orvane {
namespace {

// Makes the image writes of one dispatch visible to image reads in the next. The steps here hand
// their results on through images, so without it a dispatch could read stale texels.
void barrier() { glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT); }

// Copies raw texels with no format conversion, so both textures need compatible formats and a
// level 0 of at least w by h.
void copyLevel0(unsigned src, unsigned dst, int w, int h) {
    glCopyImageSubData(src, GL_TEXTURE_2D, 0, 0, 0, 0, dst, GL_TEXTURE_2D, 0, 0, 0, 0, w, h, 1);
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
}

void zeroR32F(unsigned tex) {
    const float zero = 0.0f;
    clearTexture(tex, 0, GL_RED, GL_FLOAT, &zero);
}
// Integer textures take GL_RED_INTEGER with GL_INT; the plain GL_RED used for the float case does
// not match an integer format.
void zeroR32I(unsigned tex) {
    const GLint zero = 0;
    clearTexture(tex, 0, GL_RED_INTEGER, GL_INT, &zero);
}

unsigned makeR32F(int w, int h) { return createTextureWithFormat(w, h, GL_R32F, GL_RED, GL_FLOAT); }
unsigned makeR32I(int w, int h) { return createTextureWithFormat(w, h, GL_R32I, GL_RED_INTEGER, GL_INT); }

// A value that must stay positive for the physics to stay finite.
float positive(const ParamMap* params, const char* key, float fallback) {
    const float v = getFloatParam(params, key, fallback);
    // The NaN test has to come first: NaN <= 0 is false, so the next line would pass NaN on.
    if (std::isnan(v)) return fallback;
    // Zero and negative values become 0.0001 and not the fallback: -3 gives 0.0001. There is no
    // upper limit.
    return v <= 0.0f ? 0.0001f : v;
}
// Clamps below only, so -2 gives 0 and 50 stays 50. Without the NaN test std::max(0.0f, v) would
// turn NaN into 0 where the fallback is wanted.
float atLeastZero(const ParamMap* params, const char* key, float fallback) {
    const float v = getFloatParam(params, key, fallback);
    if (std::isnan(v)) return fallback;
    return std::max(0.0f, v);
}

}  // namespace

// Allocates one level with undefined contents, so a caller must clear or fully overwrite the
// texture before reading it. The caller owns the result. On return no 2D texture is bound on the
// active unit.
unsigned createTextureWithFormat(int width, int height, unsigned internalFormat, unsigned format, unsigned type) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format, type, nullptr);
    // The default minifying filter expects mipmaps, and with level 0 alone the texture would be
    // incomplete for sampling. Integer formats also need nearest filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

ParticleErosionImplState::~ParticleErosionImplState() {
    deleteTexture(emptyMaskTex);
    deleteTexture(maxTex);
}

// The three masks are owned by this record and not by the pool, so they are deleted here and not
// released.
ParticleErosionState::~ParticleErosionState() {
    deleteTexture(flowTexture);
    deleteTexture(erosionTexture);
    deleteTexture(sedimentTexture);
}

// The slot erases the type of a ParticleErosionTextures pointer, so the void pointer must first go
// back to exactly that base and only then down to the full state. A direct cast to the state would
// be wrong whenever the base does not sit at its start. Gives null for a missing or empty slot.
ParticleErosionState* particleState(const std::shared_ptr<void>* slot) {
    if (!slot || !*slot) return nullptr;
    return static_cast<ParticleErosionState*>(static_cast<ParticleErosionTextures*>(slot->get()));
}

// Lists the reduction factor of each pass by dividing the scale by the reduction again and again,
// then dropping the fraction. Scale 5, reduction 2 and 3 passes give 5, 2.5 and 1.25, so the
// factors are 5, 2, 1. With reduction 1 the same factor repeats for every pass.
std::vector<int> ParticleErosionNode::passFactors(float scale, float reduction, int passes) {
    std::vector<int> factors;
    for (int i = 0; i < passes; ++i) {
        const float f = scale / std::pow(reduction, static_cast<float>(i));
        // Stops once a pass would be finer than the full grid: scale 8, reduction 2 and 5 passes
        // end after 8, 4, 2, 1 because the fifth value is 0.5. The negated test also ends the loop
        // on NaN.
        if (!(f >= 1.0f)) break;
        factors.push_back(std::max(1, static_cast<int>(f)));
    }
    return factors;
}

// Wants one particle per 1000 texels at density 1: 1024 by 1024 gives 1048. The product is taken
// in double so that large grids do not overflow an int. Even density 0 leaves one particle.
ParticleErosionNode::PassPlan ParticleErosionNode::planPass(int rw, int rh, float rainDensity, int iterations) {
    PassPlan plan;
    const double wanted = static_cast<double>(rw) * static_cast<double>(rh) * rainDensity / 1000.0;
    const long long n = std::max(1LL, static_cast<long long>(wanted));
    if (n > kMaxParticlesPerDispatch) {
        plan.particles = kMaxParticlesPerDispatch;
        // Above the cap, the surplus particles are moved into extra iterations, so that particles
        // times iterations is not below what was asked for. A demand of twice the cap with 100
        // iterations becomes the cap with 200.
        plan.iterations = static_cast<int>(
            std::ceil(static_cast<double>(n) * iterations / static_cast<double>(kMaxParticlesPerDispatch)));
    } else {
        plan.particles = static_cast<int>(n);
        plan.iterations = iterations;
    }
    return plan;
}

ParticleErosionNode::~ParticleErosionNode() = default;

// The names are keys as well as labels: compute looks up its inputs under "In", "Hardness" and
// "Rain", and extraOutputs files the masks under "Flow", "Erosion" and "Sediment". Rename them
// together.
std::vector<PinDesc> ParticleErosionNode::pins() const {
    return {{PinInput, PinHeight, "In"},    {PinInput, PinMask, "Hardness"}, {PinInput, PinMask, "Rain"},
            {PinOutput, PinHeight, "Out"},  {PinOutput, PinMask, "Flow"},    {PinOutput, PinMask, "Erosion"},
            {PinOutput, PinMask, "Sediment"}};
}

// The first string of each entry is the key that compute reads, the second may differ from it:
// "Acceleration" goes with "Gravity". Changing a first string means changing compute and
// defaultParams too.
std::vector<ParamDesc> ParticleErosionNode::paramDescs() const {
    return {makeParam("Scale", "Simulation Scale", ParamFloat, 1, 1, 32, 1, "Scale"),
            makeParam("Passes", "Passes", ParamInt, 1, 1, 8, 1, "Scale"),
            makeParam("Scale Reduction", "Scale Reduction", ParamFloat, 2, 1, 2, 0.05f, "Scale"),
            makeParam("Details", "Details", ParamFloat, 1, 0, 1, 0.05f, "Scale"),
            makeParam("Iterations", "Iterations", ParamInt, 100, 1, 10000, 10, "Duration"),
            makeParam("Rain Density", "Rain Density", ParamFloat, 1, 0, 1, 0.01f, "Duration"),
            makeParam("Acceleration", "Gravity", ParamFloat, 1, 0.01f, 10000, 0.1f, "Movement"),
            makeParam("Particle Density", "Density", ParamFloat, 1, 0.01f, 32, 0.01f, "Movement"),
            makeParam("Friction", "Friction", ParamFloat, 0.1f, 0, 1, 0.01f, "Movement"),
            makeParam("Lifetime", "Lifetime", ParamInt, 256, 1, 2048, 1, "Movement"),
            makeParam("Volume Threshold", "Threshold", ParamFloat, 0, 0, 1, 0.01f, "Movement"),
            makeParam("Capacity", "Capacity", ParamFloat, 1, 0.01f, 1, 0.1f, "Sediment"),
            makeParam("Erosion Rate", "Erosion Rate", ParamFloat, 0.3f, 0, 1, 0.01f, "Sediment"),
            makeParam("Deposition Rate", "Deposition Rate", ParamFloat, 0.3f, 0, 1, 0.01f, "Sediment"),
            makeParam("Speed Dependent", "Speed Dependent", ParamBool, 1, 0, 1, 1, "Sediment")};
}

ParamMap ParticleErosionNode::defaultParams() const {
    return {{"Scale", 1},          {"Passes", 1},         {"Scale Reduction", 2}, {"Details", 1},
            {"Iterations", 100},   {"Rain Density", 1},   {"Acceleration", 1},    {"Particle Density", 1},
            {"Friction", 0.2f},    {"Lifetime", 256},     {"Volume Threshold", 0}, {"Capacity", 1},
            {"Erosion Rate", 0.3f}, {"Deposition Rate", 0.3f}, {"Speed Dependent", 1}};
}

// Besides its own three programs it reads uniform locations from the normalize and scaling
// programs in ctx, so those must be linked before this runs. If one of them is linked anew, the
// stored locations have to be fetched again.
void ParticleErosionNode::initGpu(ComputeContext& ctx) {
    auto& table = *ctx.programs;
    particleProgram_ = compileComputeProgram(table, "particle_erosion", nodeShaderSource("particle_erosion.comp"));
    deltaProgram_ = compileComputeProgram(table, "delta_apply", nodeShaderSource("particle_delta_apply.comp"));
    accumulateProgram_ =
        compileComputeProgram(table, "mask_accumulate", nodeShaderSource("particle_mask_accumulate.comp"));
    const unsigned pp = particleProgram_;
    p_.mapWidth = glGetUniformLocation(pp, "u_mapWidth");
    p_.mapHeight = glGetUniformLocation(pp, "u_mapHeight");
    p_.acceleration = glGetUniformLocation(pp, "u_acceleration");
    p_.density = glGetUniformLocation(pp, "u_density");
    p_.friction = glGetUniformLocation(pp, "u_friction");
    p_.capacity = glGetUniformLocation(pp, "u_capacity");
    p_.erosionRate = glGetUniformLocation(pp, "u_erosionRate");
    p_.depositionRate = glGetUniformLocation(pp, "u_depositionRate");
    p_.spawnCount = glGetUniformLocation(pp, "u_spawnCount");
    p_.lifetime = glGetUniformLocation(pp, "u_lifetime");
    p_.randomSeed = glGetUniformLocation(pp, "u_randomSeed");
    p_.volumeThreshold = glGetUniformLocation(pp, "u_volumeThreshold");
    p_.speedDependent = glGetUniformLocation(pp, "u_speedDependent");
    p_.hasHardness = glGetUniformLocation(pp, "u_hasHardnessMask");
    p_.hasRain = glGetUniformLocation(pp, "u_hasRainMask");
    p_.tileSize = glGetUniformLocation(pp, "u_tileSize");
    p_.hasValidTiles = glGetUniformLocation(pp, "u_hasValidTiles");
    blendLoc_ = glGetUniformLocation(deltaProgram_, "u_blend");
    detailsLoc_ = glGetUniformLocation(deltaProgram_, "u_details");
    modeLoc_ = glGetUniformLocation(accumulateProgram_, "u_mode");
    scaleLoc_ = glGetUniformLocation(accumulateProgram_, "u_scale");
    passLoc_ = glGetUniformLocation(ctx.normalizeMaskProgram, "u_pass");
    logKLoc_ = glGetUniformLocation(ctx.normalizeMaskProgram, "u_logK");
    upHScaleLoc_ = glGetUniformLocation(ctx.upscaleHProgram, "u_scale");
    upVScaleLoc_ = glGetUniformLocation(ctx.upscaleVProgram, "u_scale");
    downHScaleLoc_ = glGetUniformLocation(ctx.downscaleHProgram, "u_scale");
    downVScaleLoc_ = glGetUniformLocation(ctx.downscaleVProgram, "u_scale");

    // The record lives in the context under the node type, where compute finds it again. A
    // repeated call keeps the record but replaces its textures, which is why the old ones are
    // deleted first.
    std::shared_ptr<void>& slot = ctx.typeState(ActionParticleErosion);
    if (!slot) slot = std::make_shared<ParticleErosionImplState>();
    auto* impl = static_cast<ParticleErosionImplState*>(slot.get());
    deleteTexture(impl->emptyMaskTex);
    deleteTexture(impl->maxTex);
    const float zeroF = 0.0f;
    const GLint zeroI = 0;
    // A single zero texel, bound where no hardness or rain mask is connected so that the image
    // unit still has a valid texture. A separate flag tells the program that the mask is absent.
    impl->emptyMaskTex = makeR32F(1, 1);
    glBindTexture(GL_TEXTURE_2D, impl->emptyMaskTex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RED, GL_FLOAT, &zeroF);
    impl->maxTex = makeR32I(1, 1);
    glBindTexture(GL_TEXTURE_2D, impl->maxTex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RED_INTEGER, GL_INT, &zeroI);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Reports what the latest compute left in the state. A mask that was not made gets no entry at
// all, not an entry of 0.
void ParticleErosionNode::extraOutputs(const NodeInputs& inputs, TextureOutputs& outputs) const {
    const ParticleErosionState* s = particleState(inputs.stateSlot);
    if (!s) return;
    if (s->flowTexture) outputs["Flow"] = s->flowTexture;
    if (s->erosionTexture) outputs["Erosion"] = s->erosionTexture;
    if (s->sedimentTexture) outputs["Sediment"] = s->sedimentTexture;
}

// The toInt flag sets the image formats on both sides, R32F to R32I or the reverse, so it must
// agree with the program passed in and with the formats of src and dst.
void ParticleErosionNode::convert(unsigned program, unsigned src, unsigned dst, int w, int h, bool toInt) {
    glUseProgram(program);
    glBindImageTexture(0, src, 0, GL_FALSE, 0, GL_READ_ONLY, toInt ? GL_R32F : GL_R32I);
    glBindImageTexture(1, dst, 0, GL_FALSE, 0, GL_WRITE_ONLY, toInt ? GL_R32I : GL_R32F);
    dispatchComputeGrid(w, h);
    barrier();
}

// Combines incoming into acc in place, hence the read-write binding. compute uses mode 0 for the
// flow of a pass, 1 to put sediment on the bedrock and 2 for the erosion mask.
void ParticleErosionNode::accumulate(unsigned acc, unsigned incoming, int mode, float scale, int w, int h) {
    glUseProgram(accumulateProgram_);
    glUniform1i(modeLoc_, mode);
    glUniform1f(scaleLoc_, scale);
    glBindImageTexture(0, acc, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32F);
    glBindImageTexture(1, incoming, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    dispatchComputeGrid(w, h);
    barrier();
}

// Works one axis at a time: first the width into the intermediate, at full source height, then the
// height. 1024 by 1024 at factor 4 goes through 256 by 1024 to 256 by 256. The intermediate must
// hold rw by srcH and can serve several calls in a row.
void ParticleErosionNode::downscale(ComputeContext& ctx, unsigned src, unsigned dst, unsigned intermediate,
                                    int factor, int rw, int rh, int srcH) {
    glUseProgram(ctx.downscaleHProgram);
    glUniform1f(downHScaleLoc_, static_cast<float>(factor));
    glBindImageTexture(0, src, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, intermediate, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    dispatchComputeGrid(rw, srcH);
    // The vertical step reads what the horizontal step has just written.
    barrier();
    glUseProgram(ctx.downscaleVProgram);
    glUniform1f(downVScaleLoc_, static_cast<float>(factor));
    glBindImageTexture(0, intermediate, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, dst, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    dispatchComputeGrid(rw, rh);
    barrier();
}

// Mirrors downscale, with an intermediate of W by rh: 256 by 256 at factor 4 goes through 1024 by
// 256 to 1024 by 1024. An intermediate made for downscale has the wrong shape here.
void ParticleErosionNode::upscale(ComputeContext& ctx, unsigned src, unsigned dst, unsigned intermediate,
                                  int factor, int W, int H, int rh) {
    glUseProgram(ctx.upscaleHProgram);
    glUniform1f(upHScaleLoc_, static_cast<float>(factor));
    glBindImageTexture(0, src, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, intermediate, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    dispatchComputeGrid(W, rh);
    barrier();
    glUseProgram(ctx.upscaleVProgram);
    glUniform1f(upVScaleLoc_, static_cast<float>(factor));
    glBindImageTexture(0, intermediate, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, dst, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    dispatchComputeGrid(W, H);
    barrier();
}

// Runs one program twice over an integer source: pass 0 gathers into the 1 by 1 maxTex, pass 1
// reads that value back and writes the float result to dst.
void ParticleErosionNode::normalizeMask(ComputeContext& ctx, unsigned src, unsigned dst, unsigned maxTex,
                                        float logK, int width, int height) {
    const GLint zero = 0;
    glBindTexture(GL_TEXTURE_2D, maxTex);
    // maxTex is shared by all masks and passes, so it is reset each time; otherwise a larger value
    // from an earlier mask would carry over into this one.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RED_INTEGER, GL_INT, &zero);
    glBindTexture(GL_TEXTURE_2D, 0);
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    glUseProgram(ctx.normalizeMaskProgram);
    glUniform1f(logKLoc_, logK);
    glUniform1i(passLoc_, 0);
    glBindImageTexture(0, src, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32I);
    glBindImageTexture(2, maxTex, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32I);
    dispatchComputeGrid(width, height);
    barrier();
    glUniform1i(passLoc_, 1);
    glBindImageTexture(0, src, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32I);
    glBindImageTexture(1, dst, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    glBindImageTexture(2, maxTex, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32I);
    dispatchComputeGrid(width, height);
    barrier();
}

// Changes the terrain, sediment and flow textures in place; all three must be R32I of w by h and
// already filled or zeroed. tileSize counts texels of this grid, so a reduced pass has to hand in
// a reduced size.
void ParticleErosionNode::runParticles(ComputeContext& ctx, unsigned tI, unsigned sI, unsigned fI,
                                       unsigned hardness, unsigned rain, bool hasHardness, bool hasRain, int w,
                                       int h, int tileSize, const PassPlan& plan, int lifetime,
                                       const Physics& physics) {
    glUseProgram(particleProgram_);
    glUniform1f(p_.mapWidth, static_cast<float>(w));
    glUniform1f(p_.mapHeight, static_cast<float>(h));
    glUniform1f(p_.acceleration, physics.acceleration);
    glUniform1f(p_.density, physics.density);
    glUniform1f(p_.friction, physics.friction);
    glUniform1f(p_.capacity, physics.capacity);
    glUniform1f(p_.erosionRate, physics.erosionRate);
    glUniform1f(p_.depositionRate, physics.depositionRate);
    glUniform1ui(p_.spawnCount, static_cast<GLuint>(plan.particles));
    glUniform1i(p_.lifetime, lifetime);
    glUniform1f(p_.volumeThreshold, physics.volumeThreshold);
    glUniform1i(p_.speedDependent, physics.speedDependent);
    glUniform1i(p_.hasHardness, hasHardness ? 1 : 0);
    glUniform1i(p_.hasRain, hasRain ? 1 : 0);
    glUniform1i(p_.hasValidTiles, ctx.validTilesTexture != 0 ? 1 : 0);
    glUniform1i(p_.tileSize, tileSize);
    glBindImageTexture(0, tI, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32I);
    glBindImageTexture(1, sI, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32I);
    glBindImageTexture(2, fI, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32I);
    glBindImageTexture(3, hardness, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(4, rain, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    // Texture unit 0 is separate from image unit 0, so this binding does not displace the terrain
    // image.
    if (ctx.validTilesTexture != 0) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, ctx.validTilesTexture);
    }
    // Rounds up to whole groups of 64: 1048 particles need 17 groups, which have room for 1088.
    // The exact number goes to the program as the spawn count.
    const GLuint groups = (static_cast<GLuint>(plan.particles) + 63u) / 64u;
    // The fences keep the CPU from queueing a long run of iterations at once. One is pushed after
    // every second iteration, and drain waits for those still open.
    FenceRing fences(2);
    for (int j = 0; j < plan.iterations; ++j) {
        // The seed depends on the iteration alone (1, 38, 75 and so on), so equal input gets the
        // same seeds on every run, and each pass starts again from 1.
        glUniform1f(p_.randomSeed, static_cast<float>(j * 37 + 1));
        glDispatchCompute(groups, 1, 1);
        // Each iteration continues on the heights the previous one left behind, so they must be
        // visible before the next dispatch.
        barrier();
        if (j % 2 == 1) fences.push();
    }
    fences.drain();
    if (ctx.validTilesTexture != 0) glBindTexture(GL_TEXTURE_2D, 0);
}

// Updates terrain and sediment in place and writes the normalised flow to flowOut.
void ParticleErosionNode::simulateFullRes(ComputeContext& ctx, const ParticleErosionImplState& impl,
                                          unsigned terrain, unsigned sediment, unsigned flowOut,
                                          const MaskInputs& masks, const PassPlan& plan, int lifetime,
                                          const Physics& physics) {
    const int W = ctx.width, H = ctx.height;
    unsigned tI = makeR32I(W, H), sI = makeR32I(W, H), fI = makeR32I(W, H);
    // Only the flow needs clearing: new textures have undefined contents, but the two conversions
    // below overwrite the other two completely.
    zeroR32I(fI);
    convert(ctx.floatToIntProgram, terrain, tI, W, H, true);
    convert(ctx.floatToIntProgram, sediment, sI, W, H, true);
    runParticles(ctx, tI, sI, fI, masks.hardness ? masks.hardness : impl.emptyMaskTex,
                 masks.rain ? masks.rain : impl.emptyMaskTex, masks.hardness != 0, masks.rain != 0, W, H,
                 ctx.tileSize, plan, lifetime, physics);
    convert(ctx.intToFloatProgram, tI, terrain, W, H, false);
    convert(ctx.intToFloatProgram, sI, sediment, W, H, false);
    deleteTexture(tI);
    deleteTexture(sI);
    normalizeMask(ctx, fI, flowOut, impl.maxTex, 1.0f, W, H);
    deleteTexture(fI);
}

// Simulates on a reduced grid, then applies only the difference between the enlarged result and
// the enlarged starting bedrock to the full-size terrain. If a spot enlarges to 100 before and 98
// after, the change is -2. That way the resampling blur does not replace fine relief. terrain and
// sediment are only read; the new layers go to bedrockOut and sedimentOut.
void ParticleErosionNode::simulateScaled(ComputeContext& ctx, const ParticleErosionImplState& impl, int factor,
                                         int rw, int rh, unsigned terrain, unsigned sediment, unsigned bedrockOut,
                                         unsigned sedimentOut, unsigned flowOut, const MaskInputs& masks,
                                         const PassPlan& plan, int lifetime, const Physics& physics,
                                         float details) {
    const int W = ctx.width, H = ctx.height;
    unsigned downMid = makeR32F(rw, H);
    unsigned tLo = makeR32F(rw, rh), sLo = makeR32F(rw, rh);
    unsigned upMid = makeR32F(W, rh);
    const unsigned reference = ctx.pool->acquire();

    unsigned hLo = 0, rLo = 0;
    if (masks.hardness) {
        hLo = makeR32F(rw, rh);
        downscale(ctx, masks.hardness, hLo, downMid, factor, rw, rh, H);
    }
    if (masks.rain) {
        rLo = makeR32F(rw, rh);
        downscale(ctx, masks.rain, rLo, downMid, factor, rw, rh, H);
    }
    downscale(ctx, terrain, tLo, downMid, factor, rw, rh, H);
    downscale(ctx, sediment, sLo, downMid, factor, rw, rh, H);
    deleteTexture(downMid);

    unsigned tI = makeR32I(rw, rh), sI = makeR32I(rw, rh), fI = makeR32I(rw, rh);
    zeroR32I(fI);
    convert(ctx.floatToIntProgram, tLo, tI, rw, rh, true);
    convert(ctx.floatToIntProgram, sLo, sI, rw, rh, true);
    // The reference is the reduced bedrock as the pass sees it, after the
    // fixed-point rounding: a pass that changes nothing then adds nothing,
    // rather than its rounding noise.
    convert(ctx.intToFloatProgram, tI, tLo, rw, rh, false);
    // Must happen before the particle results are written back, because tLo is reused for them
    // further down.
    upscale(ctx, tLo, reference, upMid, factor, W, H, rh);
    // The tile size shrinks with the grid so that a tile covers the same ground: 128 at factor 4
    // becomes 32. The floor of 1 covers factors larger than the tile size.
    runParticles(ctx, tI, sI, fI, hLo ? hLo : impl.emptyMaskTex, rLo ? rLo : impl.emptyMaskTex, hLo != 0,
                 rLo != 0, rw, rh, std::max(1, ctx.tileSize / factor), plan, lifetime, physics);
    deleteTexture(hLo);
    deleteTexture(rLo);
    convert(ctx.intToFloatProgram, tI, tLo, rw, rh, false);
    convert(ctx.intToFloatProgram, sI, sLo, rw, rh, false);
    deleteTexture(tI);
    deleteTexture(sI);

    unsigned fLo = makeR32F(rw, rh);
    normalizeMask(ctx, fI, fLo, impl.maxTex, 5.0f, rw, rh);
    deleteTexture(fI);
    upscale(ctx, fLo, flowOut, upMid, factor, W, H, rh);
    deleteTexture(fLo);

    const unsigned result = ctx.pool->acquire();
    upscale(ctx, tLo, result, upMid, factor, W, H, rh);
    // Sediment takes no difference step: the enlarged layer replaces the earlier one as a whole.
    upscale(ctx, sLo, sedimentOut, upMid, factor, W, H, rh);
    deleteTexture(tLo);
    deleteTexture(sLo);
    deleteTexture(upMid);

    glUseProgram(deltaProgram_);
    glUniform1f(blendLoc_, 1.0f);
    glUniform1f(detailsLoc_, details);
    glBindImageTexture(0, result, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, bedrockOut, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    glBindImageTexture(2, terrain, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(3, reference, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    dispatchComputeGrid(W, H);
    barrier();
    ctx.pool->release(result);
    ctx.pool->release(reference);
}

unsigned ParticleErosionNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    // Without a slot the masks live in a record of this call only.
    std::shared_ptr<void> localSlot;
    std::shared_ptr<void>* slot = inputs.stateSlot ? inputs.stateSlot : &localSlot;
    // Stores the pointer as its base type, the counterpart of the casts in particleState. The
    // shared pointer still destroys the full state, so a record held only by localSlot frees its
    // masks when compute returns.
    if (!*slot)
        *slot = std::static_pointer_cast<ParticleErosionTextures>(std::make_shared<ParticleErosionState>());
    ParticleErosionState* state = particleState(slot);
    // The masks of the previous run go before any of the early returns below, so a run that stops
    // early does not hold on to them.
    deleteTexture(state->flowTexture);
    deleteTexture(state->erosionTexture);
    deleteTexture(state->sedimentTexture);
    std::shared_ptr<void>& typeSlot = ctx.typeState(ActionParticleErosion);
    if (!typeSlot) return outputTex;  // initGpu has not run
    const auto& impl = *static_cast<ParticleErosionImplState*>(typeSlot.get());

    // A pin with no entry yields 0, which is treated as not connected from here on.
    auto textureOf = [&](const char* pin) -> unsigned {
        auto it = inputs.inputTextures.find(pin);
        return it == inputs.inputTextures.end() ? 0u : it->second;
    };
    const unsigned in = textureOf("In");
    if (in == 0) return outputTex;
    MaskInputs masks{textureOf("Hardness"), textureOf("Rain")};

    // Every value that sizes a loop or a texture is held to its declared
    // range, so a preset cannot stall the GPU.
    const ParamMap* params = inputs.params;
    // atLeastZero replaces NaN by 1 before the clamp, which would let NaN through. -5 ends as 1
    // and 100 as 32.
    const float scale = std::clamp(atLeastZero(params, "Scale", 1.0f), 1.0f, 32.0f);
    const int passes = getIntParam(params, "Passes", 1, 1, 8);
    const float reduction = getClampedFloatParam(params, "Scale Reduction", 1.0f, 1.0f, 2.0f);
    const float details = getClampedFloatParam(params, "Details", 1.0f, 0.0f, 1.0f);
    const int iterations = getIntParam(params, "Iterations", 1000, 0, 10000);
    const float rainDensity = getClampedFloatParam(params, "Rain Density", 0.5f, 0.0f, 1.0f);
    const int lifetimeParam = getIntParam(params, "Lifetime", 512, 1, 2048);
    Physics physics;
    physics.acceleration = positive(params, "Acceleration", 1.0f);
    physics.density = positive(params, "Particle Density", 1.0f);
    physics.friction = getClampedFloatParam(params, "Friction", 0.05f, 0.0f, 1.0f);
    physics.volumeThreshold = getClampedFloatParam(params, "Volume Threshold", 0.0f, 0.0f, 1.0f);
    physics.capacity = positive(params, "Capacity", 1.0f);
    physics.erosionRate = atLeastZero(params, "Erosion Rate", 0.3f);
    physics.depositionRate = atLeastZero(params, "Deposition Rate", 0.3f);
    physics.speedDependent = getIntParam(params, "Speed Dependent", 1, -1000, 1000);
    if (iterations <= 0) return outputTex;

    const int W = ctx.width, H = ctx.height;
    // Starts at zero because each pass adds its flow to it. It is created directly and not taken
    // from the pool, as it outlives this call and belongs to the state.
    state->flowTexture = makeR32F(W, H);
    zeroR32F(state->flowTexture);
    const unsigned bedrock = ctx.pool->acquire();
    const unsigned sediment = ctx.pool->acquire();
    copyLevel0(in, bedrock, W, H);
    // The simulation starts without loose material, and a pool texture may still hold old
    // contents.
    ctx.pool->zeroFill(sediment);

    // The factors never increase, so broad forms come first and finer passes continue on the
    // layers they leave.
    for (int factor : passFactors(scale, reduction, passes)) {
        const unsigned flow = ctx.pool->acquire();
        // Integer division drops the remainder, so 1000 at factor 3 gives 333; the floor of 1
        // covers a factor larger than the map, such as 16 at factor 32.
        const int rw = factor == 1 ? W : std::max(1, W / factor);
        const int rh = factor == 1 ? H : std::max(1, H / factor);
        const PassPlan plan = planPass(rw, rh, rainDensity, iterations);
        // A texel of a reduced grid covers more ground, so particles get fewer steps: 256 at
        // factor 4 gives 64.
        const int lifetime = std::max(1, lifetimeParam / factor);
        if (factor == 1) {
            simulateFullRes(ctx, impl, bedrock, sediment, flow, masks, plan, lifetime, physics);
        } else {
            // The scaled pass still reads the old layers while it writes the new ones, so it needs
            // separate targets. They are copied back so that the next pass finds the current state
            // in bedrock and sediment.
            const unsigned newBedrock = ctx.pool->acquire();
            const unsigned newSediment = ctx.pool->acquire();
            simulateScaled(ctx, impl, factor, rw, rh, bedrock, sediment, newBedrock, newSediment, flow, masks,
                           plan, lifetime, physics, details);
            copyLevel0(newBedrock, bedrock, W, H);
            copyLevel0(newSediment, sediment, W, H);
            ctx.pool->release(newBedrock);
            ctx.pool->release(newSediment);
        }
        accumulate(state->flowTexture, flow, 0, 0.0f, W, H);
        ctx.pool->release(flow);
    }

    // Out is bedrock with the sediment laid on top; the bedrock texture itself stays unchanged
    // because the erosion mask below still needs it.
    copyLevel0(bedrock, outputTex, W, H);
    accumulate(outputTex, sediment, 1, 1.0f, W, H);

    // One integer texture serves the round trip of "In", the erosion mask and the sediment mask in
    // turn; each conversion overwrites it completely.
    unsigned fixedPoint = makeR32I(W, H);
    state->erosionTexture = makeR32F(W, H);
    copyLevel0(in, state->erosionTexture, W, H);
    // The bedrock went through the fixed point of the particle pass; "In"
    // takes the same round trip, or its rounding alone would show up as
    // erosion (and, normalised, as full erosion on an untouched terrain).
    convert(ctx.floatToIntProgram, state->erosionTexture, fixedPoint, W, H, true);
    convert(ctx.intToFloatProgram, fixedPoint, state->erosionTexture, W, H, false);
    // Compares with the bedrock alone, not with Out, so that deposits do not hide the erosion
    // beneath them: with 100 at "In", bedrock 97 and 2 of sediment, Out is 99 but the loss is 3.
    accumulate(state->erosionTexture, bedrock, 2, 0.0f, W, H);
    // normalizeMask reads integers, so the values go back to fixed point. That also frees
    // erosionTexture to be the target of the next step.
    convert(ctx.floatToIntProgram, state->erosionTexture, fixedPoint, W, H, true);
    normalizeMask(ctx, fixedPoint, state->erosionTexture, impl.maxTex, 0.0f, W, H);
    ctx.pool->release(bedrock);

    state->sedimentTexture = makeR32F(W, H);
    convert(ctx.floatToIntProgram, sediment, fixedPoint, W, H, true);
    ctx.pool->release(sediment);
    // The mask is scaled from the final sediment layer, so it shows what still lies there after
    // all passes and not everything ever dropped.
    normalizeMask(ctx, fixedPoint, state->sedimentTexture, impl.maxTex, 0.0f, W, H);
    deleteTexture(fixedPoint);
    return outputTex;
}

}  // namespace orvane
