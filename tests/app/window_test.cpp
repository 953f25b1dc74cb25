// The Window on the test display: creation, the input state the camera
// reads, and the close handshake with its owner.
#include "app/window.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/core/logger.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

TEST(Window, DebugMessageLines) {
    bool error = true;
    EXPECT_EQ(Window::debugMessageLine(GL_DEBUG_SEVERITY_NOTIFICATION, 1, "note", error), "");
    EXPECT_FALSE(error);
    EXPECT_EQ(Window::debugMessageLine(GL_DEBUG_SEVERITY_HIGH, 7, "bad", error), "GL debug [HIGH] id=7: bad");
    EXPECT_TRUE(error);
    EXPECT_EQ(Window::debugMessageLine(GL_DEBUG_SEVERITY_MEDIUM, 2, "m", error), "GL debug [MEDIUM] id=2: m");
    EXPECT_FALSE(error);
    EXPECT_EQ(Window::debugMessageLine(GL_DEBUG_SEVERITY_LOW, 3, "l", error), "GL debug [LOW] id=3: l");
    EXPECT_EQ(Window::debugMessageLine(0x1234, 4, nullptr, error), "GL debug [???] id=4: ");
}

TEST(Window, CreateInputStateAndCloseHandshake) {
    Logger::instance().init(".");
    Window w;
    ASSERT_TRUE(w.create(1920, 1080, "Orvane v0.2.5"));
    const std::string log = test::readFile("orvane.log");
    for (const char* line : {"[INFO ] === OpenGL / GPU Information ===", "[INFO ] GL Renderer:  ",
                             "[INFO ] Max compute work-group size: ", "[INFO ] GPU caps: max_ssbo=",
                             "[INFO ] OpenGL debug output enabled"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    ASSERT_TRUE(w.handle());
    EXPECT_GT(w.width(), 0);
    EXPECT_LE(w.width(), 1920);
    EXPECT_LE(w.height(), 1080);
    EXPECT_GE(w.contentScale(), 1.0f);
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_GE(major * 10 + minor, 43);

    // Several cursor events add up; several scroll events keep the last.
    w.resetInputDeltas();
    double cx = 0, cy = 0;
    glfwGetCursorPos(w.handle(), &cx, &cy);
    Window::cursorPosCallback(w.handle(), cx + 3, cy + 1);
    Window::cursorPosCallback(w.handle(), cx + 10, cy - 4);
    Window::scrollCallback(w.handle(), 0, 2);
    Window::scrollCallback(w.handle(), 0, -1);
    EXPECT_FLOAT_EQ(w.mouseDeltaX(), 10.0f);
    EXPECT_FLOAT_EQ(w.mouseDeltaY(), -4.0f);
    EXPECT_FLOAT_EQ(w.scrollDelta(), -1.0f);
    w.resetInputDeltas();
    EXPECT_EQ(w.mouseDeltaX(), 0.0f);
    EXPECT_EQ(w.scrollDelta(), 0.0f);

    // With a close callback the owner decides; without one the close stands.
    int closes = 0;
    w.onClose = [&] { ++closes; };
    glfwSetWindowShouldClose(w.handle(), GLFW_TRUE);
    Window::closeCallback(w.handle());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(w.shouldClose());
    w.onClose = nullptr;
    glfwSetWindowShouldClose(w.handle(), GLFW_TRUE);
    Window::closeCallback(w.handle());
    EXPECT_TRUE(w.shouldClose());

    int sizes = 0;
    w.onWindowSize = [&](int, int) { ++sizes; };
    Window::windowSizeCallback(w.handle(), 800, 600);
    EXPECT_EQ(sizes, 1);
    EXPECT_EQ(w.width(), 800);

    w.destroy();
    EXPECT_FALSE(w.handle());
    w.destroy();  // a second destroy does nothing
}

}  // namespace
}  // namespace orvane
