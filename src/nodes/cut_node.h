#pragma once
// "Cut" (type 3): cuts the terrain down to cones of a given slope. Every
// texel is lowered to the lowest neighbour height (within "Radius" texels)
// plus that neighbour's distance times tan("Angle"), mixed with its own
// height by "Filter Strength". Nothing is raised.
#include "graph/inode.h"

namespace orvane {

class CutNode : public INode {
public:
    static constexpr int kTileSize = 128;
    static constexpr float kMaxRadius = 100.0f;

    ~CutNode() override;
    std::string displayName() const override { return "Cut"; }
    int typeId() const override { return ActionCut; }
    int category() const override { return CategoryModifiers; }
    std::vector<PinDesc> pins() const override;
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    int outputType() const override { return PinHeight; }

private:
    unsigned program_ = 0;
    struct {
        int cutScale = -1, filterStrength = -1, cutAngle = -1, tileOffsetX = -1, tileOffsetY = -1,
            validTilesTex = -1, tileSize = -1, hasValidTiles = -1;
    } loc_;
};

// tan(angle in degrees) in single precision, as the program gets it.
float cutSlopeForAngle(float degrees);

}  // namespace orvane
