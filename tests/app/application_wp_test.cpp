// The Application connected to the fake WorldPainter server, in this
// process on the test display: the download and the world it assembles,
// layer fetches, the exports as the server decoded them, the PNG brush, the
// quit question, and refusals that leave the tool running.
#include <glad/gl.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "app/application.h"
#include "load_until_settled.h"
#include "fake_wp_server.h"
#include "nodes/node_types.h"
#include "support/ports.h"
#include "support/temp_dir.h"
#include "ui/model/terrain_editor.h"

namespace orvane {
namespace {

using test::FakeWorld;
using test::FakeWpServer;

// Saves the back buffer when ORVANE_SCREENSHOT_DIR is set (to look at it).
void screenshot(Application& app, const std::string& name) {
    const char* dir = std::getenv("ORVANE_SCREENSHOT_DIR");
    if (!dir) return;
    const int w = app.window().framebufferWidth(), h = app.window().framebufferHeight();
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4), flipped(px.size());
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (int y = 0; y < h; ++y)
        std::copy_n(&px[static_cast<std::size_t>(h - 1 - y) * w * 4], w * 4,
                    &flipped[static_cast<std::size_t>(y) * w * 4]);
    lodepng::encode(std::string(dir) + "/" + name + ".png", flipped, w, h);
}

using test::loadUntilSettled;

// A 256 x 256 world of four 128-cell tiles at negative tile coordinates.
struct Connected : ::testing::Test {
    FakeWpServer server;
    static constexpr int kTile0X = -2, kTile0Y = -3;

    void SetUp() override { fill(server); }
    static void fill(FakeWpServer& s) {
        FakeWorld w;
        w.tileSize = 128;
        w.tilesX = w.tilesY = 2;
        w.tileX0 = kTile0X;
        w.tileY0 = kTile0Y;
        s.setWorld(w);
        s.addGeneratedLayer("Frost", 1);
        s.addGeneratedLayer("Trees", 15);
        s.addGeneratedLayer("Annotations", 15);
    }
    void start(Application& app) {
        ASSERT_TRUE(server.start());
        app.setServer("127.0.0.1", server.port());
        ASSERT_TRUE(app.init());
        loadUntilSettled(app);
    }
    using LayerNodes = test::LayerNodes;
    static LayerNodes addLayerNodes(NodeGraph& g, float index) { return test::addLayerNodes(g, index); }
    // Absolute WorldPainter cell of world cell (x, z).
    static std::int64_t ax(int x) { return std::int64_t(kTile0X) * 128 + x; }
    static std::int64_t az(int z) { return std::int64_t(kTile0Y) * 128 + z; }
    std::size_t commandCount(const std::string& prefix) const {
        std::size_t n = 0;
        for (const std::string& c : server.commands())
            if (c.rfind(prefix, 0) == 0) ++n;
        return n;
    }
};

TEST_F(Connected, DownloadsAssemblesAndExportsTheWorld) {
    Application app;
    start(app);
    ASSERT_EQ(app.state(), AppState::Ready) << app.ui().statusMessage();
    EXPECT_FALSE(app.isStandalone());
    EXPECT_EQ(app.ui().statusMessage(), "Ready");
    EXPECT_EQ(app.worldWidth(), 256);
    EXPECT_EQ(app.worldHeight(), 256);

    // Tile (-2, -3) fills cells 0..127 of rows 0..127; every tile arrived.
    const std::vector<float>& hm = app.heightmap();
    ASSERT_EQ(hm.size(), 256u * 256u);
    for (int z : {0, 127, 128, 255})
        for (int x : {0, 1, 127, 128, 255})
            ASSERT_EQ(hm[x + 256 * z], FakeWorld::heightAt(ax(x), az(z))) << x << "," << z;
    EXPECT_EQ(app.tilePresence(), std::vector<std::uint8_t>(4, 255));
    ASSERT_EQ(app.ui().layerList.size(), 3u);
    EXPECT_NE(app.terrainColorTexture(), 0u);
    ASSERT_EQ(app.terrainColorImage().size(), 256u * 256u * 3u);
    // Grass (ordinal 0) takes its listed colour; the custom terrain 47 the
    // colour of its definition; an ordinal nobody lists stays black.
    auto rgbAt = [&](int i) {
        const auto& im = app.terrainColorImage();
        return (std::uint32_t(im[3 * i]) << 16) | (std::uint32_t(im[3 * i + 1]) << 8) | im[3 * i + 2];
    };
    int seen = 0;
    for (int i = 0; i < 256 * 256; ++i) {
        const std::uint8_t o = FakeWorld::terrainAt(ax(i % 256), az(i / 256));
        if (o == 0) ASSERT_EQ(rgbAt(i), 5938984u) << i;
        else if (o == 47) ASSERT_EQ(rgbAt(i), 11141290u) << i;
        else if (o == 200) ASSERT_EQ(rgbAt(i), 0u) << i;
        else continue;
        ++seen;
    }
    EXPECT_GT(seen, 100);

    const std::string log = test::readFile("orvane.log");
    EXPECT_NE(log.find("] [INFO ] Received 4 tiles"), std::string::npos);
    EXPECT_NE(log.find("Created terrain color texture (256x256)"), std::string::npos);
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;

    // The Input node's map is the preview: nothing changed since the load.
    ASSERT_TRUE(app.previewHeights());
    EXPECT_EQ((*app.previewHeights())[5 + 256 * 7], FakeWorld::heightAt(ax(5), az(7)));
    EXPECT_FALSE(app.hasUnexportedHeightmap());
    for (int i = 0; i < 3; ++i) app.frame();
    screenshot(app, "connected_world");

    app.exportPreviewBundleToWorldPainter(true, true, true);
    EXPECT_EQ(app.ui().statusMessage(), "Export complete");
    EXPECT_TRUE(app.exportCompleteRequested());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(app.exportReport().requested[i]) << i;
        EXPECT_TRUE(app.exportReport().uploaded[i]) << i;
    }
    EXPECT_FALSE(app.exportBusy());

