// Settings, Light, Fog and Camera windows, the status bar's inputs, the
// palette and the Properties panel.
#include <gtest/gtest.h>

#include <limits>

#include "fake_nodes.h"
#include "ui_driver.h"

using namespace orvane;
using orvane::test::UiDriver;

namespace {

std::optional<ImVec2> findButton(UiDriver& d, const char* window, const char* label) {
    d.frames(2);  // a window opened just now exists only after its first frame
    return d.find(window, UiDriver::idIn(window, {label}), {15, 40, 120});
}

}  // namespace

TEST(UiSettings, PureHelpers) {
    struct Threads {
        int hw, limit, autoValue;
    };
    for (const Threads& t : {Threads{16, 16, 4}, Threads{2, 2, 2}, Threads{0, 4, 4}, Threads{-1, 4, 4}}) {
        EXPECT_EQ(voxelThreadLimit(t.hw), t.limit) << t.hw;
        EXPECT_EQ(autoVoxelThreads(voxelThreadLimit(t.hw)), t.autoValue) << t.hw;
    }
    struct Msaa {
        int samples, index;
    };
    for (const Msaa& m : {Msaa{0, 0}, Msaa{2, 1}, Msaa{4, 2}, Msaa{8, 3}, Msaa{3, 0}, Msaa{16, 0}})
        EXPECT_EQ(msaaChoiceIndex(m.samples), m.index) << m.samples;

    // The form holds the fourteen editable fields; the export flags are not one.
    AppSettings s;
    SettingsForm f = SettingsForm::from(s);
    EXPECT_FALSE(f.differsFrom(s));
    s.exportFrost = false;
    EXPECT_FALSE(f.differsFrom(s));
    f.snowLayer = true;
    EXPECT_TRUE(f.differsFrom(s));
    f.copyTo(s);
    EXPECT_TRUE(s.snowLayer);
    EXPECT_FALSE(s.exportFrost);
}

// The interface holds the grid and a frame limit to its sliders, while a
// frame limit of 0 or below stays "no limit"; the integer choices keep their
// stored meaning (a voxelBuild of 2 meshes on the CPU, a sample count of 3
// shows as FXAA), and the form shows them as applied, so nothing offers an
// Apply that changes nothing.
TEST(UiSettings, ApplySettingsClampsOnlyTheGridAndTheFrameLimit) {
    UiDriver d;
    d.ui.setHardwareThreadsForTest(8);
    struct Case {
        int grid, fps, msaa, threads, build;
        int wantGrid, wantFps;
        const char* msaaShown;
    };
    const Case cases[] = {
        {2048, 60, 4, 0, 1, 2048, 60, "4x"},
        {100, 5, 3, -2, 7, 256, 10, "FXAA"},
        {9000, 500, 16, 999, -1, 8192, 240, "FXAA"},
        {256, 240, -5, 8, 2, 256, 240, "FXAA"},
        {1024, 0, 4, 0, 1, 1024, 0, "4x"},
        {1024, -3, 4, 0, 1, 1024, -3, "4x"},
    };
    for (const Case& c : cases) {
        AppSettings s;
        s.maxTerrainGridResolution = c.grid;
        s.fpsLimit = c.fps;
        s.msaaSamples = c.msaa;
        s.maxVoxelThreads = c.threads;
        s.voxelBuild = c.build;
        d.ui.applySettings(s);
        const AppSettings& a = *d.ui.getSettings();
        EXPECT_EQ(a.maxTerrainGridResolution, c.wantGrid);
        EXPECT_EQ(a.fpsLimit, c.wantFps);
        EXPECT_EQ(a.msaaSamples, c.msaa);
        EXPECT_EQ(a.maxVoxelThreads, c.threads);
        EXPECT_EQ(a.voxelBuild, c.build);
        EXPECT_FALSE(d.ui.settingsForm().differsFrom(a));
        EXPECT_STREQ(kMsaaChoiceNames[msaaChoiceIndex(d.ui.settingsForm().msaaSamples)], c.msaaShown) << c.msaa;
    }
}

