// The Application in this process, on the test display: standalone start,
// graph runs only for what changed, and the cached 3-D view.
#include "app/application.h"

#include <glad/gl.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_internal.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/core/logger.h"
#include "app/core/settings.h"
#include "app/frame_limiter.h"
#include "graph/node_catalogue.h"
#include "platform/socket.h"
#include "support/ports.h"
#include "support/temp_dir.h"
#include "ui/model/terrain_editor.h"

namespace orvane {
namespace {

using test::closedPort;

std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
}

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
        std::copy_n(&px[static_cast<std::size_t>(h - 1 - y) * w * 4], w * 4, &flipped[static_cast<std::size_t>(y) * w * 4]);
    lodepng::encode(std::string(dir) + "/" + name + ".png", flipped, w, h);
}

TEST(Application, StandaloneStartRunsOnlyWhatChangedAndCachesTheView) {
    Application app;
    app.setServer("127.0.0.1", closedPort());
    ASSERT_TRUE(app.init());
    EXPECT_EQ(app.state(), AppState::Connecting);

    app.frame();
    ASSERT_EQ(app.state(), AppState::Ready);
    EXPECT_TRUE(app.isStandalone());
    EXPECT_EQ(app.ui().statusMessage(), "Standalone mode");
    EXPECT_EQ(app.ui().connectionState(), 0);
    EXPECT_EQ(app.worldWidth(), 1024);
    const std::string log0 = test::readFile("orvane.log");
    EXPECT_NE(log0.find("] [INFO ] WorldPainter not available, entering standalone mode"), std::string::npos);
    EXPECT_GE(app.graphRuns(), 1u);
    // The first run made the Input node the preview's result: flat heights.
    ASSERT_TRUE(app.previewHeights());
    ASSERT_TRUE(app.previewRange());
    EXPECT_FLOAT_EQ(app.previewRange()->paddedMin, -10.0f);

    // A frame with nothing changed only copies the cached view.
    app.frame();
    const auto redraws = app.viewRedraws(), blits = app.viewBlits();
    app.frame();
    EXPECT_EQ(app.viewRedraws(), redraws);
    EXPECT_EQ(app.viewBlits(), blits + 1);
    // A camera move redraws it in the same frame.
    app.camera().rotate(5.0f, 0.0f);
    app.frame();
    EXPECT_EQ(app.viewRedraws(), redraws + 1);

    // A Mountain off the preview's path: an edit there runs nothing.
    NodeGraph& g = app.ui().graph;
    GraphNode* m = g.createNode(ActionMountain, {400, 100});
    ASSERT_TRUE(m);
    const std::uint64_t mountain = m->id;
    m->terrainEditor = std::make_shared<TerrainEditor>();
    int32_t a = m->terrainEditor->addPeak({300, 300});
    int32_t b = m->terrainEditor->addPeak({700, 650});
    m->terrainEditor->addPeak({450, 800});
    m->terrainEditor->addRidge(a, b);
    const std::string before = test::readFile("orvane.log");
    g.invalidateDownstream(mountain);
    app.ui().onGraphChanged();
    app.frame();
    std::string after = test::readFile("orvane.log").substr(before.size());
    EXPECT_EQ(count(after, "nodes_executed=0"), count(after, "executeDagPartial complete:")) << after;
    EXPECT_EQ(g.findNode(mountain)->storedHash, 0u) << "not evaluated";

    // Watching the Mountain runs it once; a second frame runs nothing.
    app.ui().nodeEditor().setPreviewNode(mountain);
    app.frame();
    ASSERT_NE(g.findNode(mountain)->storedHash, 0u);
    ASSERT_TRUE(app.previewRange());
    EXPECT_GT(app.previewRange()->max, 100.0f) << "the peaks raise the terrain";
    after = test::readFile("orvane.log").substr(before.size());
    EXPECT_NE(after.find("nodes_executed=1"), std::string::npos) << after;
    const auto runs = app.graphRuns();
    app.frame();
    EXPECT_EQ(app.graphRuns(), runs);
    app.camera().setPosition(-300.0f, 900.0f, -300.0f);
    app.update();
    app.render();
    screenshot(app, "mountain-preview");
    app.window().swapBuffers();

    // Two Mountains with peaks: both point streams are rebuilt, and only
    // the first one's goes to the executor here.
    GraphNode* m2 = g.createNode(ActionMountain, {700, 100});
    ASSERT_TRUE(m2);
    const std::uint64_t mountain2 = m2->id;
    m2->terrainEditor = std::make_shared<TerrainEditor>();
    m2->terrainEditor->addPeak({100, 100});
    app.syncMountainPeaks();
    const GraphNode* first = g.findNode(mountain);
    const GraphNode* second = g.findNode(mountain2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->peakCount, 3);
    EXPECT_EQ(second->peakCount, 1);
    EXPECT_EQ(first->pointStream.size(), static_cast<std::size_t>(first->seedCount) * 4);
    EXPECT_GT(second->seedCount, 0);
    EXPECT_NE(first->pointStreamHash, 0u);
    EXPECT_NE(first->pointStreamHash, second->pointStreamHash);
    EXPECT_EQ(app.executor().peakCount_, 3);
    EXPECT_EQ(app.executor().seedCount_, first->seedCount);

    // World sizes from node parameters (a PNG may have set them) are kept to
    // the declared range; a non-positive side changes nothing.
    app.resizeTerrainGrid(-5, 100);
    EXPECT_EQ(app.worldWidth(), 1024);
    app.resizeTerrainGrid(20, 100);
    EXPECT_EQ(app.worldWidth(), 64);
    EXPECT_EQ(app.worldHeight(), 100);
    EXPECT_EQ(app.executor().width(), 64);
    app.resizeTerrainGrid(1 << 30, 64);
    EXPECT_EQ(app.worldWidth(), 8192);
    EXPECT_EQ(app.worldHeight(), 64);
    EXPECT_EQ(app.state(), AppState::Ready);
    for (const GraphNode& n : g.nodes) EXPECT_EQ(n.storedHash, 0u) << "every node recomputes";
    app.frame();

    // Settings Apply: the render keys are written, "renderQuality" goes,
    // foreign keys stay.
    test::writeFile("settings.json", R"({"renderQuality": 1, "mine": true})");
    app.ui().settingsForm().fpsLimit = 30;
    app.ui().settingsForm().shadows = true;
    app.ui().applySettingsForm();
    app.applySettings();
    EXPECT_EQ(app.appliedSettings().fpsLimit, 30);
    auto written = settings::readFile("settings.json");
    ASSERT_TRUE(written);
    EXPECT_FALSE(written->contains("renderQuality"));
    EXPECT_EQ((*written)["mine"], true);
    EXPECT_EQ((*written)["fpsLimit"], 30);
    EXPECT_EQ((*written)["features"]["shadows"], true);
    app.frame();  // shadows on: the view pass computes them

    // No GL call of the whole run was refused by the driver.
    const std::string log = test::readFile("orvane.log");
    EXPECT_EQ(log.find("GL debug [HIGH]"), std::string::npos) << log;
    EXPECT_EQ(log.find("GL debug [MEDIUM]"), std::string::npos) << log;
}

