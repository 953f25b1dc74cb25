#pragma once
// "Draw" (type 305): the mask painted by hand in the node's draw-mask
// editor, a low-resolution PaintMaskData canvas stretched to the world's
// size with the executor's cubic B-spline upscaling programs, then blurred.
// Its cache key leaves the editor's brush settings out, so changing the
// brush does not recompute the node while every finished stroke does.
#include "nodes/mask_common.h"

namespace orvane {

class MaskDrawNode : public MaskNodeBase {
public:
    ~MaskDrawNode() override;
    std::string displayName() const override { return "Draw"; }
    int typeId() const override { return ActionMaskDraw; }
    std::vector<PinDesc> pins() const override { return {{PinOutput, PinMask, "out"}}; }
    std::vector<ParamDesc> paramDescs() const override;
    // The blur keys and the editor's internal "_brushSize", "_brushValue",
    // "_brushType" and "_paintVersion".
    ParamMap defaultParams() const override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    // FNV-1a over the type id, then every float parameter except the three
    // brush keys and every string parameter, each in key order (key bytes,
    // then the value). Curves, inputs and the extra value are not part of it.
    uint64_t hash(const ParamMap& params, const StringParamMap& stringParams, const CurveMap& curveParams,
                  const InputHashMap& inputHashes, uint64_t pointStreamHash) const override;
};

// A new width x height GL_R32F texture without data, nearest filtering and
// clamp-to-edge wrapping; the caller deletes it with deleteTexture.
unsigned createMaskUploadTexture(int width, int height);

}  // namespace orvane
