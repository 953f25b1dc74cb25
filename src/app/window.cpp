/*
 * Opens the single GLFW window with its OpenGL context and turns GLFW's C callbacks into member
 * state and owner function objects. create() runs in a fixed order: GLFW, window, placement,
 * current context, GL loader, debug output, and last the callbacks. From then on pollEvents()
 * drives everything: GLFW calls the static entry points, which find their Window through the user
 * pointer, update sizes, scale and input state, and then notify the owner. destroy() undoes it all
 * and also serves the destructor. Everything here belongs on the thread that owns the context.
 */
#include "app/window.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#ifdef _WIN32
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>
#endif

#include <algorithm>
#include <cstdio>

#include "app/core/logger.h"
#include "app/core/system_info_log.h"
#include "compute/texture_pool.h"
#include "platform/console.h"

namespace orvane {

namespace {

// Null until create() has set the user pointer, so the callbacks test the result before touching
// any state.
Window* fromHandle(GLFWwindow* w) {
    return w ? static_cast<Window*>(glfwGetWindowUserPointer(w)) : nullptr;
}

std::string glText(GLenum name) {
    // glGetString returns null on an error, and building a std::string from null is undefined.
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "N/A";
}

std::string glInt(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return std::to_string(v);
}

// The work-group limits are indexed by axis, so x, y and z each need their own query; an axis
// whose query fails stays 0.
std::string glIndexedTriple(GLenum name) {
    GLint v[3] = {0, 0, 0};
    for (GLuint i = 0; i < 3; ++i) glGetIntegeri_v(name, i, &v[i]);
    return std::to_string(v[0]) + " x " + std::to_string(v[1]) + " x " + std::to_string(v[2]);
}

// Called by the driver, so the signature and GLAPIENTRY must match GLDEBUGPROC. An empty line from
// debugMessageLine means there is nothing to log.
void GLAPIENTRY debugMessageCallback(GLenum, GLenum, GLuint id, GLenum severity, GLsizei,
                                     const GLchar* message, const void*) {
    bool isError = false;
    std::string line = Window::debugMessageLine(severity, id, message, isError);
    if (line.empty()) return;
    Logger::instance().log(isError ? LogLevel::Error : LogLevel::Info, line);
}

}  // namespace

// Example: a 1920 x 1040 work area at (0, 0) with frame 8, 31, 8, 8 leaves room for 1904 x 1001. A
// request of 1280 x 720 keeps its size and lands at x = 8 + 624 / 2 = 320, y = 31 + 281 / 2 = 171;
// a request of 1920 x 1080 is cut to 1904 x 1001 at (8, 31).
ScreenRect fitWindowToWorkArea(int width, int height, const int frame[4], const ScreenRect& workArea) {
    const int left = std::max(frame[0], 0), top = std::max(frame[1], 0);
    const int right = std::max(frame[2], 0), bottom = std::max(frame[3], 0);
    // At least 1, because std::clamp below is undefined when its upper bound is under its lower
    // one.
    const int roomX = std::max(workArea.width - left - right, 1);
    const int roomY = std::max(workArea.height - top - bottom, 1);
    ScreenRect r;
    r.width = std::clamp(width, 1, roomX);
    r.height = std::clamp(height, 1, roomY);
    r.x = workArea.x + left + (roomX - r.width) / 2;
    r.y = workArea.y + top + (roomY - r.height) / 2;
    return r;
}

Window::~Window() {
    destroy();
}

bool Window::create(int width, int height, const std::string& title) {
    // GLFW allows this before glfwInit, and only so are errors of glfwInit itself reported.
    glfwSetErrorCallback(&Window::errorCallback);
    if (!glfwInit()) {
        logError("Window: Failed to initialize GLFW");
        platform::reportFailureLine("Failed to initialize GLFW");
        return false;
    }
    // Hints apply to the next glfwCreateWindow only if set after glfwInit, which resets them to
    // defaults.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_CONTEXT_ROBUSTNESS, GLFW_LOSE_CONTEXT_ON_RESET);
    handle_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (!handle_) {
        logError("Window: Failed to create GLFW window");
        platform::reportFailureLine("Failed to create GLFW window");
        glfwTerminate();
        return false;
    }
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        ScreenRect work;
        glfwGetMonitorWorkarea(monitor, &work.x, &work.y, &work.width, &work.height);
        // An empty work area means the query gave nothing usable; the window then stays where the
        // system put it.
        if (work.width > 0 && work.height > 0) {
            // The frame counts too: a client area as large as the work area
            // would push the title bar or the status bar off the screen.
            int frame[4] = {0, 0, 0, 0};
            glfwGetWindowFrameSize(handle_, &frame[0], &frame[1], &frame[2], &frame[3]);
            const ScreenRect placed = fitWindowToWorkArea(width, height, frame, work);
            if (placed.width != width || placed.height != height) {
                width = placed.width;
                height = placed.height;
                glfwSetWindowSize(handle_, width, height);
            }
            glfwSetWindowPos(handle_, placed.x, placed.y);
        }
    }
    // No size callback is installed yet, so the sizes are stored by hand, and before
    // updateContentScale(), which divides one by the other.
    width_ = width;
    height_ = height;
    glfwGetFramebufferSize(handle_, &fbWidth_, &fbHeight_);
    updateContentScale();

