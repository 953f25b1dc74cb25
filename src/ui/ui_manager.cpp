/*
 * Runs the immediate-mode interface from start to finish: it sets up the ImGui context and the
 * node graph, brackets a frame, lays out the panels and hands the user's choices to the
 * application. A frame runs beginFrame, draw, endFrame; init comes before and shutdown after.
 * Widgets raise flags during draw, which the caller collects through the consume and take methods,
 * while the setters push values the other way. GL objects of closed editor windows pass through
 * retiredGl_ so that they outlive the draw data still naming them. The window layout is read in
 * init, corrected in the first draw and written back from endFrame and teardown.
 */
#include "ui/ui_manager.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "app/core/logger.h"
#include "nodes/heightmap_data.h"
#include "platform/file_dialog.h"
#include "platform/stored_file.h"
#include "ui/editor_gl.h"

namespace orvane {

UIManager::UIManager() = default;

// Does nothing more if shutdown() ran before. Otherwise the GLFW window and its GL context must
// still exist here, because teardown releases GL objects.
UIManager::~UIManager() { teardown(); }

bool UIManager::init(GLFWwindow* window) {
    // With a null window the caller must already have made an ImGui context current: GetIO below
    // needs one. The backends, the fonts' scale and the layout file are then left alone, and
    // ownsContext_ is not set.
    if (window) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ownsContext_ = true;
    }
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    if (window) {
        // The library would write its file by path, through a link; the
        // layout is kept through loadLayout and saveLayout instead.
        io.IniFilename = nullptr;
        // Has to follow CreateContext, since the records go into the context, and come before the
        // first window is made, since a window takes its record on creation.
        loadLayout();
    }
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 6.0f;
    style.FrameRounding = 4.0f;
    style.GrabRounding = 4.0f;
    style.ScrollbarRounding = 2.0f;

    if (window) {
        // Passing true installs the backend's GLFW callbacks, which chain to those already set on
        // the window. A callback set later with a plain glfwSet call would replace them and cut
        // ImGui off from that input.
        ImGui_ImplGlfw_InitForOpenGL(window, true);
        ImGui_ImplOpenGL3_Init("#version 430");

        int w = 0, h = 0, fw = 0, fh = 0;
        glfwGetWindowSize(window, &w, &h);
        glfwGetFramebufferSize(window, &fw, &fh);
        // Framebuffer pixels per window unit, for instance 2560 / 1280 = 2. A window without width
        // gives 1 instead of a division by zero.
        const float ratio = w < 1 ? 1.0f : static_cast<float>(fw) / static_cast<float>(w);
        float sx = 1.0f, sy = 1.0f;
        glfwGetWindowContentScale(window, &sx, &sy);
        // Platforms report scaling in different ways, so the larger value counts: a content scale
        // of 1.5 with a ratio of 1 gives 1.5. The next line keeps the font from shrinking below
        // its normal size.
        const float scale = std::max(sx, ratio);
        io.FontGlobalScale = scale > 1.0f ? scale : 1.0f;
    }

    window_ = window;
    initialized_ = true;

    // A failure is logged and init goes on, so the rest of the interface still works without file
    // dialogs.
    if (filedialog::init() != filedialog::Result::Okay)
        logError("UIManager: NFD_Init() failed - file dialogs may not work");

    nodeEditor_.createEditorContext();
    // Both callbacks capture this, so the object must stay at its address for as long as the node
    // editor can call them.
    nodeEditor_.setOnGraphChanged([this] { onGraphChanged(); });
    nodeEditor_.setOnNodeDeleted([this](uint64_t id) { onNodeDeleted(id); });

    // The graph and the editor's record of its nodes are emptied together, so that no state of an
    // earlier node is left for a new one.
    graph.clear();
    nodeEditor_.forgetAllNodes();
    graph.createNode(ActionInput, glm::vec2(200.0f, 100.0f));