    const auto heights = server.heightUploads();
    ASSERT_EQ(heights.size(), 1u);
    ASSERT_TRUE(heights[0].complete);
    EXPECT_EQ(heights[0].width, 256);
    ASSERT_EQ(heights[0].tiles.size(), 4u);
    for (const auto& t : heights[0].tiles)
        for (int k : {0, 1, 128, 16383}) {
            const std::int64_t wx = std::int64_t(t.x) * 128 + k % 128, wy = std::int64_t(t.y) * 128 + k / 128;
            ASSERT_EQ(t.heights[k], FakeWorld::heightAt(wx, wy)) << t.x << "," << t.y << " " << k;
        }
    const auto terrain = server.terrainUploads();
    ASSERT_EQ(terrain.size(), 1u);
    ASSERT_EQ(terrain[0].tiles.size(), 4u);
    for (const auto& t : terrain[0].tiles)
        for (int k = 0; k < 128 * 128; k += 97)
            ASSERT_EQ(t.cells[k], FakeWorld::terrainAt(std::int64_t(t.x) * 128 + k % 128,
                                                       std::int64_t(t.y) * 128 + k / 128));
    const auto layers = server.layerUploads();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].name, "Frost");
    EXPECT_EQ(layers[0].maxValue, 1);
    for (const auto& t : layers[0].tiles)
        for (int k = 0; k < 128 * 128; k += 89)
            ASSERT_EQ(t.cells[k], FakeWorld::frostAt(std::int64_t(t.x) * 128 + k % 128,
                                                     std::int64_t(t.y) * 128 + k / 128) ? 1 : 0);

    // A refused upload is a failure in the report and the status, never a
    // success; the later parts still go out.
    server.setUploadConfirmation(std::string("ERR|disk full\n"));
    app.exportPreviewBundleToWorldPainter(true, false, true);
    EXPECT_EQ(app.ui().statusMessage(), "Export finished with errors");
    EXPECT_EQ(app.ui().connectionState(), 3);
    EXPECT_TRUE(app.exportReport().requested[0]);
    EXPECT_FALSE(app.exportReport().uploaded[0]);
    EXPECT_FALSE(app.exportReport().requested[1]);
    EXPECT_TRUE(app.exportReport().requested[2]);
    EXPECT_FALSE(app.exportReport().uploaded[2]);
    EXPECT_EQ(server.heightUploads().size(), 2u);
    EXPECT_EQ(server.layerUploads().size(), 2u);
    server.setUploadConfirmation(std::nullopt);

    // Quit: nothing unexported closes at once.
    app.requestQuit();
    app.frame();
    EXPECT_TRUE(app.window().shouldClose());
    app.window().setShouldClose(false);

    // A new run gives new buffers: quitting now asks first and keeps running.
    GraphNode* input = app.ui().graph.findNode(app.ui().getPreviewNodeId());
    ASSERT_TRUE(input);
    input->storedHash = 0;
    input->cached = false;
    app.runPreviewGraph(input->id);
    EXPECT_TRUE(app.hasUnexportedHeightmap());
    app.requestQuit();
    app.frame();
    EXPECT_FALSE(app.window().shouldClose());
    EXPECT_FALSE(app.unexportedDialogRequested());  // consumed: the dialog is open
    app.frame();
    screenshot(app, "unexported_dialog");

    // The session ends now (log-off): no question, but the settings are
    // written, the server is told, and the log says what was dropped.
    std::filesystem::remove("settings.json");
    app.onSessionEnd();
    EXPECT_TRUE(app.window().shouldClose());
    EXPECT_TRUE(std::filesystem::exists("settings.json"));
    EXPECT_NE(test::readFile("orvane.log")
                  .find("] [WARN ] Application: session ends: unexported changes dropped (Heightmap"),
              std::string::npos);
    const std::vector<std::string> commands = server.commands();
    EXPECT_TRUE(!commands.empty() && commands.back() == "EXIT");
    app.window().setShouldClose(false);

    // The brush: the preview heights stretched over 16 bits, resized.
    const std::string path = (std::filesystem::current_path() / "brush.png").string();
    app.exportBrush(BrushExportRequest{path, 64, 32, true});
    std::vector<unsigned char> png;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(png, w, h, path, LCT_GREY, 16), 0u);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 32u);
    unsigned lo = 65535, hi = 0;
    for (std::size_t i = 0; i + 1 < png.size(); i += 2) {
        const unsigned v = (unsigned(png[i]) << 8) | png[i + 1];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 65535u);
    // A folder that does not exist: logged, nothing written, tool running.
    app.exportBrush(BrushExportRequest{(std::filesystem::current_path() / "no/such/b.png").string(), 8, 8, false});
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "no/such/b.png"));
    EXPECT_NE(test::readFile("orvane.log").find("Brush export failed: "), std::string::npos);
    server.stop();
}

TEST_F(Connected, LayerNodesFetchOnceAndExportTheirMask) {
    Application app;
    start(app);
    ASSERT_EQ(app.state(), AppState::Ready) << app.ui().statusMessage();
    NodeGraph& g = app.ui().graph;
    const auto& names = app.ui().layerList;
    const auto trees = std::find_if(names.begin(), names.end(), [](const LayerInfo& l) { return l.name == "Trees"; });
    ASSERT_NE(trees, names.end());
    const float treesIndex = static_cast<float>(trees - names.begin());

    const auto [sourceId, sinkId] = addLayerNodes(g, treesIndex);
    ASSERT_NE(sinkId, 0u);

    app.ui().nodeEditor().setPreviewNode(sourceId);
    app.runPreviewGraph(sourceId);
    app.runPreviewGraph(sourceId);
    EXPECT_EQ(commandCount("GET_LAYER_BINARY"), 1u);  // the second run reused the state
    const auto* state = static_cast<const LayerSourceState*>(g.findNode(sourceId)->stateSlot.get());
    ASSERT_TRUE(state);
    ASSERT_TRUE(state->loaded);
    ASSERT_EQ(state->values.size(), 256u * 256u);
    for (int z : {0, 130, 255})
        for (int x : {0, 3, 200})
            EXPECT_FLOAT_EQ(state->values[x + 256 * z], FakeWorld::layerAt(ax(x), az(z), 15) / 15.0f);
    EXPECT_EQ(g.findNode(sinkId)->params["_layerMaxValue"], 15.0f);
    EXPECT_EQ(g.findNode(sinkId)->params["_isAnnotations"], 0.0f);

    // The export node as preview: the request exports the layer at once.
    app.ui().nodeEditor().setPreviewNode(sinkId);
    app.dispatchExportRequest();
    EXPECT_FALSE(app.exportDialogRequested());
    EXPECT_EQ(app.ui().statusMessage(), "Mask export complete");
    const auto uploads = server.layerUploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].name, "Trees");
    EXPECT_EQ(uploads[0].maxValue, 15);
    ASSERT_EQ(uploads[0].tiles.size(), 4u);
    for (const auto& t : uploads[0].tiles)
        for (int k = 0; k < 128 * 128; k += 101) {
            const std::int64_t wx = std::int64_t(t.x) * 128 + k % 128, wy = std::int64_t(t.y) * 128 + k / 128;
            ASSERT_EQ(t.cells[k], FakeWorld::layerAt(wx, wy, 15)) << wx << "," << wy;
        }

    // A "Layer" index outside the list refuses with its status, no upload.
    g.findNode(sinkId)->params["Layer"] = 9.0f;
    app.dispatchExportRequest();
    EXPECT_EQ(app.ui().statusMessage(), "Invalid layer selection");
    EXPECT_EQ(server.layerUploads().size(), 1u);

    // A mask node as preview gets the notice, not the export dialog.
    app.ui().nodeEditor().setPreviewNode(sourceId);
    app.dispatchExportRequest();
    EXPECT_TRUE(app.exportUnavailableRequested());
    EXPECT_FALSE(app.exportDialogRequested());
    app.frame();
    server.stop();
}

TEST_F(Connected, BlockMeshBuiltOnTheGpuOrTheCpuAsChosen) {
    Application app;
    start(app);
    ASSERT_EQ(app.state(), AppState::Ready) << app.ui().statusMessage();
    EXPECT_TRUE(app.gpuVoxelReady());
    AppSettings& s = *app.ui().getSettings();
    s.voxelMode = true;
    s.voxelBuild = 1;
    app.frame();
    std::string log = test::readFile("orvane.log");
    EXPECT_NE(log.find("Voxel strategy: GPU (gpuReady=true dims=256x256 snowLayer=off frost=yes)"),
              std::string::npos);
    EXPECT_NE(log.find("Voxel build: GPU path OK (merge=no verts="), std::string::npos);
    EXPECT_TRUE(app.renderer().hasVoxelMesh());
    app.frame();
    screenshot(app, "connected_blocks");

    // The CPU mesher when the settings ask for it; a mesh is built once per run.
    s.voxelBuild = 0;
    app.frame();
    EXPECT_EQ(test::readFile("orvane.log").find("Voxel build: CPU"), std::string::npos);
    GraphNode* input = app.ui().graph.findNode(app.ui().getPreviewNodeId());
    ASSERT_TRUE(input);
    input->storedHash = 0;
    input->cached = false;
    app.runPreviewGraph(input->id);
    app.frame();
    log = test::readFile("orvane.log");
    EXPECT_NE(log.find("Voxel strategy: CPU (gpuReady=true dims=256x256"), std::string::npos);
    EXPECT_NE(log.find("Voxel build: CPU single-LOD (minDim=256)"), std::string::npos);
    EXPECT_TRUE(app.renderer().hasVoxelMesh());

    // File > "Export" on a height node opens the dialog; its confirmation
    // runs the export with the dialog's choices in the next update.
    app.dispatchExportRequest();
    EXPECT_TRUE(app.exportDialogRequested());
    app.frame();
    EXPECT_FALSE(app.exportDialogRequested());
    app.setExportChoices(true, false, false);
    app.confirmExport();
    app.frame();
    EXPECT_EQ(server.heightUploads().size(), 1u);
    EXPECT_TRUE(server.terrainUploads().empty());
    EXPECT_EQ(app.ui().statusMessage(), "Export complete");
    app.frame();
    EXPECT_FALSE(app.exportCompleteRequested());  // the report is open

    // Turning block mode off lets go of the mesh and of everything the GPU
    // mesher allocated for it, at once.
    s.voxelBuild = 1;
    app.applySettings();
    app.frame();
    const std::string gpuLog = test::readFile("orvane.log");
    std::size_t gpuBuilds = 0;
    for (std::size_t p = gpuLog.find("Voxel build: GPU path OK"); p != std::string::npos;
         p = gpuLog.find("Voxel build: GPU path OK", p + 1))
        ++gpuBuilds;
    EXPECT_EQ(gpuBuilds, 2u);
    const GPUVoxelBuilder& gpu = app.gpuVoxelBuilder();
    EXPECT_NE(gpu.scratchBuffer(0), 0u);
    s.voxelMode = false;
    app.applySettings();
    EXPECT_FALSE(app.renderer().hasVoxelMesh());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(gpu.scratchBuffer(i), 0u) << "scratch buffer " << i;
    EXPECT_EQ(gpu.frostTexture(), 0u);
    EXPECT_EQ(gpu.ordinalTexture(), 0u);
    app.frame();
    server.stop();
}

