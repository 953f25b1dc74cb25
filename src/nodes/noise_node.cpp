/*
 * Generates procedural noise on the GPU and adds it to a height map in two tiled compute passes.
 * The first writes raw noise to a temporary pool texture; the second shapes it with the curve,
 * height range and mask and adds it to the base heights in the output texture. initGpu must have
 * built both programs before compute does any work. A mask texture is kept in the node's state
 * slot between runs, and extraOutputs publishes it after compute has filled it. Parameters pass
 * through NoiseUniforms, which bounds the values that could break the first pass.
 */
#include "nodes/noise_node.h"

#include <glad/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "compute/program_table.h"
#include "compute/texture_pool.h"
#include "nodes/node_common.h"

namespace orvane {

// The mask texture is borrowed from the pool for the life of the state, so the pool must still
// exist when a state that holds one is destroyed.
NoiseNodeState::~NoiseNodeState() {
    if (maskTexture != 0 && pool) pool->release(maskTexture);
    maskTexture = 0;
}

namespace {

// The stored value is an index into options, starting at 0, so range and step stay 0.
ParamDesc choice(const char* key, const char* label, std::vector<std::string> options, const char* group = "") {
    ParamDesc d = makeParam(key, label, ParamChoice, 0.0f, 0.0f, 0.0f, 0.0f, group);
    d.options = std::move(options);
    return d;
}

// A truncated integer of any float: NaN gives the fallback, values beyond
// int saturate (the conversion of such a float is undefined).
int truncToInt(float v, int fallback) { return clampToInt(v, INT_MIN, INT_MAX, fallback); }

}  // namespace

// A narrower bandwidth needs a wider search: 1 gives ceil(2.12) = 3, while 0.1 gives 22, held at
// 8. The floor of 0.01 prevents division by zero and makes zero or negative input end at 8 too.
int phasorRadiusFor(float bandwidth) {
    return clampToInt(std::ceil(2.12f / std::max(0.01f, bandwidth)), 1, 8, 1);
}

// Here the radius grows with bandwidth: 1 gives 3, 2.5 gives 8, and 10 gives 30, held at 8. Zero,
// negative or NaN input gives 1.
int gaborRadiusFor(float bandwidth) { return clampToInt(std::ceil(3.0f * bandwidth), 1, 8, 1); }

// A null map gives the fallbacks throughout. The order matters, since the filter strength and both
// radii are computed from fields set earlier.
NoiseUniforms NoiseUniforms::fromParams(const ParamMap* p) {
    NoiseUniforms u;
    // The scale divides texel positions; the declared minimum keeps a
    // preset's 0 from turning every texel into NaN.
    u.scale = getFloatParam(p, "Scale", 1000.0f);
    // The negated test also catches NaN, which fails every comparison. NaN becomes 1000, while 0
    // or -5 becomes 1.
    if (!(u.scale >= 1.0f)) u.scale = std::isnan(u.scale) ? 1000.0f : 1.0f;
    u.noiseType = truncToInt(getFloatParam(p, "Noise Type", 0.0f), 0);
    // A negative seed wraps to a large unsigned value, so -1 becomes 4294967295 and still gives a
    // repeatable seed.
    u.seed = static_cast<unsigned>(truncToInt(getFloatParam(p, "Seed", 12345.0f), 12345));
    // Truncated and bounded, so 3.9 gives 3, 0 gives 1 and 40 gives 16.
    u.octaves = getIntParam(p, "Octaves", 8, 1, 16);
    u.persistence = getFloatParam(p, "Persistence", 0.5f);
    u.lacunarity = getFloatParam(p, "Lacunarity", 2.0f);
    u.slopeFilter = truncToInt(getFloatParam(p, "Slope Filter", 0.0f), 0);
    // Strength is relative to the noise scale: 0.5 at scale 1000 sends 500. It uses the corrected
    // scale, so this must stay below the check above.
    u.filterStrength = getFloatParam(p, "Filter Strength", 0.5f) * u.scale;
    u.ridgedOffset = getFloatParam(p, "Offset", 1.0f);
    u.ridgedGain = getFloatParam(p, "Gain", 2.0f);
    u.phasorFreq = getFloatParam(p, "Phasor Frequency", 4.0f);
    u.phasorOrient = getFloatParam(p, "Phasor Orientation", 0.0f);
    u.phasorBandwidth = getFloatParam(p, "Phasor Bandwidth", 1.0f);
    u.phasorRadius = phasorRadiusFor(u.phasorBandwidth);
    u.gaborBandwidth = getFloatParam(p, "Gabor Bandwidth", 1.0f);
    u.gaborOrient = getFloatParam(p, "Gabor Orientation", 0.0f);
    u.gaborFreq = getFloatParam(p, "Gabor Frequency", 4.0f);
    u.gaborImpulses = getIntParam(p, "Gabor Impulses", 16, 1, 64);
    u.gaborAniso = getFloatParam(p, "Gabor Anisotropy", 0.0f);
    u.gaborRadius = gaborRadiusFor(u.gaborBandwidth);
    u.voronoiSubtype = truncToInt(getFloatParam(p, "Voronoi Subtype", 0.0f), 0);
    u.voronoiJitter = getFloatParam(p, "Jitter", 1.0f);
    return u;
}

NoiseNode::~NoiseNode() = default;

// The name "Mask" is used twice, for an input and an output. They do not collide, because compute
// looks the input up in inputTextures and extraOutputs writes the output to a separate map.
std::vector<PinDesc> NoiseNode::pins() const {
    return {{PinInput, PinHeight, "In"},
            {PinInput, PinHeight, "Warp"},
            {PinInput, PinMask, "Mask"},
            {PinOutput, PinHeight, "Out"},
            {PinOutput, PinMask, "Mask"}};
}

// Labels such as "Frequency" and "Bandwidth" repeat, so lookups use the longer, unique keys. The
// position of an option is its stored value, which goes to the shader and is tested in
// hiddenParams; reordering options would change what stored parameters mean.
std::vector<ParamDesc> NoiseNode::paramDescs() const {
    return {
        choice("Noise Type", "Type", {"Perlin", "Simplex", "Phasor", "Ridged", "Billow", "Gabor", "Voronoi"}),
        makeParam("Seed", "Seed", ParamInt, 12345, 0, 100000, 1),
        makeParam("Octaves", "Octaves", ParamInt, 8, 1, 16, 1),
        makeParam("Persistence", "Persistence", ParamFloat, 0.5f, 0, 1, 0.05f),
        makeParam("Lacunarity", "Lacunarity", ParamFloat, 2, 1, 6, 0.1f),
        makeParam("Scale", "Scale", ParamFloat, 1000, 1, 20000, 10),
        makeParam("Offset", "Offset", ParamFloat, 1, 0, 2, 0.05f),
        makeParam("Gain", "Gain", ParamFloat, 2, 0, 5, 0.1f),
        makeParam("Phasor Frequency", "Frequency", ParamFloat, 4, 0.1f, 50, 0.1f),
        makeParam("Phasor Orientation", "Orientation", ParamFloat, 0, 0, 360, 1),
        makeParam("Phasor Bandwidth", "Bandwidth", ParamFloat, 1, 0.1f, 10, 0.1f),
        makeParam("Gabor Bandwidth", "Bandwidth", ParamFloat, 1, 0.1f, 10, 0.1f),
        makeParam("Gabor Orientation", "Orientation", ParamFloat, 0, 0, 360, 1),
        makeParam("Gabor Frequency", "Frequency", ParamFloat, 4, 0.1f, 50, 0.1f),
        makeParam("Gabor Impulses", "Impulses", ParamInt, 16, 1, 64, 1),
        makeParam("Gabor Anisotropy", "Anisotropy", ParamFloat, 0, 0, 1, 0.05f),
        choice("Voronoi Subtype", "Subtype", {"F1", "F2", "F2-F1", "Cell", "Edge"}),
        makeParam("Jitter", "Jitter", ParamFloat, 1, 0, 1, 0.05f),
        choice("Slope Filter", "Type", {"None", "1 / (1 + x)", "exp(-x^2)", "smoothstep(x)"}, "Slope Filter"),
        makeParam("Filter Strength", "Strength", ParamFloat, 0.5f, 0, 2, 0.05f, "Slope Filter"),
        makeParam("Height Min", "Min Height", ParamFloat, 0, -5000, 5000, 1, "Height Mapping"),
        makeParam("Height Max", "Max Height", ParamFloat, 100, -5000, 5000, 1, "Height Mapping"),
        makeParam("Height Curve", "Curve", ParamCurve, 0, 0, 0, 0, "Height Mapping"),
    };
}

// Curves are left out because this map holds single floats; compute uses a straight line when no
// curve is stored.
ParamMap NoiseNode::defaultParams() const {
    ParamMap m;
    for (const ParamDesc& d : paramDescs())
        if (d.kind != ParamCurve) m[d.key] = d.defaultValue;
    // A new node starts at half the declared scale (the compute fallback
    // stays 1000).
    m["Scale"] = 500.0f;
    return m;
}

// Locations belong to one linked program, so they must be looked up again whenever the programs
// are rebuilt. A uniform the program does not use gives -1, which glUniform calls ignore.
void NoiseNode::initGpu(ComputeContext& ctx) {
    noiseProgram_ = compileComputeProgram(*ctx.programs, "noise", nodeShaderSource("noise.comp"));
    // The second program needs the curve function inserted into its source; the first has no
    // curve.
    heightmapProgram_ =
        compileComputeProgram(*ctx.programs, "noise_heightmap", nodeShaderWithCurve("noise_heightmap.comp"));
    auto n = [this](const char* name) { return glGetUniformLocation(noiseProgram_, name); };
    noiseLoc_.noiseType = n("u_noiseType");
    noiseLoc_.seed = n("u_seed");
    noiseLoc_.octaves = n("u_octaves");
    noiseLoc_.persistence = n("u_persistence");
    noiseLoc_.lacunarity = n("u_lacunarity");
    noiseLoc_.scale = n("u_scale");
    noiseLoc_.slopeFilter = n("u_slopeFilter");
    noiseLoc_.filterStrength = n("u_filterStrength");
    noiseLoc_.ridgedOffset = n("u_ridgedOffset");
    noiseLoc_.ridgedGain = n("u_ridgedGain");
    noiseLoc_.phasorFreq = n("u_phasorFreq");
    noiseLoc_.phasorOrient = n("u_phasorOrient");
    noiseLoc_.phasorBandwidth = n("u_phasorBandwidth");
    noiseLoc_.gaborBandwidth = n("u_gaborBandwidth");
    noiseLoc_.gaborOrient = n("u_gaborOrient");
    noiseLoc_.gaborFreq = n("u_gaborFreq");
    noiseLoc_.gaborImpulses = n("u_gaborImpulses");
    noiseLoc_.gaborAniso = n("u_gaborAniso");
    noiseLoc_.gaborRadius = n("u_gaborRadius");
    noiseLoc_.phasorRadius = n("u_phasorRadius");
    noiseLoc_.voronoiSubtype = n("u_voronoiSubtype");
    noiseLoc_.voronoiJitter = n("u_voronoiJitter");
    noiseLoc_.warpEnabled = n("u_warpEnabled");
    noiseLoc_.tileOffsetX = n("u_tileOffsetX");
    noiseLoc_.tileOffsetY = n("u_tileOffsetY");
    noiseLoc_.validTilesTex = n("u_validTilesTex");
    noiseLoc_.tileSize = n("u_tileSize");
    noiseLoc_.hasValidTiles = n("u_hasValidTiles");
    auto h = [this](const char* name) { return glGetUniformLocation(heightmapProgram_, name); };
    mapLoc_.heightMin = h("u_heightMin");
    mapLoc_.heightMax = h("u_heightMax");
    mapLoc_.curvePoints = h("u_curvePoints");
    mapLoc_.curvePointCount = h("u_curvePointCount");
    mapLoc_.maskEnabled = h("u_maskEnabled");
    mapLoc_.tileOffsetX = h("u_tileOffsetX");
    mapLoc_.tileOffsetY = h("u_tileOffsetY");
    mapLoc_.validTilesTex = h("u_validTilesTex");
    mapLoc_.tileSize = h("u_tileSize");
    mapLoc_.hasValidTiles = h("u_hasValidTiles");
}

namespace {

// An unlinked pin gives 0, which compute takes as "not connected" for all three inputs.
unsigned inputTexture(const NodeInputs& inputs, const char* pin) {
    auto it = inputs.inputTextures.find(pin);
    return it == inputs.inputTextures.end() ? 0u : it->second;
}

// Expects the target program to be bound. The sampler reads unit 0, and when there is a tile
// texture this leaves unit 0 active with that texture bound. Otherwise the flag is 0 and the
// binding stays as it was.
void bindValidTiles(const ComputeContext& ctx, int texLoc, int sizeLoc, int hasLoc) {
    if (texLoc >= 0) glUniform1i(texLoc, 0);
    if (sizeLoc >= 0) glUniform1i(sizeLoc, ctx.tileSize);
    if (hasLoc >= 0) glUniform1i(hasLoc, ctx.validTilesTexture != 0 ? 1 : 0);
    if (ctx.validTilesTexture != 0) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, ctx.validTilesTexture);
    }
}

}  // namespace

