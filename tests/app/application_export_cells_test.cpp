// What an export writes into the map, cell by cell, as the fake WorldPainter
// server decoded it: terrain and frost cells are the map's own or a node's,
// never a stand-in's; a layer read and written back keeps its own range; a
// Layer export sends the mask its preview shows. Also what the export
// dialog and its report show for a part the world has no map of.
#include <glad/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "app/application.h"
#include "load_until_settled.h"
#include "fake_wp_server.h"
#include "nodes/node_types.h"
#include "ui/model/terrain_editor.h"

namespace orvane {
namespace {

using test::FakeByteTile;
using test::FakeWorld;
using test::FakeWpServer;

constexpr int kTile = 128;
constexpr int kDeepSnow = 21;  // the fake server's DEEP_SNOW ordinal

using test::loadUntilSettled;

// A 256 x 256 world of four tiles at negative tile coordinates, painted with
// the fake world's terrain and frost.
struct ExportCells : ::testing::Test {
    FakeWpServer server;
    static constexpr int kTile0X = -2, kTile0Y = -1;

    void SetUp() override {
        FakeWorld w;
        w.tileSize = kTile;
        w.tilesX = w.tilesY = 2;
        w.tileX0 = kTile0X;
        w.tileY0 = kTile0Y;
        server.setWorld(w);
    }
    void start(Application& app) { ASSERT_TRUE(test::loadFrom(app, server)) << app.ui().statusMessage(); }
    // A node of `type` fed by `from` (0: no input); 0 when it cannot be made.
    static std::uint64_t chain(NodeGraph& g, std::uint64_t from, int type) {
        GraphNode* n = g.createNode(type, {400, 0});
        if (!n) return 0;
        const std::uint64_t id = n->id;
        if (type == ActionMountain) {
            n->terrainEditor = std::make_shared<TerrainEditor>();
            n->terrainEditor->addPeak({128, 128});
        }
        if (type == ActionSnow) {  // a short snowfall: enough to lie somewhere, quick on a software GPU
            n->params["Iterations"] = 40.0f;
            n->params["Post-Process Iterations"] = 5.0f;
        }
        if (from != 0) {
            const std::uint64_t in = n->inputs.at(0).id;
            const GraphNode* src = g.findNode(from);
            if (!src || !g.createLink(src->outputs.at(0).id, in)) return 0;
        }
        return id;
    }
    // Input → Cut, masked by a new layer source on the layer at `index`;
    // the Cut node's id (0 when it cannot be made).
    static std::uint64_t maskedCut(NodeGraph& g, std::uint64_t inputId, float index) {
        GraphNode* source = g.createNode(ActionLayerSource, {0, 300});
        if (!source) return 0;
        source->params["Layer"] = index;
        const std::uint64_t sourceOut = source->outputs.at(0).id;
        GraphNode* cut = g.createNode(ActionCut, {300, 300});
        if (!cut) return 0;
        const std::uint64_t cutId = cut->id, cutIn = cut->inputs.at(0).id, cutMask = cut->inputs.at(1).id;
        const GraphNode* input = g.findNode(inputId);
        if (!input || !g.createLink(input->outputs.at(0).id, cutIn) || !g.createLink(sourceOut, cutMask)) return 0;
        return cutId;
    }
    static float layerIndex(Application& app, const std::string& name) {
        const auto& layers = app.ui().layerList;
        const auto it = std::find_if(layers.begin(), layers.end(), [&](const LayerInfo& l) { return l.name == name; });
        return it == layers.end() ? -1.0f : static_cast<float>(it - layers.begin());
    }
    // Cells of the last layer upload unlike the map's own layer of that range.
    int cellsUnlikeTheMapsLayer(int maxValue) const {
        const auto uploads = server.layerUploads();
        if (uploads.empty() || uploads.back().tiles.size() != 4u) return -1;
        int differ = 0;
        for (const FakeByteTile& t : uploads.back().tiles)
            for (int k = 0; k < kTile * kTile; ++k)
                differ += t.cells[k] != FakeWorld::layerAt(absX(t, k), absZ(t, k), maxValue);
        return differ;
    }
    // The heights a clean run of the preview node sends: every cache and
    // layer state dropped first, so each node runs on freshly read layers.
    test::HeightUpload cleanExport(Application& app) {
        for (GraphNode& n : app.ui().graph.nodes) n.resetCache();
        app.exportPreviewBundleToWorldPainter(true, false, false);
        const auto uploads = server.heightUploads();
        return uploads.empty() ? test::HeightUpload{} : uploads.back();
    }
    // Cells where two height uploads differ (-1 when their tiles do not pair).
    static int differingHeights(const test::HeightUpload& a, const test::HeightUpload& b) {
        if (a.tiles.size() != b.tiles.size() || a.tiles.empty()) return -1;
        int differ = 0;
        for (std::size_t i = 0; i < a.tiles.size(); ++i) {
            if (a.tiles[i].x != b.tiles[i].x || a.tiles[i].y != b.tiles[i].y ||
                a.tiles[i].heights.size() != b.tiles[i].heights.size())
                return -1;
            for (std::size_t k = 0; k < a.tiles[i].heights.size(); ++k)
                differ += a.tiles[i].heights[k] != b.tiles[i].heights[k];
        }
        return differ;
    }
    // Cells of a height upload that differ from the map's own heights.
    static int heightsUnlikeTheMaps(const test::HeightUpload& u) {
        int differ = 0;
        for (const test::FakeHeightTile& t : u.tiles)
            for (int k = 0; k < kTile * kTile && k < static_cast<int>(t.heights.size()); ++k)
                differ += t.heights[k] != FakeWorld::heightAt(std::int64_t(t.x) * kTile + k % kTile,
                                                              std::int64_t(t.y) * kTile + k / kTile);
        return differ;
    }
    static int worldIndex(const FakeByteTile& t, int k) {
        const int x = (t.x - kTile0X) * kTile + k % kTile, z = (t.y - kTile0Y) * kTile + k / kTile;
        return x + 256 * z;
    }
    static std::int64_t absX(const FakeByteTile& t, int k) { return std::int64_t(t.x) * kTile + k % kTile; }
    static std::int64_t absZ(const FakeByteTile& t, int k) { return std::int64_t(t.y) * kTile + k / kTile; }
};

// The text the tool's windows drew in the last frame, read back from their
// draw lists glyph by glyph (spaces draw nothing, so they are missing):
// `all` every glyph, `faded` only those drawn with a reduced alpha, as
// a disabled widget's label is.
struct DrawnText {
    std::string all, faded;
};
DrawnText drawnText() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    struct Glyph {
        float u0, v0, u1, v1;
        char c;
    };
    std::vector<Glyph> glyphs;
    for (ImFont* font : g.IO.Fonts->Fonts)
        for (char c = '!'; c <= '~'; ++c)
            if (const ImFontGlyph* gl = font->FindGlyphNoFallback(static_cast<ImWchar>(c)); gl && gl->Visible)
                glyphs.push_back({gl->U0, gl->V0, gl->U1, gl->V1, c});
    DrawnText out;
    for (ImGuiWindow* w : g.Windows) {
        if (!w->WasActive || !w->DrawList) continue;
        const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
        for (int i = 0; i + 3 < v.Size;) {
            const auto hit = std::find_if(glyphs.begin(), glyphs.end(), [&](const Glyph& gl) {
                return v[i].uv.x == gl.u0 && v[i].uv.y == gl.v0 && v[i + 2].uv.x == gl.u1 && v[i + 2].uv.y == gl.v1 &&
                       v[i + 1].uv.x == gl.u1 && v[i + 3].uv.x == gl.u0;
            });
            if (hit == glyphs.end()) {
                ++i;
                continue;
            }
            out.all += hit->c;
            if (((v[i].col >> IM_COL32_A_SHIFT) & 0xFF) < 0xF0) out.faded += hit->c;
            i += 4;
        }
        out.all += '\n';
        out.faded += '\n';
    }
    return out;
}

// Mountain → Snow, → Thermal Erosion and → Terrain, and Input → Snow, with
// the export's default ticks: every terrain and frost cell that arrives is
// the map's own or one the node wrote (the Terrain node's material, the
// snow's DEEP_SNOW and frost).
TEST_F(ExportCells, TerrainAndFrostCellsAreTheMapsOwnOrANodes) {
    Application app;
    start(app);
    NodeGraph& g = app.ui().graph;
    const std::uint64_t inputId = app.ui().getPreviewNodeId();
    struct Case {
        const char* what;
        bool fromInput;
        int type;
    };
    const Case cases[] = {
        {"Mountain -> Snow", false, ActionSnow},
        {"Mountain -> Thermal Erosion", false, ActionThermalErosion},
        {"Mountain -> Terrain", false, ActionTerrain},
        {"Input -> Snow", true, ActionSnow},
    };
    constexpr int kMaterial = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t from = c.fromInput ? inputId : chain(g, 0, ActionMountain);
        const std::uint64_t id = chain(g, from, c.type);
        ASSERT_NE(id, 0u);
        GraphNode* node = g.findNode(id);
        if (c.type == ActionThermalErosion) node->params["Iterations"] = 5.0f;
        if (c.type == ActionTerrain) node->params["Mat0_Terrain"] = static_cast<float>(kMaterial);
        app.ui().nodeEditor().setPreviewNode(id);
        app.runPreviewGraph(id);
        const std::size_t terrainBefore = server.terrainUploads().size();
        const std::size_t layersBefore = server.layerUploads().size();
        app.exportPreviewBundleToWorldPainter(true, true, true);
        EXPECT_EQ(app.ui().statusMessage(), "Export complete");

        // The snow the node baked in, where it lies.
        const StreamBundle& bundle = g.findNode(id)->streamOutputs;
        const std::vector<float>* snow = nullptr;
        if (c.type == ActionSnow) {
            auto it = bundle.extraFloats.find("Snow");
            ASSERT_TRUE(it != bundle.extraFloats.end() && it->second && it->second->size() == 256u * 256u);
            snow = it->second.get();
        }
        auto snowed = [&](int i) { return snow && (*snow)[static_cast<std::size_t>(i)] > 0.0f; };

        const auto terrain = server.terrainUploads();
        ASSERT_EQ(terrain.size(), terrainBefore + 1);
        ASSERT_EQ(terrain.back().tiles.size(), 4u);
        int wrong = 0, written = 0;
        for (const FakeByteTile& t : terrain.back().tiles)
            for (int k = 0; k < kTile * kTile; ++k) {
                const int i = worldIndex(t, k);
                const int own = FakeWorld::terrainAt(absX(t, k), absZ(t, k));
                // 255 is no terrain: no node paints there.
                const int want = own == 255 ? 255 : c.type == ActionTerrain ? kMaterial : snowed(i) ? kDeepSnow : own;
                if (t.cells[k] != want) ++wrong;
                if (want != own) ++written;
            }
        EXPECT_EQ(wrong, 0) << "terrain cells neither the map's nor a node's";
        if (c.type != ActionThermalErosion && !c.fromInput) {
            // The map's jagged heights hold no snow; the Mountain's slopes do.
            EXPECT_GT(written, 0) << "no node wrote a cell: the case shows nothing";
        }

        const auto layers = server.layerUploads();
        ASSERT_EQ(layers.size(), layersBefore + 1);
        EXPECT_EQ(layers.back().name, "Frost");
        wrong = 0;
        int frosted = 0;
        for (const FakeByteTile& t : layers.back().tiles)
            for (int k = 0; k < kTile * kTile; ++k) {
                const bool own = FakeWorld::frostAt(absX(t, k), absZ(t, k));
                const int want = own || snowed(worldIndex(t, k)) ? 1 : 0;
                if (t.cells[k] != want) ++wrong;
                frosted += t.cells[k] == 1;
            }
        EXPECT_EQ(wrong, 0) << "frost cells neither the map's nor the snow's";
        EXPECT_GT(frosted, 0);
    }
    server.stop();
}

