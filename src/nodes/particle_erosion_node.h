#pragma once
// "Particle Erosion" (type 6): hydraulic erosion by simulated water
// particles over a bedrock and a loose-sediment layer, in one or more passes
// from a coarse to the full resolution. Outputs bedrock + sediment and the
// masks "Flow" (where water ran), "Erosion" (bedrock removed) and
// "Sediment" (loose material). "Hardness" protects bedrock, "Rain" limits
// where particles start.
#include <vector>

#include "graph/inode.h"
#include "graph/instance_state.h"

namespace orvane {

// Per-type record (type 6): the 1x1 zero mask bound in place of an unlinked
// "Hardness" or "Rain", and the 1x1 maximum of the mask normalisation.
struct ParticleErosionImplState {
    unsigned emptyMaskTex = 0;
    unsigned maxTex = 0;
    ParticleErosionImplState() = default;
    ParticleErosionImplState(const ParticleErosionImplState&) = delete;
    ParticleErosionImplState& operator=(const ParticleErosionImplState&) = delete;
    ~ParticleErosionImplState();
};

// Per-instance record: the three masks of the last run, held only until the
// executor has read them back.
struct ParticleErosionState : ParticleErosionTextures {
    ParticleErosionState() = default;
    ParticleErosionState(const ParticleErosionState&) = delete;
    ParticleErosionState& operator=(const ParticleErosionState&) = delete;
    ~ParticleErosionState();
};
ParticleErosionState* particleState(const std::shared_ptr<void>* slot);

// A new 2-D texture without data, nearest filtering, clamp-to-edge.
unsigned createTextureWithFormat(int width, int height, unsigned internalFormat, unsigned format, unsigned type);

class ParticleErosionNode : public INode {
public:
    static constexpr int kMaxParticlesPerDispatch = 16384;

    // The resolution factors of the passes, coarse first: "Scale" divided by
    // "Scale Reduction" per pass, ending at the first factor below 1.
    static std::vector<int> passFactors(float scale, float reduction, int passes);
    // Particles per dispatch and dispatches of a pass over rw x rh texels.
    struct PassPlan {
        int particles = 1;
        int iterations = 0;
    };
    static PassPlan planPass(int rw, int rh, float rainDensity, int iterations);

    ~ParticleErosionNode() override;
    std::string displayName() const override { return "Particle Erosion"; }
    int typeId() const override { return ActionParticleErosion; }
    int category() const override { return CategoryModifiers; }
    std::vector<PinDesc> pins() const override;
    std::vector<ParamDesc> paramDescs() const override;
    ParamMap defaultParams() const override;
    void initGpu(ComputeContext& ctx) override;
    unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) override;
    int outputType() const override { return PinHeight; }
    void extraOutputs(const NodeInputs& inputs, TextureOutputs& outputs) const override;

    // The physical settings of one run, read and clamped once.
    struct Physics {
        float acceleration = 1, density = 1, friction = 0.05f, capacity = 1, erosionRate = 0.3f,
              depositionRate = 0.3f, volumeThreshold = 0;
        int speedDependent = 1;
    };
    struct MaskInputs {
        unsigned hardness = 0, rain = 0;  // 0 when not linked
    };

    void downscale(ComputeContext& ctx, unsigned src, unsigned dst, unsigned intermediate, int factor, int rw,
                   int rh, int srcH);
    void upscale(ComputeContext& ctx, unsigned src, unsigned dst, unsigned intermediate, int factor, int W,
                 int H, int rh);
    void normalizeMask(ComputeContext& ctx, unsigned src, unsigned dst, unsigned maxTex, float logK, int width,
                       int height);
    void simulateFullRes(ComputeContext& ctx, const ParticleErosionImplState& impl, unsigned terrain, unsigned sediment, unsigned flowOut,
                         const MaskInputs& masks, const PassPlan& plan, int lifetime, const Physics& physics);
    void simulateScaled(ComputeContext& ctx, const ParticleErosionImplState& impl, int factor, int rw, int rh, unsigned terrain, unsigned sediment,
                        unsigned bedrockOut, unsigned sedimentOut, unsigned flowOut, const MaskInputs& masks,
                        const PassPlan& plan, int lifetime, const Physics& physics, float details);

private:
    void runParticles(ComputeContext& ctx, unsigned tI, unsigned sI, unsigned fI, unsigned hardness,
                      unsigned rain, bool hasHardness, bool hasRain, int w, int h, int tileSize,
                      const PassPlan& plan, int lifetime, const Physics& physics);
    // Runs "float_to_int" (toInt) or "int_to_float" from src into dst.
    void convert(unsigned program, unsigned src, unsigned dst, int w, int h, bool toInt);
    void accumulate(unsigned acc, unsigned incoming, int mode, float scale, int w, int h);

    unsigned particleProgram_ = 0, deltaProgram_ = 0, accumulateProgram_ = 0;
    struct {
        int mapWidth = -1, mapHeight = -1, acceleration = -1, density = -1, friction = -1, capacity = -1,
            erosionRate = -1, depositionRate = -1, spawnCount = -1, lifetime = -1, randomSeed = -1,
            volumeThreshold = -1, speedDependent = -1, hasHardness = -1, hasRain = -1, tileSize = -1,
            hasValidTiles = -1;
    } p_;
    int blendLoc_ = -1, detailsLoc_ = -1, modeLoc_ = -1, scaleLoc_ = -1, passLoc_ = -1, logKLoc_ = -1;
    int upHScaleLoc_ = -1, upVScaleLoc_ = -1, downHScaleLoc_ = -1, downVScaleLoc_ = -1;
};

}  // namespace orvane