// The fake map's heights jump from cell to cell, so its block mesh is far
// larger than one storage block: the GPU refuses and the CPU builds the
// levels in the same frame.
TEST_F(Connected, GpuMeshTooLargeFallsBackToCpuLevelsInTheSameFrame) {
    FakeWorld w = server.world();
    w.tilesX = w.tilesY = 4;
    server.setWorld(w);
    Application app;
    start(app);
    ASSERT_EQ(app.state(), AppState::Ready) << app.ui().statusMessage();
    ASSERT_EQ(app.worldWidth(), 512);
    app.ui().getSettings()->voxelMode = true;
    app.frame();
    const std::string log = test::readFile("orvane.log");
    const std::size_t failed = log.find("GPU voxel build failed, falling back to CPU");
    ASSERT_NE(failed, std::string::npos);
    EXPECT_NE(log.find("Voxel build: CPU multi-LOD (minDim=512)", failed), std::string::npos);
    EXPECT_TRUE(app.renderer().hasVoxelMesh());
    server.stop();
}

// The map editor restarted while the tool kept running: the next layer
// fetch, export and layer export each connect anew once and succeed; with
// no server at all each action fails once, with its own message.
TEST_F(Connected, ARestartedServerCostsNoActionAfterTheRestart) {
    server.addGeneratedLayer("Rock|Moss", 15);
    Application app;
    start(app);
    ASSERT_EQ(app.state(), AppState::Ready) << app.ui().statusMessage();
    const std::uint16_t port = server.port();
    const auto& names = app.ui().layerList;
    const auto rock = std::find_if(names.begin(), names.end(), [](const LayerInfo& l) { return l.name == "Rock|Moss"; });
    ASSERT_NE(rock, names.end());
    const float rockIndex = static_cast<float>(rock - names.begin());
    const std::uint64_t inputId = app.ui().getPreviewNodeId();
    const std::size_t logMark = test::readFile("orvane.log").size();
    auto logSince = [&] { return test::readFile("orvane.log").substr(logMark); };
    auto count = [](const std::string& text, const std::string& needle) {
        std::size_t n = 0;
        for (std::size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
        return n;
    };

    // Each restart: the old server goes away, a new one listens on the port.
    std::unique_ptr<FakeWpServer> current;
    auto restart = [&] {
        if (current) current->stop();
        server.stop();
        current = std::make_unique<FakeWpServer>();
        fill(*current);
        current->addGeneratedLayer("Rock|Moss", 15);
        return current->start(port);
    };

    // Layer fetch.
    ASSERT_TRUE(restart());
    NodeGraph& g = app.ui().graph;
    const auto [sourceId, sinkId] = addLayerNodes(g, rockIndex);
    ASSERT_NE(sinkId, 0u);
    app.ui().nodeEditor().setPreviewNode(sourceId);
    app.runPreviewGraph(sourceId);
    const auto* state = static_cast<const LayerSourceState*>(g.findNode(sourceId)->stateSlot.get());
    ASSERT_TRUE(state) << logSince();
    ASSERT_EQ(state->values.size(), 256u * 256u);
    for (int z : {0, 130, 255})
        for (int x : {0, 3, 200})
            EXPECT_FLOAT_EQ(state->values[x + 256 * z], FakeWorld::layerAt(ax(x), az(z), 15) / 15.0f);
    EXPECT_EQ(current->commands().back(), "GET_LAYER_BINARY|Rock|Moss");
    EXPECT_EQ(count(logSince(), "[INFO ] Reconnected to WorldPainter"), 1u);

    // Export of the Input node's heights, terrain and frost.
    ASSERT_TRUE(restart());
    app.ui().nodeEditor().setPreviewNode(inputId);
    app.exportPreviewBundleToWorldPainter(true, true, true);
    EXPECT_EQ(app.ui().statusMessage(), "Export complete") << logSince();
    const auto heights = current->heightUploads();
    ASSERT_EQ(heights.size(), 1u);
    ASSERT_TRUE(heights[0].complete);
    ASSERT_EQ(heights[0].tiles.size(), 4u);
    for (const auto& t : heights[0].tiles)
        for (int k : {0, 1, 128, 16383})
            ASSERT_EQ(t.heights[k], FakeWorld::heightAt(std::int64_t(t.x) * 128 + k % 128,
                                                        std::int64_t(t.y) * 128 + k / 128));
    ASSERT_EQ(current->terrainUploads().size(), 1u);
    EXPECT_TRUE(current->terrainUploads()[0].complete);
    ASSERT_EQ(current->layerUploads().size(), 1u);
    EXPECT_TRUE(current->layerUploads()[0].complete);
    EXPECT_EQ(current->layerUploads()[0].name, "Frost");
    EXPECT_EQ(count(logSince(), "[INFO ] Reconnected to WorldPainter"), 2u);

    // Layer export of the fetched layer under its name.
    ASSERT_TRUE(restart());
    app.ui().nodeEditor().setPreviewNode(sinkId);
    app.dispatchExportRequest();
    EXPECT_EQ(app.ui().statusMessage(), "Mask export complete") << logSince();
    const auto masks = current->layerUploads();
    ASSERT_EQ(masks.size(), 1u);
    EXPECT_TRUE(masks[0].complete);
    EXPECT_EQ(masks[0].name, "Rock|Moss");
    ASSERT_EQ(masks[0].tiles.size(), 4u);
    for (const auto& t : masks[0].tiles)
        for (int k = 0; k < 128 * 128; k += 101)
            ASSERT_EQ(t.cells[k], FakeWorld::layerAt(std::int64_t(t.x) * 128 + k % 128,
                                                     std::int64_t(t.y) * 128 + k / 128, 15));
    EXPECT_EQ(count(logSince(), "[INFO ] Reconnected to WorldPainter"), 3u);

    // No server at all: one connection attempt per export, each reported;
    // after a failed attempt a graph run's layer fetch tries none.
    current->stop();
    const std::string failedConnect = "Failed to connect to 127.0.0.1:" + std::to_string(port);
    app.dispatchExportRequest();
    EXPECT_EQ(app.ui().statusMessage(), "Mask export failed: cannot connect to WorldPainter");
    EXPECT_EQ(count(logSince(), "[ERROR] Mask export to 'Rock|Moss' failed"), 1u);
    app.ui().nodeEditor().setPreviewNode(inputId);
    app.exportPreviewBundleToWorldPainter(true, false, false);
    EXPECT_EQ(app.ui().statusMessage(), "Export failed: cannot connect to WorldPainter");
    EXPECT_EQ(count(logSince(), "[ERROR] Export: failed to connect to WorldPainter"), 1u);
    GraphNode* other = g.createNode(ActionLayerSource, {0, 200});
    ASSERT_TRUE(other);
    other->params["Layer"] = rockIndex;
    GraphNode* refetched = g.findNode(sourceId);
    refetched->stateSlot.reset();
    app.runPreviewGraph(sourceId);
    EXPECT_EQ(app.ui().statusMessage(), "Layer fetch failed: cannot connect to WorldPainter");
    EXPECT_EQ(count(logSince(), "[ERROR] Failed to fetch layer data for 'Rock|Moss'"), 2u);  // both nodes
    EXPECT_EQ(count(logSince(), failedConnect), 2u);  // one attempt per export, none for the run
    app.frame();
}

std::size_t commandCount(const FakeWpServer& s, const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& c : s.commands())
        if (c.rfind(prefix, 0) == 0) ++n;
    return n;
}