// A scan whose header says the map has no frost: the frost is a stand-in
// however many nodes copied it. The dialog shows the Frost box greyed out
// and unticked, the report says it was not sent, nothing reaches a layer;
// the terrain, which the map has, goes out.
TEST_F(ExportCells, AWorldWithoutFrostGetsNoFrostFromAnExport) {
    FakeWorld w = server.world();
    w.frostField = std::nullopt;
    server.setWorld(w);
    Application app;
    start(app);
    NodeGraph& g = app.ui().graph;
    const std::uint64_t snowId = chain(g, chain(g, 0, ActionMountain), ActionSnow);
    ASSERT_NE(snowId, 0u);
    app.ui().nodeEditor().setPreviewNode(snowId);
    app.runPreviewGraph(snowId);
    EXPECT_TRUE(app.previewHasTerrainMap());
    EXPECT_FALSE(app.previewHasFrostMap());

    // The dialog: the user's ticks stay, the Frost box shows unticked and
    // why; Textures stays a working, ticked box.
    app.setExportChoices(true, true, true);
    app.dispatchExportRequest();
    ASSERT_TRUE(app.exportDialogRequested());
    for (int i = 0; i < 3; ++i) app.frame();
    const DrawnText dialog = drawnText();
    EXPECT_NE(dialog.all.find("Selectdatatoexport:"), std::string::npos) << dialog.all;
    EXPECT_NE(dialog.all.find("Frost(notavailableforthisgraph)"), std::string::npos) << dialog.all;
    EXPECT_NE(dialog.faded.find("Frost"), std::string::npos) << dialog.faded;
    EXPECT_EQ(dialog.faded.find("Textures"), std::string::npos) << dialog.faded;
    EXPECT_EQ(dialog.all.find("Textures(notavailable"), std::string::npos) << dialog.all;

    app.confirmExport();
    app.frame();
    EXPECT_EQ(app.ui().statusMessage(), "Export complete");
    EXPECT_TRUE(server.layerUploads().empty());
    ASSERT_EQ(server.terrainUploads().size(), 1u);
    EXPECT_TRUE(app.exportReport().unavailable[2]);
    EXPECT_FALSE(app.exportReport().requested[2]);
    EXPECT_TRUE(app.exportReport().uploaded[1]);
    for (int i = 0; i < 3; ++i) app.frame();
    const std::string report = drawnText().all;
    EXPECT_NE(report.find("Frost:notsent(notavailableforthisgraph)"), std::string::npos) << report;
    EXPECT_NE(report.find("Textures:OK"), std::string::npos) << report;
    server.stop();
}

