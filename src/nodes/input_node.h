#pragma once
// "Input" (type 9): carries the map into the graph, either the world the
// executor holds (downloaded from WorldPainter) or the node's heightmap
// image. Every graph has one; it cannot be deleted or added.
#include "graph/inode.h"

namespace orvane {

class InputNode : public INode {
public:
    ~InputNode() override;
    std::string displayName() const override { return "Input"; }
    int typeId() const override { return ActionInput; }
    int category() const override { return CategorySources; }
    std::vector<PinDesc> pins() const override;
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    // compute(), plus the world's terrain and frost maps (or the valid-tile
    // fallbacks) in the result's bundle.
    NodeResult execute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    int outputType() const override { return PinHeight; }
    // The image settings are hidden while the source is the WorldPainter map.
    std::vector<std::string> hiddenParams(const ParamMap& params) const override;
    bool showInAddMenu() const override { return false; }
    bool isDeletable() const override { return false; }
};

}  // namespace orvane