// Another map of the same tile size, for the map editor to open.
FakeWorld anotherMap(const FakeWorld& loaded) {
    FakeWorld other = loaded;
    other.tilesX = 3;
    other.tileX0 = other.tileY0 = 0;
    return other;
}

constexpr const char* kOtherMapStatus =
    "WorldPainter has a different map open: load the world again (restart the tool)";

std::size_t countIn(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
}

// The map editor restarted with another map open on the same port: nothing
// the tool loaded may land in it, by any route; the loaded world back on the
// port takes the export complete.
TEST_F(Connected, AReconnectIntoAnotherMapSendsNothing) {
    Application app;
    start(app);
    ASSERT_EQ(app.state(), AppState::Ready) << app.ui().statusMessage();
    const std::uint16_t port = server.port();
    NodeGraph& g = app.ui().graph;
    const std::uint64_t inputId = app.ui().getPreviewNodeId();
    const auto [sourceId, sinkId] = addLayerNodes(g, 1.0f);
    ASSERT_NE(sinkId, 0u);
    server.stop();

    struct Case {
        const char* name;
        int tilesX, tileX0, tileY0;
        const char* logged;
    };
    const Case cases[] = {
        {"other size and tile grid", 3, -1, -1,
         "[ERROR] WorldPainter has a different map open: 384x384 from (-128, -128) to (255, 255), the loaded "
         "world is 256x256 from (-256, -384) to (-1, -129); nothing is sent"},
        {"same size, other tile grid", 2, 0, 0,
         "[ERROR] WorldPainter has a different map open: 256x256 from (0, 0) to (255, 255), the loaded world is "
         "256x256 from (-256, -384) to (-1, -129); nothing is sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWpServer other;
        fill(other);
        FakeWorld w = other.world();
        w.tilesX = w.tilesY = c.tilesX;
        w.tileX0 = c.tileX0;
        w.tileY0 = c.tileY0;
        other.setWorld(w);
        ASSERT_TRUE(other.start(port));
        const std::size_t mark = test::readFile("orvane.log").size();

        app.ui().nodeEditor().setPreviewNode(inputId);
        app.exportPreviewBundleToWorldPainter(true, true, true);
        EXPECT_EQ(app.ui().statusMessage(), kOtherMapStatus);
        app.ui().nodeEditor().setPreviewNode(sinkId);
        app.dispatchExportRequest();
        EXPECT_EQ(app.ui().statusMessage(), kOtherMapStatus);
        g.findNode(sourceId)->stateSlot.reset();
        app.runPreviewGraph(sourceId);
        EXPECT_EQ(app.ui().statusMessage(), kOtherMapStatus);

        EXPECT_TRUE(other.heightUploads().empty());
        EXPECT_TRUE(other.terrainUploads().empty());
        EXPECT_TRUE(other.layerUploads().empty());
        // The export and the layer export each asked once; nothing else.
        EXPECT_EQ(other.commands(), std::vector<std::string>(2, "GET_DIMENSION_INFO"));
        const std::string log = test::readFile("orvane.log").substr(mark);
        EXPECT_EQ(countIn(log, c.logged), 2u) << log;
        EXPECT_EQ(countIn(log, "Reconnected to WorldPainter"), 0u);
        // The refusal is not reported as a link that could not be made.
        EXPECT_EQ(countIn(log, "failed to connect"), 0u) << log;
        app.frame();
        screenshot(app, "other_map_status");
        other.stop();
    }

    FakeWpServer same;
    fill(same);
    ASSERT_TRUE(same.start(port));
    app.ui().nodeEditor().setPreviewNode(inputId);
    app.exportPreviewBundleToWorldPainter(true, true, true);
    EXPECT_EQ(app.ui().statusMessage(), "Export complete");
    ASSERT_EQ(same.heightUploads().size(), 1u);
    EXPECT_TRUE(same.heightUploads()[0].complete);
    EXPECT_EQ(same.heightUploads()[0].tiles.size(), 4u);
    ASSERT_EQ(same.terrainUploads().size(), 1u);
    EXPECT_TRUE(same.terrainUploads()[0].complete);
    ASSERT_EQ(same.layerUploads().size(), 1u);
    EXPECT_TRUE(same.layerUploads()[0].complete);
    same.stop();
}

// The report window drawn in the last frame, by its title; null when none.
const ImGuiWindow* shownWindow(const char* title) {
    const ImGuiWindow* w = ImGui::FindWindowByName(title);
    return w && w->Active ? w : nullptr;
}

// The map editor opens another map while the tool stays connected. Every
// upload, layer export and layer fetch first asks which map is open: what
// went out before the switch arrived whole, nothing reaches the other map,
// and the report tells the parts sent from those refused, and why.
TEST(OpenLink, AnotherMapOpenedOnTheOpenLinkReceivesNothing) {
    struct Case {
        const char* switchAfter;  // the confirmation after which the other map is open
        int sent;                 // parts of the first export (heightmap, textures, frost) that arrive
    };
    const Case cases[] = {{"SET_HEIGHTMAP_BINARY", 1}, {"SET_TERRAIN_MAP_BINARY", 2}, {"SET_LAYER_BINARY", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switchAfter);
        FakeWpServer s;
        Connected::fill(s);
        s.setMapSwitchAfterReply(anotherMap(s.world()), c.switchAfter);
        Application app;
        ASSERT_TRUE(test::loadFrom(app, s)) << app.ui().statusMessage();
        NodeGraph& g = app.ui().graph;
        const std::uint64_t inputId = app.ui().getPreviewNodeId();
        const auto [sourceId, sinkId] = Connected::addLayerNodes(g, 1.0f);
        ASSERT_NE(sinkId, 0u);

        app.exportPreviewBundleToWorldPainter(true, true, true);
        const Application::ExportReport& r = app.exportReport();
        for (int part = 0; part < 3; ++part) {
            EXPECT_EQ(r.uploaded[part], part < c.sent) << part;
            EXPECT_EQ(r.refused[part], part >= c.sent) << part;
        }
        ASSERT_EQ(s.heightUploads().size(), 1u);
        EXPECT_TRUE(s.heightUploads()[0].complete);
        EXPECT_EQ(s.terrainUploads().size(), c.sent >= 2 ? 1u : 0u);
        EXPECT_EQ(s.layerUploads().size(), c.sent >= 3 ? 1u : 0u);
        app.frame();
        if (c.sent < 3) {
            EXPECT_EQ(app.ui().statusMessage(), kOtherMapStatus);
            EXPECT_EQ(r.refusal, "WorldPainter has a different map open");
            EXPECT_TRUE(shownWindow("Export finished with errors"));
            EXPECT_FALSE(shownWindow("Export complete"));
        } else {
            EXPECT_EQ(app.ui().statusMessage(), "Export complete");
            EXPECT_TRUE(shownWindow("Export complete"));
            EXPECT_FALSE(shownWindow("Export finished with errors"));
        }
        screenshot(app, std::string("map_switch_after_") + c.switchAfter);

        // Then a layer fetch (on the link still open when every part went),
        // the export again and a layer export: none reaches the other map.
        g.findNode(sourceId)->stateSlot.reset();
        app.ui().nodeEditor().setPreviewNode(sourceId);
        app.runPreviewGraph(sourceId);
        EXPECT_FALSE(g.findNode(sourceId)->stateSlot);
        app.ui().nodeEditor().setPreviewNode(inputId);
        app.exportPreviewBundleToWorldPainter(true, true, true);
        EXPECT_EQ(app.ui().statusMessage(), kOtherMapStatus);
        app.ui().nodeEditor().setPreviewNode(sinkId);
        app.dispatchExportRequest();
        EXPECT_EQ(app.ui().statusMessage(), kOtherMapStatus);

        for (const auto& u : s.heightUploads()) EXPECT_FALSE(u.afterMapSwitch);
        for (const auto& u : s.terrainUploads()) EXPECT_FALSE(u.afterMapSwitch);
        for (const auto& u : s.layerUploads()) EXPECT_FALSE(u.afterMapSwitch);
        const std::vector<std::string> commands = s.commands();
        const auto switched = s.mapSwitchedAt();
        ASSERT_TRUE(switched);
        for (std::size_t i = *switched; i < commands.size(); ++i)
            EXPECT_EQ(commands[i], "GET_DIMENSION_INFO") << i;
        // Every upload command went out right after the map was asked for.
        for (std::size_t i = 0; i < commands.size(); ++i)
            if (commands[i].rfind("SET_", 0) == 0) {
                EXPECT_TRUE(i > 0 && commands[i - 1] == "GET_DIMENSION_INFO") << i;
            }
        s.stop();
    }
}

// The other map is opened while the link stays open, right after the
// layer a Layer export reads for its run: the check before the upload finds
// it, and no layer goes into the other map.
TEST(OpenLink, AMapOpenedDuringALayerExportGetsNoLayer) {
    FakeWpServer s;
    Connected::fill(s);
    s.setMapSwitchAfterReply(anotherMap(s.world()), "GET_LAYER_BINARY");
    Application app;
    ASSERT_TRUE(test::loadFrom(app, s)) << app.ui().statusMessage();
    const auto [sourceId, sinkId] = Connected::addLayerNodes(app.ui().graph, 1.0f);
    ASSERT_NE(sinkId, 0u);
    app.ui().nodeEditor().setPreviewNode(sinkId);
    app.dispatchExportRequest();  // the layer is first read here
    EXPECT_EQ(app.ui().statusMessage(), kOtherMapStatus);
    EXPECT_TRUE(s.mapSwitchedAt());
    EXPECT_TRUE(s.layerUploads().empty());
    EXPECT_EQ(commandCount(s, "SET_"), 0u);
    s.stop();
}

// A list the load missed, fetched on the still open link after the map
// editor opened another map: the map is asked for first, the fetch is
// refused, and the node keeps showing the list it had (none), not the other
// map's.
TEST(OpenLink, AListMissingAtTheLoadIsNotFetchedFromAnotherMap) {
    struct Case {
        const char* list;  // fails at the load (an error reply: the link stays open)
        const char* layer;
    };
    for (const Case& c : {Case{"GET_LAYERS", nullptr}, Case{"GET_ANNOTATION_COLORS", "Annotations"}}) {
        SCOPED_TRACE(c.list);
        FakeWpServer s;
        Connected::fill(s);
        s.setReplyOverride(c.list, "ERR|busy\n");
        s.setMapSwitchAfterReply(anotherMap(s.world()), "GET_LAYERS");  // the load's last list
        Application app;
        ASSERT_TRUE(test::loadFrom(app, s)) << app.ui().statusMessage();
        ASSERT_TRUE(s.mapSwitchedAt());
        s.clearFaults();
        const std::vector<LayerInfo> layersBefore = app.ui().layerList;
        float index = 0.0f;
        for (std::size_t i = 0; c.layer && i < layersBefore.size(); ++i)
            if (layersBefore[i].name == c.layer) index = static_cast<float>(i);
        const auto [sourceId, sinkId] = Connected::addLayerNodes(app.ui().graph, index);
        ASSERT_NE(sinkId, 0u);
        app.ui().nodeEditor().setPreviewNode(sinkId);
        app.dispatchExportRequest();
        EXPECT_EQ(app.ui().statusMessage(), kOtherMapStatus);
        EXPECT_EQ(app.ui().layerList.size(), layersBefore.size());
        EXPECT_TRUE(app.ui().annotationColorList.empty() || std::string(c.list) != "GET_ANNOTATION_COLORS");
        const std::vector<std::string> commands = s.commands();
        for (std::size_t i = *s.mapSwitchedAt(); i < commands.size(); ++i)
            EXPECT_EQ(commands[i], "GET_DIMENSION_INFO") << i;
        s.stop();
    }
}

// A list failed while the world loaded (a time-out, which closes the link,
// or an error reply, which does not), and the status says so; the server is
// healthy afterwards. The Layer export node showed "Not available" for it,
// so its index chose nothing the user saw: the next layer export fetches
// the list, shows it in the node and sends nothing; after a choice the mask
// arrives in the chosen layer (for "Annotations", as the chosen colour).
TEST(LinkLists, AListTheLoadMissedIsShownBeforeALayerExportSendsAnything) {
    struct Case {
        const char* name;
        const char* list;  // the query that fails at load
        bool timesOut;
        const char* logged;
        const char* status;  // after the load
        const char* refusal;
        const char* chosenLayer;
        float chosenColor;  // -1: none
    };
    const char* layerRefusal = "Layer list loaded: choose the layer in the Layer export node, then export again";
    const Case cases[] = {
        {"layer list, time-out", "GET_LAYERS", true, "Could not fetch layer list (non-fatal)",
         "Ready (missing from WorldPainter: layer list)", layerRefusal, "Trees", -1.0f},
        {"layer list, error reply", "GET_LAYERS", false, "Could not fetch layer list (non-fatal)",
         "Ready (missing from WorldPainter: layer list)", layerRefusal, "Trees", -1.0f},
        {"annotation colors, error reply", "GET_ANNOTATION_COLORS", false,
         "Could not fetch annotation colors (non-fatal)", "Ready (missing from WorldPainter: annotation colors)",
         "Annotation colors loaded: choose the color in the Layer export node, then export again", "Annotations",
         1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWpServer s;
        Connected::fill(s);
        if (c.timesOut) s.setStallBeforeReply(c.list, 3000);
        else s.setReplyOverride(c.list, "ERR|busy\n");
        ASSERT_TRUE(s.start());
        const std::size_t mark = test::readFile("orvane.log").size();
        Application app;
        app.setServer("127.0.0.1", s.port());
        app.setLinkTimeouts(1000, 10000);
        ASSERT_TRUE(app.init());
        loadUntilSettled(app);
        ASSERT_EQ(app.state(), AppState::Ready) << app.ui().statusMessage();
        EXPECT_NE(test::readFile("orvane.log").find(c.logged, mark), std::string::npos);
        EXPECT_EQ(app.ui().statusMessage(), c.status);
        s.clearFaults();

        auto indexOf = [&app](const char* name) {
            const auto& names = app.ui().layerList;
            const auto it =
                std::find_if(names.begin(), names.end(), [&](const LayerInfo& l) { return l.name == name; });
            return it == names.end() ? -1.0f : static_cast<float>(it - names.begin());
        };
        // What the node showed: "Not available" for the layer, or the
        // "Annotations" layer with "Not available" for its colour.
        const bool colors = std::string(c.list) == "GET_ANNOTATION_COLORS";
        EXPECT_EQ(app.ui().layerList.empty(), !colors);
        NodeGraph& g = app.ui().graph;
        const auto [sourceId, sinkId] = Connected::addLayerNodes(g, colors ? indexOf("Annotations") : 0.0f);
        ASSERT_NE(sinkId, 0u);
        app.ui().nodeEditor().setPreviewNode(sinkId);
        app.frame();
        app.dispatchExportRequest();
        EXPECT_EQ(app.ui().statusMessage(), c.refusal);
        EXPECT_EQ(app.ui().layerList.size(), 3u);
        EXPECT_EQ(app.ui().annotationColorList.size(), 3u);
        EXPECT_EQ(commandCount(s, "SET_"), 0u);
        app.frame();

        // The user chooses in the node.
        for (std::uint64_t id : {sourceId, sinkId}) {
            g.findNode(id)->params["Layer"] = indexOf(c.chosenLayer);
            if (c.chosenColor >= 0.0f) g.findNode(id)->params["Color"] = c.chosenColor;
        }
        app.dispatchExportRequest();
        EXPECT_EQ(app.ui().statusMessage(), "Mask export complete");
        const auto uploads = s.layerUploads();
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].name, c.chosenLayer);
        EXPECT_TRUE(uploads[0].complete);
        ASSERT_EQ(uploads[0].tiles.size(), 4u);
        if (colors) {
            // The second colour (value 2) where the layer holds 2, else untouched.
            for (const auto& t : uploads[0].tiles)
                for (int k = 0; k < 128 * 128; k += 37) {
                    const std::uint8_t was =
                        FakeWorld::layerAt(std::int64_t(t.x) * 128 + k % 128, std::int64_t(t.y) * 128 + k / 128, 15);
                    ASSERT_EQ(t.cells[k], was == 2 ? 2 : 255) << k;
                }
        }
        s.stop();
    }
}