    // The id 0 stands for "none found". The first ActionInput node wins, and the first node of the
    // graph is the fallback.
    uint64_t preview = 0;
    for (const GraphNode& n : graph.nodes)
        if (n.typeId == ActionInput) {
            preview = n.id;
            break;
        }
    if (preview == 0 && !graph.nodes.empty()) preview = graph.nodes.front().id;
    nodeEditor_.setPreviewNode(preview);
    return true;
}

void UIManager::initPresets(const std::string& baseDirectory) {
    presetBaseDirectory_ = baseDirectory;
    presetStore_.init(baseDirectory);
}

void UIManager::beginFrame() {
    // Covers objects retired since the last frame. When the context belongs to someone else this
    // is the regular release point, since endFrame then skips its own.
    retiredGl_.release();
    if (!ownsContext_) return;
    // Both backends go before ImGui::NewFrame, which reads the display size, time step and input
    // they provide.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
}

void UIManager::endFrame() {
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    // ImGui reports -FLT_MAX deltas while the mouse position is unknown.
    float len = 0.0f;
    if (d.x > -1e30f && d.y > -1e30f) len = std::sqrt(d.x * d.x + d.y * d.y);
    // Updated in each endFrame, also with a length of 0, so that the smoothed speed follows a
    // resting mouse too. The factor computed here serves the widgets of the next frame.
    dragSpeedFactor_ = updateDragSpeed(smoothedMouseSpeed_, len);

    // Capture needs both a widget that reported a value drag in this frame and the left button
    // held, so releasing the button frees the cursor even if the widget still reports a drag.
    const bool wanted = valueDragging_ && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    if (wanted != cursorCaptured_) {
        // The disabled cursor is hidden and moves without bounds, so a drag does not stop at the
        // screen edge. The mode is set on a change only, not in each frame.
        if (window_) glfwSetInputMode(window_, GLFW_CURSOR, wanted ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
        cursorCaptured_ = wanted;
    }
    // Cleared for the next frame: a widget has to raise it again in each frame of its drag, and
    // one that is no longer drawn lets go of the cursor by itself.
    valueDragging_ = false;
    if (ownsContext_) {
        if (ImGui::GetIO().WantSaveIniSettings) saveLayout();
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // Comes after rendering because the draw data may still name a texture whose window was
        // closed earlier in this frame.
        retiredGl_.release();
    }
}

void UIManager::shutdown() { teardown(); }

void UIManager::teardown() {
    // Lets shutdown() and the destructor both call this; the second call returns here. It also
    // covers an object whose init never ran.
    if (!initialized_) return;
    initialized_ = false;
    // Comes first, while the GL context and the node editor still exist.
    releaseEditorWindows();
    nodeEditor_.destroyEditorContext();
    filedialog::quit();
    if (ownsContext_) {
        // The last chance to keep the layout: the window records go with DestroyContext below. The
        // backends are shut down before the context because their state hangs on it.
        saveLayout();
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        ownsContext_ = false;
    }
    window_ = nullptr;
}

namespace {
constexpr const char* kLayoutFile = "imgui.ini";
}

void UIManager::restoreLayout(std::string_view file) {
    const std::string name = std::string("UIManager: ") + kLayoutFile;
    // The library is given the filtered text, not the file as read; the counts tell what was left
    // out.
    const LayoutText layout = layoutForLibrary(file);
    if (layout.dropped > 0 || layout.windowsCut > 0) {
        // With dropped = 1 and windowsCut = 3 the line reads "left out 1 section of kinds this
        // tool does not write and the oldest 3 windows", followed by the limit.
        std::string line = name + ": left out";
        if (layout.dropped > 0)
            line += " " + std::to_string(layout.dropped) + (layout.dropped == 1 ? " section" : " sections") +
                    " of kinds this tool does not write";
        if (layout.dropped > 0 && layout.windowsCut > 0) line += " and";
        if (layout.windowsCut > 0)
            line += " the oldest " + std::to_string(layout.windowsCut) + " windows (at most " +
                    std::to_string(kMaxLayoutWindows) + " are kept)";
        logInfo(line);
    }
    // The positions are not checked yet: the work area is known only once the menu bar is drawn,
    // so the flag below leaves that to the next draw().
    ImGui::LoadIniSettingsFromMemory(layout.text.data(), layout.text.size());
    layoutToPlace_ = true;
}

namespace {

// Moves every window record restored from the layout file that lies out of
// sight of the main viewport's work area (saved on a larger or another
// screen, or a damaged file) back into it, before a window is made from
// it. The library keeps a movable window in sight by itself, but not a
// window that sizes itself to its content, as the tool windows do, so
// such a window would open out of sight at every start. "In sight" is the
// library's own rule: at least its padding of the window lies inside.
// Returns how many were moved.
int bringRestoredWindowsIntoView() {
    ImGuiContext& g = *GImGui;
    // The work area as this frame builds it: below the main menu bar once
    // that is drawn, also in the first frame.
    const ImRect work = static_cast<ImGuiViewportP*>(ImGui::GetMainViewport())->GetBuildWorkRect();
    // Without a work area, as for a minimised window, there is nothing to place the records
    // against.
    if (work.GetWidth() <= 0.0f || work.GetHeight() <= 0.0f) return 0;
    const ImVec2 lo = work.Min, hi = work.Max;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 pad(std::max(style.DisplayWindowPadding.x, style.DisplaySafeAreaPadding.x),
                     std::max(style.DisplayWindowPadding.y, style.DisplaySafeAreaPadding.y));
    int moved = 0;
    // The records vary in length, as each is followed by its window's name, so they are walked
    // with next_chunk, which gives null after the last.
    for (ImGuiWindowSettings* s = g.SettingsWindows.begin(); s; s = g.SettingsWindows.next_chunk(s)) {
        const ImVec2 pos(s->Pos.x, s->Pos.y);
        // A negative size from a damaged file counts as 0, so that it cannot turn the edges around
        // in the tests below.
        const ImVec2 size(std::max<float>(s->Size.x, 0.0f), std::max<float>(s->Size.y, 0.0f));
        // With a left edge of 0 and a padding of 19, a window 400 wide at x = -390 ends at 10 and
        // is out of sight; at x = -380 it ends at 20 and stays where it is.
        const bool inSight = pos.x + size.x >= lo.x + pad.x && pos.x <= hi.x - pad.x &&
                             pos.y + size.y >= lo.y + pad.y && pos.y <= hi.y - pad.y;
        if (inSight) continue;
        // Wholly inside when it fits, else from the work area's top left.
        const float x = std::max(lo.x, std::min(pos.x, hi.x - size.x));
        // For a work area from y = 20 to 1080, a window 300 high saved at 1500 goes to 1080 - 300
        // = 780. One 1200 high would get -120 and is raised to 20, which keeps its top reachable.
        // The outer max must therefore come last.
        const float y = std::max(lo.y, std::min(pos.y, hi.y - size.y));
        s->Pos = ImVec2ih(static_cast<short>(x), static_cast<short>(y));
        ++moved;
    }
    return moved;
}

}  // namespace

// Whatever the outcome, the program starts: without a readable file the library's default layout
// stays in force.
void UIManager::loadLayout() {
    std::string text, why;
    const std::string name = std::string("UIManager: ") + kLayoutFile;
    switch (platform::readRegularFile(kLayoutFile, text, why, platform::LinkRule::Refuse, kMaxLayoutFileBytes)) {
        case platform::ReadStatus::Ok:
            restoreLayout(text);
            break;
        // The normal case at a first start, so nothing is logged.
        case platform::ReadStatus::Missing:
            break;
        // layoutKept_ stays unset here, unlike in the two cases below, so saveLayout still tries
        // to write.
        case platform::ReadStatus::NotRegular:
            logInfo(name + " not read (" + why + "): default window layout");
            break;
        case platform::ReadStatus::Failed:
        case platform::ReadStatus::TooLarge:
            // It may hold a layout the user keeps; it is not replaced.
            layoutKept_ = true;
            logError(name + " not read (" + why + "): default window layout, the file is left as it is");
            break;
    }
}

void UIManager::saveLayout() {
    ImGuiIO& io = ImGui::GetIO();
    // With IniFilename null the library leaves this flag for the application to clear; otherwise
    // endFrame would save again in each frame. It is cleared before the early return so that a
    // kept file also ends the request.
    io.WantSaveIniSettings = false;
    if (layoutKept_) return;
    std::size_t size = 0;
    // The text belongs to the ImGui context and lasts until its next save, so it is not freed
    // here.
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    // The callback tells whether a window of that name exists in this session. The name is copied
    // because the lookup needs a terminated string, which a view does not promise.
    const LayoutText layout = layoutToStore(std::string_view(text, size), [](std::string_view name) {
        return ImGui::FindWindowByName(std::string(name).c_str()) != nullptr;
    });
    // Logged once, since a layout over the limit would otherwise repeat the line at each save.
    if (layout.windowsCut + layout.dropped > 0 && !layoutCutLogged_) {
        layoutCutLogged_ = true;
        logInfo(std::string("UIManager: ") + kLayoutFile + ": left out the oldest " +
                std::to_string(layout.windowsCut + layout.dropped) +
                (layout.windowsCut + layout.dropped == 1 ? " window" : " windows") + ", to stay within " +
                std::to_string(kMaxLayoutFileBytes) + " bytes");
    }
    std::string why;
    // After a failure the next try comes with the next layout change or at teardown, as the save
    // request was already cleared.
    if (!platform::replaceFile(kLayoutFile, layout.text, why))
        logError(std::string("UIManager: ") + kLayoutFile + " not written, the file was left as it is: " + why);
}

// ---- Frame ----

void UIManager::draw(int W, int H) {
    // Compared at the end of draw, so the menu and the windows' own close buttons are noticed
    // alike. A change through setWindowVisibility between two draws raises no flag.
    const bool wasSettings = showSettings_, wasLight = showLight_, wasCamera = showCamera_, wasFog = showFog_;
    nodeEditor_.setStandalone(standalone);

    // Drawn first because the bar takes its strip off the work area that the placement below
    // measures.
    drawMainMenu();
    if (layoutToPlace_) {  // before any window below is made from its record
        layoutToPlace_ = false;
        if (const int moved = bringRestoredWindowsIntoView())
            logInfo(std::string("UIManager: ") + kLayoutFile + ": moved " + std::to_string(moved) +
                    (moved == 1 ? " window" : " windows") + " out of sight back onto the screen");
    }

    const Layout layout = computeLayout(H, editorHeight);
    // The height that came out of the layout is written back, so the splitter drags from what is
    // on screen. Its change to editorHeight takes effect in the next frame, since this frame's
    // positions are already fixed.
    editorHeight = layout.editorHeight;

    drawPalette(Layout::kMenuBarHeight, layout.panelHeight);
    drawProperties(Layout::kMenuBarHeight, layout.panelHeight, W);
    drawSplitter(layout.splitterTop, layout.editorUpperBound, W);
    drawNodeEditorHost(layout.splitterTop + Layout::kSplitterHeight, W, H);
    drawStatusBar(W, H);

    if (showSettings_) drawSettingsWindow();
    if (showLight_) drawLightWindow();
    if (showFog_) drawFogWindow();
    if (showCamera_) drawCameraWindow();

    drawBrushExportDialog();
    drawMaskEditors();
    drawMountainEditors();
    if (deleteConfirmOpen_) drawDeletePresetConfirm();
    if (overwriteConfirmOpen_) drawOverwritePresetConfirm();

    if (wasSettings != showSettings_ || wasLight != showLight_ || wasCamera != showCamera_ || wasFog != showFog_)
        visibilityChanged_ = true;
}

// The entries only raise flags or open windows; the work happens elsewhere. The shortcut texts are
// mere labels, as MenuItem does not listen for the keys.
void UIManager::drawMainMenu() {
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("File")) {
        if (ImGui::MenuItem("Export", "Ctrl+E")) exportRequested_ = true;
        if (ImGui::MenuItem("Export as Brush...")) exportBrushRequested = true;
        ImGui::Separator();
        if (ImGui::MenuItem("Exit", "Alt+F4")) exitRequested_ = true;
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Settings")) {
        if (ImGui::MenuItem("Open Settings")) showSettings_ = true;
        ImGui::Separator();
        if (ImGui::MenuItem("Light")) showLight_ = true;
        if (ImGui::MenuItem("Fog")) showFog_ = true;
        if (ImGui::MenuItem("Camera")) showCamera_ = true;
        ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
}

void UIManager::drawSplitter(float splitterTop, float upperBound, int W) {
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::SetNextWindowPos(ImVec2(0.0f, splitterTop));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(W), Layout::kSplitterHeight));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.25f, 0.25f, 0.25f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    // The strip is thinner than a window's minimum size.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    ImGui::Begin("##Splitter", nullptr, flags);
    ImGui::InvisibleButton("##splitter_drag", ImVec2(ImGui::GetContentRegionAvail().x, Layout::kSplitterHeight));
    // The button stays active while held, even when the mouse leaves the thin strip. The panel
    // lies below it, so moving up enlarges it: 300 with a delta of -10 becomes 310. upperBound
    // must not be less than kMinEditorHeight, as std::clamp needs ordered bounds.
    if (ImGui::IsItemActive())
        editorHeight = std::clamp(editorHeight - ImGui::GetIO().MouseDelta.y, Layout::kMinEditorHeight, upperBound);
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    ImGui::End();
    // The counts must match the two style variables and one colour pushed above, or the styles
    // leak into later windows.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

