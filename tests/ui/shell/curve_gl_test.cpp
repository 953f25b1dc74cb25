/*
 * Runs the GLSL curve function in a compute shader and compares its results with
 * orvane::curve::evaluate on the CPU. The fixture wraps the embedded shader source in a small
 * program, uploads the curve as uniforms and the inputs as a storage buffer, and reads the results
 * back from that same buffer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embedded_shaders.h"
#include "support/gl_context.h"
#include "ui/model/curve.h"

namespace {

// Evaluates the shared GLSL curve function for a list of inputs on the GPU.
class CurveGlTest : public orvane::test::GlTest {
protected:
    // Returns one result per input in the same order, or an empty vector if the source is not
    // found or does not compile. Failures are recorded with EXPECT and ADD_FAILURE because the
    // fatal ASSERT macros need a function returning void.
    std::vector<float> evaluateOnGpu(const std::vector<glm::vec2>& points, const std::vector<float>& ts) {
        const char* shared = orvane::shaders::find("nodes/shared/evaluate_curve.glsl");
        EXPECT_NE(shared, nullptr);
        if (!shared) return {};
        // The #version line has to come before the shared code. With a local size of 1, each work
        // group handles one element, which is replaced in place by its result.
        const std::string src = std::string("#version 430\nlayout(local_size_x = 1) in;\n") + shared +
                                "\nlayout(std430, binding = 0) buffer Io { float v[]; };\n"
                                "void main() { uint i = gl_GlobalInvocationID.x; v[i] = evaluateCurve(v[i]); }\n";
        const GLuint sh = glCreateShader(GL_COMPUTE_SHADER);
        const char* text = src.c_str();
        glShaderSource(sh, 1, &text, nullptr);
        glCompileShader(sh);
        GLint ok = 0;
        glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048];
            glGetShaderInfoLog(sh, sizeof log, nullptr, log);
            ADD_FAILURE() << log;
            glDeleteShader(sh);
            return {};
        }
        const GLuint prog = glCreateProgram();
        glAttachShader(prog, sh);
        glLinkProgram(prog);
        // The shader is still attached, so GL only marks it for deletion and frees it along with
        // the program.
        glDeleteShader(sh);
        glGetProgramiv(prog, GL_LINK_STATUS, &ok);
        EXPECT_TRUE(ok);
        glUseProgram(prog);
        // The upload stops at 32 points. The uniform calls below act on the program in use, so
        // glUseProgram has to come first.
        const int n = static_cast<int>(std::min<size_t>(points.size(), 32));
        glUniform1i(glGetUniformLocation(prog, "u_curvePointCount"), n);
        // An empty curve skips this call, since points[0] would not exist.
        if (n > 0) glUniform2fv(glGetUniformLocation(prog, "u_curvePoints"), n, &points[0].x);

        GLuint buf = 0;
        glGenBuffers(1, &buf);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, buf);
        glBufferData(GL_SHADER_STORAGE_BUFFER, ts.size() * sizeof(float), ts.data(), GL_DYNAMIC_COPY);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buf);
        glDispatchCompute(static_cast<GLuint>(ts.size()), 1, 1);
        // Makes the shader's writes visible to glGetBufferSubData; without it the read could
        // return old values.
        glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        std::vector<float> out(ts.size());
        glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, out.size() * sizeof(float), out.data());
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
        glDeleteBuffers(1, &buf);
        glUseProgram(0);
        glDeleteProgram(prog);
        return out;
    }
};

}  // namespace

// The GLSL function the node programs include gives the CPU curve's values,
// for the seed, shaped curves, the end rules and the no-curve case.
TEST_F(CurveGlTest, MatchesCpuCurve) {
    const std::vector<std::vector<glm::vec2>> curves = {
        {},
        orvane::curve::identity(),
        {{0.0f, 0.0f}, {0.3f, 0.7f}, {0.6f, 0.2f}, {1.0f, 1.0f}},
        {{0.2f, 0.3f}, {0.5f, 0.9f}, {0.8f, 0.1f}},
        {{0.0f, 0.0f}, {0.4f, 1.0f}, {0.5f, 0.0f}, {1.0f, 1.0f}},
    };
    std::vector<float> ts;
    // Covers -0.05 to 1.05 in steps of 0.01, 111 inputs, so both end rules are tried outside 0 to
    // 1.
    for (int k = -5; k <= 105; ++k) ts.push_back(k / 100.0f);
    for (size_t c = 0; c < curves.size(); ++c) {
        const std::vector<float> gpu = evaluateOnGpu(curves[c], ts);
        // Fatal on purpose: an early return gives an empty vector, and the loop below would read
        // past its end.
        ASSERT_EQ(gpu.size(), ts.size());
        for (size_t k = 0; k < ts.size(); ++k)
            EXPECT_NEAR(gpu[k], orvane::curve::evaluate(curves[c], ts[k]), 2e-4f)
                << "curve " << c << " t=" << ts[k];
    }
}