// A layer the server cannot send ("Trees"; an error reply keeps the link,
// a malformed one closes it). An export reads only the layers its result
// depends on, so an unrelated layer source costs nothing; a broken layer
// the result depends on sends nothing, and the status and the report name
// it; healthy again, the same export arrives.
TEST(LayerFetch, OnlyTheLayersTheResultNeedsAreReadAndABrokenOneSendsNothing) {
    for (const char* reply : {"ERR|cannot read layer\n", "OK_BINARY|x|y\n"}) {
        SCOPED_TRACE(reply);
        FakeWpServer s;
        Connected::fill(s);
        s.setReplyOverride("GET_LAYER_BINARY|Trees", reply);
        ASSERT_TRUE(s.start());
        Application app;
        app.setServer("127.0.0.1", s.port());
        ASSERT_TRUE(app.init());
        loadUntilSettled(app);
        ASSERT_EQ(app.state(), AppState::Ready) << app.ui().statusMessage();
        NodeGraph& g = app.ui().graph;
        const std::uint64_t inputId = app.ui().getPreviewNodeId();
        const auto& names = app.ui().layerList;
        const auto trees =
            std::find_if(names.begin(), names.end(), [](const LayerInfo& l) { return l.name == "Trees"; });
        ASSERT_NE(trees, names.end());
        const float treesIndex = static_cast<float>(trees - names.begin());

        // An unrelated layer source on the broken layer.
        GraphNode* unrelated = g.createNode(ActionLayerSource, {0, 300});
        ASSERT_TRUE(unrelated);
        unrelated->params["Layer"] = treesIndex;
        app.exportPreviewBundleToWorldPainter(true, true, true);
        EXPECT_EQ(app.ui().statusMessage(), "Export complete");
        for (int part = 0; part < 3; ++part) EXPECT_TRUE(app.exportReport().uploaded[part]) << part;
        EXPECT_EQ(s.heightUploads().size(), 1u);
        EXPECT_EQ(s.terrainUploads().size(), 1u);
        EXPECT_EQ(s.layerUploads().size(), 1u);
        EXPECT_EQ(commandCount(s, "GET_LAYER_BINARY"), 0u);

        // Input -> Cut, masked by the broken layer: nothing is sent.
        GraphNode* cut = g.createNode(ActionCut, {300, 0});
        ASSERT_TRUE(cut);
        const std::uint64_t cutId = cut->id, cutIn = cut->inputs.at(0).id, cutMask = cut->inputs.at(1).id;
        const auto [sourceId, sinkId] = Connected::addLayerNodes(g, treesIndex);
        ASSERT_NE(sinkId, 0u);
        ASSERT_TRUE(g.createLink(g.findNode(inputId)->outputs.at(0).id, cutIn));
        ASSERT_TRUE(g.createLink(g.findNode(sourceId)->outputs.at(0).id, cutMask));
        app.ui().nodeEditor().setPreviewNode(cutId);
        app.exportPreviewBundleToWorldPainter(true, true, true);
        EXPECT_EQ(app.ui().statusMessage(), "Export stopped: layer 'Trees' could not be read");
        const Application::ExportReport& r = app.exportReport();
        EXPECT_TRUE(r.refused[0]);
        EXPECT_FALSE(r.uploaded[0]);
        EXPECT_EQ(r.refusal, "layer 'Trees' could not be read");
        app.frame();
        EXPECT_TRUE(shownWindow("Export finished with errors"));
        screenshot(app, "export_unread_layer");
        // The Layer export node fed by it: nothing either.
        app.ui().nodeEditor().setPreviewNode(sinkId);
        app.dispatchExportRequest();
        EXPECT_EQ(app.ui().statusMessage(), "Mask export failed: layer 'Trees' could not be read");
        EXPECT_EQ(s.heightUploads().size(), 1u);
        EXPECT_EQ(s.terrainUploads().size(), 1u);
        EXPECT_EQ(s.layerUploads().size(), 1u);

        // Two layers the result needs, the broken one first: the export
        // reads no layer after it and opens at most one new connection.
        GraphNode* frost = g.createNode(ActionLayerSource, {0, 600});
        ASSERT_TRUE(frost);
        frost->params["Layer"] = 0.0f;  // "Frost"
        const std::uint64_t frostOut = frost->outputs.at(0).id;
        GraphNode* cut2 = g.createNode(ActionCut, {300, 600});
        ASSERT_TRUE(cut2);
        const std::uint64_t cut2In = cut2->inputs.at(0).id, cut2Mask = cut2->inputs.at(1).id;
        GraphNode* combine = g.createNode(ActionCombine, {600, 300});
        ASSERT_TRUE(combine);
        const std::uint64_t combineId = combine->id, combineA = combine->inputs.at(0).id,
                            combineB = combine->inputs.at(1).id;
        ASSERT_TRUE(g.createLink(g.findNode(inputId)->outputs.at(0).id, cut2In));
        ASSERT_TRUE(g.createLink(frostOut, cut2Mask));
        ASSERT_TRUE(g.createLink(g.findNode(cutId)->outputs.at(0).id, combineA));
        ASSERT_TRUE(g.createLink(g.findNode(cut2->id)->outputs.at(0).id, combineB));
        app.ui().nodeEditor().setPreviewNode(combineId);
        const std::size_t reads = commandCount(s, "GET_LAYER_BINARY");
        const int connections = s.connectionsAccepted();
        app.exportPreviewBundleToWorldPainter(true, false, false);
        EXPECT_EQ(app.ui().statusMessage(), "Export stopped: layer 'Trees' could not be read");
        EXPECT_EQ(commandCount(s, "GET_LAYER_BINARY"), reads + 1);
        EXPECT_LE(s.connectionsAccepted(), connections + 1);
        EXPECT_EQ(s.heightUploads().size(), 1u);

        // Healthy again: what arrives is what a clean run of the graph sends,
        // cell by cell, and the layer shaped it.
        s.clearReplyOverride("GET_LAYER_BINARY|Trees");
        app.ui().nodeEditor().setPreviewNode(cutId);
        app.exportPreviewBundleToWorldPainter(true, false, false);
        EXPECT_EQ(app.ui().statusMessage(), "Export complete");
        ASSERT_EQ(s.heightUploads().size(), 2u);
        EXPECT_TRUE(s.heightUploads()[1].complete);
        for (GraphNode& n : g.nodes) n.resetCache();
        app.exportPreviewBundleToWorldPainter(true, false, false);
        const auto uploads = s.heightUploads();
        ASSERT_EQ(uploads.size(), 3u);
        ASSERT_EQ(uploads[1].tiles.size(), uploads[2].tiles.size());
        int differ = 0, shaped = 0;
        for (std::size_t t = 0; t < uploads[1].tiles.size(); ++t) {
            const auto& a = uploads[1].tiles[t];
            const auto& b = uploads[2].tiles[t];
            ASSERT_EQ(a.heights.size(), b.heights.size());
            for (std::size_t k = 0; k < a.heights.size(); ++k) {
                differ += a.heights[k] != b.heights[k];
                shaped += b.heights[k] != FakeWorld::heightAt(std::int64_t(b.x) * 128 + std::int64_t(k % 128),
                                                              std::int64_t(b.y) * 128 + std::int64_t(k / 128));
            }
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(shaped, 0);
        s.stop();
    }
}

// A server that accepts and never greets costs one ready-line time-out
// across graph runs, not one per run, and the window keeps drawing while it
// is awaited; the user's next export tries once more. Healthy again,
// "Refresh" on the previewed layer source fetches at once and the failure's
// status is over.
TEST_F(Connected, AHungServerCostsOneReadyLineTimeOutNotOnePerGraphRun) {
    Application app;
    start(app);
    ASSERT_EQ(app.state(), AppState::Ready) << app.ui().statusMessage();
    const std::uint16_t port = server.port();
    NodeGraph& g = app.ui().graph;
    const std::uint64_t inputId = app.ui().getPreviewNodeId();
    const auto [sourceId, sinkId] = addLayerNodes(g, 1.0f);
    ASSERT_NE(sinkId, 0u);
    app.ui().nodeEditor().setPreviewNode(sourceId);
    app.runPreviewGraph(sourceId);
    ASSERT_TRUE(g.findNode(sourceId)->stateSlot);
    server.stop();

    FakeWpServer hung;
    fill(hung);
    hung.setReadyLine(std::nullopt);
    ASSERT_TRUE(hung.start(port));
    app.setLinkTimeouts(2000, 1000);
    const std::size_t mark = test::readFile("orvane.log").size();
    const std::string noGreeting = "[ERROR] Server did not send ready message";
    std::uint64_t framesOfRun[2] = {};
    for (int run = 0; run < 2; ++run) {
        const std::uint64_t before = app.progressFrames();
        g.findNode(sourceId)->stateSlot.reset();
        app.runPreviewGraph(sourceId);
        EXPECT_EQ(app.ui().statusMessage(), "Layer fetch failed: cannot connect to WorldPainter");
        framesOfRun[run] = app.progressFrames() - before;
    }
    EXPECT_EQ(countIn(test::readFile("orvane.log").substr(mark), noGreeting), 1u);
    EXPECT_EQ(hung.connectionsAccepted(), 1);
    // Only the first run waits: frames all through its two seconds (one
    // after each 50 ms slice of the wait) beyond those of the run itself; a
    // wait in one piece would add one at most.
    EXPECT_GE(framesOfRun[0], framesOfRun[1] + 3) << framesOfRun[0] << " " << framesOfRun[1];

    app.ui().nodeEditor().setPreviewNode(inputId);
    app.exportPreviewBundleToWorldPainter(true, false, false);
    EXPECT_EQ(app.ui().statusMessage(), "Export failed: cannot connect to WorldPainter");
    // While it waited, the status bar said so (not what came before).
    EXPECT_EQ(app.progressFrameStatus(), "Reconnecting to WorldPainter...");
    EXPECT_EQ(countIn(test::readFile("orvane.log").substr(mark), noGreeting), 2u);
    EXPECT_EQ(hung.connectionsAccepted(), 2);
    EXPECT_TRUE(hung.heightUploads().empty());
    app.ui().nodeEditor().setPreviewNode(sinkId);
    app.dispatchExportRequest();
    EXPECT_EQ(app.ui().statusMessage(), "Mask export failed: cannot connect to WorldPainter");
    EXPECT_EQ(app.progressFrameStatus(), "Reconnecting to WorldPainter...");
    EXPECT_EQ(hung.connectionsAccepted(), 3);
    hung.stop();

    FakeWpServer healthy;
    fill(healthy);
    ASSERT_TRUE(healthy.start(port));
    app.ui().nodeEditor().setPreviewNode(sourceId);
    app.frame();
    EXPECT_EQ(healthy.commands().size(), 0u);  // graph runs do not try again
    app.ui().requestLayerRefresh(sourceId);
    app.frame();
    std::size_t fetches = 0;
    for (const std::string& cmd : healthy.commands())
        if (cmd.rfind("GET_LAYER_BINARY", 0) == 0) ++fetches;
    EXPECT_EQ(fetches, 1u);
    EXPECT_TRUE(g.findNode(sourceId)->stateSlot);
    EXPECT_EQ(app.ui().statusMessage(), "Ready");
    EXPECT_EQ(app.ui().connectionState(), 2);
    healthy.stop();
}

// With "Textures" and "Frost" ticked, a graph without a terrain source sends
// the world's own maps on its new shape: the nodes start from them, so the
// map's painting comes back unchanged and nothing is left unexported. A
// graph whose node paints them sends them.
TEST_F(Connected, ExportsSendTerrainAndFrostOnlyWhenTheGraphCarriesThem) {
    Application app;
    start(app);
    ASSERT_EQ(app.state(), AppState::Ready) << app.ui().statusMessage();
    NodeGraph& g = app.ui().graph;
    const std::uint64_t inputId = app.ui().getPreviewNodeId();
    auto chain = [&](std::uint64_t from, int type) -> std::uint64_t {
        GraphNode* n = g.createNode(type, {400, 0});
        if (!n) return 0;
        const std::uint64_t id = n->id;
        if (from != 0) {
            const std::uint64_t in = n->inputs.at(0).id;
            const GraphNode* src = g.findNode(from);
            if (!src || !g.createLink(src->outputs.at(0).id, in)) return 0;
        }
        return id;
    };
    const std::uint64_t mountain = chain(0, ActionMountain);
    const std::uint64_t eroded = chain(mountain, ActionThermalErosion);
    ASSERT_NE(eroded, 0u);
    g.findNode(eroded)->params["Iterations"] = 5.0f;
    app.ui().nodeEditor().setPreviewNode(eroded);
    app.runPreviewGraph(eroded);
    EXPECT_TRUE(app.previewHasTerrainMap());
    EXPECT_TRUE(app.previewHasFrostMap());
    EXPECT_FALSE(app.hasUnexportedTextures());
    EXPECT_FALSE(app.hasUnexportedFrost());

    app.exportPreviewBundleToWorldPainter(true, true, true);
    EXPECT_EQ(app.ui().statusMessage(), "Export complete");
    ASSERT_EQ(server.heightUploads().size(), 1u);
    EXPECT_TRUE(server.heightUploads()[0].complete);
    const auto terrain = server.terrainUploads();
    ASSERT_EQ(terrain.size(), 1u);
    for (const auto& t : terrain[0].tiles)
        for (int k = 0; k < 128 * 128; k += 61)
            ASSERT_EQ(t.cells[k], FakeWorld::terrainAt(std::int64_t(t.x) * 128 + k % 128,
                                                       std::int64_t(t.y) * 128 + k / 128));
    ASSERT_EQ(server.layerUploads().size(), 1u);
    EXPECT_EQ(server.layerUploads()[0].name, "Frost");
    const Application::ExportReport& r = app.exportReport();
    for (int part = 0; part < 3; ++part) {
        EXPECT_TRUE(r.uploaded[part]) << part;
        EXPECT_FALSE(r.unavailable[part]) << part;
    }
    const std::string log = test::readFile("orvane.log");
    EXPECT_EQ(log.find("Export: textures not sent"), std::string::npos);
    EXPECT_EQ(log.find("Export: frost not sent"), std::string::npos);
    app.frame();
    app.frame();
    screenshot(app, "export_report_world_maps");

    const std::uint64_t snow = chain(inputId, ActionSnow);
    ASSERT_NE(snow, 0u);
    app.ui().nodeEditor().setPreviewNode(snow);
    app.runPreviewGraph(snow);
    EXPECT_TRUE(app.previewHasTerrainMap());
    EXPECT_TRUE(app.previewHasFrostMap());
    app.exportPreviewBundleToWorldPainter(true, true, true);
    EXPECT_EQ(app.ui().statusMessage(), "Export complete");
    ASSERT_EQ(server.terrainUploads().size(), 2u);
    EXPECT_TRUE(server.terrainUploads()[1].complete);
    EXPECT_EQ(server.terrainUploads()[1].tiles.size(), 4u);
    ASSERT_EQ(server.layerUploads().size(), 2u);
    EXPECT_EQ(server.layerUploads()[1].name, "Frost");
    EXPECT_TRUE(server.layerUploads()[1].complete);
    for (int part = 0; part < 3; ++part) EXPECT_TRUE(app.exportReport().uploaded[part]) << part;
    server.stop();
}

// A server that never answers "EXIT": the quit waits a second for it, not
// the line time-out (ten seconds). The bound leaves room for the rest of the
// shutdown, which is slow under Wine.
TEST_F(Connected, QuitWaitsAtMostASecondForTheServersGoodbye) {
    auto app = std::make_unique<Application>();
    start(*app);
    ASSERT_EQ(app->state(), AppState::Ready) << app->ui().statusMessage();
    server.setStallBeforeReply("EXIT", 20000);
    const auto t0 = std::chrono::steady_clock::now();
    app.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(7000));
    ASSERT_FALSE(server.commands().empty());
    EXPECT_EQ(server.commands().back(), "EXIT");
    server.stop();
}

