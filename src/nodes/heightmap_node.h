#pragma once
// "Heightmap" (type 13): stamps the image of its "File" parameter onto the
// heights at "In" (added, or as maximum or minimum), at a position, size,
// rotation and height range; the extra "Mask" output marks where a
// non-zero image value landed.
#include <string>

#include "graph/inode.h"

namespace orvane {

class TexturePool;

// Per-instance record: the uploaded image (kept while path and size stay
// the same) and the "Mask" output, a pool texture.
struct HeightmapNodeState {
    unsigned pngTex = 0;
    int pngWidth = 0;
    int pngHeight = 0;
    std::string path;
    unsigned maskTex = 0;
    TexturePool* pool = nullptr;
    HeightmapNodeState() = default;
    HeightmapNodeState(const HeightmapNodeState&) = delete;
    HeightmapNodeState& operator=(const HeightmapNodeState&) = delete;
    ~HeightmapNodeState();
};

class HeightmapNode : public INode {
public:
    ~HeightmapNode() override;
    std::string displayName() const override { return "Heightmap"; }
    int typeId() const override { return ActionHeightmap; }
    int category() const override { return CategoryModifiers; }
    std::vector<PinDesc> pins() const override;
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    int outputType() const override { return PinHeight; }
    // "Mask" while the instance record holds its texture.
    void extraOutputs(const NodeInputs& inputs, TextureOutputs& outputs) const override;

private:
    unsigned program_ = 0;
    struct {
        int posX = -1, posY = -1, posHeight = -1, angle = -1, sizeX = -1, sizeY = -1, heightMin = -1,
            heightMax = -1, pngW = -1, pngH = -1, type = -1, heightmapTex = -1, hasHeightmap = -1;
    } loc_;
};

}  // namespace orvane
