#pragma once
// "Combine" (type 200, the Merge category): merges "A" and "B" into "out" in
// one of seven modes: Blend (by a factor or per texel by "Mask"), Add,
// Subtract, Min, Max, Multiply, and Transpose, which mixes fine, medium and
// coarse frequency bands of the two inputs each on its own. The graph gives
// the Merge pins the data type of what is linked, so masks combine the same
// way as heights.
#include "graph/inode.h"

namespace orvane {

class CombineNode : public INode {
public:
    enum Mode { Blend = 0, Add, Subtract, Min, Max, Multiply, Transpose, ModeCount };
    static constexpr int kMaxFineRadius = 32;
    static constexpr int kMaxMediumRadius = 64;
    static constexpr int kMaxBlurIterations = 10;

    ~CombineNode() override;
    std::string displayName() const override { return "Combine"; }
    int typeId() const override { return ActionCombine; }
    int category() const override { return CategoryMerge; }
    std::vector<PinDesc> pins() const override;
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    int outputType() const override { return PinHeight; }
    // "Blend Factor" outside Blend, the band settings outside Transpose.
    std::vector<std::string> hiddenParams(const ParamMap& params) const override;

    // A pool texture holding the source blurred at the radius, `iterations`
    // times (unblurred when either is not positive). The caller releases it.
    unsigned blurredCopy(ComputeContext& ctx, unsigned source, int radius, int iterations) const;

    // "Mode" truncated toward zero; -1 when it is not one of the seven.
    static int modeOf(float value);

private:
    unsigned blendProgram_ = 0, mathProgram_ = 0, transposeProgram_ = 0;
    int blendFactorLoc_ = -1, useMaskLoc_ = -1, modeLoc_ = -1;
    int mixFineLoc_ = -1, mixMediumLoc_ = -1, mixCoarseLoc_ = -1, thresholdLoc_ = -1;
};

}  // namespace orvane