// The interface's fog values are held to the Fog window's ranges; a value
// that is no number falls back to its default.
TEST(UiSettings, StoredFogIsHeldToTheFogWindowRanges) {
    UiDriver d;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float colour[3] = {2.0f, nan, -1.0f};
    d.ui.setFog(true, 3e38f, -inf, colour, 1e30f, nan);
    FogSettings want;
    want.enabled = true;
    want.density = 0.05f;
    want.color = {1.0f, FogSettings{}.color[1], 0.0f};
    want.startDistance = 1000.0f;
    EXPECT_EQ(d.ui.appliedFog, want);
    EXPECT_EQ(d.ui.editedFog, want);
    const float plain[3] = {0.1f, 0.2f, 0.3f};
    d.ui.setFog(false, 0.01f, 0.005f, plain, 20.0f, 0.5f);
    EXPECT_FLOAT_EQ(d.ui.appliedFog.density, 0.01f);
    EXPECT_FLOAT_EQ(d.ui.appliedFog.startDistance, 20.0f);
}

// An Apply writes back only what the user changed in the form: the other
// stored values stay as they were read, also where the applied copy holds
// them to a usable range (a grid of 100 runs as 256 but stays 100).
TEST(UiSettings, ApplyStoresOnlyWhatTheUserChanged) {
    UiDriver d;
    AppSettings read;
    read.maxTerrainGridResolution = 100;
    read.fpsLimit = 0;
    read.vsyncEnabled = false;
    read.msaaSamples = 3;
    read.maxVoxelThreads = 999;
    read.voxelBuild = 2;
    d.ui.applySettings(read);
    EXPECT_EQ(d.ui.settingsToStore(), read);
    d.ui.setWindowVisibility(true, false, false, false);
    const auto shadows = findButton(d, "Settings", "Shadows");
    ASSERT_TRUE(shadows.has_value());
    d.click(*shadows);
    ASSERT_TRUE(d.ui.settingsForm().shadows);
    const auto apply = findButton(d, "Settings", "Apply");
    ASSERT_TRUE(apply.has_value());
    d.click(*apply);
    ASSERT_TRUE(d.ui.consumeSettingsApplied());

    AppSettings want = read;
    want.shadows = true;
    EXPECT_EQ(d.ui.settingsToStore(), want);
    const AppSettings& applied = *d.ui.getSettings();
    EXPECT_TRUE(applied.shadows);
    EXPECT_EQ(applied.fpsLimit, 0);  // no limit
    EXPECT_EQ(applied.maxTerrainGridResolution, 256);

    // A value the user sets replaces the stored one.
    d.ui.settingsForm().maxTerrainGridResolution = 4096;
    d.frames(1);
    d.click(*apply);
    ASSERT_TRUE(d.ui.consumeSettingsApplied());
    want.maxTerrainGridResolution = 4096;
    EXPECT_EQ(d.ui.settingsToStore(), want);
}

// A fresh start shows what is applied (grid 2048), so Apply stays disabled
// until the form differs; after Apply both agree again.
TEST(UiSettings, ApplyIsEnabledOnlyWhenTheFormDiffers) {
    UiDriver d;
    d.ui.setWindowVisibility(true, false, false, false);
    const auto apply = findButton(d, "Settings", "Apply");
    ASSERT_TRUE(apply.has_value());
    EXPECT_EQ(d.ui.settingsForm().maxTerrainGridResolution, 2048);
    d.click(*apply);  // disabled: nothing changed
    EXPECT_FALSE(d.ui.consumeSettingsApplied());
    d.ui.settingsForm().maxTerrainGridResolution = 1024;
    d.frames(1);
    d.click(*apply);
    EXPECT_EQ(d.ui.getSettings()->maxTerrainGridResolution, 1024);
    EXPECT_TRUE(d.ui.consumeSettingsApplied());
    EXPECT_FALSE(d.ui.consumeSettingsApplied());
    d.click(*apply);  // disabled again
    EXPECT_FALSE(d.ui.consumeSettingsApplied());
}

