#pragma once
// "Mountain" (type 1): the peaks and ridges of the node's mountain editor,
// rasterised into the point stream, each point raising a cone; the terrain
// is the upper envelope of the cones, computed at a quarter of the world's
// resolution and upscaled. Texels no cone reaches hold kNoTerrain.
#include "graph/inode.h"

namespace orvane {

class BaseHeightNode : public INode {
public:
    static constexpr float kNoTerrain = -5000.0f;
    static constexpr int kTileSize = 128;        // quarter-resolution texels per tile side
    static constexpr int kPointsPerChunk = 10000;
    static constexpr int kRowsInFlight = 5;

    ~BaseHeightNode() override;
    std::string displayName() const override { return "Mountain"; }
    int typeId() const override { return ActionMountain; }
    int category() const override { return CategorySources; }
    std::vector<PinDesc> pins() const override;
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    // The default key continued with the point stream's hash, so that a
    // change of peaks alone re-runs the node.
    uint64_t hash(const ParamMap& params, const StringParamMap& stringParams, const CurveMap& curveParams,
                  const InputHashMap& inputHashes, uint64_t pointStreamHash) const override;
    int outputType() const override { return PinHeight; }

protected:
    // Takes `program` as the envelope program and looks up its uniforms (a
    // program without one of them leaves that location at -1).
    void useEnvelopeProgram(unsigned program);

private:
    unsigned program_ = 0;
    struct {
        int slopeModifier = -1, tileOffsetX = -1, tileOffsetY = -1, seedStartIndex = -1,
            seedEndIndex = -1, pixelScale = -1, heightOffset = -1, validTilesTex = -1, tileSize = -1,
            hasValidTiles = -1;
    } loc_;
};

}  // namespace orvane
