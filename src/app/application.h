#pragma once
// The one top-level object of the process: owns every component for the
// whole run, holds the application state and runs start-up, the per-frame
// update, the frame and the ordered shutdown (run by the destructor).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/settings.h"
#include "app/core/view_math.h"
#include "app/window.h"
#include "compute/executor.h"
#include "graph/node_records.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "render/gpu_voxel_builder.h"
#include "render/voxel_mesh_builder.h"
#include "ui/ui_manager.h"
#include "worldpainter/async_tcp_loader.h"
#include "worldpainter/custom_terrain.h"
#include "worldpainter/export_tiles.h"
#include "worldpainter/worldpainter_client.h"
#include "worldpainter/wp_types.h"

namespace orvane {

enum class AppState : int { Created = 0, Connecting = 1, Loading = 2, Ready = 3, Failed = 6 };

constexpr const char* kAppVersion = "0.2.5";

class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    bool gpuVoxelReady() const { return gpuVoxelReady_; }
    const GPUVoxelBuilder& gpuVoxelBuilder() const { return gpuVoxelBuilder_; }
    Application& operator=(const Application&) = delete;

    bool init();
    void run();
    // Log-off or shut-down (the system's message to the window): no time to
    // ask, so the settings are written and the server told at once, and the
    // loop closes.
    void onSessionEnd();
    void enterStandaloneMode();

    // The map-editor server; tests point it elsewhere before init().
    void setServer(const std::string& host, std::uint16_t port) {
        serverHost_ = host;
        serverPort_ = port;
    }
    // Time-outs of the Application's own connection; tests shorten them.
    void setLinkTimeouts(int lineMs, int streamMs) { client_.setTimeouts(lineMs, streamMs); }

    AppState state() const { return state_; }
    Window& window() { return window_; }
    Camera& camera() { return camera_; }
    Renderer& renderer() { return renderer_; }
    Executor& executor() { return executor_; }
    UIManager& ui() { return ui_; }
    const AppSettings& appliedSettings() const { return appliedSettings_; }
    bool isStandalone() const { return standalone_; }
    int worldWidth() const { return worldWidth_; }
    int worldHeight() const { return worldHeight_; }
    bool busy() const { return busy_; }
    const std::string& errorText() const { return errorText_; }
    const DimensionInfo& dimension() const { return dimension_; }
    const std::vector<TileData>& worldTiles() const { return worldTiles_; }
    const std::vector<std::uint8_t>& tilePresence() const { return tilePresence_; }
    const std::vector<float>& heightmap() const { return heightmap_; }
    unsigned terrainColorTexture() const { return terrainColorTexture_; }
    const std::vector<std::uint8_t>& terrainColorImage() const { return terrainColorImage_; }
    const MixedMaterialResolver& resolver() const { return resolver_; }
    bool exportBusy() const { return exportBusy_; }

    // WorldPainter flows (run from the update; public for tests).
    void dispatchExportRequest();
    void exportPreviewBundleToWorldPainter(bool heightmap, bool textures, bool frost);
    void exportLayer(const GraphNode& node);
    void exportMaskToLayer(const MaskExportRequest& request);
    void exportBrush(const BrushExportRequest& request);
    // One action's use of the link: an export or a layer export with every
    // layer read and list fetch inside it, or the layer reads of one graph
    // run. It holds the action's single reconnect attempt and, once the
    // link was refused, why: no later step of the action sends or reads.
    struct LinkSession {
        // A user's action (an export) tries a link that failed before once
        // more; a graph run does not.
        bool userAction = false;
        bool reconnectTried = false;
        // The reconnect fetched the lists the load could not get.
        bool listsFetched = false;
        std::string refusal;
    };
    // Downloads the chosen layer of every layer source node that needs it
    // (of those upstream of `upstreamOf` only, when it is not 0: an
    // export's, which stops at the first layer that cannot be read); returns
    // the names of the layers that could not be read, whose nodes are left
    // with nothing loaded. `session` is the export's; a graph run has its own.
    std::vector<std::string> fetchLayerData(std::uint64_t upstreamOf = 0, LinkSession* session = nullptr);
    void updateLayerNodeParams();
    bool isPreviewMaskOutput() const;
    bool hasUnexportedHeightmap() const;
    bool hasUnexportedTextures() const;
    bool hasUnexportedFrost() const;
    void recordExportBaseline();
    void onHeightmapUploadProgress(int current, int total);
    void onTexturesUploadProgress(int current, int total);
    void onFrostUploadProgress(int current, int total);
    void onLayerUploadProgress(const std::string& layerName, int current, int total);
    void buildVoxelMesh();

