#pragma once
// "Height" (type 301): a mask of the height band ["Min", "Max"] of the
// heights on "Terrain": 1 inside ("Type" "Switch") or the node's curve of
// the position within the band ("Curve"), 0 outside, "Invert" flips; then
// blur.
#include "nodes/mask_common.h"

namespace orvane {

class MaskHeightNode : public MaskNodeBase {
public:
    ~MaskHeightNode() override;
    std::string displayName() const override { return "Height"; }
    int typeId() const override { return ActionMaskHeight; }
    std::vector<PinDesc> pins() const override { return mask::terrainToMaskPins(); }
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    // The curve only shows while "Type" is not "Switch".
    std::vector<std::string> hiddenParams(const ParamMap& params) const override;

private:
    unsigned program_ = 0;
    struct {
        int minHeight = -1, maxHeight = -1, invert = -1, type = -1, curveCount = -1, curvePoints = -1;
    } loc_;
};

}  // namespace orvane
