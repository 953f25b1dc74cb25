#pragma once
// "ReMap" (type 10): stretches the heights on "In" from the range they span
// (measured on the GPU every run, skipping the Mountain node's "no terrain"
// fill) onto ["Out Min", "Out Max"] through the node's curve. The measured
// range stays on the GPU: the reduction writes two 1 x 1 integer textures
// that the "remap" program reads directly.
#include "graph/inode.h"

namespace orvane {

// Per-type state of type 10: the two reduction targets, 1 x 1 GL_R32I each,
// renewed by every initGpu.
struct ReMapImplState {
    unsigned minTex = 0;
    unsigned maxTex = 0;
    ReMapImplState() = default;
    ReMapImplState(const ReMapImplState&) = delete;
    ReMapImplState& operator=(const ReMapImplState&) = delete;
    ~ReMapImplState();
};

class ReMapNode : public INode {
public:
    ~ReMapNode() override;
    std::string displayName() const override { return "ReMap"; }
    int typeId() const override { return ActionReMap; }
    int category() const override { return CategoryModifiers; }
    // "In" (height), "Mask" (mask), "Out" (height). The executor blends the
    // result with "In" through "Mask"; the node does not read the mask.
    std::vector<PinDesc> pins() const override;
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    int outputType() const override { return PinHeight; }

private:
    unsigned minMaxProgram_ = 0;
    unsigned remapProgram_ = 0;
    struct {
        int outMin = -1, outMax = -1, curvePoints = -1, curveCount = -1;
    } loc_;
};

}  // namespace orvane
