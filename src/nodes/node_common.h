#pragma once
// What every node class shares: parameter lookups with a fallback, the two
// texture makers of the node code, and the fence ring that bounds how far
// the CPU queues GPU work ahead.
#include <cmath>
#include <functional>
#include <string>
#include <string_view>

#include "graph/node_catalogue.h"
#include "graph/node_records.h"

namespace orvane {

// The value stored under key, or the fallback when the key is absent (or
// the map pointer is null). Keys match exactly, letter case included.
template <typename Map>
float getFloatParam(const Map& params, std::string_view key, float fallback) {
    auto it = params.find(std::string(key));
    return it == params.end() ? fallback : it->second;
}
template <typename Map>
float getFloatParam(const Map* params, std::string_view key, float fallback) {
    return params ? getFloatParam(*params, key, fallback) : fallback;
}

// An integer (or choice, or boolean) parameter: the stored float clamped to
// [lo, hi] and truncated toward zero. Parameters can come from preset files,
// so a count or size is never taken unchecked: NaN gives the fallback, and
// no out-of-range float reaches the int conversion.
inline int clampToInt(float v, int lo, int hi, int fallback) {
    if (std::isnan(v)) return fallback;
    if (v <= static_cast<float>(lo)) return lo;
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<int>(v);
}
template <typename Map>
int getIntParam(const Map& params, std::string_view key, int fallback, int lo, int hi) {
    auto it = params.find(std::string(key));
    return it == params.end() ? fallback : clampToInt(it->second, lo, hi, fallback);
}
template <typename Map>
int getIntParam(const Map* params, std::string_view key, int fallback, int lo, int hi) {
    return params ? getIntParam(*params, key, fallback, lo, hi) : fallback;
}

// A float parameter clamped to [lo, hi]; NaN gives the fallback.
template <typename Map>
float getClampedFloatParam(const Map* params, std::string_view key, float fallback, float lo,
                           float hi) {
    const float v = getFloatParam(params, key, fallback);
    if (std::isnan(v)) return fallback;
    return v < lo ? lo : (v > hi ? hi : v);
}

// A parameter declaration with its range, drag step and group.
ParamDesc makeParam(const char* key, const char* label, int kind, float def, float lo, float hi, float step,
                    const char* group = "");

// A new width x height GL_R32F texture without data, nearest filtering and
// clamp-to-edge wrapping, for sizes other than the pool's. The caller frees
// it with deleteTexture.
unsigned createR32FTexture(int width, int height);
// A new 1 x 1 GL_R32I texture holding 0, nearest filtering.
unsigned create1x1R32ITexture();

// A ring of GPU fences: before issuing a batch, wait() blocks on the oldest
// batch once `capacity` batches are outstanding; push() fences the batch just
// issued; drain() waits for all of them. Long GPU loops use it so that the
// driver queue (and the desktop with it) never fills up.
class FenceRing {
public:
    explicit FenceRing(int capacity);
    ~FenceRing();
    FenceRing(const FenceRing&) = delete;
    FenceRing& operator=(const FenceRing&) = delete;

    void wait();
    void push();
    void drain();
    int outstanding() const { return count_; }

private:
    static constexpr int kMaxCapacity = 8;
    void* slots_[kMaxCapacity] = {};
    int capacity_;
    int head_ = 0;  // next slot to fill
    int count_ = 0;
};

// Walks a width x height grid in tiles of tileSize x tileSize, row of tiles
// by row, calling tile(x, y, w, h) for each (w, h clipped at the grid's edge).
// Before a row is issued, the oldest row still on the GPU is waited for once
// rowsInFlight rows are outstanding; all rows are waited for at the end.
void dispatchTiled(int width, int height, int tileSize, int rowsInFlight,
                   const std::function<void(int, int, int, int)>& tile);

// The minimum/maximum reduction "remap_minmax" (shared/terrain_minmax_reduce.comp):
// heights as fixed point with four decimals in two 1 x 1 GL_R32I textures,
// skipping heights below -4999 (the Mountain node's "no cone" fill). An image
// without such heights leaves min at INT_MAX and max at INT_MIN.
inline constexpr const char* kMinMaxProgramName = "remap_minmax";
inline constexpr const char* kMinMaxShaderPath = "shared/terrain_minmax_reduce.comp";
inline constexpr float kMinMaxScale = 10000.0f;
// Resets minTex to INT_MAX and maxTex to INT_MIN, then runs the bound-free
// program over the width x height texture `terrain` (image units 0-2) and
// issues an image-access barrier. Readers convert with value / kMinMaxScale.
void runMinMaxReduction(unsigned program, unsigned terrain, unsigned minTex, unsigned maxTex,
                        int width, int height);

// The embedded GLSL text of a node program source ("base_height.comp",
// "shared/terrain_minmax_reduce.comp"); throws std::runtime_error when the
// binary does not hold it.
const char* nodeShaderSource(const char* path);
// The same program source with the shared curve function (evaluateCurve and
// its two uniforms, shared/evaluate_curve.glsl) inserted after its #version
// line, for programs that map values through a node's "Curve".
std::string nodeShaderWithCurve(const char* path);

// The terrain and frost maps a node paints over: those its "In" input
// carries, each with its stand-in mark, else the fallbacks it was handed.
struct InputMaps {
    ByteBuffer terrain, frost;
    bool terrainStandIn = false, frostStandIn = false;
};
InputMaps inputMaps(const NodeInputs& inputs);

}  // namespace orvane