// A real context reset during a run leaves the executor without a compute
// context: the status bar says so, and every later run or export is refused
// with the same text instead of silently.
TEST(Application, ContextLossIsShownAndLaterRunsAreRefusedVisibly) {
    Application app;
    app.setServer("127.0.0.1", closedPort());
    ASSERT_TRUE(app.init());
    app.frame();
    ASSERT_EQ(app.state(), AppState::Ready);
    NodeGraph& g = app.ui().graph;
    GraphNode* m = g.createNode(ActionMountain, {400, 100});
    ASSERT_TRUE(m);
    const std::uint64_t mountain = m->id;
    m->terrainEditor = std::make_shared<TerrainEditor>();
    m->terrainEditor->addPeak({300, 300});
    app.executor().setResetStatusSource([] { return 0x8253u; });  // GL_GUILTY_CONTEXT_RESET
    app.ui().nodeEditor().setPreviewNode(mountain);
    app.frame();
    ASSERT_FALSE(app.executor().hasComputeContext());
    EXPECT_EQ(app.ui().connectionState(), 3);
    EXPECT_EQ(app.ui().statusMessage(), "GPU context lost: restart the tool");

    // Another edit and a brush export: refused, the text stays.
    app.ui().setConnectionStatus(0, "something else");
    const std::string before = test::readFile("orvane.log");
    g.findNode(mountain)->storedHash = 0;
    app.runPreviewGraph(mountain);
    EXPECT_EQ(app.ui().statusMessage(), "GPU context lost: restart the tool");
    app.ui().setConnectionStatus(0, "something else");
    BrushExportRequest brush;
    brush.path = "brush.png";
    brush.width = brush.height = 8;
    app.exportBrush(brush);
    EXPECT_EQ(app.ui().statusMessage(), "GPU context lost: restart the tool");
    const std::string after = test::readFile("orvane.log").substr(before.size());
    EXPECT_EQ(after.find("executeDagPartial"), std::string::npos) << after;
    EXPECT_EQ(after.find("Exporting brush"), std::string::npos) << after;
    app.frame();
    EXPECT_EQ(app.ui().statusMessage(), "GPU context lost: restart the tool");
}