// Layer source → Layer export of the same layer, sent back unchanged: every
// cell equals the map's, whatever the layer's range.
TEST_F(ExportCells, ALayerReadAndWrittenBackKeepsItsRange) {
    const int ranges[] = {1, 15, 255, 7};
    for (int maxValue : ranges) server.addGeneratedLayer("Range " + std::to_string(maxValue), maxValue);
    Application app;
    start(app);
    NodeGraph& g = app.ui().graph;
    for (int maxValue : ranges) {
        const std::string name = "Range " + std::to_string(maxValue);
        SCOPED_TRACE(name);
        const float index = layerIndex(app, name);
        ASSERT_GE(index, 0.0f);
        const std::uint64_t sinkId = test::addLayerNodes(g, index).sink;
        ASSERT_NE(sinkId, 0u);
        app.ui().nodeEditor().setPreviewNode(sinkId);
        const std::size_t before = server.layerUploads().size();
        app.dispatchExportRequest();
        EXPECT_EQ(app.ui().statusMessage(), "Mask export complete");
        const auto uploads = server.layerUploads();
        ASSERT_EQ(uploads.size(), before + 1);
        EXPECT_EQ(uploads.back().name, name);
        EXPECT_EQ(uploads.back().maxValue, maxValue);
        ASSERT_EQ(uploads.back().tiles.size(), 4u);
        EXPECT_EQ(cellsUnlikeTheMapsLayer(maxValue), 0) << "of " << 4 * kTile * kTile << " cells";
    }
    server.stop();
}

