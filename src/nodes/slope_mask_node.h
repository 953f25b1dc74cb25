#pragma once
// "Slope" (type 300): a mask of how steep the heights on "Terrain" are:
// inside the angle window a weight growing across it (through the node's
// curve), optionally only for slopes facing a chosen direction; then blur
// and the value chain (amplify, remap, clamp, invert).
#include "nodes/mask_common.h"

namespace orvane {

class MaskSlopeNode : public MaskNodeBase {
public:
    ~MaskSlopeNode() override;
    std::string displayName() const override { return "Slope"; }
    int typeId() const override { return ActionMaskSlope; }
    std::vector<PinDesc> pins() const override { return mask::terrainToMaskPins(); }
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    // "Angle" and "Falloff" only matter while the direction filter is on.
    std::vector<std::string> hiddenParams(const ParamMap& params) const override;

private:
    unsigned slopeProgram_ = 0;
    unsigned valueProgram_ = 0;
    struct {
        int minAngle = -1, maxAngle = -1, curveCount = -1, curvePoints = -1, dirEnable = -1, dirAngle = -1,
            dirFalloff = -1;
    } slopeLoc_;
    mask::ValueChainLocations valueLoc_;
};

}  // namespace orvane
