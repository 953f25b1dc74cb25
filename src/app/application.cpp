/*
 * Runs the terrain tool from window creation to shutdown: it reads stored settings, moves through
 * a connect, load and ready state, runs the node graph on the GPU and draws the result. Each loop
 * turn polls events, lets UpdateHost carry out what the interface requested, then renders. A graph
 * run leaves heights in the preview node, from where takeRunResult picks them up and marks mesh
 * and viewport as stale. The scene is drawn again only when redrawViewport_ is set; otherwise a
 * cached picture is copied. Long runs call back into renderProgressFrame, which polls events
 * itself, so key and close callbacks only raise flags.
 */
#include "app/application.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/core/logger.h"
#include "app/core/shutdown_keys.h"
#include "app/core/system_info_log.h"
#include "app/frame_limiter.h"
#include "app/update_steps.h"
#include "compute/texture_pool.h"
#include "graph/inode.h"
#include "graph/node_registry.h"
#include "nodes/heightmap_data.h"
#include "nodes/node_types.h"
#include "platform/session_end.h"
#include "platform/signals.h"
#include "ui/model/terrain_editor.h"

namespace orvane {

// The Application as the host of the update steps.
struct UpdateHost {
    // Borrowed for a single update() call, which builds the host on its stack.
    Application& a;

