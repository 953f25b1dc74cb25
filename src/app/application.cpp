#include "app/application.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/core/logger.h"
#include "app/core/system_info_log.h"
#include "app/frame_limiter.h"
#include "platform/signals.h"

namespace orvane {

Application::~Application() {
    shutdown();
}

bool Application::init() {
    Logger::instance().init(".");
    Logger::instance().setMinLevel(LogLevel::Debug);
    logSystemInfo();

    if (!window_.create(1920, 1080, std::string("Orvane v") + kAppVersion)) return false;

    window_.onWindowSize = [this](int w, int h) { onWindowSize(w, h); };
    window_.onKey = [this](int k, int s, int a, int m) { onKey(k, s, a, m); };
    window_.onClose = [this] { onWindowClose(); };
    window_.onContentScale = [this](float x, float y) { onContentScale(x, y); };
    window_.onMouseButton = [](int, int, int) {};
    window_.onCursorPos = [](double, double) {};
    window_.onScroll = [](double, double) {};

    glGetIntegerv(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &maxSsboBytes_);
    logInfo("Application: " + formatGpuCaps(maxSsboBytes_));

    readSettingsFile();

    const float w = static_cast<float>(window_.width());
    const float h = static_cast<float>(window_.height());
    camera_.setPerspective(45.0f, h > 0.0f ? w / h : 1.0f, 0.1f, 10000.0f);
    camera_.setOrthoSize(w, h);

    state_ = AppState::Connecting;
    return true;
}

void Application::readSettingsFile() {
    std::optional<nlohmann::json> doc = settings::readFile(settings::kFileName);
    if (!doc) {
        settingsRead_ = true;
        return;
    }
    // A value of the wrong JSON type throws here and ends start-up through
    // the entry point; settingsRead_ then stays false.
    SettingsFileValues values = settings::fromJson(*doc);
    exportHeightmap_ = values.settings.exportHeightmap;
    exportTextures_ = values.settings.exportTextures;
    exportFrost_ = values.settings.exportFrost;
    appliedSettings_ = values.settings;
    window_.setVsync(values.settings.vsyncEnabled);
    if (values.cameraSpeed) camera_.setSpeed(*values.cameraSpeed);
    if (values.windowState) windowVisibility_ = *values.windowState;
    if (values.fog) fog_ = values.fog;
    settingsRead_ = true;
}

void Application::enterStandaloneMode() {
    worldWidth_ = worldHeight_ = gridWidth_ = gridHeight_ = 1024;
    heightmap_.assign(static_cast<std::size_t>(worldWidth_) * worldHeight_, 0.0f);

    const float px = -0.5f * static_cast<float>(worldWidth_);
    const float pz = -0.5f * static_cast<float>(worldHeight_);
    const float py = 500.0f;
    const float len = std::sqrt(px * px + py * py + pz * pz);
    const float dx = -px / len, dy = -py / len, dz = -pz / len;
    camera_.setPosition(px, py, pz);
    camera_.setYaw(std::atan2(dz, dx) * 57.29578f);
    camera_.setPitch(std::asin(dy) * 57.29578f);
    camera_.setSpeed(0.1f * static_cast<float>(worldWidth_));

    state_ = AppState::Ready;
    redrawViewport_ = true;
}

void Application::run() {
    logDebug("Application: main loop started");
    lastFrameTime_ = glfwGetTime();
    while (true) {
        // A quit signal only raised a flag; the window closes here, on the
        // thread that owns it.
        if (platform::quitSignalReceived()) window_.setShouldClose(true);
        if (window_.shouldClose()) break;
        const double now = glfwGetTime();
        frameDt_ = clampFrameTime(now - lastFrameTime_);
        lastFrameTime_ = now;

        window_.resetInputDeltas();
        window_.pollEvents();
        if (mouseCaptured_ || !interfaceWantsMouse()) handleCameraInput();
        update();
        render();
        window_.swapBuffers();
        limitFrameRate(now);
    }
}

void Application::limitFrameRate(double frameStart) {
    FrameWait w = decideFrameWait(appliedSettings_.fpsLimit, appliedSettings_.vsyncEnabled,
                                  glfwGetTime() - frameStart);
    if (!w.limit) return;
    if (w.sleepSeconds > 0.0) {
        std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                      std::chrono::microseconds(static_cast<long long>(w.sleepSeconds * 1e6)));
    }
    while (glfwGetTime() - frameStart < w.target) {
    }
}

void Application::handleCameraInput() {
    if (window_.isMouseButtonPressed(GLFW_MOUSE_BUTTON_RIGHT)) {
        if (!mouseCaptured_) {
            mouseCaptured_ = true;
            redrawViewport_ = true;
            glfwSetInputMode(window_.handle(), GLFW_CURSOR, GLFW_CURSOR_DISABLED);
        }
        camera_.rotate(window_.mouseDeltaX() * 0.15f, window_.mouseDeltaY() * 0.15f);
        auto key = [this](int k) { return window_.isKeyPressed(k) ? 1.0f : 0.0f; };
        const float forward = key(GLFW_KEY_W) - key(GLFW_KEY_S);
        const float right = key(GLFW_KEY_D) - key(GLFW_KEY_A);
        const float up = key(GLFW_KEY_SPACE) - key(GLFW_KEY_LEFT_SHIFT);
        camera_.move(forward, right, up, frameDt_);
        redrawViewport_ = true;
    } else if (mouseCaptured_) {
        mouseCaptured_ = false;
        redrawViewport_ = true;
        glfwSetInputMode(window_.handle(), GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    }
    if (window_.scrollDelta() != 0.0f)
        camera_.setSpeed(camera_.speed() * std::pow(1.15f, window_.scrollDelta()));
}

void Application::update() {
    if (state_ == AppState::Connecting) {
        standalone_ = true;
        enterStandaloneMode();
    }
}

void Application::render() {
    glViewport(0, 0, window_.framebufferWidth(), window_.framebufferHeight());
    glClearColor(0.4f, 0.6f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (quitRequested_) window_.setShouldClose(true);
}

void Application::onWindowSize(int width, int height) {
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height)
                                    : camera_.aspect();
    camera_.setPerspective(camera_.fov(), aspect, 0.1f, 10000.0f);
    redrawViewport_ = true;
}

void Application::onContentScale(float, float) { redrawViewport_ = true; }

void Application::onWindowClose() { quitRequested_ = true; }

void Application::onKey(int key, int, int action, int mods) {
    if (key != GLFW_KEY_E || action != GLFW_PRESS || !(mods & GLFW_MOD_CONTROL)) return;
    if (state_ != AppState::Ready || standalone_) return;
    exportDialogRequested_ = true;
}

void Application::writeShutdownSettings() {
    if (!settingsRead_) return;
    const std::optional<float> speed = camera_.speed();
    settings::writeKeys(settings::kFileName, [&](nlohmann::json& doc) {
        settings::setShutdownKeys(doc, speed, windowVisibility_, exportHeightmap_, exportTextures_,
                                  exportFrost_);
    });
}

void Application::shutdown() {
    writeShutdownSettings();
    window_.destroy();
}

}  // namespace orvane