void UIManager::drawNodeEditorHost(float top, int W, int H) {
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::SetNextWindowPos(ImVec2(0.0f, top));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(W), (static_cast<float>(H) - Layout::kStatusBarHeight) - top));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    const bool visible = ImGui::Begin("##NodeEditorHost", nullptr, flags);
    // Popped right after Begin, which has already taken the padding, so that popups and child
    // windows opened inside keep the normal one.
    ImGui::PopStyleVar();
    if (visible) {
        nodeEditor_.draw(graph);
        // The whole host is the drop target of the palette's drags.
        const ImVec2 min = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        if (ImGui::BeginDragDropTargetCustom(ImRect(min, ImVec2(min.x + size.x, min.y + size.y)),
                                             ImGui::GetID("##NodeEditorHostDrop"))) {
            if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("NODE_TYPE")) {
                // Only a payload of exactly one int32 type id is trusted.
                if (payload->DataSize == static_cast<int>(sizeof(int32_t))) {
                    int32_t typeId = 0;
                    // Copied rather than cast, since the payload is an untyped buffer with no
                    // promise of alignment.
                    std::memcpy(&typeId, payload->Data, sizeof typeId);
                    nodeEditor_.createNodeAtMouse(graph, typeId);
                }
            }
            ImGui::EndDragDropTarget();
        }
    }
    // Called even when Begin returned false, as ImGui requires for a plain window.
    ImGui::End();
}