// Turning a feature on brings its edit copy up to the applied values, so the
// full Light form starts where the simple one left the sun.
TEST(UiSettings, ApplyRefreshesEditCopiesOfFeaturesTurnedOn) {
    UiDriver d;
    d.ui.setWindowVisibility(true, false, false, false);
    const auto apply = findButton(d, "Settings", "Apply");
    ASSERT_TRUE(apply.has_value());
    d.ui.appliedLight.azimuth = 200;
    d.ui.appliedFog.density = 0.02f;
    d.ui.appliedShading.specularPower = 100;
    d.ui.settingsForm().shadows = true;
    d.ui.settingsForm().fog = true;
    d.click(*apply);
    EXPECT_FLOAT_EQ(d.ui.editedLight.azimuth, 200);
    EXPECT_FLOAT_EQ(d.ui.editedFog.density, 0.02f);
    EXPECT_FLOAT_EQ(d.ui.editedShading.specularPower, 64);  // specular stayed off
    EXPECT_TRUE(d.ui.getSettings()->shadows);

    // Already on: a later Apply leaves the edit copies alone.
    d.ui.appliedLight.azimuth = 10;
    d.ui.settingsForm().specular = true;
    d.click(*apply);
    EXPECT_FLOAT_EQ(d.ui.editedLight.azimuth, 200);
    EXPECT_FLOAT_EQ(d.ui.editedShading.specularPower, 100);
}

TEST(UiLight, SimpleFormMovesTheSunAtOnce) {
    UiDriver d;
    d.ui.setWindowVisibility(false, true, false, false);
    d.frames(2);
    EXPECT_FALSE(findButton(d, "Light", "Apply##light").has_value());
    const auto az = findButton(d, "Light", "Azimuth");
    ASSERT_TRUE(az.has_value());
    d.press(*az);
    d.moveTo(*az, ImVec2(az->x + 120, az->y), 12);
    d.release();
    EXPECT_GT(d.ui.getLightAzimuth(), 135.0f);
    EXPECT_LE(d.ui.getLightAzimuth(), 360.0f);
    EXPECT_FLOAT_EQ(d.ui.editedLight.azimuth, 135.0f);
}

TEST(UiLight, PresetsFillTheEditCopy) {
    UiDriver d;
    AppSettings s;
    s.shadows = true;
    d.ui.applySettings(s);
    d.ui.setWindowVisibility(false, true, false, false);
    auto choosePreset = [&](const char* name) {
        const auto combo = findButton(d, "Light", "Preset");
        ASSERT_TRUE(combo.has_value());
        d.click(*combo);
        const auto entry = d.find("##Combo_00", UiDriver::idIn("##Combo_00", {name}), {10});
        ASSERT_TRUE(entry.has_value()) << name;
        d.click(*entry);
    };

    // Day while the values already are Day: nothing to apply.
    choosePreset("Day");
    const auto applyPos = findButton(d, "Light", "Apply##light");
    ASSERT_TRUE(applyPos.has_value());
    d.click(*applyPos);  // disabled
    EXPECT_FLOAT_EQ(d.ui.appliedLight.intensity, 1.0f);
    EXPECT_EQ(d.ui.appliedLight.presetIndex, 0);

    choosePreset("Sunset");
    EXPECT_FLOAT_EQ(d.ui.editedLight.azimuth, 270);
    EXPECT_FLOAT_EQ(d.ui.editedLight.elevation, 10);
    EXPECT_FLOAT_EQ(d.ui.editedLight.intensity, 0.85f);
    EXPECT_EQ(d.ui.editedLight.presetIndex, 1);
    EXPECT_TRUE(d.ui.editedShading == ShadingSettings{});  // specular off: shading untouched
    EXPECT_FLOAT_EQ(d.ui.appliedLight.azimuth, 135);  // not applied yet

    const auto apply = findButton(d, "Light", "Apply##light");
    ASSERT_TRUE(apply.has_value());
    d.click(*apply);
    EXPECT_FLOAT_EQ(d.ui.appliedLight.azimuth, 270);
    EXPECT_EQ(d.ui.appliedLight.presetIndex, 1);

    // With specular on, a preset also brings its shading row.
    s.specular = true;
    d.ui.applySettings(s);
    choosePreset("Night");
    EXPECT_TRUE(d.ui.editedShading == shadingPresets()[2]);
    EXPECT_FLOAT_EQ(d.ui.editedLight.azimuth, 90);
}

