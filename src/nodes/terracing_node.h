#pragma once
// "Terracing" (type 8): snaps the heights at "In" toward multiples of
// "Height Step" over several levels, with a seed phase, optional ramps
// ("Smoothing"), a tilt of the snapping axis and a per-texel step change
// from the "Displacement" mask; mixed with the input by "Strength".
#include "graph/inode.h"

namespace orvane {

// The uniform values of the "terracing" program for a parameter map.
struct TerracingUniforms {
    float heightStep = 10.0f;
    float strength = 0.5f;
    int levels = 5;
    float levelPersistence = 1.0f;
    float levelLacunarity = 1.25f;
    unsigned seed = 12345;
    float displacementStrength = 10.0f;
    float tiltAngle = 0.0f;
    float tiltDirection = 0.0f;
    float smoothing = 0.0f;

    static TerracingUniforms fromParams(const ParamMap* params);
};

class TerracingNode : public INode {
public:
    static constexpr int kMaxLevels = 16;

    ~TerracingNode() override;
    std::string displayName() const override { return "Terracing"; }
    int typeId() const override { return ActionTerracing; }
    int category() const override { return CategoryModifiers; }
    std::vector<PinDesc> pins() const override;
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    int outputType() const override { return PinHeight; }

private:
    unsigned program_ = 0;
    struct {
        int heightStep = -1, strength = -1, levels = -1, levelPersistence = -1, levelLacunarity = -1, seed = -1,
            displacementEnabled = -1, displacementStrength = -1, tiltAngle = -1, tiltDirection = -1,
            smoothing = -1;
    } loc_;
};

}  // namespace orvane
