#pragma once
// A real OpenGL 4.3 core context for tests (a hidden GLFW window; Mesa's
// llvmpipe under Xvfb). One context is shared by every test of a binary,
// since creating one is slow; each test starts with no GL error pending and
// fails if the driver reports a high-severity debug message during it.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

struct GLFWwindow;

namespace orvane::test {

struct GlMessage {
    unsigned source, type, id, severity;
    std::string text;
};

class GlContext {
public:
    // The shared context, created on first use and made current. Returns
    // nullptr (with the reason in lastError()) when no context can be made.
    static GlContext* get();
    static const std::string& lastError();

    GLFWwindow* window() const { return window_; }
    void makeCurrent();
    std::vector<GlMessage> takeMessages();
    void clearMessages();
    std::vector<GlMessage> messages_;

private:
    GLFWwindow* window_ = nullptr;
};

class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    GlContext* gl_ = nullptr;
};

// Reads a GL_R32F texture back as floats (row-major, width * height).
std::vector<float> readTextureR32F(GLuint tex, int width, int height);
// Creates a GL_R32F texture with the given data (may be empty: zero-filled).
GLuint makeTextureR32F(int width, int height, const std::vector<float>& data = {});

}  // namespace orvane::test