TEST(UiFog, HintUntilFogIsAppliedAndApplyRules) {
    UiDriver d;
    d.ui.setWindowVisibility(false, false, false, true);
    d.ui.settingsForm().fog = true;  // ticked but not applied
    d.frames(2);
    EXPECT_FALSE(findButton(d, "Fog", "Enable Fog").has_value());

    AppSettings s;
    s.fog = true;
    d.ui.applySettings(s);
    const auto enable = findButton(d, "Fog", "Enable Fog");
    ASSERT_TRUE(enable.has_value());
    EXPECT_TRUE(findButton(d, "Fog", "Density").has_value());
    const auto apply = findButton(d, "Fog", "Apply##fog");
    ASSERT_TRUE(apply.has_value());
    d.click(*apply);  // nothing changed: disabled
    EXPECT_FALSE(d.ui.consumeFogApplied());

    // Unticking disables the fields but is itself a change to apply.
    d.click(*enable);
    EXPECT_FALSE(d.ui.editedFog.enabled);
    const auto density = findButton(d, "Fog", "Density");
    if (density) {  // a disabled field may still report hover; it must not edit
        d.drag(*density, ImVec2(density->x + 100, density->y));
        EXPECT_FLOAT_EQ(d.ui.editedFog.density, 0.0015f);
    }
    d.click(*apply);
    EXPECT_FALSE(d.ui.appliedFog.enabled);
    EXPECT_TRUE(d.ui.consumeFogApplied());
    EXPECT_FALSE(d.ui.consumeFogApplied());
}

// The Fog window's Apply stores only what the user changed: a density and
// a start distance read from the file beyond the window's ranges stay as
// they were read when only the opacity is moved, while the window shows and
// applies them held to its ranges.
TEST(UiFog, ApplyStoresOnlyWhatTheUserChanged) {
    UiDriver d;
    AppSettings s;
    s.fog = true;
    d.ui.applySettings(s);
    const float colour[3] = {2.0f, 0.5f, 0.25f};
    d.ui.setFog(true, 0.2f, 0.003f, colour, 5000.0f, 1.0f);
    d.ui.setWindowVisibility(false, false, false, true);
    const auto opacity = findButton(d, "Fog", "Max Opacity");
    ASSERT_TRUE(opacity.has_value());
    d.typeIntoField(*opacity, "0.5");
    ASSERT_FLOAT_EQ(d.ui.editedFog.maxOpacity, 0.5f);
    const auto apply = findButton(d, "Fog", "Apply##fog");
    ASSERT_TRUE(apply.has_value());
    d.click(*apply);
    ASSERT_TRUE(d.ui.consumeFogApplied());

    FogSettings want;
    want.enabled = true;
    want.density = 0.2f;
    want.heightFalloff = 0.003f;
    want.color = {2.0f, 0.5f, 0.25f};
    want.startDistance = 5000.0f;
    want.maxOpacity = 0.5f;
    EXPECT_EQ(d.ui.fogToStore(), want);
    EXPECT_FLOAT_EQ(d.ui.appliedFog.density, 0.05f);
    EXPECT_FLOAT_EQ(d.ui.appliedFog.startDistance, 1000.0f);

    // A value the user sets replaces the stored one.
    const auto start = findButton(d, "Fog", "Start Distance");
    ASSERT_TRUE(start.has_value());
    d.typeIntoField(*start, "300");
    d.click(*apply);
    ASSERT_TRUE(d.ui.consumeFogApplied());
    want.startDistance = 300.0f;
    EXPECT_EQ(d.ui.fogToStore(), want);
}

// Once the frame-limit slider was moved, "No limit" is still a choice, and
// clearing it gives the last limit back.
TEST(UiSettings, FrameLimitCanReturnToNoLimit) {
    UiDriver d;
    d.ui.setWindowVisibility(true, false, false, false);
    AppSettings s;
    s.vsyncEnabled = false;
    s.fpsLimit = 30;
    d.ui.applySettings(s);
    const auto slider = findButton(d, "Settings", "##fpslimit");
    ASSERT_TRUE(slider.has_value());
    d.typeIntoField(*slider, "5");  // held to the slider's range
    EXPECT_EQ(d.ui.settingsForm().fpsLimit, 10);
    d.typeIntoField(*slider, "144");
    EXPECT_EQ(d.ui.settingsForm().fpsLimit, 144);
    d.frames(2);
    const auto box = d.find("Settings", UiDriver::idIn("Settings", {"No limit##fps"}), {15, 180, 240, 300, 360});
    ASSERT_TRUE(box.has_value());
    d.click(*box);
    EXPECT_EQ(d.ui.settingsForm().fpsLimit, 0);
    const auto apply = findButton(d, "Settings", "Apply");
    ASSERT_TRUE(apply.has_value());
    d.click(*apply);
    ASSERT_TRUE(d.ui.consumeSettingsApplied());
    EXPECT_EQ(d.ui.getSettings()->fpsLimit, 0);
    EXPECT_EQ(d.ui.settingsToStore().fpsLimit, 0);
    d.click(*box);  // a limit again: the last one
    EXPECT_EQ(d.ui.settingsForm().fpsLimit, 144);

    // A start without a limit offers the default one.
    s.fpsLimit = 0;
    d.ui.applySettings(s);
    d.frames(2);
    d.click(*box);
    EXPECT_EQ(d.ui.settingsForm().fpsLimit, 60);
}

