/*
 * Turns a node's loosely stored parameters, curve and pin links into checked values, then hands
 * them to OpenGL uniforms, the context's blur or a compute dispatch. Both curve functions go
 * through one lookup, so the count and the uploaded points agree. The uniform setters write to
 * whichever program is bound, so glUseProgram must come first.
 */
#include "nodes/mask_common.h"

#include <glad/gl.h>

#include <algorithm>

#include "nodes/node_common.h"

namespace orvane::mask {

std::vector<PinDesc> terrainToMaskPins() { return {{PinInput, PinHeight, "Terrain"}, {PinOutput, PinMask, "Mask"}}; }

ParamDesc param(const char* key, int kind, float def, float lo, float hi, float step, const char* group,
                const char* label) {
    return makeParam(key, label ? label : key, kind, def, lo, hi, step, group);
}

unsigned inputTexture(const NodeInputs& inputs, const char* pin) {
    auto it = inputs.inputTextures.find(pin);
    return it == inputs.inputTextures.end() ? 0u : it->second;
}

namespace {
// A null map, a missing "Curve" and an empty curve all come back as null, so callers need a single
// test.
const Curve* findCurve(const CurveMap* curves) {
    if (!curves) return nullptr;
    auto it = curves->find("Curve");
    if (it == curves->end() || it->second.empty()) return nullptr;
    return &it->second;
}
}  // namespace

int uploadedCurvePointCount(const CurveMap* curves) {
    const Curve* curve = findCurve(curves);
    return curve ? static_cast<int>(std::min<size_t>(curve->size(), kMaxCurvePoints)) : 0;
}

// The upload reads n pairs of floats in a row from the first point's x, so Curve must store its
// points contiguously as x then y, without padding. A curve of 40 points sends 32.
void uploadCurve(const CurveMap* curves, int countLoc, int pointsLoc) {
    const Curve* curve = findCurve(curves);
    const int n = uploadedCurvePointCount(curves);
    glUniform1i(countLoc, n);
    if (curve && n > 0) glUniform2fv(pointsLoc, n, &(*curve)[0].x);
}

void ValueChainLocations::lookup(unsigned program) {
    amplify = glGetUniformLocation(program, "u_amplify");
    min = glGetUniformLocation(program, "u_min");
    max = glGetUniformLocation(program, "u_max");
    clampMin = glGetUniformLocation(program, "u_clampMin");
    clampMax = glGetUniformLocation(program, "u_clampMax");
    invert = glGetUniformLocation(program, "u_invert");
}

void setValueChain(const ParamMap* params, const ValueChainLocations& loc) {
    glUniform1f(loc.amplify, getFloatParam(params, "Amplify", 1.0f));
    glUniform1f(loc.min, getFloatParam(params, "Min", 0.0f));
    glUniform1f(loc.max, getFloatParam(params, "Max", 1.0f));
    glUniform1f(loc.clampMin, getFloatParam(params, "Clamp Min", 0.0f));
    glUniform1f(loc.clampMax, getFloatParam(params, "Clamp Max", 1.0f));
    glUniform1i(loc.invert, truncatedParam(params, "Invert", 0));
}

// With limit 1, a stored 0.6 becomes 0, 7 becomes 1 and -3 becomes -1.
int truncatedParam(const ParamMap* params, const char* key, int fallback, int limit) {
    return getIntParam(params, key, fallback, -limit, limit);
}

void blur(ComputeContext& ctx, unsigned tex, const ParamMap* params, const char* radiusKey,
          const char* iterationsKey) {
    const int radius = getIntParam(params, radiusKey, 0, 0, kMaxBlurRadius);
    const int passes = getIntParam(params, iterationsKey, 1, 0, kMaxBlurIterations);
    ctx.blurMask(tex, radius, passes);
}

void dispatchWorld(const ComputeContext& ctx) {
    dispatchComputeGrid(ctx.width, ctx.height);
    // Makes this pass's image writes visible to image loads in the next one.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}

}  // namespace orvane::mask
