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

TEST(Window, FitToTheWorkAreaCountsTheFrame) {
    const struct {
        int width, height;
        int frame[4];
        ScreenRect work;
        ScreenRect placed;
    } cases[] = {
        // A title bar of 23 and borders of 4 on a 1920 x 1080 screen.
        {1920, 1080, {4, 23, 4, 4}, {0, 0, 1920, 1080}, {4, 23, 1912, 1053}},
        // A taskbar below: the work area ends above it.
        {1920, 1080, {8, 31, 8, 8}, {0, 0, 1920, 1040}, {8, 31, 1904, 1001}},
        // Room enough: the size stays and the window is centred.
        {800, 600, {4, 23, 4, 4}, {0, 0, 1920, 1080}, {560, 249, 800, 600}},
        // A work area that does not start at 0 (a taskbar on the left, a second monitor).
        {1920, 1080, {0, 0, 0, 0}, {-1600, 40, 1600, 900}, {-1600, 40, 1600, 900}},
        // No frame known (negative from a broken driver counts as none), and a tiny area.
        {1920, 1080, {-1, -1, -1, -1}, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {1920, 1080, {10, 30, 10, 10}, {0, 0, 10, 10}, {10, 30, 1, 1}},
    };
    for (const auto& c : cases) {
        const ScreenRect r = fitWindowToWorkArea(c.width, c.height, c.frame, c.work);
        EXPECT_EQ(r.x, c.placed.x) << c.work.width << "x" << c.work.height;
        EXPECT_EQ(r.y, c.placed.y) << c.work.width << "x" << c.work.height;
        EXPECT_EQ(r.width, c.placed.width) << c.work.width << "x" << c.work.height;
        EXPECT_EQ(r.height, c.placed.height) << c.work.width << "x" << c.work.height;
    }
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
    // The whole window, frame included, lies inside the primary monitor's
    // work area after start-up.
    for (int i = 0; i < 10; ++i) glfwPollEvents();
    int wx = 0, wy = 0, ww = 0, wh = 0, left = 0, top = 0, right = 0, bottom = 0, x = 0, y = 0, cw = 0, ch = 0;
    glfwGetMonitorWorkarea(glfwGetPrimaryMonitor(), &wx, &wy, &ww, &wh);
    glfwGetWindowFrameSize(w.handle(), &left, &top, &right, &bottom);
    glfwGetWindowPos(w.handle(), &x, &y);
    glfwGetWindowSize(w.handle(), &cw, &ch);
    EXPECT_GE(x - left, wx) << "frame " << left << "," << top << "," << right << "," << bottom;
    EXPECT_GE(y - top, wy) << "frame " << left << "," << top << "," << right << "," << bottom;
    EXPECT_LE(x + cw + right, wx + ww) << "client " << cw << "x" << ch << " at " << x << "," << y;
    EXPECT_LE(y + ch + bottom, wy + wh) << "client " << cw << "x" << ch << " at " << x << "," << y;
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
