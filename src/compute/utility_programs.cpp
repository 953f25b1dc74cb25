/*
 * Compiles the small shared compute programs into the context and runs the mask operations built
 * on them. loadUtilityPrograms has to run first, because blurMask and blendMask use the program
 * ids and uniform locations it stores. Both bind R32F images, start the work through
 * dispatchComputeGrid and end with a barrier, so a following dispatch can read their result as an
 * image.
 */
#include "compute/utility_programs.h"

#include <glad/gl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "compute/program_table.h"
#include "compute/texture_pool.h"
#include "embedded_shaders.h"
#include "graph/node_records.h"

namespace orvane {

namespace {

// The name serves both as the program table key and, with ".comp" added, as the embedded source
// name. The temporary string behind c_str() lives until the whole return expression is done, so it
// outlasts both calls.
unsigned compileUtility(ComputeContext& ctx, const char* name) {
    return compileComputeProgram(*ctx.programs, name, computeShaderSource((std::string(name) + ".comp").c_str()));
}

}  // namespace

// Locations belong to one linked program, so each u_scale is looked up separately, right after its
// own program is compiled.
void loadUtilityPrograms(ComputeContext& ctx) {
    ctx.downscaleHProgram = compileUtility(ctx, "downscale_h");
    ctx.downscaleHScaleLoc = glGetUniformLocation(ctx.downscaleHProgram, "u_scale");
    ctx.downscaleVProgram = compileUtility(ctx, "downscale_v");
    ctx.downscaleVScaleLoc = glGetUniformLocation(ctx.downscaleVProgram, "u_scale");
    ctx.upscaleHProgram = compileUtility(ctx, "upscale_h");
    ctx.upscaleHScaleLoc = glGetUniformLocation(ctx.upscaleHProgram, "u_scale");
    ctx.upscaleVProgram = compileUtility(ctx, "upscale_v");
    ctx.upscaleVScaleLoc = glGetUniformLocation(ctx.upscaleVProgram, "u_scale");
    ctx.maskBlendProgram = compileUtility(ctx, "mask_blend");
    ctx.maskBlurProgram = compileUtility(ctx, "mask_blur");
    ctx.maskBlurRadiusLoc = glGetUniformLocation(ctx.maskBlurProgram, "u_radius");
    ctx.maskBlurHorizontalLoc = glGetUniformLocation(ctx.maskBlurProgram, "u_horizontal");
    ctx.floatToIntProgram = compileUtility(ctx, "float_to_int");
    ctx.intToFloatProgram = compileUtility(ctx, "int_to_float");
    ctx.normalizeMaskProgram = compileUtility(ctx, "normalize_mask");
}

// Rounds up to whole groups of 16 x 16 texels, so the bound shader must declare that local size. A
// width of 1000 gives (1000 + 15) / 16 = 63 groups, covering 1008 texels; 1024 gives exactly 64.
void dispatchComputeGrid(int width, int height) {
    glDispatchCompute(static_cast<GLuint>((width + 15) / 16), static_cast<GLuint>((height + 15) / 16), 1);
}

// Each pass goes horizontally from tex into a scratch texture and vertically back, so the result
// is in tex after any number of passes. A radius or pass count of 0 or less leaves tex untouched
// and takes nothing from the pool.
void ComputeContext::blurMask(unsigned tex, int radius, int passes) {
    if (radius <= 0 || passes <= 0) return;
    unsigned temp = pool->acquire();
    for (int i = 0; i < passes; ++i) {
        glUseProgram(maskBlurProgram);
        glUniform1i(maskBlurRadiusLoc, radius);
        glUniform1i(maskBlurHorizontalLoc, 1);
        glBindImageTexture(0, tex, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(1, temp, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        dispatchComputeGrid(width, height);
        // The vertical dispatch reads what the horizontal one wrote; without the barrier it could
        // see old texels.
        glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        glUniform1i(maskBlurHorizontalLoc, 0);
        glBindImageTexture(0, temp, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(1, tex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        dispatchComputeGrid(width, height);
        glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    }
    pool->release(temp);
}

void ComputeContext::blendMask(unsigned original, unsigned modified, unsigned mask, unsigned output) {
    glUseProgram(maskBlendProgram);
    glBindImageTexture(0, original, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, modified, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(2, mask, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(3, output, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    dispatchComputeGrid(width, height);
    // Covers later image loads and stores only; reading output by sampler or readback needs the
    // barrier bit for that kind of access.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}

}  // namespace orvane