// Stored settings keep their meaning from the first frame: a voxelBuild of
// 2 meshes on the CPU, the stored sample count is what the renderer is asked
// for at start (3 shows as FXAA in the form), the form shows what is applied,
// fog values reach the renderer inside the Fog window's ranges, and a quit
// leaves a file that already holds the shutdown values byte for byte.
TEST(Application, StoredSettingsKeepTheirMeaningFromTheStart) {
    const struct {
        const char* features;
        int requested;  // the sample count the renderer is asked for at start
        const char* shown;
    } cases[] = {
        {R"({"antiAliasing": true, "msaaSamples": 3})", 3, "FXAA"},
        {R"({"antiAliasing": true, "msaaSamples": 8})", 8, "8x"},
        {R"({"antiAliasing": false, "msaaSamples": 8})", 0, "8x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.features);
        nlohmann::json doc = nlohmann::json::parse(std::string(R"({"voxelMode": true, "voxelBuild": 2,
            "maxVoxelThreads": 999, "fogEnabled": true, "fogDensity": 1e300, "fogStartDistance": 5000,
            "fogMaxOpacity": -1, "fogColor": [2, 0.5, -1], "foreign": {"k": [1, 2]}, "features": )") +
                                                   c.features + "}");
        // What the shutdown writes, already in the file: a standalone start
        // sets the camera speed to a tenth of the world width.
        settings::setShutdownKeys(doc, 0.1f * 1024.0f, WindowVisibility{}, true, true, true);
        const std::string stored = settings::dump(doc);
        test::writeFile("settings.json", stored);
        const std::size_t logStart = test::readFile("orvane.log").size();
        {
            Application app;
            app.setServer("127.0.0.1", closedPort());
            ASSERT_TRUE(app.init());
            EXPECT_EQ(app.renderer().requestedMsaaSamples(), c.requested);
            const AppSettings& s = *app.ui().getSettings();
            EXPECT_EQ(s.voxelBuild, 2);
            EXPECT_EQ(s.maxVoxelThreads, 999);
            EXPECT_FALSE(app.ui().settingsForm().differsFrom(s)) << "nothing to apply";
            EXPECT_STREQ(kMsaaChoiceNames[msaaChoiceIndex(app.ui().settingsForm().msaaSamples)], c.shown);
            const FogSettings& fog = app.ui().appliedFog;
            EXPECT_EQ(fog.density, FogSettings{}.density);  // beyond the float range: the default
            EXPECT_EQ(fog.startDistance, 1000.0f);
            EXPECT_EQ(fog.maxOpacity, 0.0f);
            EXPECT_EQ(fog.color, (std::array<float, 3>{1.0f, 0.5f, 0.0f}));

            app.frame();  // standalone start, first graph run, block mesh
            app.frame();
            ASSERT_EQ(app.state(), AppState::Ready);
            EXPECT_TRUE(app.renderer().hasVoxelMesh());
            const std::string log = test::readFile("orvane.log").substr(logStart);
            EXPECT_NE(log.find("Voxel strategy: CPU (gpuReady="), std::string::npos) << log;
            EXPECT_EQ(log.find("Voxel strategy: GPU"), std::string::npos) << log;
            EXPECT_EQ(log.find("GL debug [HIGH]"), std::string::npos) << log;
        }
        EXPECT_EQ(test::readFile("settings.json"), stored);
    }
    std::remove("settings.json");
}

// A stored frame limit of 0 is no limit: the limiter does not wait, and an
// Apply of another setting leaves it 0 in the file, as it leaves a grid of
// 100 at 100, although the interface runs that grid as 256.
TEST(Application, ApplyOfOneSettingKeepsTheOtherStoredValues) {
    const std::string stored = R"({"fpsLimit": 0, "vsyncEnabled": false, "maxTerrainGridResolution": 100})";
    test::writeFile("settings.json", stored);
    {
        Application app;
        app.setServer("127.0.0.1", closedPort());
        ASSERT_TRUE(app.init());
        const AppSettings& s = *app.ui().getSettings();
        EXPECT_FALSE(decideFrameWait(s.fpsLimit, s.vsyncEnabled, 0.0).limit) << "fpsLimit " << s.fpsLimit;
        app.frame();
        ASSERT_EQ(app.state(), AppState::Ready);

        app.ui().settingsForm().atmosphere = true;
        app.ui().applySettingsForm();
        app.frame();
        const nlohmann::json doc = nlohmann::json::parse(test::readFile("settings.json"));
        EXPECT_EQ(doc.at("fpsLimit"), 0);
        EXPECT_EQ(doc.at("maxTerrainGridResolution"), 100);
        EXPECT_EQ(doc.at("vsyncEnabled"), false);
        EXPECT_EQ(doc.at("features").at("atmosphere"), true);
        EXPECT_FALSE(decideFrameWait(s.fpsLimit, s.vsyncEnabled, 0.0).limit);
    }
    std::remove("settings.json");
}

// One start and quit of the tool in this folder; the layout it restored
// has the library's Debug window at (x, y).
void expectDebugWindowRestoredAt(float x, float y) {
    Application app;
    app.setServer("127.0.0.1", closedPort());
    ASSERT_TRUE(app.init());
    app.frame();
    const ImGuiWindow* debug = ImGui::FindWindowByName("Debug##Default");
    ASSERT_TRUE(debug);
    EXPECT_EQ(debug->Pos.x, x);
    EXPECT_EQ(debug->Pos.y, y);
}

#ifndef _WIN32  // symbolic links
// The window layout in imgui.ini is the library's text, kept by the tool:
// an imgui.ini that links elsewhere is neither read nor written through.
// The library's own save after its delay (driven here by moving its clock
// past it) replaces the link by a file of its own, and the next start
// restores the layout from that file.
TEST(Application, WindowLayoutIsKeptWithoutWritingThroughALink) {
    namespace fs = std::filesystem;
    test::TempDir dir("orvane-layout");
    const fs::path outside = dir / "outside.ini";
    const std::string outsideText = "[Window][Debug##Default]\nPos=11,22\nSize=300,200\nCollapsed=0\n\n";
    test::writeFile(outside, outsideText);
    fs::remove("imgui.ini");
    fs::create_symlink(outside, "imgui.ini");
    {
        Application app;
        app.setServer("127.0.0.1", closedPort());
        ASSERT_TRUE(app.init());
        app.frame();
        const ImGuiWindow* debug = ImGui::FindWindowByName("Debug##Default");
        ASSERT_TRUE(debug);
        EXPECT_FALSE(debug->Pos.x == 11.0f && debug->Pos.y == 22.0f) << "the layout was read through the link";
        ImGui::SetWindowPos("Debug##Default", ImVec2(210, 150));
        // What the library does when the user moves a window: the layout is
        // due to be saved after its delay, which the clock then passes.
        ImGui::MarkIniSettingsDirty();
        app.frame();
        ASSERT_GT(GImGui->SettingsDirtyTimer, 0.0f);
        glfwSetTime(glfwGetTime() + 2.0 * ImGui::GetIO().IniSavingRate);
        app.frame();
        app.frame();
        EXPECT_EQ(test::readFile(outside), outsideText);
        EXPECT_EQ(fs::symlink_status("imgui.ini").type(), fs::file_type::regular);
        EXPECT_NE(test::readFile("imgui.ini").find("[Window][Debug##Default]\nPos=210,150\n"), std::string::npos)
            << test::readFile("imgui.ini");
    }
    EXPECT_EQ(test::readFile(outside), outsideText);
    EXPECT_EQ(fs::symlink_status("imgui.ini").type(), fs::file_type::regular);
    EXPECT_NE(test::readFile("imgui.ini").find("[Window][Debug##Default]\nPos=210,150\n"), std::string::npos)
        << test::readFile("imgui.ini");
    expectDebugWindowRestoredAt(210.0f, 150.0f);
    fs::remove("imgui.ini");
}
#endif

// Whatever imgui.ini holds, the start reaches the main loop. The library
// gets only the window sections: sections of kinds the tool never writes
// (tables, with counts that would size the library's buffers) are left out
// with one INFO line, and the windows are restored. A file over the size
// limit is not read (one ERROR line, the default layout) and is left as it
// is after the quit.
TEST(Application, AnyWindowLayoutFileLetsTheStartReachTheMainLoop) {
    const std::string layout = "[Window][Debug##Default]\nPos=210,150\nSize=400,300\nCollapsed=0\n\n";
    std::string random(std::size_t{1} << 20, '\0');
    std::mt19937 gen(29);
    for (char& c : random) c = static_cast<char>(gen());
    std::string oversized = layout;
    while (oversized.size() <= (std::size_t{1} << 20)) oversized += "; " + std::string(100, 'x') + "\n";
    const struct {
        const char* name;
        std::string text;
        bool restored;      // the Debug window comes back where the file has it
        std::string line;   // the one line of the log that names the file, if any ("*": not checked)
        bool keptAsItIs;    // the quit leaves the file's bytes alone
    } cases[] = {
        {"table sections with huge and negative counts",
         "[Table][0x00000001,2147483647]\n" + layout +
             "[Table][0x00000002,-2147483648]\nRefScale=13\nColumn 2147483647 Width=-5\n"
             "[Table][0xFFFFFFFF,-1]\nColumn -1 Weight=1.0\n",
         true, "[INFO ] UIManager: imgui.ini: left out 3 sections of kinds this tool does not write", false},
        {"1 MB of random bytes", random, false, "*", false},  // whatever it says of the sections
        {"over the size limit", oversized, false,
         "[ERROR] UIManager: imgui.ini not read (" + std::to_string(oversized.size()) +
             " bytes, over the limit of 1048576): default window layout, the file is left as it is",
         true},
        {"a normal layout", layout, true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile("imgui.ini", c.text);
        const std::size_t logStart = test::readFile("orvane.log").size();
        {
            Application app;
            app.setServer("127.0.0.1", closedPort());
            ASSERT_TRUE(app.init());
            app.frame();
            ASSERT_EQ(app.state(), AppState::Ready);
            const ImGuiWindow* debug = ImGui::FindWindowByName("Debug##Default");
            ASSERT_TRUE(debug);
            EXPECT_EQ(debug->Pos.x == 210.0f && debug->Pos.y == 150.0f, c.restored)
                << debug->Pos.x << "," << debug->Pos.y;
        }
        const std::string log = test::readFile("orvane.log").substr(logStart);
        if (c.line != "*") {
            EXPECT_EQ(count(log, "UIManager: imgui.ini"), c.line.empty() ? 0u : 1u) << log;
            if (!c.line.empty()) {
                EXPECT_NE(log.find(c.line), std::string::npos) << log;
            }
        }
        const std::string after = test::readFile("imgui.ini");
        if (c.keptAsItIs) {
            EXPECT_TRUE(after == c.text);
        } else {
            EXPECT_EQ(after.find("[Table]"), std::string::npos);
            EXPECT_EQ(after.find("[Window][Debug##Default]\nPos=210,150\n") != std::string::npos, c.restored)
                << after;
        }
    }
    std::remove("imgui.ini");
}

// A layout file just under the size limit is read at the first start; the
// save at the quit adds the tool's own windows, and still the file stays
// one that the second start reads: the oldest windows of an earlier run are
// left out, the windows of this run (and where they are) kept.
TEST(Application, WindowLayoutJustUnderTheLimitIsReadAgainAfterTheToolsOwnSave) {
    const std::string debug = "[Window][Debug##Default]\nPos=210,150\nSize=400,300\nCollapsed=0\n\n";
    std::string text;
    for (int i = 0; text.size() + debug.size() < 1048423 - 1100; ++i)
        text += "[Window][Old " + std::to_string(i) + " " + std::string(1000, 'w') + "]\nPos=60,60\nSize=400,300\nCollapsed=0\n\n";
    text += "[Window][Last " + std::string(1048423 - text.size() - debug.size() - 52, 'w') +
            "]\nPos=60,60\nSize=400,300\nCollapsed=0\n\n";
    text += debug;
    ASSERT_EQ(text.size(), 1048423u);
    test::writeFile("imgui.ini", text);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const std::size_t logStart = test::readFile("orvane.log").size();
        expectDebugWindowRestoredAt(210.0f, 150.0f);
        const std::string log = test::readFile("orvane.log").substr(logStart);
        EXPECT_EQ(count(log, "[ERROR] UIManager: imgui.ini"), 0u) << log;
        const std::string after = test::readFile("imgui.ini");
        EXPECT_LE(after.size(), std::size_t{1} << 20);
        EXPECT_NE(after.find("[Window][Properties]\n"), std::string::npos);
        EXPECT_NE(after.find("[Window][Debug##Default]\nPos=210,150\n"), std::string::npos);
    }
    std::remove("imgui.ini");
}

// A click of the left button at p (window coordinates), through the UI
// library's own input callbacks: press in one frame, release in the next.
// Other test windows on the display may cover this one; their enter and
// leave events are kept from the library meanwhile, and the pointer's
// position is read relative to this window whatever lies above it.
void clickAt(Application& app, ImVec2 p) {
    GLFWwindow* w = app.window().handle();
    const GLFWcursorenterfun enter = glfwSetCursorEnterCallback(w, nullptr);
    ImGui_ImplGlfw_CursorEnterCallback(w, GLFW_TRUE);
    glfwSetCursorPos(w, p.x, p.y);
    app.frame();
    ImGui_ImplGlfw_MouseButtonCallback(w, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    app.frame();
    app.frame();
    glfwSetCursorEnterCallback(w, enter);
}

// Every writer of settings.json leaves a file it could not read as it is:
// the settings Apply, a window opened or closed, the fog Apply and the
// quit. Each says so once.
TEST(Application, EveryWriterKeepsASettingsFileThatCannotBeRead) {
    const std::string stored = R"({"cameraSpeed": 77.0, "features": {"fog": true}, "windowState": {"showFog": true)";
    const struct {
        const char* name;
        void (*write)(Application&);
    } cases[] = {
        {"settings Apply",
         [](Application& app) {
             app.ui().settingsForm().atmosphere = true;
             app.ui().applySettingsForm();
             app.frame();
         }},
        {"window closed",
         [](Application& app) {
             app.ui().setWindowVisibility(false, false, false, true);
             app.frame();
             app.frame();
             const ImGuiWindow* fog = ImGui::FindWindowByName("Fog");
             ASSERT_TRUE(fog);
             const ImRect bar = fog->TitleBarRect();
             const ImGuiStyle& style = ImGui::GetStyle();
             const float size = ImGui::GetFontSize();
             // The close button: the title bar's last square.
             clickAt(app, ImVec2(bar.Max.x - size * 0.5f, bar.Min.y + size * 0.5f + style.FramePadding.y));
             ASSERT_FALSE(app.ui().getWindowVisibility().showFog) << "the close button was not hit";
             app.frame();  // the request is taken up in the next update
         }},
        {"fog Apply",
         [](Application& app) {
             app.ui().editedFog.maxOpacity = 0.5f;
             app.ui().applyFogWindow();
             app.frame();
         }},
        {"quit", [](Application&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile("settings.json", stored);
        const std::size_t logStart = test::readFile("orvane.log").size();
        {
            Application app;
            app.setServer("127.0.0.1", closedPort());
            ASSERT_TRUE(app.init());
            app.frame();
            ASSERT_EQ(app.state(), AppState::Ready);
            c.write(app);
            if (HasFatalFailure()) return;
            EXPECT_EQ(test::readFile("settings.json"), stored);
            if (std::string(c.name) != "quit") {
                const std::string log = test::readFile("orvane.log").substr(logStart);
                EXPECT_EQ(count(log, "settings.json does not parse: not rewritten, the file was left as it is"), 1u)
                    << log;
            }
        }
        EXPECT_EQ(test::readFile("settings.json"), stored);
    }
    std::remove("settings.json");
}

// The Fog window's Apply writes back only what the user changed: values
// read from the file beyond the window's ranges stay in the file as read.
TEST(Application, FogApplyKeepsTheStoredValuesTheUserDidNotChange) {
    test::writeFile("settings.json", R"({"features": {"fog": true}, "fogEnabled": true, "fogDensity": 0.2,
        "fogStartDistance": 5000, "fogMaxOpacity": 1.0})");
    {
        Application app;
        app.setServer("127.0.0.1", closedPort());
        ASSERT_TRUE(app.init());
        app.frame();
        ASSERT_EQ(app.state(), AppState::Ready);
        app.ui().editedFog.maxOpacity = 0.5f;
        app.ui().applyFogWindow();
        app.frame();
        const nlohmann::json doc = nlohmann::json::parse(test::readFile("settings.json"));
        EXPECT_EQ(doc.at("fogDensity").get<float>(), 0.2f);
        EXPECT_EQ(doc.at("fogStartDistance").get<float>(), 5000.0f);
        EXPECT_EQ(doc.at("fogMaxOpacity").get<float>(), 0.5f);
        EXPECT_EQ(app.ui().appliedFog.startDistance, 1000.0f);
    }
    std::remove("settings.json");
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// A scripted measurement, not a check: run with
// --gtest_also_run_disabled_tests --gtest_filter='*Measure*'.
TEST(Application, DISABLED_MeasureFrameRatesAndEditToPreview) {
    Application app;
    app.setServer("127.0.0.1", closedPort());
    ASSERT_TRUE(app.init());
    app.window().setVsync(false);
    app.frame();
    NodeGraph& g = app.ui().graph;
    GraphNode* m = g.createNode(ActionMountain, {400, 100});
    const std::uint64_t id = m->id;
    m->terrainEditor = std::make_shared<TerrainEditor>();
    m->terrainEditor->addPeak({300, 300});
    m->terrainEditor->addPeak({700, 650});
    app.ui().nodeEditor().setPreviewNode(id);
    app.frame();
    auto fps = [&](bool move) {
        const int n = 120;
        const double t0 = glfwGetTime();
        for (int i = 0; i < n; ++i) {
            if (move) app.camera().rotate(0.5f, 0.0f);
            app.frame();
        }
        return n / (glfwGetTime() - t0);
    };
    const double idle = fps(false), moving = fps(true);
    double edit = 0;
    for (int i = 0; i < 5; ++i) {
        GraphNode* node = g.findNode(id);
        node->terrainEditor->movePeak(node->terrainEditor->peaks[0].id, {300.0f + 10 * i, 300});
        node->storedHash = 0;
        g.invalidateDownstream(id);
        app.ui().onGraphChanged();
        const double t0 = glfwGetTime();
        app.frame();
        edit += glfwGetTime() - t0;
    }
    std::printf("idle %.1f fps, moving camera %.1f fps, Mountain edit to new preview %.1f ms (1024 x 1024)\n",
                idle, moving, edit / 5 * 1000);
}

}  // namespace
}  // namespace orvane
