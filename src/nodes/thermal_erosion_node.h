#pragma once
// "Thermal Erosion" (type 4): material slides down every slope steeper than
// the talus angle. The input terrain stays as it is; a sediment layer
// (negative where material left, positive where it settled) is moved in
// iterations and added on top. The "Sediment" mask is the positive part of
// that layer relative to its largest deposit.
#include "graph/inode.h"
#include "graph/instance_state.h"

namespace orvane {

// Per-instance record: the "Sediment" mask of the last run, held only until
// the executor has read it back.
struct ThermalErosionState : ThermalErosionTextures {
    ThermalErosionState() = default;
    ThermalErosionState(const ThermalErosionState&) = delete;
    ThermalErosionState& operator=(const ThermalErosionState&) = delete;
    ~ThermalErosionState();
};

class ThermalErosionNode : public INode {
public:
    static constexpr int kMaxIterations = 50000;
    static constexpr int kFenceInterval = 100;

    ~ThermalErosionNode() override;
    std::string displayName() const override { return "Thermal Erosion"; }
    int typeId() const override { return ActionThermalErosion; }
    int category() const override { return CategoryModifiers; }
    std::vector<PinDesc> pins() const override;
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    int outputType() const override { return PinHeight; }
    // "Sediment" while the instance record holds the mask texture.
    void extraOutputs(const NodeInputs& inputs, TextureOutputs& outputs) const override;

    // count iterations of outflow + apply; the newest sediment ends in
    // `current` (the ids swap after every iteration). A fence every
    // `fenceInterval` iterations, at most two outstanding.
    void runIterations(int count, int fenceInterval, unsigned terrain, unsigned& current, unsigned& next,
                       unsigned movement, int width, int height);

private:
    unsigned initProgram_ = 0, outflowProgram_ = 0, applyProgram_ = 0, combineProgram_ = 0, maskProgram_ = 0;
    int talusLoc_ = -1, deltaTimeLoc_ = -1, erosionLimitLoc_ = -1, passLoc_ = -1;
};

// The record in an instance slot, or null when the slot is empty.
ThermalErosionState* thermalState(const std::shared_ptr<void>* slot);

}  // namespace orvane
