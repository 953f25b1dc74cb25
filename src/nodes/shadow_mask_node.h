#pragma once
// "Shadow" (type 302): which texels of the heights on "Terrain" lie in the
// cast shadow of the node's own light (direction and elevation): 1 lit, 0
// shadowed, or the reverse with "Shadow Invert"; then blur. Nothing to do
// with the preview's light or shadow map.
#include "nodes/mask_common.h"

namespace orvane {

class MaskShadowNode : public MaskNodeBase {
public:
    // Steps each texel marches toward the light at most.
    static constexpr int kMaxSteps = 512;

    ~MaskShadowNode() override;
    std::string displayName() const override { return "Shadow"; }
    int typeId() const override { return ActionMaskShadow; }
    std::vector<PinDesc> pins() const override { return mask::terrainToMaskPins(); }
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;

private:
    unsigned program_ = 0;
    struct {
        int azimuth = -1, elevation = -1, terrainSize = -1, maxSteps = -1, invert = -1;
    } loc_;
};

}  // namespace orvane
