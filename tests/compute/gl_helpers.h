/*
 * Uploads, reads back and deletes single-level GL_R32I textures, looks up compute programs by name
 * and dispatches work over a pixel area. The calls need a current GL context, and dispatchOver
 * expects the caller to have bound the program and its images. Its barrier lets a later
 * readTextureR32I or image-reading dispatch see the shader's writes. Textures belong to the caller
 * until deleteTex, while programs stay in one shared table.
 */
#pragma once
// Small GL helpers shared by the compute tests: integer textures, running a
// two-image utility program, and a cached program table.
#include <glad/gl.h>

#include <string>
#include <vector>

#include "compute/program_table.h"
#include "compute/utility_programs.h"
#include "support/gl_context.h"

namespace orvane::test {

inline GLuint makeTextureR32I(int width, int height, const std::vector<int>& data = {}) {
    std::vector<int> zeros;
    const int* src = data.data();
    // Empty data means an all-zero texture; otherwise data must hold at least width * height ints,
    // because the upload reads that many unchecked.
    if (data.empty()) {
        zeros.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        src = zeros.data();
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32I, width, height, 0, GL_RED_INTEGER, GL_INT, src);
    // Integer textures can't be filtered linearly, and the default mipmap filter would leave this
    // one-level texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

inline std::vector<int> readTextureR32I(GLuint tex, int width, int height) {
    std::vector<int> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_INT, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

inline void deleteTex(GLuint tex) { glDeleteTextures(1, &tex); }

// One program table for the whole test binary; programs compile on first use.
inline GLuint utilityProgram(const std::string& name) {
    static ProgramTable table;
    auto it = table.find(name);
    if (it != table.end()) return it->second;
    return compileComputeProgram(table, name, computeShaderSource((name + ".comp").c_str()));
}

inline void dispatchOver(int width, int height) {
    // Rounds up to groups of 16: a height of 24 gives 39 / 16 = 2, where plain division would give
    // 1 and miss eight rows.
    glDispatchCompute(static_cast<GLuint>((width + 15) / 16), static_cast<GLuint>((height + 15) / 16), 1);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
}

}  // namespace orvane::test