// A graded mask into an on/off layer at thresholds 0, 0.5 and 1: the upload
// is the mask the preview shows, a cell set where the mask is at least the
// threshold.
TEST_F(ExportCells, AnOnOffLayerGetsTheMaskThePreviewShows) {
    server.addGeneratedLayer("Trees", 15);
    server.addGeneratedLayer("Wetland", 1);
    Application app;
    start(app);
    NodeGraph& g = app.ui().graph;
    ASSERT_GE(layerIndex(app, "Trees"), 0.0f);
    ASSERT_GE(layerIndex(app, "Wetland"), 0.0f);
    const std::uint64_t sinkId = test::addLayerNodes(g, layerIndex(app, "Trees"), layerIndex(app, "Wetland")).sink;
    ASSERT_NE(sinkId, 0u);
    app.ui().nodeEditor().setPreviewNode(sinkId);

    for (float threshold : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(threshold);
        g.findNode(sinkId)->params["Threshold"] = threshold;
        app.ui().onGraphChanged();
        const std::size_t before = server.layerUploads().size();
        app.dispatchExportRequest();
        EXPECT_EQ(app.ui().statusMessage(), "Mask export complete");
        // The preview's mask after the export's own run.
        std::vector<float> shown;
        app.executor().downloadMaskData(shown);
        ASSERT_EQ(shown.size(), 256u * 256u);
        const auto uploads = server.layerUploads();
        ASSERT_EQ(uploads.size(), before + 1);
        EXPECT_EQ(uploads.back().name, "Wetland");
        EXPECT_EQ(uploads.back().maxValue, 1);
        int differ = 0, set = 0, wrongMask = 0;
        for (const FakeByteTile& t : uploads.back().tiles)
            for (int k = 0; k < kTile * kTile; ++k) {
                const float m = shown[static_cast<std::size_t>(worldIndex(t, k))];
                differ += t.cells[k] != (m > 0.5f ? 1 : 0);
                set += t.cells[k] == 1;
                const bool reaches = FakeWorld::layerAt(absX(t, k), absZ(t, k), 15) / 15.0f >= threshold;
                wrongMask += (m > 0.5f) != reaches;
            }
        EXPECT_EQ(differ, 0) << "upload cells unlike the preview";
        EXPECT_EQ(wrongMask, 0) << "preview cells unlike the node's rule";
        EXPECT_GT(set, 0);
    }
    server.stop();
}