Rect UIManager::viewportRect(int W, int H) const {
    return viewportRectFor(W, H, paletteWidth, propertiesWidth, editorHeight);
}

// The order is settings, light, camera, fog, as in setWindowVisibility. Four plain bools give no
// compiler error when swapped.
void UIManager::getWindowVisibility(bool& settings, bool& light, bool& camera, bool& fog) const {
    settings = showSettings_;
    light = showLight_;
    camera = showCamera_;
    fog = showFog_;
}

WindowVisibility UIManager::getWindowVisibility() const {
    WindowVisibility v;
    getWindowVisibility(v.showSettings, v.showLight, v.showCamera, v.showFog);
    return v;
}

// The context test allows a call before init or after shutdown, when GetIO would have no context
// to read.
bool UIManager::wantCaptureMouse() const {
    return ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantCaptureMouse;
}

// ---- Requests ----

bool UIManager::consumeExitRequest() { return std::exchange(exitRequested_, false); }
// Reads and clears in one step, so a change is reported once and several changes between two calls
// count as one.
bool UIManager::consumeGraphChanged() { return std::exchange(graphChanged_, false); }
bool UIManager::consumePreviewChanged() { return nodeEditor_.consumePreviewChanged(); }
bool UIManager::consumeParamsChanged() { return std::exchange(paramsChanged_, false); }
bool UIManager::consumeSettingsApplied() { return std::exchange(settingsApplied_, false); }
bool UIManager::consumeVisibilityChanged() { return std::exchange(visibilityChanged_, false); }
bool UIManager::consumeFogApplied() { return std::exchange(fogApplied_, false); }