// A server that accepts the connection and never speaks: the window keeps
// drawing while the ready line is awaited, and the tool goes standalone.
TEST(Probe, ASilentServerKeepsTheWindowDrawingAndEndsStandalone) {
    FakeWpServer silent;
    silent.setReadyLine(std::nullopt);
    ASSERT_TRUE(silent.start());
    Application app;
    app.setServer("127.0.0.1", silent.port());
    app.setLinkTimeouts(2000, 1000);
    ASSERT_TRUE(app.init());
    const std::size_t logMark = test::readFile("orvane.log").size();
    app.frame();
    EXPECT_EQ(app.state(), AppState::Ready);
    EXPECT_TRUE(app.isStandalone());
    // No stretch of the wait without a frame: one follows each slice of the
    // client's wait (50 ms), so the two seconds give several even when a
    // frame takes half a second to draw; a wait in one piece gives one.
    EXPECT_GE(app.progressFrames(), 3u);
    const std::string log = test::readFile("orvane.log").substr(logMark);
    EXPECT_NE(log.find("[ERROR] Server did not send ready message"), std::string::npos) << log;
    EXPECT_NE(log.find("WorldPainter not available, entering standalone mode"), std::string::npos) << log;
    EXPECT_EQ(silent.connectionsAccepted(), 1);
    silent.stop();
}