// Every kind of node on a world without frost: the stand-in frost map each
// one starts from or takes over stays marked, so the export dialog greys
// Frost and nothing goes into the map's Frost layer.
TEST_F(ExportCells, NoNodeTurnsTheMissingFrostIntoAFrostLayer) {
    FakeWorld w = server.world();
    w.frostField = std::nullopt;
    server.setWorld(w);
    Application app;
    start(app);
    NodeGraph& g = app.ui().graph;
    const std::uint64_t inputId = app.ui().getPreviewNodeId();
    auto quick = [&g](std::uint64_t id) {
        GraphNode* n = g.findNode(id);
        if (n && n->typeId == ActionThermalErosion) n->params["Iterations"] = 10.0f;
        if (n && n->typeId == ActionParticleErosion) n->params["Iterations"] = 5.0f;
        return id;
    };
    struct Row {
        const char* name;
        std::uint64_t preview;
        bool inputRunsAgain = false;  // not the bundle the load left, but the Input node's own run
    };
    const std::uint64_t mountain = chain(g, 0, ActionMountain);
    std::uint64_t combine = chain(g, mountain, ActionCombine);
    if (GraphNode* c = g.findNode(combine); !c || !g.createLink(g.findNode(mountain)->outputs.at(0).id, c->inputs.at(1).id))
        combine = 0;
    const Row rows[] = {
        {"Input as loaded", inputId},
        {"Input run again", inputId, true},
        {"Mountain", mountain},
        {"Mountain -> Thermal Erosion", quick(chain(g, mountain, ActionThermalErosion))},
        {"Mountain -> Particle Erosion", quick(chain(g, mountain, ActionParticleErosion))},
        {"Mountain -> Cut", chain(g, mountain, ActionCut)},
        {"Mountain -> Combine", combine},
        {"Mountain -> Terrain", chain(g, mountain, ActionTerrain)},
        {"Mountain -> Snow", chain(g, mountain, ActionSnow)},
        {"Input -> Thermal Erosion", quick(chain(g, inputId, ActionThermalErosion))},
        {"Input -> Snow", chain(g, inputId, ActionSnow)},
        {"Input run again -> Cut", chain(g, inputId, ActionCut), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.preview, 0u);
        if (row.inputRunsAgain) g.findNode(inputId)->resetCache();
        app.ui().nodeEditor().setPreviewNode(row.preview);
        app.runPreviewGraph(row.preview);
        EXPECT_FALSE(app.previewHasFrostMap());
        const std::size_t before = server.layerUploads().size();
        app.exportPreviewBundleToWorldPainter(true, true, true);
        EXPECT_TRUE(app.exportReport().unavailable[2]);
        EXPECT_FALSE(app.exportReport().requested[2]);
        EXPECT_TRUE(app.exportReport().uploaded[0]);
        EXPECT_EQ(server.layerUploads().size(), before) << "a Frost layer went out";
    }
    server.stop();
}