// Returns false and leaves nodeId untouched when nothing is pending.
bool UIManager::consumeLayerRefreshRequest(uint64_t& nodeId) {
    if (!layerRefreshRequested_) return false;
    nodeId = layerRefreshNodeId_;
    layerRefreshRequested_ = false;
    layerRefreshNodeId_ = 0;
    return true;
}

// Moving out of a shared_ptr leaves it empty, so a second call gives null until new data is set.
std::shared_ptr<HeightmapData> UIManager::takePendingHeightmapData() { return std::move(pendingHeightmap_); }

// ---- Setters ----

void UIManager::setConnectionStatus(int state, const std::string& message) {
    connectionState_ = state;
    statusMessage_ = message;
}

void UIManager::setTerrainSize(int width, int height) {
    terrainWidth_ = width;
    terrainHeight_ = height;
}

// The flag distinguishes a real position of 0, 0 from one that has not been reported yet.
void UIManager::setCameraPosition(float x, float z) {
    cameraX_ = x;
    cameraZ_ = z;
    cameraPositionSet_ = true;
}

void UIManager::setHeightRange(float minHeight, float maxHeight) {
    heightMin_ = minHeight;
    heightMax_ = maxHeight;
    heightRangeSet_ = true;
}

// Only the pointer is kept, so the camera must outlive its use here. An aspect of 0 or less, as
// from a collapsed view, becomes 1.
void UIManager::setViewCamera(Camera* camera, float aspect) {
    viewCamera_ = camera;
    viewAspect_ = aspect <= 0.0f ? 1.0f : aspect;
}

