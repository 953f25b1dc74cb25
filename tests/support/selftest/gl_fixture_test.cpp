/*
 * Tries out the shared GL context: its version and compute limits, a whole compute pass, and the
 * capture of debug messages. The pass takes an embedded source through compileCompute(), which
 * returns a program, or 0 with the compiler's text in log. It then runs on small float textures
 * and compares the read-back with the same formula computed on the CPU.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embedded_shaders.h"
#include "support/gl_context.h"

using orvane::test::GlTest;

namespace {
GLuint compileCompute(const char* src, std::string& log) {
    GLuint sh = glCreateShader(GL_COMPUTE_SHADER);
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    char buf[2048] = {};
    glGetShaderInfoLog(sh, sizeof buf, nullptr, buf);
    log = buf;
    if (!ok) return 0;
    GLuint prog = glCreateProgram();
    glAttachShader(prog, sh);
    glLinkProgram(prog);
    // While attached, the shader is only marked for deletion; it goes away together with the
    // program.
    glDeleteShader(sh);
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    return ok ? prog : 0;
}
}  // namespace

TEST_F(GlTest, ContextIsCore43WithCompute) {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_GE(major * 10 + minor, 43);
    GLint groups = 0;
    glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, 0, &groups);
    EXPECT_GT(groups, 0);
}

// The embedded source compiles and computes mix(o, m, k) on an odd-sized image.
TEST_F(GlTest, EmbeddedBlendProgramRuns) {
    std::string log;
    GLuint prog = compileCompute(orvane::shaders::find("compute/mask_blend.comp"), log);
    ASSERT_NE(prog, 0u) << log;
    const int w = 37, h = 23;
    std::vector<float> o(w * h), m(w * h), k(w * h);
    for (int i = 0; i < w * h; ++i) {
        // The periods 7, 5 and 4 share no factor, so the inputs meet in many combinations. Pixel 5
        // has o = 5, m = 100 and k = 0.25 and must give 28.75.
        o[i] = float(i % 7);
        m[i] = float(100 + i % 5);
        k[i] = float(i % 4) * 0.25f;
    }
    GLuint to = orvane::test::makeTextureR32F(w, h, o), tm = orvane::test::makeTextureR32F(w, h, m),
           tk = orvane::test::makeTextureR32F(w, h, k), out = orvane::test::makeTextureR32F(w, h);
    glUseProgram(prog);
    glBindImageTexture(0, to, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, tm, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(2, tk, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(3, out, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    // Rounds up to whole groups of 16: 37 gives 3 and 23 gives 2, so the partial groups at the
    // edges are run too.
    glDispatchCompute((w + 15) / 16, (h + 15) / 16, 1);
    // Image writes are not ordered before later reads by themselves; without the barrier the
    // read-back could see old texels.
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    auto r = orvane::test::readTextureR32F(out, w, h);
    for (int i = 0; i < w * h; ++i) ASSERT_FLOAT_EQ(r[i], o[i] + (m[i] - o[i]) * k[i]) << i;
    GLuint texs[] = {to, tm, tk, out};
    glDeleteTextures(4, texs);
    glDeleteProgram(prog);
}

// A high-severity debug message is what the fixture turns into a failure.
TEST_F(GlTest, DebugMessagesAreCaptured) {
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 1,
                         GL_DEBUG_SEVERITY_NOTIFICATION, -1, "marker");
    auto msgs = gl_->takeMessages();
    // The driver may have added messages of its own before, so only the last one is compared.
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().text, "marker");
}