// The first layer stream ends with a wrong end marker (the link is then
// closed); the streams after it are sound. The preview shows the layer as
// unread and says which; the export reads it again and sends what a clean
// run sends, never what the failed read left in the nodes below it: a
// graded and an on/off layer written back unchanged, and heights of Input
// → Cut masked by the layer.
TEST_F(ExportCells, AFailedLayerReadNeverBecomesAWrite) {
    server.addGeneratedLayer("Trees", 15);
    server.addGeneratedLayer("Wetland", 1);
    Application app;
    start(app);
    NodeGraph& g = app.ui().graph;
    const std::uint64_t inputId = app.ui().getPreviewNodeId();
    for (const auto& [name, maxValue] : {std::pair<std::string, int>{"Trees", 15}, {"Wetland", 1}}) {
        SCOPED_TRACE(name);
        const test::LayerNodes nodes = test::addLayerNodes(g, layerIndex(app, name));
        ASSERT_NE(nodes.sink, 0u);
        app.ui().nodeEditor().setPreviewNode(nodes.sink);
        server.setBrokenLayerStreams(1);
        app.runPreviewGraph(nodes.sink);
        EXPECT_EQ(app.ui().statusMessage(), "Layer '" + name + "' could not be read");
        const std::size_t before = server.layerUploads().size();
        app.dispatchExportRequest();
        EXPECT_EQ(app.ui().statusMessage(), "Mask export complete");
        ASSERT_EQ(server.layerUploads().size(), before + 1);
        EXPECT_EQ(server.layerUploads().back().name, name);
        EXPECT_EQ(cellsUnlikeTheMapsLayer(maxValue), 0) << "of " << 4 * kTile * kTile << " cells";
    }

    const std::uint64_t cutId = maskedCut(g, inputId, layerIndex(app, "Trees"));
    ASSERT_NE(cutId, 0u);
    app.ui().nodeEditor().setPreviewNode(cutId);
    server.setBrokenLayerStreams(1);
    app.runPreviewGraph(cutId);
    EXPECT_EQ(app.ui().statusMessage(), "Layer 'Trees' could not be read");
    app.exportPreviewBundleToWorldPainter(true, false, false);
    EXPECT_EQ(app.ui().statusMessage(), "Export complete");
    ASSERT_EQ(server.heightUploads().size(), 1u);
    const test::HeightUpload sent = server.heightUploads().back();
    const test::HeightUpload clean = cleanExport(app);
    EXPECT_GT(heightsUnlikeTheMaps(clean), 0) << "the mask must matter for this check to mean anything";
    EXPECT_EQ(differingHeights(sent, clean), 0);
    server.stop();
}

