#pragma once
// The whole editor interface as one object: main menu, node palette,
// Properties panel with the parameter widgets and curve editor, the
// node-editor strip, the Settings, Light, Fog and Camera windows and the
// status bar.
//
// The interface never runs the graph, the exporters or the settings file
// itself. A user action becomes a one-shot request that the application's
// per-frame update reads through an accessor that clears it; in the other
// direction the application pushes status values in through setters.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/core/settings.h"
#include "graph/node_graph.h"
#include "graph/presets/preset_store.h"
#include "ui/editor_gl.h"
#include "ui/editor_windows.h"
#include "ui/canvas/node_editor.h"
#include "ui/ui_types.h"
#include "worldpainter/wp_types.h"

struct GLFWwindow;

namespace orvane {

class Camera;
class Renderer;
struct HeightmapData;

class UIManager {
public:
    UIManager();
    ~UIManager();
    UIManager(const UIManager&) = delete;
    UIManager& operator=(const UIManager&) = delete;

    // ---- Lifecycle ----
    // Creates the GUI context and its GLFW and OpenGL 3 backends for the
    // window, starts the file dialogs and the node-editor context, installs
    // the graph hooks and seeds the graph with one "Input" node.
    // With a null window the interface draws into the ImGui context that is
    // current (no backends, no cursor changes): used by headless tests.
    bool init(GLFWwindow* window);
    void initPresets(const std::string& baseDirectory);
    // Deletes the GL objects of windows closed in the previous frame (its
    // draw data has been rendered by now), then starts the GUI frame.
    void beginFrame();
    void draw(int framebufferWidth, int framebufferHeight);
    // Drag speed factor, cursor capture, then the GUI's draw data.
    void endFrame();
    void shutdown();

    // Hands the layout file's text (imgui.ini) to the library: only the
    // window sections the tool writes, and windows restored out of sight
    // are brought back onto the screen at the next draw.
    void restoreLayout(std::string_view file);

    // ---- Queries ----
    Rect viewportRect(int framebufferWidth, int framebufferHeight) const;
    uint64_t getPreviewNodeId() const { return nodeEditor_.previewNodeId(); }
    uint64_t getSelectedNodeId() const { return nodeEditor_.selectedNodeId(); }
    AppSettings* getSettings() { return &appliedSettings_; }
    // What "settings.json" should hold: the values as read, with only the
    // fields the user changed in the Settings form replaced. The applied copy
    // may differ where a stored value is held to a usable range.
    const AppSettings& settingsToStore() const { return storedSettings_; }
    // The same for the fog: the values as read, with only the fields the
    // user changed in the Fog window replaced.
    const FogSettings& fogToStore() const { return storedFog_; }
    float getLightAzimuth() const { return appliedLight.azimuth; }
    float getLightElevation() const { return appliedLight.elevation; }
    void getWindowVisibility(bool& settings, bool& light, bool& camera, bool& fog) const;
    WindowVisibility getWindowVisibility() const;
    bool wantCaptureMouse() const;
    bool isExportRequested() const { return exportRequested_; }

    // ---- One-shot requests (each accessor clears its request) ----
    void clearExportRequest() { exportRequested_ = false; }
    bool consumeExitRequest();
    bool consumeGraphChanged();
    bool consumePreviewChanged();
    bool consumeParamsChanged();
    bool consumeSettingsApplied();
    bool consumeVisibilityChanged();
    bool consumeFogApplied();
    bool consumeLayerRefreshRequest(uint64_t& nodeId);
    // What the layer source's "Refresh" button asks for.
    void requestLayerRefresh(uint64_t nodeId) {
        layerRefreshRequested_ = true;
        layerRefreshNodeId_ = nodeId;
    }
    std::shared_ptr<HeightmapData> takePendingHeightmapData();
    // The "Export as Brush" dialog's choice, once.
    std::optional<BrushExportRequest> takeBrushExportRequest();

    // ---- Setters ----
    void setConnectionStatus(int state, const std::string& message);
    void setTerrainSize(int width, int height);
    void setCameraPosition(float x, float z);
    void setHeightRange(float minHeight, float maxHeight);
    void setViewCamera(Camera* camera, float aspect);
    void setFog(bool enabled, float density, float heightFalloff, const float color[3], float startDistance,
                float maxOpacity);
    void applySettings(const AppSettings& settings);
    void setWindowVisibility(bool settings, bool light, bool camera, bool fog);
    void openBrushExportDialog(int worldWidth, int worldHeight);
    void markMaskPreviewsDirty();
    // Render the editor windows' canvases into their framebuffers; called
    // before the interface frame with the preview heights and world size.
    void renderMountainPreviews(Renderer& renderer, unsigned heightTexture, int width, int height);
    void renderMaskPreviews(Renderer& renderer, unsigned heightTexture, int width, int height);