    // What the last bundle export asked for and achieved, per part
    // (heightmap, textures, frost).
    struct ExportReport {
        bool requested[3] = {false, false, false};
        bool uploaded[3] = {false, false, false};
        // Ticked, but the previewed result holds only stand-in maps for the
        // part: nothing was sent for it.
        bool unavailable[3] = {false, false, false};
        // Requested, but not sent: a check before its upload refused it (and
        // every later part), for the reason in `refusal`.
        bool refused[3] = {false, false, false};
        std::string refusal;
        // Some requested part did not arrive.
        bool failed() const {
            for (int i = 0; i < 3; ++i)
                if (requested[i] && !uploaded[i]) return true;
            return false;
        }
    };
    // Whether the previewed result carries a real terrain / frost map (the
    // world's own or one a node made), so an export may send it.
    bool previewHasTerrainMap() const;
    bool previewHasFrostMap() const;
    const ExportReport& exportReport() const { return exportReport_; }
    // Dialog requests, as the next frame's dialogs would see them.
    bool exportDialogRequested() const { return exportDialogRequested_; }
    bool exportUnavailableRequested() const { return exportUnavailableRequested_; }
    bool exportCompleteRequested() const { return exportCompleteRequested_; }
    bool unexportedDialogRequested() const { return unexportedDialogRequested_; }
    bool rangeDialogRequested() const { return rangeDialogRequested_; }
    void requestQuit() { quitRequested_ = true; }
    void confirmExport() { exportConfirmed_ = true; }
    void setExportChoices(bool heightmap, bool textures, bool frost) {
        exportHeightmap_ = heightmap;
        exportTextures_ = textures;
        exportFrost_ = frost;
    }

    // One frame of the loop without the limiter (update, render, swap); for
    // scripted runs and benchmarks.
    void frame();
    void update();
    void render();

    // Window handlers.
    void onWindowSize(int width, int height);
    void onContentScale(float x, float y);
    void onWindowClose();
    void onKey(int key, int scancode, int action, int mods);

    // Graph runs and their aftermath.
    void runPreviewGraph(std::uint64_t target);
    // After a graph run: the GPU mesher's programs again when a context
    // rebuild took them, the preview heights and their range, and a redraw
    // of the view, the block mesh and the mask previews.
    void takeRunResult();
    // True (with the status text set again) when a GPU context loss left the
    // executor without a compute context: runs and exports are refused.
    bool refuseWithoutGpu();
    void onGraphProgress(int current, int total, const std::string& text);
    void refreshPreviewHeights();
    void updateHeightRange();
    void syncMountainPeaks();
    void resizeTerrainGrid(int width, int height);
    void applySettings();

    std::uint64_t computeRenderStateHash() const;
    void renderProgressFrame();

    // Counters for tests and measurements.
    std::uint64_t viewRedraws() const { return viewRedraws_; }
    std::uint64_t viewBlits() const { return viewBlits_; }
    std::uint64_t graphRuns() const { return graphRuns_; }
    std::uint64_t progressFrames() const { return progressFrames_; }
    // The status-bar text the last progress frame showed.
    const std::string& progressFrameStatus() const { return progressFrameStatus_; }
    const HeightRange* previewRange() const { return previewRangeValid_ ? &previewRange_ : nullptr; }
    const std::vector<float>* previewHeights() const { return previewHeights_.get(); }

private:
    friend struct UpdateHost;

    void shutdown();
    void readSettingsFile();
    void writeShutdownSettings();
    // Brings the copy of the shutdown keys a console handler writes from up
    // to date (once the start-up read has finished).
    void publishShutdownKeys();
    void handleCameraInput();
    void limitFrameRate(double frameStart);
    void warnUnexportedDropped(const char* reason);