void UIManager::setFog(bool enabled, float density, float heightFalloff, const float color[3], float startDistance,
                       float maxOpacity) {
    // Held to the Fog window's ranges; a value that is no number at all
    // falls back to its default.
    const FogSettings d;
    FogSettings f;
    f.enabled = enabled;
    f.density = kFogRanges.density.hold(density, d.density);
    f.heightFalloff = kFogRanges.heightFalloff.hold(heightFalloff, d.heightFalloff);
    for (int i = 0; i < 3; ++i) f.color[i] = kFogRanges.color.hold(color[i], d.color[i]);
    f.startDistance = kFogRanges.startDistance.hold(startDistance, d.startDistance);
    f.maxOpacity = kFogRanges.maxOpacity.hold(maxOpacity, d.maxOpacity);
    appliedFog = f;
    editedFog = f;
    // What the file holds stays as it is until the user changes it; a
    // value that is no number keeps the default.
    auto stored = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    // The stored copy differs from the applied one for a finite value outside the range: it keeps
    // the value as given. NaN and infinity take the default.
    storedFog_.enabled = enabled;
    storedFog_.density = stored(density, d.density);
    storedFog_.heightFalloff = stored(heightFalloff, d.heightFalloff);
    for (int i = 0; i < 3; ++i) storedFog_.color[i] = stored(color[i], d.color[i]);
    storedFog_.startDistance = stored(startDistance, d.startDistance);
    storedFog_.maxOpacity = stored(maxOpacity, d.maxOpacity);
}

