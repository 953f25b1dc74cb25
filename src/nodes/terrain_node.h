#pragma once
// "Terrain" (type 600): assigns terrain materials. Its heights are those of
// "In", unchanged; it rewrites the terrain-type map travelling with them:
// up to 16 materials laid out as consecutive ranges of the "Mask" value,
// each cell taking the ordinal of the first range holding its value.
#include <vector>

#include "graph/inode.h"

namespace orvane {

struct MaterialRange {
    float lower = 0.0f;
    float upper = 1.0f;
    int terrain = 0;
};

class TerrainNode : public INode {
public:
    // The material ranges of a parameter map: "MaterialCount" (1 when
    // absent, 0..16), material i from the previous one's upper bound
    // ("Mat0_Min" for the first) to "Mat<i>_Max".
    static std::vector<MaterialRange> materialRanges(const ParamMap& params);
    // The terrain map with the materials painted by mask value (1 for every
    // cell without a mask). Cells holding 255 stay; a material whose ordinal
    // is not a byte matches but leaves the cell; no match leaves it too.
    // `kept`, when given, receives the number of cells other than 255 that
    // were left as they were.
    static std::vector<uint8_t> paint(const std::vector<uint8_t>& terrain, const std::vector<float>* mask,
                                      const std::vector<MaterialRange>& ranges, size_t* kept = nullptr);

    ~TerrainNode() override;
    std::string displayName() const override { return "Terrain"; }
    int typeId() const override { return ActionTerrain; }
    int category() const override { return CategoryModifiers; }
    std::vector<PinDesc> pins() const override;
    // No declarations: the properties panel shows a material list instead.
    std::vector<ParamDesc> paramDescs() const override { return {}; }
    ParamMap defaultParams() const override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    NodeResult execute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    int outputType() const override { return PinHeight; }
};

}  // namespace orvane