    // Update steps (the order lives in update_steps.h).
    void connectToWorldPainter();
    void pollAsyncLoad();
    void finishWorldLoad();
    void assembleWorldHeights();
    void createTerrainColorTexture(const std::vector<TerrainTypeInfo>& types,
                                   const std::vector<LayerTile>& terrainTiles);
    // Uploads terrainColorImage_ (width x height RGB) into the bound texture
    // in strips of 1024 rows.
    void uploadTerrainColorRows(int width, int height);
    void drawDialogs();
    void refreshLayer(std::uint64_t nodeId);
    void runIfReady();
    void runEditorChanges();
    void onParamsChanged(bool paramsChanged, std::shared_ptr<HeightmapData> heightmap);
    bool ready() const { return state_ == AppState::Ready && worldWidth_ > 0; }
    // Runs the graph for the preview node without progress frames (exports),
    // after fetching the layers it depends on. Empty when the preview node's
    // outputs are the result of this run; otherwise why nothing may be sent:
    // a layer that could not be read (the graph is then not run), the link
    // refused, or a run cut short by a GPU context reset.
    std::string runPreviewForExport(LinkSession& link);
    void exportMaskToLayer(const MaskExportRequest& request, LinkSession& link);
    // Connects the Application's client, drawing frames while it waits on
    // the server.
    bool connectLink();
    // Before an export or a layer fetch: true when the connection is usable,
    // otherwise one reconnection attempt (logged when it succeeds) that must
    // find the loaded world served before anything else is sent. The
    // session keeps its action to one attempt. After a failed attempt only
    // a user's action (an export or a layer export; "Refresh" on a layer
    // source clears the failure) tries again, graph runs do not. A
    // reconnect also fetches again the lists the load could not get.
    bool ensureLink(LinkSession& link);
    // Asks the server for its dimension and compares it with the loaded
    // world; on any difference (or no answer) the client is closed, and an
    // ERROR line and the status tell why.
    bool linkServesLoadedWorld();
    // Before every command that reads or writes the map (a layer fetch, an
    // upload): the map editor may have opened another map on the open link,
    // so the loaded world is checked there too; a closed link is reconnected
    // through ensureLink (whose reconnect checks it). Empty when the command
    // may go out, else why not. A check that failed on the open link is not
    // followed by a reconnect within the same action, and a refusal holds
    // for the rest of it.
    std::string linkBeforeCommand(LinkSession& link);
    // "Ready", or which of the lists the link could not fetch.
    std::string readyStatusText() const;
    // The layer list, annotation colours and terrain types that are still
    // missing, each with its non-fatal log line when it fails again.
    void fetchMissingLinkLists();
    // The status of an action that found no usable link: `text`, unless the
    // link found another map open, whose status stays.
    void setLinkFailureStatus(const std::string& text);

    // Frame.
    PixelRect scaledViewport() const;
    void renderViewport(const PixelRect& r);
    void blitViewportCache(const PixelRect& r);
    void destroyViewportCache();
    void buildTerrainColorImage();
    void drawProcessingOverlay();
    void drawLoadingOverlay();
    void drawCenteredOverlay(const char* id, const std::string& text);
    void releaseVoxelBuffers();
    void initGpuMesher();

    // Members in the order they are built and owned.
    Window window_;
    Camera camera_;
    Renderer renderer_;
    Executor executor_;
    UIManager ui_;
    WorldPainterClient client_;
    std::unique_ptr<AsyncTCPLoader> loader_;
    std::string loaderStatusText_;
    int loaderTileCount_ = -1;
    AppState state_ = AppState::Created;
    bool standalone_ = false;
    // One flag for every WorldPainter export: neither the bundle nor the
    // layer export starts while the other runs.
    bool exportBusy_ = false;
    std::string errorText_;
    std::string serverHost_ = "127.0.0.1";
    std::uint16_t serverPort_ = 9876;
    DimensionInfo dimension_;
    ScriptInfo scriptInfo_;
    std::vector<TileData> worldTiles_;
    int worldWidth_ = 0, worldHeight_ = 0;
    int tileSize_ = 128;
    int tilesAcross_ = 0, tilesDown_ = 0;
    std::vector<std::uint8_t> tilePresence_;
    std::vector<AnnotationColor> annotationColors_;
    std::vector<LayerInfo> layers_;
    // Lists the load could not fetch; fetched again on the next chance.
    bool layersMissing_ = true, colorsMissing_ = true;
    // The last connection attempt failed: graph runs do not try again.
    bool linkDown_ = false;
    // The last attempt found another map open in the map editor.
    bool otherWorld_ = false;
    std::vector<TerrainTypeInfo> terrainTypes_;
    MixedMaterialResolver resolver_;
    unsigned terrainColorTexture_ = 0;
    int gridWidth_ = 0, gridHeight_ = 0;
    std::vector<float> heightmap_;
    FloatBuffer previewHeights_;
    const float* previewHeightData_ = nullptr;
    std::size_t previewHeightCount_ = 0;

