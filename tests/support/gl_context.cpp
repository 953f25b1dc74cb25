/*
 * Keeps one hidden-window OpenGL 4.3 core context for the whole test process and moves R32F
 * textures to and from float vectors. The first call to get() builds the context and hooks a debug
 * callback that appends driver messages to it. The fixture clears those messages before a test and
 * afterwards turns high-severity ones into failures. The texture helpers need a current context,
 * which get() ensures.
 */
#include "support/gl_context.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

namespace orvane::test {
namespace {

std::string g_error;

void GLAPIENTRY debugCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei,
                              const GLchar* message, const void* user) {
    auto* ctx = static_cast<GlContext*>(const_cast<void*>(user));
    ctx->messages_.push_back({source, type, id, severity, message ? message : ""});
}

}  // namespace

const std::string& GlContext::lastError() { return g_error; }

GlContext* GlContext::get() {
    // The initializer runs once per process, so a failure is remembered too: later calls return
    // null again and g_error keeps its reason.
    static GlContext* instance = [] () -> GlContext* {
#ifndef _WIN32
        if (!std::getenv("DISPLAY")) {
            g_error = "no DISPLAY: run GL tests under xvfb-run";
            return nullptr;
        }
#endif
        if (!glfwInit()) {
            g_error = "glfwInit failed";
            return nullptr;
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, GLFW_TRUE);
        GLFWwindow* w = glfwCreateWindow(64, 64, "orvane-test", nullptr, nullptr);
        if (!w) {
            g_error = "glfwCreateWindow failed (no GL 4.3 core context)";
            return nullptr;
        }
        glfwMakeContextCurrent(w);
        if (!gladLoadGL(glfwGetProcAddress)) {
            g_error = "gladLoadGL failed";
            return nullptr;
        }
        auto* ctx = new GlContext();
        ctx->window_ = w;
        if (GLAD_GL_KHR_debug || GLAD_GL_VERSION_4_3) {
            glEnable(GL_DEBUG_OUTPUT);
            // Synchronous output runs the callback inside the GL call that caused the message, on
            // the same thread, so messages_ needs no lock.
            glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
            glDebugMessageCallback(debugCallback, ctx);
        }
        return ctx;
    }();
    if (instance) instance->makeCurrent();
    return instance;
}

void GlContext::makeCurrent() { glfwMakeContextCurrent(window_); }

std::vector<GlMessage> GlContext::takeMessages() {
    std::vector<GlMessage> out;
    out.swap(messages_);
    return out;
}

void GlContext::clearMessages() { messages_.clear(); }

void GlTest::SetUp() {
    gl_ = GlContext::get();
    ASSERT_NE(gl_, nullptr) << GlContext::lastError();
    // Each glGetError call returns and clears one flag, so loop until none is left over from an
    // earlier test.
    while (glGetError() != GL_NO_ERROR) {
    }
    gl_->clearMessages();
}

void GlTest::TearDown() {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so gl_ can be null here.
    if (!gl_) return;
    glFinish();
    for (const auto& m : gl_->takeMessages()) {
        if (m.severity == GL_DEBUG_SEVERITY_HIGH)
            ADD_FAILURE() << "GL debug message of high severity: " << m.text;
    }
}

std::vector<float> readTextureR32F(GLuint tex, int width, int height) {
    std::vector<float> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

GLuint makeTextureR32F(int width, int height, const std::vector<float>& data) {
    std::vector<float> zeros;
    const float* src = data.data();
    // Empty data means a zero-filled texture; otherwise data must hold at least width * height
    // floats, since the upload reads that many.
    if (data.empty()) {
        zeros.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0f);
        src = zeros.data();
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, width, height, 0, GL_RED, GL_FLOAT, src);
    // The default minifying filter expects mipmaps; with only level 0 uploaded, the texture would
    // be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

}  // namespace orvane::test