    // In any other state, Ready and Failed among them, this step does nothing, so a finished or
    // failed start is not attempted again from here.
    void stepStateMachine() {
        if (a.state_ == AppState::Connecting) a.connectToWorldPainter();
        else if (a.state_ == AppState::Loading) a.pollAsyncLoad();
    }
    // Copies world size and camera position into the interface before it needs them. Only x and z
    // of the camera are passed on, since y is its height above the ground plane.
    void pushStatusValues() {
        a.ui_.setTerrainSize(a.worldWidth_, a.worldHeight_);
        a.ui_.editorTerrainWidth = a.worldWidth_;
        a.ui_.editorTerrainHeight = a.worldHeight_;
        const glm::vec3 p = a.camera_.position();
        a.ui_.setCameraPosition(p.x, p.z);
    }
    // Reading the flag also clears it, so one key press is handed out once, however often the
    // steps ask.
    bool takeExportShortcut() { return std::exchange(a.exportShortcutRequested_, false); }
    void dispatchExportRequest() { a.dispatchExportRequest(); }
    void requestQuit() { a.quitRequested_ = true; }
    bool takeExportConfirmed() { return std::exchange(a.exportConfirmed_, false); }
    void exportConfirmed() {
        a.exportPreviewBundleToWorldPainter(a.exportHeightmap_, a.exportTextures_, a.exportFrost_);
    }
    // Works for any request type with these four fields, which are copied into the application's
    // own request type.
    template <class Request>
    void exportMaskLayer(const Request& r) {
        MaskExportRequest m;
        m.layerName = r.layerName;
        m.maxValue = r.maxValue;
        m.threshold = r.threshold;
        m.annotationValue = r.annotationValue;
        a.exportMaskToLayer(m);
    }
    bool isStandalone() const { return a.standalone_; }
    void updateLayerNodeParams() { a.updateLayerNodeParams(); }
    void refreshLayer(std::uint64_t id) { a.refreshLayer(id); }
    // Runs the graph without resetting any node first, unlike onParamsChanged, which marks the
    // edited node and those below it.
    void onPreviewChanged() { a.runIfReady(); }
    void onParamsChanged(bool params, std::shared_ptr<HeightmapData> hm) {
        a.onParamsChanged(params, std::move(hm));
    }
    void onGraphChanged() { a.runIfReady(); }
    void runEditorChanges() { a.runEditorChanges(); }
    void buildBlockMesh() { a.buildVoxelMesh(); }
    void openBrushDialog() { a.ui_.openBrushExportDialog(a.worldWidth_, a.worldHeight_); }
    void takeBrushExport() {
        if (std::optional<BrushExportRequest> r = a.ui_.takeBrushExportRequest()) a.exportBrush(*r);
    }
    void applySettings() { a.applySettings(); }
    void writeWindowState() {
        const WindowVisibility w = a.ui_.getWindowVisibility();
        settings::writeKeys(settings::kFileName, [&](nlohmann::json& d) { settings::setWindowState(d, w); });
    }
    void writeFog() {
        const FogSettings f = a.ui_.fogToStore();
        settings::writeKeys(settings::kFileName, [&](nlohmann::json& d) { settings::setFogKeys(d, f); });
    }
    // Catches changes that no event reports, such as a new light angle or fog colour. The hash is
    // stored with the redraw request, so one change leads to one redraw and an unchanged state to
    // none.
    void redrawTest() {
        const std::uint64_t h = a.computeRenderStateHash();
        if (h != a.renderStateHash_) {
            a.redrawViewport_ = true;
            a.renderStateHash_ = h;
        }
    }
};

namespace {

// Empties the storage before deleting the name, because a vertex array that still refers to the
// buffer would otherwise keep its memory alive. The caller's id becomes 0, which makes a repeated
// call return at once. A non-zero id needs a current GL context.
void deleteBuffer(unsigned& id) {
    if (id == 0) return;
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, id);
    glBufferData(GL_SHADER_STORAGE_BUFFER, 0, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    glDeleteBuffers(1, &id);
    id = 0;
}

// With several nodes of the type, the earliest in the graph's list wins. The result points into
// that list, so don't keep it across adding or removing nodes.
GraphNode* firstNodeOfType(NodeGraph& g, int type) {
    for (GraphNode& n : g.nodes)
        if (n.typeId == type) return &n;
    return nullptr;
}

glm::vec3 vec3(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

// The sample count the renderer is asked for: none without anti-aliasing.
int msaaRequest(const AppSettings& s) { return s.antiAliasing ? s.msaaSamples : 0; }

// Clears a flag for the scope, also when the guarded call throws.
struct BusyScope {
    bool& flag;
    std::string& label;
    // Only the flag is set here; onGraphProgress fills in the label during the run. The end of the
    // scope sets the flag to false rather than to its earlier value, so two scopes on the same
    // flag must not nest.
    explicit BusyScope(bool& f, std::string& l) : flag(f), label(l) { flag = true; }
    ~BusyScope() {
        flag = false;
        label.clear();
    }
};

}  // namespace

Application::Application() = default;

// Also runs after an init() that returned false, which is why shutdown() tests for settings,
// loader and window before using them.
Application::~Application() {
    shutdown();
}

// The order counts: the logger comes before everything that logs, the window with its GL context
// before the GL query and the renderer, and the interface before the settings that are read into
// it. On false, state_ has not been moved to Connecting.
bool Application::init() {
    Logger::instance().init(".");
    Logger::instance().setMinLevel(LogLevel::Debug);
    logSystemInfo();
    installNodeTypes();

    if (!window_.create(1920, 1080, std::string("Orvane v") + kAppVersion)) return false;

    // These callbacks capture this, so the application must stay at the same address for as long
    // as the window can call them.
    window_.onWindowSize = [this](int w, int h) { onWindowSize(w, h); };
    window_.onKey = [this](int k, int s, int act, int m) { onKey(k, s, act, m); };
    window_.onClose = [this] { onWindowClose(); };
    platform::watchSessionEnd(window_.nativeHandle(), [this] { onSessionEnd(); });
    window_.onContentScale = [this](float x, float y) { onContentScale(x, y); };
    // Callable but empty: the camera reads mouse buttons, movement and scrolling from the window's
    // polled state in handleCameraInput.
    window_.onMouseButton = [](int, int, int) {};
    window_.onCursorPos = [](double, double) {};
    window_.onScroll = [](double, double) {};

    glGetIntegerv(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &maxSsboBytes_);
    logInfo("Application: " + formatGpuCaps(maxSsboBytes_));

    if (!renderer_.init()) return false;
    if (!ui_.init(window_.handle())) return false;
    ui_.initPresets(".");

    readSettingsFile();
    // From now on a closing console writes the settings itself, whatever
    // the main thread is doing.
    publishShutdownKeys();
    // Registered after the first publish, so a handler that fires at once already finds values to
    // write.
    platform::setSessionEndWriter(writeProcessShutdownKeys);
    // The renderer starts with the stored sample count, not only after the
    // first Apply.
    renderer_.setMsaaSamples(msaaRequest(*ui_.getSettings()));

    // A window height of 0 would divide by zero, so the aspect ratio falls back to 1.
    const float w = static_cast<float>(window_.width());
    const float h = static_cast<float>(window_.height());
    camera_.setPerspective(45.0f, h > 0.0f ? w / h : 1.0f, 0.1f, 10000.0f);
    camera_.setOrthoSize(w, h);

    // No connection is attempted here; the first update sees this state and starts it.
    state_ = AppState::Connecting;
    return true;
}

// Both paths set settingsRead_ last. Until then publishShutdownKeys and writeShutdownSettings do
// nothing, so a start that ends early cannot replace the user's stored values with defaults.
void Application::readSettingsFile() {
    settings::FileRead file = settings::load(settings::kFileName);
    if (file.status != settings::FileRead::Status::Ok) {
        // The writers leave such a file alone and say so each time.
        if (file.status == settings::FileRead::Status::Unusable)
            logError(std::string("Application: ") + settings::kFileName + " " + file.why +
                     ": starting with the default settings");
        windowVisibility_ = ui_.getWindowVisibility();
        settingsRead_ = true;
        return;
    }
    // A value of the wrong JSON type throws here and ends start-up through
    // the entry point; settingsRead_ then stays false.
    SettingsFileValues values = settings::fromJson(file.doc);
    // The export choices are kept here as well as in the interface, because the confirmed export
    // and the shutdown keys read them from the application.
    exportHeightmap_ = values.settings.exportHeightmap;
    exportTextures_ = values.settings.exportTextures;
    exportFrost_ = values.settings.exportFrost;
    ui_.applySettings(values.settings);
    appliedSettings_ = values.settings;
    window_.setVsync(values.settings.vsyncEnabled);
    // The optional values are applied only when the file held them; without them the current
    // camera speed, windows and fog stay as they are.
    if (values.cameraSpeed) camera_.setSpeed(*values.cameraSpeed);
    if (values.windowState) {
        const WindowVisibility& v = *values.windowState;
        ui_.setWindowVisibility(v.showSettings, v.showLight, v.showCamera, v.showFog);
    }
    if (values.fog) {
        const FogSettings& f = *values.fog;
        ui_.setFog(f.enabled, f.density, f.heightFalloff, f.color.data(), f.startDistance, f.maxOpacity);
    }
    windowVisibility_ = ui_.getWindowVisibility();
    settingsRead_ = true;
}

// ---------------------------------------------------------------- start-up

void Application::enterStandaloneMode() {
    // Sets up a flat world of 1024 x 1024 cells that needs no server. The executor has to be
    // initialized for this size before it receives heights, and before initGpuMesher, which takes
    // its programs from the executor.
    worldWidth_ = worldHeight_ = gridWidth_ = gridHeight_ = 1024;
    heightmap_.assign(static_cast<std::size_t>(worldWidth_) * worldHeight_, 0.0f);

    if (!executor_.initialize(worldWidth_, worldHeight_)) {
        logError("Failed to initialize compute executor in standalone mode");
        ui_.setConnectionStatus(3, "Failed to initialize compute executor");
        state_ = AppState::Failed;
        return;
    }
    executor_.setHeightData(heightmap_);
    initGpuMesher();

    // A wide range to start with. It stays in force if the first run yields no heights, because
    // updateHeightRange then returns without setting one.
    renderer_.setHeightRange(-5000.0f, 10000.0f);
    renderer_.setGridResolution(1024, 1024, ui_.getSettings()->maxTerrainGridResolution);

    // The camera stands half a world size away from the origin on both ground axes and looks back
    // at it. For 1024 cells that is (-512, 500, -512) at a distance of about 880, which gives a
    // yaw of 45 degrees and a pitch of about -34.6. The factor 57.29578 turns radians into
    // degrees.
    const float px = -0.5f * static_cast<float>(worldWidth_);
    const float pz = -0.5f * static_cast<float>(worldHeight_);
    const float py = 500.0f;
    const float len = std::sqrt(px * px + py * py + pz * pz);
    const float dx = -px / len, dy = -py / len, dz = -pz / len;
    camera_.setPosition(px, py, pz);
    camera_.setYaw(std::atan2(dz, dx) * 57.29578f);
    camera_.setPitch(std::asin(dy) * 57.29578f);
    // Speed follows the world size: 1024 cells give 102.4.
    camera_.setSpeed(0.1f * static_cast<float>(worldWidth_));

    // Set before the run below, so that the first result already uses it. Only the first input
    // node is changed.
    if (GraphNode* input = firstNodeOfType(ui_.graph, ActionInput)) input->params["Source"] = 1.0f;

    ui_.standalone = true;
    ui_.setConnectionStatus(0, "Standalone mode");
    state_ = AppState::Ready;

    // Calls the executor directly, without a progress callback, so no progress frame is drawn
    // during this first run. Without a valid preview node the run is skipped and the steps below
    // find no heights.
    const std::uint64_t preview = ui_.getPreviewNodeId();
    if (preview != 0 && ui_.graph.findNode(preview)) {
        BusyScope busy(busy_, processingLabel_);
        executor_.executeDagPartial(ui_.graph, preview, nullptr);
        ++graphRuns_;
    }
    refreshPreviewHeights();
    updateHeightRange();
    voxelRebuildNeeded_ = true;
    redrawViewport_ = true;
    ui_.markMaskPreviewsDirty();
    recordExportBaseline();
    baselineRecorded_ = true;
}

// ---------------------------------------------------------------- main loop

void Application::run() {
    logDebug("Application: main loop started");
    // Restarted here so that the time spent in start-up does not count as part of the first frame.
    lastFrameTime_ = glfwGetTime();
    while (true) {
        // A quit signal only raised a flag; the window closes here, on the
        // thread that owns it.
        if (platform::quitSignalReceived() && !window_.shouldClose()) {
            // The shouldClose test above keeps this warning from being logged again once closing
            // has begun.
            warnUnexportedDropped(platform::sessionEnding() ? "console closed" : "quit signal");
            window_.setShouldClose(true);
        }
        // Tested before any work, so a close requested above or during the last frame ends the
        // loop without another update.
        if (window_.shouldClose()) break;
        const double now = glfwGetTime();
        // Camera movement is scaled by this value, so the clamp also governs the step taken after
        // a long stall such as a graph run.
        frameDt_ = clampFrameTime(now - lastFrameTime_);
        lastFrameTime_ = now;

        // Movement gathers while events are polled. Clearing it after the poll would throw away
        // what handleCameraInput is about to read.
        window_.resetInputDeltas();
        window_.pollEvents();
        // Once the camera holds the mouse it is served even when the interface wants it; otherwise
        // the release of the button could be missed and the cursor would stay hidden.
        if (mouseCaptured_ || !ui_.wantCaptureMouse()) handleCameraInput();
        update();
        render();
        window_.swapBuffers();
        // Given the start of this turn, so the wait covers only what events, update, render and
        // swap have left of the frame's time.
        limitFrameRate(now);
    }
}

// A quit signal or console event closes without the "Unexported changes"
// question (a closing console gives no time for one): the log keeps what
// was dropped.
void Application::warnUnexportedDropped(const char* reason) {
    // Stays silent in standalone mode, before the tool is ready and while no baseline exists to
    // compare with.
    if (state_ != AppState::Ready || standalone_ || !baselineRecorded_) return;
    std::string parts;
    const std::pair<bool, const char*> checks[] = {
        {hasUnexportedHeightmap(), "Heightmap"}, {hasUnexportedTextures(), "Textures"}, {hasUnexportedFrost(), "Frost"}};
    // Joins the names with commas: changes in heightmap and frost give "Heightmap, Frost".
    for (const auto& [changed, name] : checks)
        if (changed) parts += (parts.empty() ? "" : ", ") + std::string(name);
    if (parts.empty()) return;
    logWarn(std::string("Application: ") + reason + ": unexported changes dropped (" + parts + ")");
}

// Log-off or shut-down: the system may end the process as soon as this
// returns, so the settings are written and the server told now; the loop
// then closes as after a quit signal.
void Application::onSessionEnd() {
    warnUnexportedDropped("session ends");
    // Written before the disconnect, which may wait: if the process is ended during that wait, the
    // settings are already stored.
    writeShutdownSettings();
    // Called from inside the system's event handling: no progress frame may
    // run from here while the (short) goodbye is awaited.
    client_.setWaitHook({});
    client_.disconnect();
    logInfo("Application: session ends: settings written");
    window_.setShouldClose(true);
}

// One turn without the quit test, camera input, timing or frame limit. frameDt_ keeps its earlier
// value.
void Application::frame() {
    window_.resetInputDeltas();
    window_.pollEvents();
    update();
    render();
    window_.swapBuffers();
}

// Waits in two parts, both measured against the start of the frame: a sleep for the length
// decideFrameWait allows, then a spin until the target time is reached. Without a limit it returns
// at once.
void Application::limitFrameRate(double frameStart) {
    const AppSettings* s = ui_.getSettings();
    FrameWait w = decideFrameWait(s->fpsLimit, s->vsyncEnabled, glfwGetTime() - frameStart);
    if (!w.limit) return;
    if (w.sleepSeconds > 0.0) {
        // The factor turns seconds into whole microseconds: 0.25 s becomes 250000.
        std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                      std::chrono::microseconds(static_cast<long long>(w.sleepSeconds * 1e6)));
    }
    // Spins instead of sleeping, since a sleep may end later than asked and the frame would
    // overrun its target.
    while (glfwGetTime() - frameStart < w.target) {
    }
}

// The camera flies while the right mouse button is held. The first frame of the hold captures and
// hides the cursor, and the first frame after the release gives it back; mouseCaptured_ makes sure
// each switch happens once.
void Application::handleCameraInput() {
    if (window_.isMouseButtonPressed(GLFW_MOUSE_BUTTON_RIGHT)) {
        if (!mouseCaptured_) {
            mouseCaptured_ = true;
            redrawViewport_ = true;
            glfwSetInputMode(window_.handle(), GLFW_CURSOR, GLFW_CURSOR_DISABLED);
        }
        camera_.rotate(window_.mouseDeltaX() * 0.15f, window_.mouseDeltaY() * 0.15f);
        auto key = [this](int k) { return window_.isKeyPressed(k) ? 1.0f : 0.0f; };
        // Opposite keys cancel out: W and S together give 1 - 1 = 0.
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
    // Works without the right button too. Each scroll step multiplies the speed by 1.15, so two
    // steps up take 10 to 13.225 and two steps down lead back to 10. Scaling by a factor never
    // changes the sign.
    if (window_.scrollDelta() != 0.0f)
        camera_.setSpeed(camera_.speed() * std::pow(1.15f, window_.scrollDelta()));
}

// The aspect ratio is that of the viewport area, which panels make smaller than the window. If
// that area has no height the window's own ratio is used, and 1 if the window has none either.
void Application::onWindowSize(int width, int height) {
    const Rect r = ui_.viewportRect(width, height);
    float aspect = r.height > 0.0f ? r.width / r.height
                                   : (height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f);
    camera_.setPerspective(ui_.fieldOfView, aspect, 0.1f, 10000.0f);
    redrawViewport_ = true;
}

void Application::onContentScale(float, float) { redrawViewport_ = true; }

// Raises the same flag as UpdateHost::requestQuit, so the window's close button and a quit from
// the interface take one path through the update steps.
void Application::onWindowClose() { quitRequested_ = true; }

// Serves Ctrl+E. Testing for GLFW_PRESS leaves out key repeats, so holding the keys asks once. The
// request is dropped when the tool is not ready, runs standalone, is busy with a run or export, or
// has no existing preview node.
void Application::onKey(int key, int, int action, int mods) {
    if (key != GLFW_KEY_E || action != GLFW_PRESS || !(mods & GLFW_MOD_CONTROL)) return;
    if (state_ != AppState::Ready || standalone_ || busy_ || exportBusy_) return;
    const std::uint64_t preview = ui_.getPreviewNodeId();
    if (preview == 0 || !ui_.graph.findNode(preview)) return;
    // Only a request: the export runs from the update, never inside the
    // key callback (which a progress frame's event polling could re-enter).
    exportShortcutRequested_ = true;
}

// ---------------------------------------------------------------- update

void Application::update() {
    // Around the steps that may wait (an export, a graph run; a dialog
    // waits in the render that follows): the copy a console handler writes
    // from holds what the user chose up to that wait.
    publishShutdownKeys();
    UpdateHost host{*this};
    runUpdateSteps(ui_, host);
    publishShutdownKeys();
}

// Makes one layer source node forget its data and marks the nodes below it, so the next run has to
// produce them again. An id that names no node, or a node of another type, is ignored.
void Application::refreshLayer(std::uint64_t nodeId) {
    GraphNode* node = ui_.graph.findNode(nodeId);
    if (!node || node->typeId != ActionLayerSource) return;
    node->stateSlot.reset();
    node->storedHash = 0;
    node->cached = false;
    ui_.graph.invalidateDownstream(nodeId);
    // The user asked for the layer again: fetched at once, with one more
    // connection attempt even after a failed one.
    linkDown_ = false;
    runIfReady();
}

// The common way to a run when no node has to be reset first. Point streams and layer parameters
// are brought up to date before the run, because it reads them from the nodes.
void Application::runIfReady() {
    const std::uint64_t preview = ui_.getPreviewNodeId();
    if (preview == 0 || !ready() || !ui_.graph.findNode(preview)) return;
    syncMountainPeaks();
    if (!standalone_) updateLayerNodeParams();
    runPreviewGraph(preview);
}

// Does two independent jobs: it hands over a newly chosen image, even when no parameter changed,
// and then resets the selected node and runs the preview if the change reaches it.
void Application::onParamsChanged(bool paramsChanged, std::shared_ptr<HeightmapData> heightmap) {
    // The file was chosen in the Properties panel, which showed the node
    // selected when the frame's interface began: that node gets the image,
    // even when the selection moved later in the frame.
    if (heightmap)
        if (GraphNode* owner = ui_.graph.findNode(panelNodeId_)) owner->heightmapData = std::move(heightmap);
    if (!paramsChanged) return;

    const std::uint64_t selected = ui_.getSelectedNodeId();
    GraphNode* node = ui_.graph.findNode(selected);

    const std::uint64_t preview = ui_.getPreviewNodeId();
    if (preview == 0 || !ready() || !ui_.graph.findNode(preview)) return;
    // A selected node that no longer exists is not an error; the steps below then work with the
    // nodes as they are.
    if (node) {
        node->storedHash = 0;
        node->cached = false;
        // The point stream's hash is dropped too; syncMountainPeaks sets it again before the run.
        if (node->typeId == ActionMountain) node->pointStreamHash = 0;
        ui_.graph.invalidateDownstream(selected);
    }
    // In standalone mode the world size comes from the first input node. resizeTerrainGrid returns
    // early when the size is unchanged, so this may run on every parameter change.
    if (standalone_) {
        if (const GraphNode* input = firstNodeOfType(ui_.graph, ActionInput)) {
            auto get = [&](const char* k) {
                auto it = input->params.find(k);
                // NaN passes std::clamp unchanged; it means no size.
                if (it == input->params.end() || std::isnan(it->second)) return 0;
                // Clamped before the cast, because converting a float outside the range of int is
                // undefined. 1024.7 becomes 1024, and 5e12 becomes 1000000000, which
                // resizeTerrainGrid then brings down to its own limit.
                return static_cast<int>(std::clamp(it->second, -1e9f, 1e9f));
            };
            const int sx = get("Size X"), sz = get("Size Z");
            if (sx > 0 && sz > 0) resizeTerrainGrid(sx, sz);
        }
    }
    // A stored hash that is not 0 means the reset did not reach the preview node, so the edit does
    // not affect what is shown and no run is needed. ready() is asked again because a failed
    // resize sets the state to Failed.
    const GraphNode* p = ui_.graph.findNode(preview);
    if (!p || p->storedHash != 0 || !ready()) return;
    if (!standalone_) updateLayerNodeParams();
    syncMountainPeaks();
    runPreviewGraph(preview);
}

// Mountain windows are served before mask windows. Several changed windows of one kind lead to a
// single run, made after all their nodes have been reset.
void Application::runEditorChanges() {
    // Mountain editors: the edited node starts afresh; the nodes below see
    // its new input hash during the run.
    bool mountainReset = false;
    for (MountainEditorWindow& w : ui_.mountainEditorWindows()) {
        if (!w.controlsChanged && !w.canvasChanged) continue;
        // Cleared before the node is looked up, so a window whose node is gone does not come up as
        // changed again in the next update.
        w.controlsChanged = w.canvasChanged = false;
        GraphNode* n = ui_.graph.findNode(w.nodeId);
        if (!n || !n->terrainEditor) continue;
        n->streamOutputs.reset();
        n->storedHash = 0;
        n->cached = false;
        n->pointStreamHash = 0;
        mountainReset = true;
    }
    if (mountainReset && ready()) {
        // An edited mountain should give a result even without a preview node, so the first
        // mountain node in the graph is run in that case.
        std::uint64_t target = ui_.getPreviewNodeId();
        if (target == 0 || !ui_.graph.findNode(target)) {
            const GraphNode* first = firstNodeOfType(ui_.graph, ActionMountain);
            target = first ? first->id : 0;
        }
        if (target != 0) {
            syncMountainPeaks();
            runPreviewGraph(target);
        }
    }

    bool maskReset = false;
    for (DrawMaskWindow& w : ui_.maskEditorWindows()) {
        if (!w.changed) continue;
        w.changed = false;
        GraphNode* n = ui_.graph.findNode(w.nodeId);
        if (!n) continue;
        n->streamOutputs.reset();
        n->storedHash = 0;
        n->cached = false;
        // A mask node marks the nodes below it itself, in contrast to the mountain nodes above.
        ui_.graph.invalidateDownstream(n->id);
        maskReset = true;
    }
    const std::uint64_t preview = ui_.getPreviewNodeId();
    // Without a preview node nothing runs for a mask, but its nodes stay marked for a later run.
    if (maskReset && ready() && preview != 0 && ui_.graph.findNode(preview)) runPreviewGraph(preview);
}

// True means the caller must stop. False does not promise a context: it is also the answer in
// every state other than Ready.
bool Application::refuseWithoutGpu() {
    // A ready tool whose executor has no compute context lost its GPU
    // context for good: say so at every refused run or export, instead of
    // looking alive while doing nothing.
    if (state_ != AppState::Ready || executor_.hasComputeContext()) return false;
    ui_.setConnectionStatus(3, "GPU context lost: restart the tool");
    return true;
}

void Application::runPreviewGraph(std::uint64_t target) {
    // The second test covers the states for which refuseWithoutGpu returns false although there is
    // no compute context.
    if (refuseWithoutGpu() || !executor_.hasComputeContext()) return;
    if (!standalone_) {
        fetchLayerData();
        // Follows the fetch, so the parameters match the layer data it brought in.
        updateLayerNodeParams();
    }
    // Handed over for each run, as the heightmap may have been replaced since the last one.
    executor_.setHeightData(heightmap_);
    {
        // The block ends the busy state before the result is taken. If the executor throws, the
        // flag and label are cleared as well and takeRunResult is not reached.
        BusyScope busy(busy_, processingLabel_);
        executor_.executeDagPartial(ui_.graph, target,
                                    [this](int c, int t, const std::string& s) { onGraphProgress(c, t, s); });
        ++graphRuns_;
    }
    if (refuseWithoutGpu()) return;  // the context was lost during the run
    takeRunResult();
}

// Carries a finished run over to the display. The heights must be refreshed before the range is
// computed, since updateHeightRange reads them through previewHeightData_.
void Application::takeRunResult() {
    // A context rebuild during the run emptied the program table, and the
    // GPU block mesher's programs with it.
    if (executor_.hasComputeContext() && executor_.gpuMesherProgramsLost()) initGpuMesher();
    refreshPreviewHeights();
    updateHeightRange();
    voxelRebuildNeeded_ = true;
    redrawViewport_ = true;
    ui_.markMaskPreviewsDirty();
}

// Called from inside the run. An empty text keeps the current label and its start time, so the
// dots of the overlay go on; a new text starts them afresh. Every call draws a frame, which keeps
// the window responding.
void Application::onGraphProgress(int, int, const std::string& text) {
    if (!text.empty()) {
        processingLabel_ = text;
        processingStart_ = glfwGetTime();
    }
    renderProgressFrame();
}

void Application::refreshPreviewHeights() {
    const GraphNode* node = ui_.graph.findNode(ui_.getPreviewNodeId());
    if (node && node->streamOutputs.heights && !node->streamOutputs.heights->empty()) {
        // previewHeights_ holds on to the buffer that the raw pointer leads into, so the three
        // members must change together. A missing or empty height output clears all three.
        previewHeights_ = node->streamOutputs.heights;
        previewHeightData_ = previewHeights_->data();
        previewHeightCount_ = previewHeights_->size();
    } else {
        previewHeights_.reset();
        previewHeightData_ = nullptr;
        previewHeightCount_ = 0;
    }
}

// The renderer gets the padded range, the interface the exact one. When there are no heights to
// measure, the earlier range stays in place.
void Application::updateHeightRange() {
    std::optional<HeightRange> r = computeHeightRange(previewHeightData_, previewHeightCount_);
    if (!r) return;
    renderer_.setHeightRange(r->paddedMin, r->paddedMax);
    ui_.setHeightRange(r->min, r->max);
    previewRange_ = *r;
    previewRangeValid_ = true;
}

// Turns the editor content of every mountain node into a flat stream of four floats per cell: x,
// y, height, slope. A cell at (3, 7) with height 80 and slope 0.5 becomes 3, 7, 80, 0.5. The
// stream's hash is computed from its content, so equal strokes and noise give the same hash.
void Application::syncMountainPeaks() {
    const GraphNode* first = nullptr;
    for (GraphNode& n : ui_.graph.nodes) {
        if (n.typeId != ActionMountain || !n.terrainEditor) continue;
        // The path noise of the node's mountain editor window; its defaults
        // without one.
        float amplitude = 10.0f, scale = 50.0f;
        int octaves = 4;
        // The first window that belongs to the node supplies the noise values.
        for (const MountainEditorWindow& w : ui_.mountainEditorWindows())
            if (w.nodeId == n.id) {
                amplitude = w.noiseAmplitude;
                scale = w.noiseScale;
                octaves = w.noiseOctaves;
                break;
            }
        auto c = n.params.find("Height Curve");
        const float curve = c == n.params.end() ? 0.0f : c->second;
        std::vector<glm::ivec2> cells;
        std::vector<float> heights, slopes;
        n.terrainEditor->rasterize(worldWidth_, worldHeight_, cells, heights, slopes, amplitude, scale, octaves,
                                   curve);
        n.pointStream.clear();
        // Four floats are pushed per cell, so reserving that many avoids growing the vector in the
        // loop.
        n.pointStream.reserve(cells.size() * 4);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            n.pointStream.push_back(static_cast<float>(cells[i].x));
            n.pointStream.push_back(static_cast<float>(cells[i].y));
            n.pointStream.push_back(heights[i]);
            n.pointStream.push_back(slopes[i]);
        }
        n.peakCount = static_cast<int>(n.terrainEditor->peaks.size());
        n.seedCount = static_cast<int>(cells.size());
        n.pointStreamHash = pointStreamHash(n.pointStream.data(), n.pointStream.size());
        if (!first && !n.pointStream.empty()) first = &n;
    }
    // Each node keeps its own stream, but the executor is handed only the first one that is not
    // empty. Its size is in bytes: 10 cells are 40 floats or 160 bytes. With no stream at all the
    // executor's earlier one is left alone.
    if (first)
        executor_.setPointStream(first->pointStream.data(), first->pointStream.size() * sizeof(float),
                                 first->peakCount, first->seedCount);
}

void Application::resizeTerrainGrid(int width, int height) {
    // The sizes come from node parameters a PNG may have set: keep them to
    // the declared range and to what one texture can hold.
    int lo = 64, hi = 8192;
    // The range declared for "Size X" is used for both axes. 64 to 8192 applies when there is no
    // usable declaration.
    for (const ParamDesc& d : nodeParamDescs(ActionInput))
        if (d.key == "Size X" && d.maxValue > d.minValue) {
            lo = static_cast<int>(d.minValue);
            hi = static_cast<int>(d.maxValue);
        }
    GLint maxTex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    if (maxTex > 0) hi = std::min(hi, static_cast<int>(maxTex));
    if (width <= 0 || height <= 0) return;
    // std::clamp is undefined when its lower bound exceeds the upper one, which a small texture
    // limit could cause; std::max keeps them in order. With the range 64 to 8192, 20 becomes 64
    // and 10000 becomes 8192.
    width = std::clamp(width, lo, std::max(lo, hi));
    height = std::clamp(height, lo, std::max(lo, hi));
    // Compared after clamping, so an oversized request that ends at the current size does not
    // rebuild anything.
    if (width == worldWidth_ && height == worldHeight_) return;

    worldWidth_ = gridWidth_ = width;
    worldHeight_ = gridHeight_ = height;
    // Results of the old size no longer fit, so every node starts afresh. The state slots are
    // dropped before the executor releases its GPU resources, in the same order as in shutdown().
    for (GraphNode& n : ui_.graph.nodes) {
        n.storedHash = 0;
        n.cached = false;
        n.stateSlot.reset();
    }
    executor_.releaseGpuResources();
    if (!executor_.initialize(width, height)) {
        logError("Failed to initialize compute executor for a " + std::to_string(width) + " x " +
                 std::to_string(height) + " world");
        ui_.setConnectionStatus(3, "Failed to initialize compute executor");
        state_ = AppState::Failed;
        return;
    }
    // The programs come from the executor that was just initialized, so the mesher has to fetch
    // them again after it.
    initGpuMesher();
    heightmap_.assign(static_cast<std::size_t>(width) * height, 0.0f);
    executor_.setHeightData(heightmap_);
    renderer_.setGridResolution(width, height, ui_.getSettings()->maxTerrainGridResolution);
    redrawViewport_ = true;
}

// Compares the form's settings with those last applied and does only the work the difference calls
// for. appliedSettings_ is replaced at the end, because the tests before it need the old values.
void Application::applySettings() {
    const AppSettings next = *ui_.getSettings();
    const AppSettings old = appliedSettings_;
    // The file keeps what it held except what the user changed in the form.
    const AppSettings& stored = ui_.settingsToStore();
    settings::writeKeys(settings::kFileName, [&](nlohmann::json& d) { settings::setRenderKeys(d, stored); });
    window_.setVsync(next.vsyncEnabled);
    // Textures of effects that are switched off are released at once instead of holding GPU
    // memory.
    if (!next.shadows) executor_.releaseShadowTexture();
    if (!next.ambientOcclusion) executor_.releaseAoTexture();
    if (next.maxTerrainGridResolution != old.maxTerrainGridResolution && gridWidth_ > 0 && gridHeight_ > 0)
        renderer_.setGridResolution(gridWidth_, gridHeight_, next.maxTerrainGridResolution);
    // These changes make the block mesh outdated: entering block mode, or another snow layer,
    // ambient occlusion or build choice. They count only while block mode is on; otherwise there
    // is no mesh to renew.
    const bool changed = (next.voxelMode && !old.voxelMode) || next.snowLayer != old.snowLayer ||
                         next.ambientOcclusion != old.ambientOcclusion || next.voxelBuild != old.voxelBuild;
    if (next.voxelMode) {
        if (changed) voxelRebuildNeeded_ = true;
    } else if (old.voxelMode) {
        // The renderer lets go of the mesh before its GPU buffers go.
        renderer_.clearVoxelMesh();
        releaseVoxelBuffers();
        // The GPU mesher's scratch buffers and byte textures are sized for
        // the last mesh; without block mode they only hold memory.
        gpuVoxelBuilder_.releaseBuffers();
        executor_.releaseAoTexture();
        // Blocks until the GPU has finished all commands issued so far, the deletions above
        // included.
        glFinish();
    }
    if (!next.antiAliasing && old.antiAliasing) renderer_.destroyPostProcessTargets();
    renderer_.setMsaaSamples(msaaRequest(next));
    appliedSettings_ = next;
    redrawViewport_ = true;
}

// The old programs are forgotten first because they belong to the executor's table, which may have
// been emptied. Without a compute context the mesher is marked as not ready. The lost flag is
// cleared last, so takeRunResult does not repeat this after every run.
void Application::initGpuMesher() {
    gpuVoxelBuilder_.forgetPrograms();
    gpuVoxelReady_ = executor_.hasComputeContext() && gpuVoxelBuilder_.init(executor_.programs());
    executor_.clearGpuMesherProgramsLost();
}

// The renderer has to let go of the mesh first; both callers clear it before this.
void Application::releaseVoxelBuffers() {
    deleteBuffer(voxelSsbo_);
    deleteBuffer(voxelEbo_);
}

// ---------------------------------------------------------------- frame

PixelRect Application::scaledViewport() const {
    // The interface measures in window units, GL in framebuffer pixels. On a display scaled by 2,
    // an area 1000 units wide covers 2000 pixels.
    const Rect r = ui_.viewportRect(window_.width(), window_.height());
    return scaleViewportRect(r.x, r.y, r.width, r.height, window_.width(), window_.framebufferWidth(),
                             window_.framebufferHeight());
}

// Draws the scene, or a plain fill while connecting and loading, and then the interface over it.
void Application::render() {
    renderer_.clear();
    const PixelRect r = scaledViewport();
    const bool rectOk = r.width > 0 && r.height > 0;
    if ((state_ == AppState::Connecting || state_ == AppState::Loading) && rectOk) {
        glViewport(r.x, r.y, r.width, r.height);
        glScissor(r.x, r.y, r.width, r.height);
        // glClear ignores the viewport; only the scissor box confines the grey to the viewport
        // area.
        glEnable(GL_SCISSOR_TEST);
        glClearColor(0.25f, 0.25f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, window_.framebufferWidth(), window_.framebufferHeight());
    } else if (state_ == AppState::Ready && rectOk) {
        // The cache has exactly the size of the viewport area, so any change of size means a new
        // texture and framebuffer.
        if (viewCacheFbo_ == 0 || viewCacheWidth_ != r.width || viewCacheHeight_ != r.height) {
            destroyViewportCache();
            glGenFramebuffers(1, &viewCacheFbo_);
            glGenTextures(1, &viewCacheTexture_);
            glBindTexture(GL_TEXTURE_2D, viewCacheTexture_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, r.width, r.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, viewCacheFbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, viewCacheTexture_, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            viewCacheWidth_ = r.width;
            viewCacheHeight_ = r.height;
            // The new texture has no defined content yet, so the scene must be drawn before
            // anything can be copied from it.
            redrawViewport_ = true;
        }
        if (redrawViewport_) {
            renderViewport(r);
            // The finished picture is copied from the window's framebuffer into the cache, from
            // its place in the window to the origin of the texture.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, viewCacheFbo_);
            glBlitFramebuffer(r.x, r.y, r.x + r.width, r.y + r.height, 0, 0, r.width, r.height,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            // Cleared after drawing, because buildTerrainColorImage may set the flag during
            // renderViewport; its new colours are already in this picture.
            redrawViewport_ = false;
            ++viewRedraws_;
        } else {
            blitViewportCache(r);
        }
    }

    ui_.renderMountainPreviews(renderer_, executor_.heightTexture(), gridWidth_, gridHeight_);
    ui_.renderMaskPreviews(renderer_, executor_.heightTexture(), gridWidth_, gridHeight_);
    const Rect ur = ui_.viewportRect(window_.width(), window_.height());
    ui_.setViewCamera(&camera_, ur.height > 0.0f ? ur.width / ur.height : 1.0f);
    ui_.beginFrame();
    // Taken before draw(), during which the selection can move. onParamsChanged relies on the
    // value from this point.
    panelNodeId_ = ui_.getSelectedNodeId();
    ui_.draw(window_.width(), window_.height());
    if (state_ == AppState::Connecting || state_ == AppState::Loading) drawLoadingOverlay();
    drawDialogs();
    ui_.endFrame();
}

// The colour image is built first, since it may create or replace the texture that the terrain
// pass receives as its last argument.
void Application::renderViewport(const PixelRect& r) {
    buildTerrainColorImage();
    glViewport(r.x, r.y, r.width, r.height);
    glScissor(r.x, r.y, r.width, r.height);
    glEnable(GL_SCISSOR_TEST);
    camera_.setMode(Camera::kPerspective);
    camera_.setPerspective(ui_.fieldOfView, static_cast<float>(r.width) / static_cast<float>(r.height), 0.1f,
                           10000.0f);
    const AppSettings& s = *ui_.getSettings();
    // Only the block mesh with anti-aliasing is drawn off-screen. If the renderer has no
    // framebuffer for it, post stays false, drawing goes straight to the window and endFrame is
    // not called.
    bool post = false;
    if (s.voxelMode && renderer_.hasVoxelMesh() && s.antiAliasing) {
        renderer_.beginFrame(r.width, r.height);
        post = renderer_.postFramebuffer() != 0;
    }
    const LightSettings& light = ui_.appliedLight;
    const FogSettings& fog = ui_.appliedFog;
    const bool fogOn = s.fog && fog.enabled;
    if (ui_.skyEnabled)
        renderer_.renderSky(camera_, r.width, r.height, light.azimuth, light.elevation, light.presetIndex,
                            vec3(light.sunColor), light.intensity, s.atmosphere, fogOn, vec3(fog.color),
                            fog.density);
    // Without a height texture only the sky is drawn.
    if (executor_.heightTexture() != 0 && worldWidth_ > 0) {
        const bool shadowsOn = s.shadows;
        // In block mode no occlusion texture is passed; the pass gets the setting with texture 0.
        // One compute call serves shadows and occlusion, so it runs when either is wanted.
        const bool aoTex = s.ambientOcclusion && !s.voxelMode;
        unsigned shadowTex = 0, aoTexture = 0;
        if (shadowsOn || aoTex) {
            executor_.computeShadows(light.azimuth, light.elevation, static_cast<float>(gridWidth_),
                                     static_cast<float>(gridHeight_));
            if (shadowsOn) shadowTex = executor_.shadowTexture();
            if (aoTex) aoTexture = executor_.aoTexture();
        }
        const bool maskPreview = isPreviewMaskOutput();
        const ShadingSettings& q = ui_.appliedShading;
        // Both passes take the same arguments, so a member pointer selects one and the long call
        // is written once. Block mode without a mesh falls back to the plain terrain.
        auto pass = s.voxelMode && renderer_.hasVoxelMesh() ? &Renderer::renderVoxels : &Renderer::renderTerrain;
        (renderer_.*pass)(executor_.heightTexture(), camera_, gridWidth_, gridHeight_, light.azimuth,
                                light.elevation, r.width, r.height, shadowsOn, s.ambientOcclusion, s.specular,
                                shadowTex, aoTexture, vec3(light.sunColor), vec3(light.ambientColor),
                                light.intensity, maskPreview, maskPreview ? executor_.maskTexture() : 0u, fogOn,
                                fog.density, fog.heightFalloff, vec3(fog.color), fog.startDistance, fog.maxOpacity,
                                q.specularIntensity, q.specularPower, q.fresnelStrength, vec3(q.ambientSky),
                                vec3(q.ambientGround), terrainColorTexture_);
    }
    if (post) renderer_.endFrame(r.x, r.y, r.width, r.height);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, window_.framebufferWidth(), window_.framebufferHeight());
}

// In render() cache and target have the same size. A progress frame does not rebuild the cache, so
// after a resize the old picture is stretched to the new area, which is where the linear filter
// matters.
void Application::blitViewportCache(const PixelRect& r) {
    if (viewCacheFbo_ == 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, viewCacheFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, viewCacheWidth_, viewCacheHeight_, r.x, r.y, r.x + r.width, r.y + r.height,
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ++viewBlits_;
}

void Application::destroyViewportCache() {
    if (viewCacheTexture_ != 0) {
        glDeleteTextures(1, &viewCacheTexture_);
        viewCacheTexture_ = 0;
    }
    if (viewCacheFbo_ != 0) {
        glDeleteFramebuffers(1, &viewCacheFbo_);
        viewCacheFbo_ = 0;
    }
    // A size of 0 never matches a drawable area, so the next ready frame builds the cache again.
    viewCacheWidth_ = viewCacheHeight_ = 0;
}

void Application::buildTerrainColorImage() {
    // Turns the preview node's terrain type bytes into an RGB texture with one texel per cell.
    // Every early return leaves the earlier texture in place.
    const int W = worldWidth_, H = worldHeight_;
    if (W <= 0 || H <= 0) return;
    const GraphNode* node = ui_.graph.findNode(ui_.getPreviewNodeId());
    if (!node) return;
    const ByteBuffer& bytes = node->streamOutputs.textures;
    // The bytes are read row by row with the world's width, so a buffer that does not hold exactly
    // W x H cells cannot be used.
    if (!bytes || bytes->empty() || bytes->size() != static_cast<std::size_t>(W) * H) return;
    // Without a map's terrain types (standalone) every entry of the colour
    // table would be black: leave the ground to the renderer's neutral colour.
    const std::vector<TerrainTypeInfo>& types = terrainTypes_.empty() ? ui_.terrainTypeList : terrainTypes_;
    if (types.empty()) return;
    const bool sizeChanged = terrainColorTexWidth_ != W || terrainColorTexHeight_ != H;
    // This runs on every viewport redraw; the same source at the same size needs no new image.
    if (bytes == terrainColorSource_ && terrainColorTexture_ != 0 && !sizeChanged) return;
    terrainColorSource_ = bytes;

    // Maps a type byte to its colour, packed as red, green, blue from the high byte down. Ordinals
    // outside 0 to 255 are skipped, and bytes without a type stay black.
    std::array<std::uint32_t, 256> table{};
    for (const TerrainTypeInfo& t : types)
        if (t.ordinal >= 0 && t.ordinal <= 255) table[static_cast<std::size_t>(t.ordinal)] = t.rgb;

    // Custom terrains are coloured at their absolute block positions: the
    // grid's corner is the smallest downloaded tile in each direction.
    std::int64_t originX = 0, originZ = 0;
    if (!worldTiles_.empty()) {
        std::int32_t mx = worldTiles_.front().x, mz = worldTiles_.front().y;
        for (const TileData& t : worldTiles_) {
            mx = std::min(mx, t.x);
            mz = std::min(mz, t.y);
        }
        // Widened to 64 bits before multiplying, so distant tiles don't overflow. With tiles of
        // 128 blocks, a smallest x of -3 puts the origin at -384.
        originX = std::int64_t(mx) * tileSize_;
        originZ = std::int64_t(mz) * tileSize_;
    }
    const bool useResolver = resolver_.hasDefinitions();

    terrainColorImage_.assign(static_cast<std::size_t>(W) * H * 3, 0);
    const std::vector<std::uint8_t>& src = *bytes;
    for (std::size_t i = 0; i < src.size(); ++i) {
        const std::uint8_t b = src[i];
        // Cells of value 255 take no colour and keep the black that assign() gave them.
        if (b == 255) continue;
        std::uint32_t c = table[b];
        if (useResolver) {
            // A cell without a preview height is resolved as if it were at height 64.
            const float h = previewHeightData_ && i < previewHeightCount_ ? previewHeightData_[i] : 64.0f;
            // Cells are stored row by row: with W = 1000, index 2500 is column 500 of row 2.
            const std::int64_t j = static_cast<std::int64_t>(i % static_cast<std::size_t>(W));
            const std::int64_t row = static_cast<std::int64_t>(i / static_cast<std::size_t>(W));
            c = resolver_.resolveColor(b, static_cast<float>(originX + j), static_cast<float>(originZ + row), h, c);
        }
        // Splits the packed colour: 0x336699 becomes 0x33, 0x66 and 0x99.
        terrainColorImage_[i * 3 + 0] = static_cast<std::uint8_t>(c >> 16);
        terrainColorImage_[i * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
        terrainColorImage_[i * 3 + 2] = static_cast<std::uint8_t>(c);
    }
    // A new world size needs a new texture of that size.
    if (terrainColorTexture_ != 0 && sizeChanged) deleteTexture(terrainColorTexture_);
    if (terrainColorTexture_ == 0) {
        glGenTextures(1, &terrainColorTexture_);
        glBindTexture(GL_TEXTURE_2D, terrainColorTexture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Only reserves the storage; the rows follow in uploadTerrainColorRows, both for a new and
        // for an existing texture.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, W, H, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        terrainColorTexWidth_ = W;
        terrainColorTexHeight_ = H;
    } else {
        glBindTexture(GL_TEXTURE_2D, terrainColorTexture_);
    }
    uploadTerrainColorRows(W, H);
    glBindTexture(GL_TEXTURE_2D, 0);
    redrawViewport_ = true;
}

// Expects the target texture to be bound and terrainColorImage_ to hold width x height x 3 bytes.
void Application::uploadTerrainColorRows(int width, int height) {
    // Rows of three bytes per cell are not 4-byte aligned for odd widths.
    GLint oldAlign = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlign);
    // With the usual alignment of 4, GL would read a row of 5 cells as 16 bytes instead of 15 and
    // skew the picture. The old value is restored afterwards because it is global GL state.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Uploads in bands of at most 1024 rows: 2500 rows go up as 1024, 1024 and 452.
    for (int y0 = 0; y0 < height; y0 += 1024) {
        const int rows = std::min(1024, height - y0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, width, rows, GL_RGB, GL_UNSIGNED_BYTE,
                        terrainColorImage_.data() + static_cast<std::size_t>(y0) * width * 3);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlign);
}

// Gathers the light, fog, shading, settings and camera values that decide the picture. redrawTest
// notices a change only through this hash, so a new value that affects the viewport has to be
// added here or set redrawViewport_ itself.
std::uint64_t Application::computeRenderStateHash() const {
    RenderStateInputs in;
    const LightSettings& l = ui_.appliedLight;
    in.lightAzimuth = l.azimuth;
    in.lightElevation = l.elevation;
    in.light = {l.sunColor[0],     l.sunColor[1],     l.sunColor[2], l.ambientColor[0],
                l.ambientColor[1], l.ambientColor[2], l.intensity,   static_cast<float>(l.presetIndex)};
    in.sky = ui_.skyEnabled;
    const FogSettings& f = ui_.appliedFog;
    in.fogWindow = f.enabled;
    in.fog = {f.density, f.heightFalloff, f.color[0], f.color[1], f.color[2], f.startDistance, f.maxOpacity};
    const ShadingSettings& q = ui_.appliedShading;
    in.quality = {q.specularIntensity, q.specularPower, q.fresnelStrength, q.ambientSky[0],   q.ambientSky[1],
                  q.ambientSky[2],     q.ambientGround[0], q.ambientGround[1], q.ambientGround[2]};
    in.fieldOfView = ui_.fieldOfView;
    const AppSettings& s = const_cast<UIManager&>(ui_).getSettings()[0];
    in.flags = {s.shadows, s.ambientOcclusion, s.antiAliasing, s.fog, s.specular, s.atmosphere, s.voxelMode};
    in.view = camera_.viewMatrix();
    in.projection = camera_.projectionMatrix();
    // The prefix selects the free function; without it the member of the same name would be found
    // instead.
    return orvane::computeRenderStateHash(in);
}

// Draws one frame from inside a graph run. The scene itself is not rendered; the cached picture
// stands in for it while the interface and overlay are drawn anew.
void Application::renderProgressFrame() {
    renderer_.clear();
    const PixelRect r = scaledViewport();
    if (viewCacheFbo_ != 0 && r.width > 0 && r.height > 0) blitViewportCache(r);

    // The interface is drawn but gets no mouse or keyboard input while a run
    // holds the graph: no node or link can be removed under the run, and no
    // further run or export can start from inside this one.
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    ImGuiConfigFlags savedFlags = 0;
    if (ctx) {
        ImGuiIO& io = ImGui::GetIO();
        savedFlags = io.ConfigFlags;
        io.ConfigFlags |= ImGuiConfigFlags_NoMouse;
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
        // Keys held when the run began would otherwise still count as pressed. Modifiers and typed
        // characters are dropped for the same reason.
        std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
        io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
        io.InputQueueCharacters.resize(0);
    }
    ui_.beginFrame();
    ui_.draw(window_.width(), window_.height());
    if (busy_ && !processingLabel_.empty()) drawProcessingOverlay();
    if (state_ == AppState::Connecting || state_ == AppState::Loading) drawLoadingOverlay();
    ui_.endFrame();
    // Puts back the flags from before this frame, so mouse and keyboard navigation work again in
    // the next normal frame.
    if (ctx) ImGui::GetIO().ConfigFlags = savedFlags;

    window_.swapBuffers();
    // Window callbacks can fire here in the middle of a run.
    window_.pollEvents();
    ++progressFrames_;
    progressFrameStatus_ = ui_.statusMessage();
}

// The window is 16 units larger than the text in each direction and shares its centre with the
// viewport: a text of 100 x 14 gets a window of 116 x 30.
void Application::drawCenteredOverlay(const char* id, const std::string& text) {
    if (!ImGui::GetCurrentContext()) return;
    const Rect r = ui_.viewportRect(window_.width(), window_.height());
    const ImVec2 c(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    const ImVec2 s = ImGui::CalcTextSize(text.c_str());
    ImGui::SetNextWindowPos(ImVec2(c.x - s.x / 2 - 8, c.y - s.y / 2 - 8));
    ImGui::SetNextWindowSize(ImVec2(s.x + 16, s.y + 16));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs |
                                   ImGuiWindowFlags_NoNav;
    // The text is passed as an argument to "%s", so a percent sign in a layer or node name is not
    // read as a format. ImGui needs the End() below even when Begin() returns false.
    if (ImGui::Begin(id, nullptr, flags)) ImGui::TextColored(ImVec4(1, 1, 1, 1), "%s", text.c_str());
    ImGui::End();
    ImGui::PopStyleColor(2);
}

void Application::drawProcessingOverlay() {
    // Counted from the last change of the label, not from the start of the run.
    const int dots = overlayDotCount(glfwGetTime() - processingStart_);
    drawCenteredOverlay("##processingOverlay", "Processing " + processingLabel_ + std::string(dots, '.'));
}

void Application::drawLoadingOverlay() {
    drawCenteredOverlay("##loadingOverlay", loaderStatusText_.empty() ? "Scanning the map..." : loaderStatusText_);
}

// ---------------------------------------------------------------- shutdown

void Application::publishShutdownKeys() {
    if (!settingsRead_) return;
    ShutdownKeys keys;
    keys.cameraSpeed = camera_.speed();
    // Once the interface is no longer initialized, the remembered window visibility is used
    // instead.
    keys.windows = ui_.isInitialized() ? ui_.getWindowVisibility() : windowVisibility_;
    keys.exportHeightmap = exportHeightmap_;
    keys.exportTextures = exportTextures_;
    keys.exportFrost = exportFrost_;
    processShutdownKeys().publish(keys);
}

// Through the copy a console handler writes from, so the two writes never
// overlap.
void Application::writeShutdownSettings() {
    if (!settingsRead_) return;
    publishShutdownKeys();
    processShutdownKeys().write(settings::kFileName);
}

// Takes things down in the reverse order of their needs: settings while the interface can still be
// asked, the loader and connection next, then GL objects, and the window last.
void Application::shutdown() {
    writeShutdownSettings();
    // Written for the last time: a console handler that comes later finds
    // nothing of this application's to write.
    processShutdownKeys().clear();
    // A download still running is cancelled and its thread joined.
    if (loader_) {
        loader_->cancel();
        loader_.reset();
    }
    // While the window and the interface still exist, so the short wait for
    // the server's goodbye keeps drawing frames.
    client_.disconnect();
    // GL objects exist only with a window (and its context).
    if (window_.handle()) {
        // The mesh is cleared before its buffers are deleted, and all GL objects go before
        // window_.destroy() takes the context away.
        renderer_.clearVoxelMesh();
        releaseVoxelBuffers();
        deleteTexture(terrainColorTexture_);
        terrainColorSource_.reset();
        destroyViewportCache();
        // State slots are dropped while the executor still has its GPU resources.
        for (GraphNode& n : ui_.graph.nodes) n.stateSlot.reset();
        gpuVoxelBuilder_.shutdown();
        executor_.releaseGpuResources();
        if (ui_.isInitialized()) ui_.shutdown();
        renderer_.shutdown();
    } else if (ui_.isInitialized()) {
        ui_.shutdown();
    }
    // Removed only after the disconnect above, which uses it to draw frames, and before the window
    // those frames need is gone.
    client_.setWaitHook({});
    platform::watchSessionEnd(nullptr, nullptr);
    window_.destroy();
    cleanupNetworking();
}

}  // namespace orvane
