#pragma once
// "Noise" (type 2): adds a field of procedural noise (seven kinds summed over
// octaves, optional warp and slope filter) mapped through a curve onto a
// height range to the heights at "In" (or to 0), scaled by "Mask". The
// curved noise times the mask is a second output, "Mask". Two programs,
// both dispatched in tiles behind a ring of fences so that heavy kinds never
// run into the driver's time-out.
#include "graph/inode.h"
#include "graph/instance_state.h"

namespace orvane {

class TexturePool;

// Per-instance state: the pool texture of the "Mask" output. The executor
// hands the texture back to the pool after each run (through the leading
// NoiseTextures fields); whatever is still held goes back on destruction.
struct NoiseNodeState : NoiseTextures {
    TexturePool* pool = nullptr;
    NoiseNodeState() = default;
    NoiseNodeState(const NoiseNodeState&) = delete;
    NoiseNodeState& operator=(const NoiseNodeState&) = delete;
    ~NoiseNodeState();
};

// The values the "noise" program gets, read from a node's parameters with
// the fallbacks of compute; counts clamped to their declared ranges.
struct NoiseUniforms {
    float scale = 1000.0f;
    int noiseType = 0;
    unsigned seed = 12345;
    int octaves = 8;
    float persistence = 0.5f, lacunarity = 2.0f;
    int slopeFilter = 0;
    float filterStrength = 500.0f;  // already multiplied by the scale
    float ridgedOffset = 1.0f, ridgedGain = 2.0f;
    float phasorFreq = 4.0f, phasorOrient = 0.0f, phasorBandwidth = 1.0f;
    int phasorRadius = 3;
    float gaborBandwidth = 1.0f, gaborOrient = 0.0f, gaborFreq = 4.0f, gaborAniso = 0.0f;
    int gaborImpulses = 16;
    int gaborRadius = 3;
    int voronoiSubtype = 0;
    float voronoiJitter = 1.0f;

    static NoiseUniforms fromParams(const ParamMap* params);
};

// Cell search radii of the Phasor and Gabor kernels, from their bandwidths.
int phasorRadiusFor(float bandwidth);
int gaborRadiusFor(float bandwidth);

class NoiseNode : public INode {
public:
    static constexpr int kTileSize = 128;
    static constexpr int kRowsInFlight = 5;
    static constexpr int kMaxCurvePoints = 32;

    ~NoiseNode() override;
    std::string displayName() const override { return "Noise"; }
    int typeId() const override { return ActionNoise; }
    int category() const override { return CategoryModifiers; }
    std::vector<PinDesc> pins() const override;
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    int outputType() const override { return PinHeight; }
    // Parameters of the kinds not chosen, and the filter strength without a filter.
    std::vector<std::string> hiddenParams(const ParamMap& params) const override;
    // "Mask": the state's mask texture, when there is one.
    void extraOutputs(const NodeInputs& inputs, TextureOutputs& outputs) const override;

    // Dispatches the bound program over the world in tiles of kTileSize,
    // at most kRowsInFlight rows of tiles on the GPU at once.
    void dispatchTiled(const ComputeContext& ctx, int tileOffsetXLoc, int tileOffsetYLoc) const;

private:
    struct NoiseLocations {
        int noiseType = -1, seed = -1, octaves = -1, persistence = -1, lacunarity = -1, scale = -1,
            slopeFilter = -1, filterStrength = -1, ridgedOffset = -1, ridgedGain = -1, phasorFreq = -1,
            phasorOrient = -1, phasorBandwidth = -1, gaborBandwidth = -1, gaborOrient = -1, gaborFreq = -1,
            gaborImpulses = -1, gaborAniso = -1, gaborRadius = -1, phasorRadius = -1, voronoiSubtype = -1,
            voronoiJitter = -1, warpEnabled = -1, tileOffsetX = -1, tileOffsetY = -1, validTilesTex = -1,
            tileSize = -1, hasValidTiles = -1;
    };
    struct HeightmapLocations {
        int heightMin = -1, heightMax = -1, curvePoints = -1, curvePointCount = -1, maskEnabled = -1,
            tileOffsetX = -1, tileOffsetY = -1, validTilesTex = -1, tileSize = -1, hasValidTiles = -1;
    };
    unsigned noiseProgram_ = 0;
    unsigned heightmapProgram_ = 0;
    NoiseLocations noiseLoc_;
    HeightmapLocations mapLoc_;
};

}  // namespace orvane
