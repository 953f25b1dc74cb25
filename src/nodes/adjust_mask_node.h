#pragma once
// "Adjust" (type 304): reshapes the mask on "in" through the value chain
// with the node's curve (amplify, remap, curve, clamp, invert), then blurs.
#include "nodes/mask_common.h"

namespace orvane {

class MaskAdjustNode : public MaskNodeBase {
public:
    ~MaskAdjustNode() override;
    std::string displayName() const override { return "Adjust"; }
    int typeId() const override { return ActionMaskAdjust; }
    std::vector<PinDesc> pins() const override;
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;

private:
    unsigned program_ = 0;
    mask::ValueChainLocations valueLoc_;
    int curveCountLoc_ = -1, curvePointsLoc_ = -1;
};

}  // namespace orvane