void NoiseNode::dispatchTiled(const ComputeContext& ctx, int tileOffsetXLoc, int tileOffsetYLoc) const {
    // The orvane:: prefix is required, since the plain name would find this member instead of the
    // free function. Invocation ids restart at 0 in each dispatch, so the offset uniforms tell the
    // bound program where its tile lies in the world.
    orvane::dispatchTiled(ctx.width, ctx.height, kTileSize, kRowsInFlight, [&](int x, int y, int w, int h) {
        if (tileOffsetXLoc >= 0) glUniform1i(tileOffsetXLoc, x);
        if (tileOffsetYLoc >= 0) glUniform1i(tileOffsetYLoc, y);
        dispatchComputeGrid(w, h);
    });
}

unsigned NoiseNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    const int W = ctx.width, H = ctx.height;
    // Without a size, both programs or a pool, the output texture is returned untouched.
    if (W <= 0 || H <= 0 || noiseProgram_ == 0 || heightmapProgram_ == 0 || !ctx.pool) return outputTex;
    const unsigned inTex = inputTexture(inputs, "In");
    const unsigned warpTex = inputTexture(inputs, "Warp");
    const unsigned maskTex = inputTexture(inputs, "Mask");

    NoiseNodeState* state = nullptr;
    if (inputs.stateSlot) {
        // The state is created on the first run that has a slot and reused on later runs, so the
        // mask texture is acquired once rather than per run.
        if (!*inputs.stateSlot) {
            auto fresh = std::make_shared<NoiseNodeState>();
            fresh->pool = ctx.pool;
            // Stored through its leading base, which the executor reads.
            *inputs.stateSlot = std::shared_ptr<NoiseTextures>(fresh);
        }
        // The slot was filled through a NoiseTextures pointer, so the cast returns to that type
        // first and only then steps down to the full state. Skipping the middle step would rely on
        // both having the same address.
        state = static_cast<NoiseNodeState*>(static_cast<NoiseTextures*>(inputs.stateSlot->get()));
    }

    // Base heights: "In", or a flat 0.
    if (inTex != 0)
        glCopyImageSubData(inTex, GL_TEXTURE_2D, 0, 0, 0, 0, outputTex, GL_TEXTURE_2D, 0, 0, 0, 0, W, H, 1);
    else
        clearTexture(outputTex, 0, GL_RED, GL_FLOAT, nullptr);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);

    unsigned rawTex = ctx.pool->acquire();
    // Zeroed so that a texel the noise pass leaves unwritten reads as 0 in the second pass.
    clearTexture(rawTex, 0, GL_RED, GL_FLOAT, nullptr);
    if (state) {
        if (state->maskTexture == 0) state->maskTexture = ctx.pool->acquire();
        // The texture is reused, so the last run's mask has to be wiped first.
        clearTexture(state->maskTexture, 0, GL_RED, GL_FLOAT, nullptr);
    }
    // Both clears must be finished before the shaders touch these textures as images.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);

    // Pass 1: raw noise.
    const NoiseUniforms u = NoiseUniforms::fromParams(inputs.params);
    glUseProgram(noiseProgram_);
    // Image units change roles between passes. Unit 1 is the noise being written here and read in
    // pass 2; unit 2 is the warp input here and the output heights there.
    glBindImageTexture(1, rawTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    if (warpTex != 0) glBindImageTexture(2, warpTex, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glUniform1f(noiseLoc_.scale, u.scale);
    glUniform1i(noiseLoc_.noiseType, u.noiseType);
    // The seed is an unsigned uniform, and OpenGL rejects a signed glUniform1i call for that type.
    glUniform1ui(noiseLoc_.seed, u.seed);
    glUniform1i(noiseLoc_.octaves, u.octaves);
    glUniform1f(noiseLoc_.persistence, u.persistence);
    glUniform1f(noiseLoc_.lacunarity, u.lacunarity);
    glUniform1i(noiseLoc_.slopeFilter, u.slopeFilter);
    glUniform1f(noiseLoc_.filterStrength, u.filterStrength);
    glUniform1f(noiseLoc_.ridgedOffset, u.ridgedOffset);
    glUniform1f(noiseLoc_.ridgedGain, u.ridgedGain);
    glUniform1f(noiseLoc_.phasorFreq, u.phasorFreq);
    glUniform1f(noiseLoc_.phasorOrient, u.phasorOrient);
    glUniform1f(noiseLoc_.phasorBandwidth, u.phasorBandwidth);
    glUniform1i(noiseLoc_.phasorRadius, u.phasorRadius);
    glUniform1f(noiseLoc_.gaborBandwidth, u.gaborBandwidth);
    glUniform1f(noiseLoc_.gaborOrient, u.gaborOrient);
    glUniform1f(noiseLoc_.gaborFreq, u.gaborFreq);
    glUniform1i(noiseLoc_.gaborImpulses, u.gaborImpulses);
    glUniform1f(noiseLoc_.gaborAniso, u.gaborAniso);
    glUniform1i(noiseLoc_.gaborRadius, u.gaborRadius);
    glUniform1i(noiseLoc_.voronoiSubtype, u.voronoiSubtype);
    glUniform1f(noiseLoc_.voronoiJitter, u.voronoiJitter);
    // The warp image is bound only when linked, so this flag has to tell the shader whether unit 2
    // holds usable data.
    glUniform1i(noiseLoc_.warpEnabled, warpTex != 0 ? 1 : 0);
    bindValidTiles(ctx, noiseLoc_.validTilesTex, noiseLoc_.tileSize, noiseLoc_.hasValidTiles);
    dispatchTiled(ctx, noiseLoc_.tileOffsetX, noiseLoc_.tileOffsetY);
    // Pass 2 loads the raw noise as an image, so the writes of pass 1 must be visible first.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);

    // Pass 2: curve, height range and mask, added to the base heights.
    glUseProgram(heightmapProgram_);
    glBindImageTexture(1, rawTex, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    // Read and write access, because the pass adds to the base heights copied or cleared into this
    // texture earlier.
    glBindImageTexture(2, outputTex, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32F);
    if (maskTex != 0) glBindImageTexture(3, maskTex, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    // Without a state the mask writes must go nowhere, not into whatever an
    // earlier program left on the unit.
    glBindImageTexture(4, state ? state->maskTexture : 0, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    glUniform1f(mapLoc_.heightMin, getFloatParam(inputs.params, "Height Min", 0.0f));
    glUniform1f(mapLoc_.heightMax, getFloatParam(inputs.params, "Height Max", 100.0f));
    glUniform1i(mapLoc_.maskEnabled, maskTex != 0 ? 1 : 0);

    // A local copy, so that filling in or shortening the curve leaves the node's stored one
    // unchanged.
    Curve curve;
    if (inputs.curveParams) {
        auto it = inputs.curveParams->find("Height Curve");
        if (it != inputs.curveParams->end()) curve = it->second;
    }
    // A missing or empty curve becomes the line from (0, 0) to (1, 1), unlike mask::uploadCurve,
    // which sends a count of 0.
    if (curve.empty()) curve = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    // Keeps the first points in stored order and drops the rest, so the copy below stays inside
    // the fixed array.
    if (curve.size() > static_cast<size_t>(kMaxCurvePoints)) curve.resize(kMaxCurvePoints);
    float points[kMaxCurvePoints * 2] = {};
    for (size_t i = 0; i < curve.size(); ++i) {
        // Flattens each point to x then y; the default line becomes 0, 0, 1, 1.
        points[i * 2] = curve[i].x;
        points[i * 2 + 1] = curve[i].y;
    }
    const int count = static_cast<int>(curve.size());
    // The count is in points, not floats: the default line sends 2, covering four floats.
    if (mapLoc_.curvePoints >= 0) glUniform2fv(mapLoc_.curvePoints, count, points);
    glUniform1i(mapLoc_.curvePointCount, count);
    bindValidTiles(ctx, mapLoc_.validTilesTex, mapLoc_.tileSize, mapLoc_.hasValidTiles);
    dispatchTiled(ctx, mapLoc_.tileOffsetX, mapLoc_.tileOffsetY);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    // Unbinds from unit 0, which bindValidTiles made active.
    if (ctx.validTilesTexture != 0) glBindTexture(GL_TEXTURE_2D, 0);

    // Each tiled dispatch ends by draining its fences, so the GPU has finished with the raw noise
    // before the pool may hand it out again. The mask texture stays with the state.
    ctx.pool->release(rawTex);
    return outputTex;
}

// Truncates the type just as fromParams does, so the visible parameters match the noise computed.
// Type 3 keeps "Offset" and "Gain" and hides the Phasor, Gabor and Voronoi groups; type 0 hides
// all four.
std::vector<std::string> NoiseNode::hiddenParams(const ParamMap& params) const {
    const int t = truncToInt(getFloatParam(params, "Noise Type", 0.0f), 0);
    std::vector<std::string> hidden;
    if (t != 3) hidden.insert(hidden.end(), {"Offset", "Gain"});
    if (t != 2) hidden.insert(hidden.end(), {"Phasor Frequency", "Phasor Orientation", "Phasor Bandwidth"});
    if (t != 5)
        hidden.insert(hidden.end(), {"Gabor Bandwidth", "Gabor Orientation", "Gabor Frequency", "Gabor Impulses",
                                     "Gabor Anisotropy"});
    if (t != 6) hidden.insert(hidden.end(), {"Voronoi Subtype", "Jitter"});
    auto filter = params.find("Slope Filter");
    // An absent filter counts as 0, "None", for which a strength has no use.
    if (filter == params.end() || truncToInt(filter->second, 0) == 0) hidden.push_back("Filter Strength");
    return hidden;
}

// Before the first run with a slot there is no state, so nothing is added. The texture is only
// lent: the state still owns it and releases it on destruction, so receivers must not free it.
void NoiseNode::extraOutputs(const NodeInputs& inputs, TextureOutputs& outputs) const {
    if (!inputs.stateSlot || !*inputs.stateSlot) return;
    const auto* state = static_cast<const NoiseTextures*>(inputs.stateSlot->get());
    if (state->maskTexture != 0) outputs["Mask"] = state->maskTexture;
}

}  // namespace orvane
