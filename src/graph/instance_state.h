#pragma once
// The leading fields of the per-instance records whose textures the executor
// frees right after each execution of their node (once their outputs were
// read back), so that big per-node textures do not stay alive between runs.
//
// A node's record derives from its struct here as its first base and is put
// into the slot through a pointer to that base, e.g.
//     *inputs.stateSlot = std::shared_ptr<ThermalErosionTextures>(record);
// so the executor can reach these fields without knowing the rest of the
// record (static_pointer_cast back to the base, then to the record).
namespace orvane {

// Particle Erosion (type 6): deleted with deleteTexture after the run.
struct ParticleErosionTextures {
    unsigned flowTexture = 0;
    unsigned erosionTexture = 0;
    unsigned sedimentTexture = 0;
};

// Thermal Erosion (type 4): deleted with deleteTexture after the run.
struct ThermalErosionTextures {
    unsigned sedimentTexture = 0;
};

// Snow (type 11): deleted with deleteTexture after the run.
struct SnowTextures {
    unsigned snowTexture = 0;
};

// Noise (type 2): the "Mask" output, a pool texture; returned to the
// executor's pool after the run and set to 0.
struct NoiseTextures {
    unsigned maskTexture = 0;
};

}  // namespace orvane