    // ---- Hooks the node canvas fires ----
    void onGraphChanged() { graphChanged_ = true; }
    void onNodeDeleted(uint64_t nodeId);

    // ---- Drawing (called from draw; public for tests) ----
    void drawPalette(float top, float height);
    void drawProperties(float top, float height, int framebufferWidth);
    void drawParamWidgets(int typeId, ParamMap& params, StringParamMap& stringParams, CurveMap* curveParams);
    bool dragFloat(const char* label, float* value, float speed, float minValue, float maxValue,
                   const char* format);
    void drawSettingsWindow();
    void drawLightWindow();
    void drawFogWindow();
    void drawCameraWindow();
    void drawStatusBar(int framebufferWidth, int framebufferHeight);
    void drawPresetBar(int typeId, GraphNode& node);
    void drawDeletePresetConfirm();
    void drawOverwritePresetConfirm();
    void drawMaterialList(ParamMap& params);
    void drawBrushExportDialog();
    void drawMountainEditors();
    void drawMaskEditors();

    // ---- Editor windows ----
    // Re-shows the node's window or opens a new one (Mountain nodes only).
    void openMountainEditor(uint64_t nodeId);
    // The same for a Draw node's mask editor.
    void openMaskEditor(uint64_t nodeId);
    // Open windows in opening order. The application reads and clears their
    // change flags (canvasChanged, controlsChanged; changed) after the frame.
    std::vector<MountainEditorWindow>& mountainEditorWindows() { return mountainWindows_; }
    std::vector<DrawMaskWindow>& maskEditorWindows() { return maskWindows_; }

    // ---- Presets ----
    PresetStore& presetStore() { return presetStore_; }
    // The node's preset choice, or null when the bar never showed it.
    const PresetSelection* presetSelection(uint64_t nodeId) const;
    bool deletePresetConfirmOpen() const { return deleteConfirmOpen_; }
    bool overwritePresetConfirmOpen() const { return overwriteConfirmOpen_; }
    bool presetSaveAsOpen() const { return saveAsOpen_; }
    const char* presetNameBuffer() const { return presetName_; }
    // What the bar shows after a save that failed, with the reason; empty
    // once a save succeeded or another node is shown.
    const std::string& presetSaveError() const { return presetSaveError_; }

    // ---- State the application reads and writes directly ----
    NodeGraph graph;
    NodeEditor& nodeEditor() { return nodeEditor_; }
    const NodeEditor& nodeEditor() const { return nodeEditor_; }

    bool standalone = false;
    std::vector<LayerInfo> layerList;
    std::vector<TerrainTypeInfo> terrainTypeList;
    std::vector<AnnotationColor> annotationColorList;

    bool skyEnabled = true;
    LightSettings appliedLight;
    LightSettings editedLight;
    FogSettings appliedFog = initialFogSettings();
    FogSettings editedFog = initialFogSettings();
    ShadingSettings appliedShading;
    ShadingSettings editedShading;
    float fieldOfView = 45.0f;

    // File > "Export as Brush...": read by the update, which then calls
    // openBrushExportDialog.
    bool exportBrushRequested = false;
    // World size for the editor windows, written by the update each frame.
    int editorTerrainWidth = 0;
    int editorTerrainHeight = 0;

    // Layout state (framebuffer pixels).
    float paletteWidth = 180.0f;
    float propertiesWidth = 350.0f;
    float editorHeight = 300.0f;

    // Status bar.
    int connectionState() const { return connectionState_; }
    const std::string& statusMessage() const { return statusMessage_; }

    // Drag widgets.
    float dragSpeedFactor() const { return dragSpeedFactor_; }
    bool valueDragActive() const { return valueDragging_; }
    const SettingsForm& settingsForm() const { return settingsForm_; }
    SettingsForm& settingsForm() { return settingsForm_; }
    // The Settings window's "Apply".
    void applySettingsForm();
    // What the Fog window's "Apply" does.
    void applyFogWindow();
    Camera* viewCamera() const { return viewCamera_; }
    float viewAspect() const { return viewAspect_; }
    bool isInitialized() const { return initialized_; }
    // Brush export dialog.
    bool brushDialogOpen() const { return brushDialogOpen_; }
    int brushFormat() const { return brushFormat_; }
    int brushWidth() const { return brushWidth_; }
    int brushHeight() const { return brushHeight_; }
    float brushAspect() const { return brushAspect_; }