TEST(Standalone, RefusesWorldPainterExportsAndStillWritesBrushes) {
    Application app;
    app.setServer("127.0.0.1", test::closedPort());
    ASSERT_TRUE(app.init());
    app.frame();
    ASSERT_EQ(app.state(), AppState::Ready);
    ASSERT_TRUE(app.isStandalone());
    app.dispatchExportRequest();
    EXPECT_FALSE(app.exportDialogRequested());
    app.exportPreviewBundleToWorldPainter(true, true, true);
    EXPECT_FALSE(app.exportCompleteRequested());
    EXPECT_NE(test::readFile("orvane.log").find("exportPreviewBundleToWorldPainter: standalone mode, skipping"),
              std::string::npos);

    // The flat standalone map gives a black 8-bit brush of the world's size.
    const std::string path = (std::filesystem::current_path() / "flat.png").string();
    app.exportBrush(BrushExportRequest{path, 1024, 1024, false});
    std::vector<unsigned char> png;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(png, w, h, path, LCT_GREY, 8), 0u);
    EXPECT_EQ(w, 1024u);
    EXPECT_EQ(*std::max_element(png.begin(), png.end()), 0);
    EXPECT_NE(test::readFile("orvane.log").find("Brush exported successfully: 1024x1024 8-bit"), std::string::npos);

    // A brush whose graph run a GPU context reset cut short is not written,
    // and the status says why.
    std::filesystem::remove(path);
    unsigned resetStatus = 0x8253;  // reported once, after the first node the run executes
    app.executor().setResetStatusSource([&resetStatus] { return std::exchange(resetStatus, 0u); });
    app.ui().graph.findNode(app.ui().getPreviewNodeId())->resetCache();
    app.exportBrush(BrushExportRequest{path, 1024, 1024, false});
    EXPECT_EQ(resetStatus, 0u) << "the brush's run executed no node";
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(app.ui().statusMessage(),
              "Brush export failed: the graph run did not finish (the GPU context was reset); export again to retry");
    app.frame();

    // Quitting standalone never asks.
    app.requestQuit();
    app.frame();
    EXPECT_TRUE(app.window().shouldClose());
}

