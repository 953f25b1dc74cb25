#pragma once
// The one GLFW window and its OpenGL 4.3 core context (lose-context-on-reset
// robustness), with the GPU limits logged at creation, GL debug output where
// the driver has it, and GLFW's C callbacks turned into function objects plus
// a small per-frame input state (mouse movement and scroll) the camera reads.
#include <functional>
#include <string>

struct GLFWwindow;

namespace orvane {

// A rectangle in screen coordinates.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the window's client area goes so that the whole window, title bar
// and borders (frame: left, top, right, bottom) included, fits the work
// area: the requested size, cut to what the work area leaves beside the
// frame (at least 1 x 1), centred in the work area.
ScreenRect fitWindowToWorkArea(int width, int height, const int frame[4], const ScreenRect& workArea);

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool create(int width, int height, const std::string& title);
    void destroy();

    void pollEvents();
    void swapBuffers();
    bool shouldClose() const;
    void setShouldClose(bool close);
    void setVsync(bool enabled);
    void resetInputDeltas();
    bool isKeyPressed(int glfwKey) const;
    bool isMouseButtonPressed(int glfwButton) const;
    void updateContentScale();

    GLFWwindow* handle() const { return handle_; }
    // The system's own handle of the window (an HWND on Windows), or null.
    void* nativeHandle() const;
    int width() const { return width_; }
    int height() const { return height_; }
    int framebufferWidth() const { return fbWidth_; }
    int framebufferHeight() const { return fbHeight_; }
    float contentScale() const { return contentScale_; }
    float mouseDeltaX() const { return mouseDeltaX_; }
    float mouseDeltaY() const { return mouseDeltaY_; }
    float scrollDelta() const { return scrollDelta_; }

    // Owner callbacks, assigned directly; empty until set.
    std::function<void(int, int)> onWindowSize;
    std::function<void(int, int, int)> onMouseButton;
    std::function<void(double, double)> onCursorPos;
    std::function<void(double, double)> onScroll;
    std::function<void(int, int, int, int)> onKey;
    // When set, the close button only calls it; the owner decides.
    std::function<void()> onClose;
    std::function<void(float, float)> onContentScale;

    // The GL debug-message line ("GL debug [HIGH] id=7: text"), or empty for
    // notification severity, which is not logged; isError tells the level.
    static std::string debugMessageLine(unsigned severity, unsigned id, const char* message,
                                        bool& isError);

    // GLFW entry points (public so the C callbacks can reach them).
    static void errorCallback(int code, const char* description);
    static void framebufferSizeCallback(GLFWwindow* w, int width, int height);
    static void windowSizeCallback(GLFWwindow* w, int width, int height);
    static void mouseButtonCallback(GLFWwindow* w, int button, int action, int mods);
    static void cursorPosCallback(GLFWwindow* w, double x, double y);
    static void scrollCallback(GLFWwindow* w, double xOffset, double yOffset);
    static void keyCallback(GLFWwindow* w, int key, int scancode, int action, int mods);
    static void closeCallback(GLFWwindow* w);
    static void contentScaleCallback(GLFWwindow* w, float x, float y);

private:
    void logGpuInfo();
    void enableDebugOutput();

    GLFWwindow* handle_ = nullptr;
    int width_ = 0, height_ = 0;
    int fbWidth_ = 0, fbHeight_ = 0;
    float contentScale_ = 1.0f;
    float lastCursorX_ = 0.0f, lastCursorY_ = 0.0f;
    float mouseDeltaX_ = 0.0f, mouseDeltaY_ = 0.0f;
    float scrollDelta_ = 0.0f;
};

}  // namespace orvane