    // Machine's hardware thread count for the voxel-thread slider (tests
    // set it; 0 = ask the standard library).
    void setHardwareThreadsForTest(int n) { hardwareThreadsOverride_ = n; }

private:
    void teardown();
    // The window layout in "imgui.ini" of the working folder: the library's
    // own text, read and replaced through the stored-file services so that
    // it is never written through a link or left half-written.
    void loadLayout();
    void saveLayout();
    void releaseEditorWindows();
    // Hands a closing window's GL objects to the retired list.
    void retireWindowObjects(MountainEditorWindow& window);
    void retireWindowObjects(DrawMaskWindow& window);
    void drawMountainEditor(size_t index, MountainEditorWindow& window);
    void mountainCanvasInput(MountainEditorWindow& window, TerrainEditor& editor);
    void mountainControls(MountainEditorWindow& window, TerrainEditor& editor);
    void drawMaskEditor(size_t index, DrawMaskWindow& window, GraphNode& node);
    void takePresetSnapshot(PresetSelection& selection, const GraphNode& node);
    // Keeps what the bar tells of a save of `name` that returned `saved`.
    void notePresetSave(bool saved, const std::string& name);
    void drawMainMenu();
    void drawSplitter(float splitterTop, float upperBound, int framebufferWidth);
    void drawNodeEditorHost(float top, int framebufferWidth, int framebufferHeight);
    void drawFileParam(int typeId, const ParamDesc& desc, const std::vector<ParamDesc>& descs, ParamMap& params,
                       StringParamMap& stringParams);
    void drawChoiceParam(int typeId, const ParamDesc& desc, float stored, ParamMap& params);
    void drawCurveParam(const ParamDesc& desc, CurveMap& curveParams);
    int hardwareThreads() const;

    NodeEditor nodeEditor_;

    bool layerRefreshRequested_ = false;
    uint64_t layerRefreshNodeId_ = 0;
    int connectionState_ = 0;
    std::string statusMessage_;
    bool exportRequested_ = false;
    bool exitRequested_ = false;
    int terrainWidth_ = 0, terrainHeight_ = 0;
    float heightMin_ = 0, heightMax_ = 0;
    bool heightRangeSet_ = false;
    float cameraX_ = 0, cameraZ_ = 0;
    bool cameraPositionSet_ = false;
    Camera* viewCamera_ = nullptr;
    float viewAspect_ = 1.0f;

    GLFWwindow* window_ = nullptr;
    bool ownsContext_ = false;
    bool initialized_ = false;
    // imgui.ini could not be read: the run's layout never replaces it.
    bool layoutKept_ = false;
    bool layoutToPlace_ = false;    // restored windows still to be checked against the screen
    bool layoutCutLogged_ = false;  // the save's trimming is logged once a run
    bool cursorCaptured_ = false;
    bool valueDragging_ = false;
    bool paramsChanged_ = false;
    bool graphChanged_ = false;
    std::shared_ptr<HeightmapData> pendingHeightmap_;
    float smoothedMouseSpeed_ = 0.0f;
    float dragSpeedFactor_ = 1.0f;
    AppSettings appliedSettings_;
    AppSettings storedSettings_;
    FogSettings storedFog_ = initialFogSettings();
    // The frame limit the "No limit" box gives back when it is cleared.
    int lastFpsLimit_ = 60;
    bool showSettings_ = false, showLight_ = false, showCamera_ = false, showFog_ = false;
    bool settingsApplied_ = false;
    bool visibilityChanged_ = false;
    bool fogApplied_ = false;
    SettingsForm settingsForm_ = SettingsForm::from(appliedSettings_);  // the form starts at what is applied
    std::string presetBaseDirectory_;
    PresetStore presetStore_;
    std::unordered_map<uint64_t, PresetSelection> presetSelections_;
    static constexpr int kPresetNameSize = 128;
    char presetName_[kPresetNameSize] = {};
    bool saveAsOpen_ = false;
    uint64_t presetBarNodeId_ = 0;
    bool deleteConfirmOpen_ = false;
    int deleteType_ = 0, deleteIndex_ = -1;
    std::string deleteName_;
    uint64_t deleteNodeId_ = 0;
    bool overwriteConfirmOpen_ = false;
    int overwriteType_ = 0;
    uint64_t overwriteNodeId_ = 0;
    std::string overwriteQuestion_;  // names the preset the save replaces
    std::string presetSaveError_;

    bool brushDialogOpen_ = false;
    int brushFormat_ = 0;  // 0 PNG 8-bit, 1 PNG 16-bit
    int brushWidth_ = 0, brushHeight_ = 0;
    float brushAspect_ = 1.0f;
    // Size field (0 width, 1 height) to activate again at its next draw.
    int brushRefocusField_ = -1;
    std::optional<BrushExportRequest> pendingBrushRequest_;

    std::vector<MountainEditorWindow> mountainWindows_;
    std::vector<DrawMaskWindow> maskWindows_;
    // Deleted at the start of the next frame, after the frame that may
    // still draw them has been rendered.
    editorgl::RetiredObjects retiredGl_;

    int hardwareThreadsOverride_ = 0;
};

}  // namespace orvane