TEST(UiCamera, FovDragStaysInRange) {
    UiDriver d;
    d.ui.setWindowVisibility(false, false, true, false);
    const auto fov = findButton(d, "Camera", "FOV");
    ASSERT_TRUE(fov.has_value());
    d.drag(*fov, ImVec2(fov->x + 900, fov->y), 30);
    EXPECT_GT(d.ui.fieldOfView, 45.0f);
    EXPECT_LE(d.ui.fieldOfView, 120.0f);
}

// A value typed in (Ctrl+click) is held to the field's range as a drag is.
TEST(UiCamera, TypedValuesStayInRange) {
    struct Case {
        int window;  // 0 Camera, 1 Settings
        const char* label;
        const char* typed;
    };
    const Case cases[] = {{0, "FOV", "500"}, {1, "##gridres", "100000"}, {1, "##fpslimit", "1"}};
    for (const Case& c : cases) {
        UiDriver d;
        d.ui.setWindowVisibility(c.window == 1, false, c.window == 0, false);
        const char* window = c.window == 0 ? "Camera" : "Settings";
        const auto at = findButton(d, window, c.label);
        ASSERT_TRUE(at.has_value()) << c.label;
        d.typeIntoField(*at, c.typed);
        if (c.window == 0) {
            EXPECT_FLOAT_EQ(d.ui.fieldOfView, 120.0f);
        } else if (std::string(c.label) == "##gridres") {
            EXPECT_EQ(d.ui.settingsForm().maxTerrainGridResolution, 8192);
        } else {
            EXPECT_EQ(d.ui.settingsForm().fpsLimit, 10);
        }
    }
}

// ---- Palette and Properties ----

TEST(UiPalette, OrderPutsMasksBeforeMerges) {
    std::vector<NodeTypeDesc> types = {{3, "ReMap", 1},     {2, "Combine", 2},      {1, "Particle Erosion", 1},
                                       {4, "Cut", 1},       {5, "Slope", 3},        {6, "Layer", 4},
                                       {7, "Zeta", 9},      {8, "Mountain", 0}};
    std::sort(types.begin(), types.end(), paletteOrderLess);
    std::vector<std::string> names;
    for (const auto& t : types) names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Mountain", "Cut", "Particle Erosion", "ReMap", "Slope", "Combine",
                                               "Layer", "Zeta"}));
    EXPECT_STREQ(categoryName(2), "MERGE");
    EXPECT_STREQ(categoryName(7), "OTHER");
}

TEST(UiPalette, ClickAddsAndSelectsAndStandaloneHidesExport) {
    test::registerFakeNodes();
    UiDriver d;
    const ImGuiID exportButton = UiDriver::idIn("Nodes", {"Layer Export##EXPORT"});
    EXPECT_TRUE(d.find("Nodes", exportButton, {20}).has_value());
    d.ui.standalone = true;
    d.frames(2);
    EXPECT_FALSE(d.find("Nodes", exportButton, {20}).has_value());
    EXPECT_FALSE(d.find("Nodes", UiDriver::idIn("Nodes", {"Layer##SOURCES"}), {20}).has_value());
    d.ui.standalone = false;

    const auto b = d.find("Nodes", UiDriver::idIn("Nodes", {"Fake Params##MODIFIERS"}), {20});
    ASSERT_TRUE(b.has_value());
    d.click(*b);
    d.frames(3);
    ASSERT_EQ(d.ui.graph.nodes.size(), 2u);
    const GraphNode& n = d.ui.graph.nodes[1];
    EXPECT_EQ(n.typeId, test::kFakeParamsType);
    EXPECT_EQ(d.ui.getSelectedNodeId(), n.id);
    // The Properties panel drew its widgets (defaults of shown keys exist).
    EXPECT_FLOAT_EQ(d.ui.graph.nodes[1].params.at("Later"), 3);
}