    double lastFrameTime_ = 0.0;
    float frameDt_ = 0.016f;
    bool mouseCaptured_ = false;

    int maxSsboBytes_ = 0;
    bool voxelRebuildNeeded_ = true;
    bool gpuVoxelReady_ = false;
    AppSettings appliedSettings_;
    unsigned voxelSsbo_ = 0, voxelEbo_ = 0;
    std::vector<std::uint8_t> terrainColorImage_;
    unsigned viewCacheFbo_ = 0, viewCacheTexture_ = 0;
    int viewCacheWidth_ = 0, viewCacheHeight_ = 0;
    bool redrawViewport_ = true;
    std::uint64_t renderStateHash_ = 0;
    std::string processingLabel_;
    bool busy_ = false;
    double processingStart_ = 0.0;
    // The terrain bytes the colour image was built from. Held, not just
    // compared by address: a new buffer at a recycled address would
    // otherwise keep stale colours.
    ByteBuffer terrainColorSource_;
    int terrainColorTexWidth_ = 0, terrainColorTexHeight_ = 0;

    bool exportHeightmap_ = true, exportTextures_ = true, exportFrost_ = true;
    bool exportDialogRequested_ = false, exportUnavailableRequested_ = false;
    bool exportConfirmed_ = false, quitRequested_ = false, unexportedDialogRequested_ = false;
    bool rangeDialogRequested_ = false;
    float rangeDialogMin_ = 0.0f, rangeDialogMax_ = 0.0f;
    bool exportCompleteRequested_ = false;
    ExportReport exportReport_;
    // Title of the report window, chosen when it opens.
    const char* exportReportTitle_ = "Export complete";
    // The buffers last exported or loaded, by identity: a weak reference, so
    // a later buffer at a recycled address never passes for the exported one.
    struct BufferIdentity {
        std::weak_ptr<const void> ref;
        bool none = true;
        void set(const std::shared_ptr<const void>& p) {
            ref = p;
            none = !p;
        }
        bool same(const std::shared_ptr<const void>& p) const {
            if (!p) return none;
            if (none || ref.expired()) return false;
            return !ref.owner_before(p) && !p.owner_before(ref);
        }
    };
    BufferIdentity baselineHeights_, baselineTextures_, baselineFrost_;
    bool baselineRecorded_ = false;
    // Block meshes built on the CPU, kept for the renderer's upload.
    VoxelMeshBuilder voxelBuilder_;
    GPUVoxelBuilder gpuVoxelBuilder_;
    // The node the Properties panel showed in the last interface frame: the
    // owner of a heightmap file chosen there.
    std::uint64_t panelNodeId_ = 0;
    // Ctrl+E raises the same request as File > "Export"; the update consumes it.
    bool exportShortcutRequested_ = false;

    HeightRange previewRange_;
    bool previewRangeValid_ = false;

    // Settings read before the interface existed, kept for the shutdown
    // write when the interface never started.
    WindowVisibility windowVisibility_;
    // True once the start-up read of "settings.json" finished (the file may
    // have been absent). Before that the shutdown writes nothing, so a failed
    // start-up cannot replace stored values with construction defaults.
    bool settingsRead_ = false;

    std::uint64_t viewRedraws_ = 0, viewBlits_ = 0, graphRuns_ = 0, progressFrames_ = 0;
    std::string progressFrameStatus_;
};

}  // namespace orvane