// The editor windows' change flags are read and cleared by the update, and
// each kind of change runs the graph once.
TEST(Standalone, EditorWindowChangesRunTheGraphOncePerKind) {
    Application app;
    app.setServer("127.0.0.1", test::closedPort());
    ASSERT_TRUE(app.init());
    app.frame();
    ASSERT_EQ(app.state(), AppState::Ready);
    NodeGraph& g = app.ui().graph;

    GraphNode* m = g.createNode(ActionMountain, {300, 0});
    ASSERT_TRUE(m);
    m->terrainEditor = std::make_shared<TerrainEditor>();
    m->terrainEditor->addPeak({500, 500});
    const std::uint64_t mountain = m->id;
    app.ui().openMountainEditor(mountain);
    ASSERT_EQ(app.ui().mountainEditorWindows().size(), 1u);
    app.ui().mountainEditorWindows()[0].noiseOctaves = 2;

    // The preview stays on Input: a mountain change still runs it once and
    // rebuilds the mountain's point stream with the window's noise.
    const std::uint64_t runs0 = app.graphRuns();
    app.ui().mountainEditorWindows()[0].canvasChanged = true;
    app.ui().mountainEditorWindows()[0].controlsChanged = true;
    app.update();
    EXPECT_EQ(app.graphRuns(), runs0 + 1);
    EXPECT_FALSE(app.ui().mountainEditorWindows()[0].canvasChanged);
    EXPECT_FALSE(g.findNode(mountain)->pointStream.empty());
    app.update();
    EXPECT_EQ(app.graphRuns(), runs0 + 1);

    GraphNode* d = g.createNode(ActionMaskDraw, {600, 0});
    ASSERT_TRUE(d);
    const std::uint64_t draw = d->id;
    app.ui().openMaskEditor(draw);
    ASSERT_EQ(app.ui().maskEditorWindows().size(), 1u);
    app.ui().maskEditorWindows()[0].changed = true;
    app.update();
    EXPECT_EQ(app.graphRuns(), runs0 + 2);
    EXPECT_FALSE(app.ui().maskEditorWindows()[0].changed);
}

// Faults of the server end in a refusal, never in the end of the tool.
TEST_F(Connected, MalformedRepliesAreRefusedAndTheToolKeepsRunning) {
    struct Case {
        const char* command;
        const char* reply;
        AppState state;
        const char* logged;
    };
    const Case cases[] = {
        // The layer list is optional: the load still ends Ready. The number
        // is out of range, so its conversion fails.
        {"GET_LAYERS", "OK|{\"layers\":[{\"name\":\"A\",\"maxValue\":99999999999}]}\n", AppState::Ready,
         "[ERROR] GET_LAYERS: malformed reply"},
        {"GET_ANNOTATION_COLORS", "garbage\n", AppState::Ready, "[ERROR] GET_ANNOTATION_COLORS failed: garbage"},
        // The dimension is not: the loader fails and the state is Failed.
        {"GET_DIMENSION_INFO", "ERR|no dimension\n", AppState::Failed,
         "[ERROR] GET_DIMENSION_INFO failed: ERR|no dimension"},
    };
    bool started = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        server.setReplyOverride(c.command, c.reply);
        const std::size_t logMark = test::readFile("orvane.log").size();
        Application app;
        if (!started) {
            ASSERT_TRUE(server.start());
            started = true;
        }
        app.setServer("127.0.0.1", server.port());
        ASSERT_TRUE(app.init());
        loadUntilSettled(app);
        EXPECT_EQ(app.state(), c.state) << app.ui().statusMessage();
        EXPECT_NE(test::readFile("orvane.log").find(c.logged, logMark), std::string::npos);
        if (c.state == AppState::Failed) {
            EXPECT_EQ(app.ui().connectionState(), 3);
        }
        for (int i = 0; i < 3; ++i) app.frame();
        // Closing when the world never loaded: at once.
        app.requestQuit();
        app.frame();
        EXPECT_TRUE(app.window().shouldClose());
        server.clearReplyOverride(c.command);
    }
    server.stop();
}

}  // namespace
}  // namespace orvane
