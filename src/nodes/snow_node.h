#pragma once
// "Snow" (type 11): a snow-depth layer simulated in iterations (fall,
// slide, optional shadow, melt), smoothed by slide-only iterations, and
// output as terrain plus snow with the "Snow" mask. execute() also bakes
// the snow into the terrain-type map (as "DEEP_SNOW") and the frost map, so
// that an export carries it.
#include <cstdint>
#include <vector>

#include "graph/inode.h"
#include "graph/instance_state.h"

namespace orvane {

// Per-instance record: the "Snow" mask of the last run, held only until the
// executor has read it back.
struct SnowState : SnowTextures {
    SnowState() = default;
    SnowState(const SnowState&) = delete;
    SnowState& operator=(const SnowState&) = delete;
    ~SnowState();
};
SnowState* snowState(const std::shared_ptr<void>* slot);

// A new GL_R32F texture without data, linear filtering, clamp-to-edge.
unsigned createLinearR32FTexture(int width, int height);

class SnowNode : public INode {
public:
    static constexpr int kMaxIterations = 50000;
    static constexpr int kMaxSteps = 100;
    static constexpr int kFenceInterval = 20;
    static constexpr int kShadowInterval = 10;
    static constexpr int kLutSize = 256;

    // The movement curve as the curve editor draws it (curve::evaluate):
    // clamped to [0, 1] between the points, the end values outside them,
    // at most 32 points.
    static float evaluateMovementCurve(const Curve& points, float x);
    // The 256-entry lookup table of "snow_move": indexed by slope tangent
    // between tanMin and tanMax, valued by the curve over the angle in
    // degrees relative to the maximum stable angle.
    static std::vector<float> movementTable(const Curve& points, float maxStableAngle);
    // The ordinal of the first "DEEP_SNOW" terrain type, -1 without one.
    static int deepSnowOrdinal(const std::vector<TerrainTypeInfo>* types);
    // The terrain and frost maps with the snow baked in where mask > 0;
    // cells holding 255 stay. A map of the wrong size (or a terrain map with
    // an ordinal outside 0..255) comes back as it was; a null map stays null.
    struct Baked {
        ByteBuffer textures;
        ByteBuffer frost;
    };
    static Baked bake(const std::vector<float>& mask, const ByteBuffer& terrain, const ByteBuffer& frost,
                      int ordinal, int width, int height);

    ~SnowNode() override;
    std::string displayName() const override { return "Snow"; }
    int typeId() const override { return ActionSnow; }
    int category() const override { return CategoryModifiers; }
    std::vector<PinDesc> pins() const override;
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    NodeResult execute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    int outputType() const override { return PinHeight; }
    void extraOutputs(const NodeInputs& inputs, TextureOutputs& outputs) const override;

    // What one run's iterations work on.
    struct Run {
        unsigned snowA = 0, snowB = 0;  // current and next snow, swapped per pass
        int steps = 0;
        bool shadows = false;
        unsigned shadowMap = 0, shadowTemp = 0;
        int shadowW = 0, shadowH = 0;
        unsigned terrain = 0;
        int width = 0, height = 0;
    };
    void runIteration(Run& run, int i);

private:
    void pass(unsigned program, Run& run);

    unsigned spawnProgram_ = 0, moveProgram_ = 0, meltProgram_ = 0, finalizeProgram_ = 0, shadowProgram_ = 0,
             blurProgram_ = 0;
    struct {
        int spawnAmount = -1, snowfallHeight = -1, hasMask = -1, spawnTanMax = -1;
        int tanMin = -1, tanMax = -1, curveLUT = -1;
        int meltingSpeed = -1, meltingTop = -1, meltingBottom = -1, hasShadow = -1, shadowModifier = -1,
            shadowTex = -1, meltThreshold = -1;
        int finalizeThreshold = -1;
        int azimuth = -1, elevation = -1, terrainSize = -1, maxSteps = -1, resScale = -1;
        int radius = -1, horizontal = -1, tileOffsetX = -1, tileOffsetY = -1, hasValidTiles = -1;
    } loc_;
};

}  // namespace orvane