    // Both the swap interval and the GL loader act on the current context, so this comes first.
    glfwMakeContextCurrent(handle_);
    glfwSwapInterval(1);
    if (!gladLoadGL(glfwGetProcAddress)) {
        logError("Window: Failed to initialize GLAD (OpenGL loader)");
        platform::reportFailureLine("Failed to initialize GLAD");
        glfwDestroyWindow(handle_);
        // Cleared so that the destructor's destroy() does not destroy the window and terminate
        // GLFW a second time.
        handle_ = nullptr;
        glfwTerminate();
        return false;
    }
    logGpuInfo();
    detectClearTextureSupport();
    enableDebugOutput();

    // Set before the callbacks, which reach this object only through it. GLFW keeps the bare
    // address, so the Window must stay in place while the handle lives.
    glfwSetWindowUserPointer(handle_, this);
    glfwSetFramebufferSizeCallback(handle_, &Window::framebufferSizeCallback);
    glfwSetWindowSizeCallback(handle_, &Window::windowSizeCallback);
    glfwSetMouseButtonCallback(handle_, &Window::mouseButtonCallback);
    glfwSetCursorPosCallback(handle_, &Window::cursorPosCallback);
    glfwSetScrollCallback(handle_, &Window::scrollCallback);
    glfwSetKeyCallback(handle_, &Window::keyCallback);
    glfwSetWindowCloseCallback(handle_, &Window::closeCallback);
    glfwSetWindowContentScaleCallback(handle_, &Window::contentScaleCallback);

    // Seeds the last position so that the first movement is a true difference: from 600 to 603
    // gives 3, not 603.
    double cx = 0.0, cy = 0.0;
    glfwGetCursorPos(handle_, &cx, &cy);
    lastCursorX_ = static_cast<float>(cx);
    lastCursorY_ = static_cast<float>(cy);
    return true;
}

void Window::logGpuInfo() {
    logInfo("=== OpenGL / GPU Information ===");
    logInfo("GL Version:   " + glText(GL_VERSION));
    logInfo("GL Renderer:  " + glText(GL_RENDERER));
    logInfo("GL Vendor:    " + glText(GL_VENDOR));
    logInfo("GLSL Version: " + glText(GL_SHADING_LANGUAGE_VERSION));
    logInfo("Max texture size: " + glInt(GL_MAX_TEXTURE_SIZE));
    logInfo("Max compute work-group invocations: " + glInt(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS));
    logInfo("Max compute work-group size: " + glIndexedTriple(GL_MAX_COMPUTE_WORK_GROUP_SIZE));
    logInfo("Max compute work-group count: " + glIndexedTriple(GL_MAX_COMPUTE_WORK_GROUP_COUNT));
    logInfo("Max compute shared memory: " + glInt(GL_MAX_COMPUTE_SHARED_MEMORY_SIZE) + " bytes");
    GLint ssbo = 0;
    glGetIntegerv(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &ssbo);
    logInfo("Max SSBO block size: " + std::to_string(ssbo) + " bytes");
    logInfo(formatGpuCaps(ssbo));
}

void Window::enableDebugOutput() {
    // A loader function pointer, null when the driver does not offer the call.
    if (glDebugMessageCallback) {
        glEnable(GL_DEBUG_OUTPUT);
        // Makes the driver call back on the thread and inside the GL call that raised the message,
        // so the logger is not entered from a driver thread.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(&debugMessageCallback, nullptr);
        // Switches notifications off at the source; debugMessageLine drops them as well.
        glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr,
                              GL_FALSE);
        logInfo("OpenGL debug output enabled");
    } else {
        logInfo("OpenGL debug output not available");
    }
}

std::string Window::debugMessageLine(unsigned severity, unsigned id, const char* message,
                                     bool& isError) {
    isError = false;
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) return {};
    const char* word = "???";
    if (severity == GL_DEBUG_SEVERITY_HIGH) word = "HIGH";
    else if (severity == GL_DEBUG_SEVERITY_MEDIUM) word = "MEDIUM";
    else if (severity == GL_DEBUG_SEVERITY_LOW) word = "LOW";
    isError = severity == GL_DEBUG_SEVERITY_HIGH;
    return std::string("GL debug [") + word + "] id=" + std::to_string(id) + ": " +
           (message ? message : "");
}

// Does nothing without a window, so repeated calls are harmless. The framebuffer must go while its
// context still exists, and glfwTerminate comes last because it shuts GLFW down for the whole
// process.
void Window::destroy() {
    if (!handle_) return;
    deleteClearFallbackFbo();
    glfwDestroyWindow(handle_);
    handle_ = nullptr;
    glfwTerminate();
}

