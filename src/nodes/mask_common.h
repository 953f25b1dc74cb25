#pragma once
// What the mask nodes (Slope, Height, Shadow, Adjust, Draw) share: their
// common slot values, the "Terrain" -> "Mask" pins, the upload of a node's
// "Curve" to the shared curve function, the value chain uniforms and the
// blur step. ReMap uses the curve upload too.
#include <string>
#include <vector>

#include "graph/inode.h"

namespace orvane {

// Slot values every mask node has: category Mask, output type Mask.
class MaskNodeBase : public INode {
public:
    int category() const override { return CategoryMask; }
    int outputType() const override { return PinMask; }
};

namespace mask {

// The blur loops run per texel and pass, so their sizes are bounded by the
// parameters' declared ranges. Zero passes (or radius) means no blur.
inline constexpr int kMaxBlurRadius = 64;
inline constexpr int kMaxBlurIterations = 16;
// The shared curve function takes at most this many points.
inline constexpr int kMaxCurvePoints = 32;

// Input "Terrain" (height), output "Mask" (mask): Slope, Height and Shadow.
std::vector<PinDesc> terrainToMaskPins();

// A declaration whose key and label are the same text unless label is given.
ParamDesc param(const char* key, int kind, float def, float lo, float hi, float step, const char* group = "",
                const char* label = nullptr);

// The pool texture linked to the named input pin, or 0 when the pin has no
// entry (or an entry of 0).
unsigned inputTexture(const NodeInputs& inputs, const char* pin);

// Sets u_curvePointCount / u_curvePoints of the bound program from the
// node's "Curve": at most the first 32 points, in stored order; a missing or
// empty curve sets the count to 0 and leaves the points alone.
void uploadCurve(const CurveMap* curves, int countLoc, int pointsLoc);
// How many points uploadCurve sends for this curve map.
int uploadedCurvePointCount(const CurveMap* curves);

// Uniform locations of the value chain (amplify, remap, clamp, invert).
struct ValueChainLocations {
    int amplify = -1, min = -1, max = -1, clampMin = -1, clampMax = -1, invert = -1;
    void lookup(unsigned program);
};
// Sets the six value-chain uniforms of the bound program from "Amplify" (1),
// "Min" (0), "Max" (1), "Clamp Min" (0), "Clamp Max" (1) and "Invert" (0).
void setValueChain(const ParamMap* params, const ValueChainLocations& loc);

// A boolean or choice parameter read by truncation; NaN gives the fallback
// and far out-of-range values are held at +-limit (their non-zero-ness and
// sign are kept), so no float beyond int reaches the conversion.
int truncatedParam(const ParamMap* params, const char* key, int fallback, int limit = 1);

// The blur step on a world-size mask: radius and passes from the two keys
// (fallbacks 0 and 1), clamped to 0 ... 64 and 0 ... 16.
void blur(ComputeContext& ctx, unsigned tex, const ParamMap* params, const char* radiusKey,
          const char* iterationsKey);

// One compute pass of the shape every node program follows: dispatch over
// the world, then an image-access barrier.
void dispatchWorld(const ComputeContext& ctx);

}  // namespace mask
}  // namespace orvane