// A GPU context reset during the export's own graph run (reported once,
// after the first node it executes): nothing is sent and the status says
// the run did not finish; the next export, after the rebuild, sends the
// right cells. The same for a layer export and a bundle export, whose
// report names the reason.
TEST_F(ExportCells, AnExportWhoseRunWasCutShortSendsNothing) {
    server.addGeneratedLayer("Trees", 15);
    Application app;
    start(app);
    unsigned resetStatus = 0;
    app.executor().setResetStatusSource([&resetStatus] { return std::exchange(resetStatus, 0u); });
    const std::string why = "the graph run did not finish (the GPU context was reset); export again to retry";
    NodeGraph& g = app.ui().graph;
    const std::uint64_t inputId = app.ui().getPreviewNodeId();

    const test::LayerNodes nodes = test::addLayerNodes(g, layerIndex(app, "Trees"));
    ASSERT_NE(nodes.sink, 0u);
    app.ui().nodeEditor().setPreviewNode(nodes.sink);
    resetStatus = 0x8253;  // GL_GUILTY_CONTEXT_RESET
    app.dispatchExportRequest();
    EXPECT_EQ(resetStatus, 0u) << "the export's run executed no node";
    EXPECT_EQ(app.ui().statusMessage(), "Mask export failed: " + why);
    EXPECT_TRUE(server.layerUploads().empty());
    app.frame();
    app.dispatchExportRequest();
    EXPECT_EQ(app.ui().statusMessage(), "Mask export complete");
    ASSERT_EQ(server.layerUploads().size(), 1u);
    EXPECT_EQ(cellsUnlikeTheMapsLayer(15), 0);

    const std::uint64_t cutId = maskedCut(g, inputId, layerIndex(app, "Trees"));
    ASSERT_NE(cutId, 0u);
    app.ui().nodeEditor().setPreviewNode(cutId);
    resetStatus = 0x8253;
    app.exportPreviewBundleToWorldPainter(true, false, false);
    EXPECT_EQ(resetStatus, 0u);
    EXPECT_TRUE(server.heightUploads().empty());
    EXPECT_EQ(app.ui().statusMessage(), "Export stopped: " + why);
    const Application::ExportReport& r = app.exportReport();
    EXPECT_TRUE(r.refused[0]);
    EXPECT_FALSE(r.uploaded[0]);
    EXPECT_EQ(r.refusal, why);
    for (int i = 0; i < 3; ++i) app.frame();
    const std::string report = drawnText().all;
    std::string squeezed = "Heightmap:NOTSENT(" + why + ")";
    squeezed.erase(std::remove(squeezed.begin(), squeezed.end(), ' '), squeezed.end());
    EXPECT_NE(report.find(squeezed), std::string::npos) << report;
    app.exportPreviewBundleToWorldPainter(true, false, false);
    EXPECT_EQ(app.ui().statusMessage(), "Export complete");
    ASSERT_EQ(server.heightUploads().size(), 1u);
    const test::HeightUpload sent = server.heightUploads().back();
    EXPECT_EQ(differingHeights(sent, cleanExport(app)), 0);
    server.stop();
}

// A Layer export into "Annotations" goes out only with a colour the node
// showed from a list that arrived: with the colour list failing at the load
// and again at the export, or with a colour index outside the list, no
// annotation of the map is touched.
TEST_F(ExportCells, AnnotationsAreNeverWrittenWithoutAChosenColour) {
    struct Case {
        const char* name;
        bool listFails;
        float color;
        const char* status;
    };
    const Case cases[] = {
        {"colour list missing", true, 0.0f, "Mask export failed: the annotation colors could not be read"},
        {"colour outside the list", false, 9.0f, "Invalid annotation color selection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWpServer s;
        s.setWorld(server.world());
        s.addGeneratedLayer("Trees", 15);
        s.addGeneratedLayer("Annotations", 15);
        if (c.listFails) s.setReplyOverride("GET_ANNOTATION_COLORS", "ERR|busy\n");
        Application app;
        ASSERT_TRUE(test::loadFrom(app, s)) << app.ui().statusMessage();
        NodeGraph& g = app.ui().graph;
        const test::LayerNodes nodes = test::addLayerNodes(g, layerIndex(app, "Trees"), layerIndex(app, "Annotations"));
        ASSERT_NE(nodes.sink, 0u);
        g.findNode(nodes.sink)->params["Color"] = c.color;
        app.ui().nodeEditor().setPreviewNode(nodes.sink);
        app.runPreviewGraph(nodes.sink);
        app.dispatchExportRequest();
        EXPECT_EQ(app.ui().statusMessage(), c.status);
        EXPECT_TRUE(s.layerUploads().empty());
        for (const std::string& command : s.commands()) EXPECT_NE(command.rfind("SET_", 0), 0u) << command;
        s.stop();
    }
}

}  // namespace
}  // namespace orvane