void* Window::nativeHandle() const {
#ifdef _WIN32
    return handle_ ? static_cast<void*>(glfwGetWin32Window(handle_)) : nullptr;
#else
    return nullptr;
#endif
}

// The window callbacks, and through them the owner's function objects, mostly run inside this
// call.
void Window::pollEvents() { glfwPollEvents(); }
void Window::swapBuffers() {
    if (handle_) glfwSwapBuffers(handle_);
}
// True without a window, so a loop on it ends at once when create() failed.
bool Window::shouldClose() const { return !handle_ || glfwWindowShouldClose(handle_); }
void Window::setShouldClose(bool close) {
    if (handle_) glfwSetWindowShouldClose(handle_, close ? GLFW_TRUE : GLFW_FALSE);
}
void Window::setVsync(bool enabled) {
    if (handle_) glfwSwapInterval(enabled ? 1 : 0);
}
// Movement adds up until this is called, so call it once per frame, after the deltas were read and
// before the next pollEvents().
void Window::resetInputDeltas() {
    mouseDeltaX_ = mouseDeltaY_ = 0.0f;
    scrollDelta_ = 0.0f;
}
bool Window::isKeyPressed(int key) const {
    return handle_ && glfwGetKey(handle_, key) == GLFW_PRESS;
}
bool Window::isMouseButtonPressed(int button) const {
    return handle_ && glfwGetMouseButton(handle_, button) == GLFW_PRESS;
}

// Takes the larger of two measures because platforms differ: a 2560-pixel framebuffer on a
// 1280-unit window gives 2.0, while a system that sizes windows in pixels gives ratio 1.0 and
// reports, say, 1.5 through the content scale. A width of 0, as when minimised, counts as ratio 1.
void Window::updateContentScale() {
    float ratio = width_ > 0 ? static_cast<float>(fbWidth_) / static_cast<float>(width_) : 1.0f;
    float monitor = 1.0f;
    if (handle_) {
        float sx = 1.0f, sy = 1.0f;
        glfwGetWindowContentScale(handle_, &sx, &sy);
        monitor = sx;
    }
    contentScale_ = std::max(ratio, monitor);
}

void Window::errorCallback(int code, const char* description) {
    logError("GLFW error " + std::to_string(code) + ": " + (description ? description : ""));
}

void Window::framebufferSizeCallback(GLFWwindow* w, int width, int height) {
    Window* self = fromHandle(w);
    if (!self) return;
    self->fbWidth_ = width;
    self->fbHeight_ = height;
    // Needs the window's context to be current. Minimising can report 0 x 0, which is stored as it
    // comes.
    glViewport(0, 0, width, height);
    self->updateContentScale();
}

void Window::windowSizeCallback(GLFWwindow* w, int width, int height) {
    Window* self = fromHandle(w);
    if (!self) return;
    self->width_ = width;
    self->height_ = height;
    // The framebuffer size may still be the old one here; framebufferSizeCallback computes the
    // scale again when it changes.
    self->updateContentScale();
    if (self->onWindowSize) self->onWindowSize(width, height);
}

void Window::mouseButtonCallback(GLFWwindow* w, int button, int action, int mods) {
    Window* self = fromHandle(w);
    if (self && self->onMouseButton) self->onMouseButton(button, action, mods);
}

void Window::cursorPosCallback(GLFWwindow* w, double x, double y) {
    Window* self = fromHandle(w);
    if (!self) return;
    // Added up, since one poll can deliver several moves: 100 to 103 to 107 gives 7.
    self->mouseDeltaX_ += static_cast<float>(x) - self->lastCursorX_;
    self->mouseDeltaY_ += static_cast<float>(y) - self->lastCursorY_;
    self->lastCursorX_ = static_cast<float>(x);
    self->lastCursorY_ = static_cast<float>(y);
    if (self->onCursorPos) self->onCursorPos(x, y);
}

void Window::scrollCallback(GLFWwindow* w, double xOffset, double yOffset) {
    Window* self = fromHandle(w);
    if (!self) return;
    self->scrollDelta_ = static_cast<float>(yOffset);
    if (self->onScroll) self->onScroll(xOffset, yOffset);
}

void Window::keyCallback(GLFWwindow* w, int key, int scancode, int action, int mods) {
    Window* self = fromHandle(w);
    if (self && self->onKey) self->onKey(key, scancode, action, mods);
}

// GLFW raises the close flag before calling this. Without onClose the flag stands and
// shouldClose() turns true.
void Window::closeCallback(GLFWwindow* w) {
    Window* self = fromHandle(w);
    if (!self || !self->onClose) return;
    // Cleared before onClose runs, so that an owner calling setShouldClose(true) inside it is not
    // overruled.
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    self->onClose();
}

void Window::contentScaleCallback(GLFWwindow* w, float x, float y) {
    Window* self = fromHandle(w);
    if (!self) return;
    self->updateContentScale();
    // The owner gets GLFW's raw factors; contentScale() may be larger.
    if (self->onContentScale) self->onContentScale(x, y);
}

}  // namespace orvane
