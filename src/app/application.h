#pragma once
// The one top-level object of the process: owns every component for the
// whole run, holds the application state and runs start-up, the main loop
// and the ordered shutdown (run by the destructor).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/settings.h"
#include "app/window.h"
#include "render/camera.h"

namespace orvane {

enum class AppState : int { Created = 0, Connecting = 1, Loading = 2, Ready = 3, Failed = 6 };

constexpr const char* kAppVersion = "0.2.5";

class Application {
public:
    Application() = default;
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    bool init();
    void run();
    void enterStandaloneMode();

    AppState state() const { return state_; }
    Window& window() { return window_; }
    Camera& camera() { return camera_; }
    const AppSettings& appliedSettings() const { return appliedSettings_; }

    // Window handlers.
    void onWindowSize(int width, int height);
    void onContentScale(float x, float y);
    void onWindowClose();
    void onKey(int key, int scancode, int action, int mods);

private:
    void shutdown();
    void readSettingsFile();
    void writeShutdownSettings();
    void handleCameraInput();
    bool interfaceWantsMouse() const { return false; }
    void update();
    void render();
    void limitFrameRate(double frameStart);

    // Members in the order they are built and owned.
    Window window_;
    Camera camera_;

    AppState state_ = AppState::Created;
    bool standalone_ = false;
    int worldWidth_ = 0, worldHeight_ = 0;
    int gridWidth_ = 0, gridHeight_ = 0;
    std::vector<float> heightmap_;

    double lastFrameTime_ = 0.0;
    float frameDt_ = 0.016f;
    bool mouseCaptured_ = false;

    int maxSsboBytes_ = 0;
    AppSettings appliedSettings_;
    bool redrawViewport_ = true;

    bool exportHeightmap_ = true, exportTextures_ = true, exportFrost_ = true;
    bool exportDialogRequested_ = false, exportUnavailableRequested_ = false;
    bool exportConfirmed_ = false, quitRequested_ = false, unexportedDialogRequested_ = false;

    // Settings the interface will own: kept here so the shutdown writes back
    // what was read.
    WindowVisibility windowVisibility_;
    std::optional<FogSettings> fog_;
    // True once the start-up read of "settings.json" finished (the file may
    // have been absent). Before that the shutdown writes nothing, so a failed
    // start-up cannot replace stored values with construction defaults.
    bool settingsRead_ = false;
};

}  // namespace orvane
