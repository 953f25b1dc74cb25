#pragma once
// The nine utility compute programs every node may use, compiled once per
// executor initialisation into the context's program table.
namespace orvane {

struct ComputeContext;

// Compiles "downscale_h", "downscale_v", "upscale_h", "upscale_v",
// "mask_blend", "mask_blur", "float_to_int", "int_to_float" and
// "normalize_mask" in that order into *ctx.programs and stores their ids and
// uniform locations in ctx. Compile or link failures throw.
void loadUtilityPrograms(ComputeContext& ctx);

// The embedded GLSL text of a compute-subsystem source ("mask_blur.comp");
// throws when the binary does not hold it.
const char* computeShaderSource(const char* fileName);

// Dispatches the bound compute program over width x height texels in tiles
// of 128 x 128, setting the two tile-offset uniforms per tile, with at most
// five tile rows queued on the GPU (a ring of fences).
void dispatchTiledGrid(int width, int height, int tileOffsetXLoc, int tileOffsetYLoc);

}  // namespace orvane
