#pragma once
// The two "Layer" nodes that connect the graph to the WorldPainter map's
// layers. The source (type 400) outputs the layer the WorldPainter link
// fetched into its instance record (a LayerSourceState) as a mask; the
// export (type 500) quantises a mask to what the chosen layer stores (a bit
// or 16 levels) for the link to send.
#include "graph/inode.h"

namespace orvane {

// "Color" is offered only for the map's "Annotations" layer.
std::vector<std::string> layerHiddenParams(const ParamMap& params);

class LayerSourceNode : public INode {
public:
    static constexpr int kStripRows = 1024;

    ~LayerSourceNode() override;
    std::string displayName() const override { return "Layer"; }
    int typeId() const override { return ActionLayerSource; }
    int category() const override { return CategorySources; }
    std::vector<PinDesc> pins() const override;
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    int outputType() const override { return PinMask; }
    std::vector<std::string> hiddenParams(const ParamMap& params) const override { return layerHiddenParams(params); }
};

class LayerExportNode : public INode {
public:
    ~LayerExportNode() override;
    std::string displayName() const override { return "Layer"; }
    int typeId() const override { return ActionLayerExport; }
    int category() const override { return CategoryExport; }
    std::vector<PinDesc> pins() const override;
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    int outputType() const override { return PinMask; }
    std::vector<std::string> hiddenParams(const ParamMap& params) const override { return layerHiddenParams(params); }

private:
    unsigned program_ = 0;
    int maxValueLoc_ = -1, thresholdLoc_ = -1;
};

}  // namespace orvane