TEST(UiProperties, LayerSourceRefreshRequestCarriesTheNode) {
    test::registerFakeNodes();
    UiDriver d;
    const auto b = d.find("Nodes", UiDriver::idIn("Nodes", {"Layer##SOURCES"}), {20});
    ASSERT_TRUE(b.has_value());
    d.click(*b);
    d.frames(3);
    const uint64_t id = d.ui.getSelectedNodeId();
    ASSERT_NE(id, 0u);
    const auto refresh = findButton(d, "Properties", "Refresh");
    ASSERT_TRUE(refresh.has_value());
    d.click(*refresh);
    uint64_t got = 0;
    EXPECT_TRUE(d.ui.consumeLayerRefreshRequest(got));
    EXPECT_EQ(got, id);
    EXPECT_FALSE(d.ui.consumeLayerRefreshRequest(got));
}

TEST(UiProperties, WidthFollowsTheWindowWithinLimits) {
    UiDriver d(1280, 800);
    // Edge resizing needs a backend that shows resize cursors.
    d.h.io().BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    d.h.io().ConfigWindowsResizeFromEdges = true;
    d.frames(2);
    const ImRect r = UiDriver::windowRect("Properties");
    EXPECT_FLOAT_EQ(r.Min.x, 1280 - 350);
    // Drag the left border far to the left, then far to the right.
    const ImVec2 edge(r.Min.x + 1, r.Min.y + 200);
    d.drag(edge, ImVec2(10, edge.y), 20);
    d.frames(2);
    EXPECT_FLOAT_EQ(d.ui.propertiesWidth, 600);
    EXPECT_FLOAT_EQ(UiDriver::windowRect("Properties").Max.x, 1280);
    const ImRect r2 = UiDriver::windowRect("Properties");
    d.drag(ImVec2(r2.Min.x + 1, edge.y), ImVec2(1270, edge.y), 20);
    d.frames(2);
    EXPECT_FLOAT_EQ(d.ui.propertiesWidth, 250);
    EXPECT_FLOAT_EQ(d.ui.viewportRect(1280, 800).width, 1280 - 180 - 250);
}

// Windows restored from imgui.ini out of sight (saved on another screen, or
// a damaged file) open on the screen, and the layout saved afterwards holds
// where they are now; windows in sight keep their place.
TEST(UiLayoutFile, WindowsRestoredOutOfSightComeBackOnScreen) {
    UiDriver d(1280, 800);
    d.ui.restoreLayout(
        "[Window][Settings]\nPos=-30000,-30000\nSize=420,300\nCollapsed=0\n\n"
        "[Window][Fog]\nPos=5000,40\nSize=350,100\nCollapsed=0\n\n"
        "[Window][Light]\nPos=1250,770\nSize=350,200\nCollapsed=0\n\n"
        "[Window][Camera]\nPos=300,200\nSize=350,100\nCollapsed=0\n\n");
    d.ui.setWindowVisibility(true, true, true, true);
    d.frames(3);
    const struct {
        const char* name;
        bool moved;
    } cases[] = {{"Settings", true}, {"Fog", true}, {"Light", false}, {"Camera", false}};
    const std::string saved = ImGui::SaveIniSettingsToMemory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImGuiWindow* w = ImGui::FindWindowByName(c.name);
        ASSERT_TRUE(w);
        if (c.moved) {  // on the screen, below the main menu bar
            EXPECT_GE(w->Pos.x, 0.0f);
            EXPECT_GE(w->Pos.y, ImGui::GetMainViewport()->WorkPos.y);
            EXPECT_GT(ImGui::GetMainViewport()->WorkPos.y, 0.0f);
            EXPECT_LE(w->Pos.x + w->Size.x, 1280.0f);
            EXPECT_LE(w->Pos.y + w->Size.y, 800.0f);
        } else if (std::string(c.name) == "Camera") {
            EXPECT_EQ(w->Pos.x, 300.0f);
            EXPECT_EQ(w->Pos.y, 200.0f);
        } else {  // 30 px in sight, more than the library's padding: left where it is
            EXPECT_EQ(w->Pos.x, 1250.0f);
            EXPECT_EQ(w->Pos.y, 770.0f);
        }
        const std::string pos = "[Window][" + std::string(c.name) + "]\nPos=" + std::to_string(static_cast<int>(w->Pos.x)) +
                                "," + std::to_string(static_cast<int>(w->Pos.y)) + "\n";
        EXPECT_NE(saved.find(pos), std::string::npos) << saved;
    }
}