// An override of 0 means there is none. The library may itself return 0 when it cannot tell, so
// callers must cope with that.
int UIManager::hardwareThreads() const {
    if (hardwareThreadsOverride_ != 0) return hardwareThreadsOverride_;
    return static_cast<int>(std::thread::hardware_concurrency());
}

void UIManager::applySettings(const AppSettings& settings) {
    appliedSettings_ = settings;
    storedSettings_ = settings;
    // A reference to the applied copy, so the limits below leave storedSettings_ as it came in. A
    // grid resolution of 100 is applied as 256 but stays stored as 100.
    AppSettings& s = appliedSettings_;
    s.maxTerrainGridResolution = std::clamp(s.maxTerrainGridResolution, 256, 8192);
    // 0 or below means no limit; only a real limit is held to the form's range.
    if (s.fpsLimit > 0) s.fpsLimit = std::clamp(s.fpsLimit, 10, 240);
    // Remembers a usable limit even when there is none now: 5 was raised to 10 and gives 10, while
    // 0 or -1 gives 60.
    lastFpsLimit_ = s.fpsLimit > 0 ? s.fpsLimit : 60;
    // The integer choices keep their stored meaning (a voxelBuild of 2 meshes
    // on the CPU, a sample count of 3 shows as FXAA until a choice is made);
    // the sample count asked of GL and the mesher's thread count are held to
    // what the machine has where they are used.
    settingsForm_ = SettingsForm::from(s);
}

void UIManager::setWindowVisibility(bool settings, bool light, bool camera, bool fog) {
    showSettings_ = settings;
    showLight_ = light;
    showCamera_ = camera;
    showFog_ = fog;
}

void UIManager::openBrushExportDialog(int worldWidth, int worldHeight) {
    brushWidth_ = worldWidth;
    brushHeight_ = worldHeight;
    // Fixed for the life of the dialog, so repeated edits of the two sizes do not let the ratio
    // drift through rounding. A world of 2048 x 1024 gives 2.
    brushAspect_ = worldHeight < 1 ? 1.0f : static_cast<float>(worldWidth) / static_cast<float>(worldHeight);
    // Answers the menu's request, so that it does not open the dialog a second time.
    exportBrushRequested = false;
    brushDialogOpen_ = true;
}

// Reached through the node editor's callback, possibly while a frame is being drawn. Hence the GL
// objects are only retired and the records only marked closed, which leaves the window lists
// intact for any loop over them.
void UIManager::onNodeDeleted(uint64_t nodeId) {
    // The records themselves go at the next draw of their editors.
    for (MountainEditorWindow& w : mountainWindows_) {
        if (w.nodeId != nodeId) continue;
        retireWindowObjects(w);
        w.open = false;
    }
    for (DrawMaskWindow& w : maskWindows_) {
        if (w.nodeId != nodeId) continue;
        retireWindowObjects(w);
        w.open = false;
    }
    presetSelections_.erase(nodeId);
}

void UIManager::retireWindowObjects(MountainEditorWindow& w) {
    retiredGl_.retireFramebuffer(w.fbo);
    retiredGl_.retireTexture(w.texture);
}

void UIManager::retireWindowObjects(DrawMaskWindow& w) {
    retiredGl_.retireTexture(w.overlayTexture);
    retiredGl_.retireTexture(w.greyTexture);
    retiredGl_.retireFramebuffer(w.fbo);
    retiredGl_.retireTexture(w.backdropTexture);
}

// Releases at once instead of waiting for a frame, since teardown has none to follow. The GL
// context must be current.
void UIManager::releaseEditorWindows() {
    for (MountainEditorWindow& w : mountainWindows_) retireWindowObjects(w);
    for (DrawMaskWindow& w : maskWindows_) retireWindowObjects(w);
    retiredGl_.release();
}

}  // namespace orvane
