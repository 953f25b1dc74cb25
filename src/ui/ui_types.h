#pragma once
// Plain records and pure helpers of the editor interface: the light and
// shading values with their presets, the Settings window's edit copy, the
// fixed layout of the main window and the palette order.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/settings.h"
#include "graph/node_catalogue.h"

namespace orvane {

struct NodeTypeDesc;
struct TerrainTypeInfo;

struct LightSettings {
    float azimuth = 135.0f;   // degrees
    float elevation = 30.0f;  // degrees
    std::array<float, 3> sunColor{1.0f, 0.98f, 0.92f};
    std::array<float, 3> ambientColor{0.4f, 0.45f, 0.55f};
    float intensity = 1.0f;
    int presetIndex = 0;  // 0 Day, 1 Sunset, 2 Night

    // The nine light values, without the preset index.
    bool sameValues(const LightSettings& o) const {
        return azimuth == o.azimuth && elevation == o.elevation && sunColor == o.sunColor &&
               ambientColor == o.ambientColor && intensity == o.intensity;
    }
    bool operator==(const LightSettings&) const = default;
};

struct ShadingSettings {
    float specularIntensity = 0.15f;
    float specularPower = 64.0f;
    float fresnelStrength = 0.08f;
    std::array<float, 3> ambientSky{0.5f, 0.55f, 0.7f};
    std::array<float, 3> ambientGround{0.15f, 0.1f, 0.08f};

    bool operator==(const ShadingSettings&) const = default;
};

// The interface's fog starts enabled (the file's record starts disabled).
inline FogSettings initialFogSettings() {
    FogSettings f;
    f.enabled = true;
    return f;
}

struct LightPreset {
    const char* name;
    float azimuth;
    float elevation;
    std::array<float, 3> sunColor;
    std::array<float, 3> ambientColor;
    float intensity;
};
// "Day", "Sunset", "Night", chosen by LightSettings::presetIndex.
const std::array<LightPreset, 3>& lightPresets();
// The shading values that go with each light preset, same order.
const std::array<ShadingSettings, 3>& shadingPresets();

// A slider's declared range, and a stored value held to it.
struct FloatRange {
    float lo, hi;
    // v clamped to the range; fallback when v is NaN or infinite.
    float hold(float v, float fallback) const { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }
};

// The Fog window's ranges; the colour is edited as floats in [0, 1].
struct FogRanges {
    FloatRange density, heightFalloff, color, startDistance, maxOpacity;
};
inline constexpr FogRanges kFogRanges{{0.0f, 0.05f}, {0.0f, 0.01f}, {0.0f, 1.0f}, {0.0f, 1000.0f}, {0.0f, 1.0f}};

// Copies into `target` only the fog fields (each colour channel on its
// own) in which `edited` differs from `before`, as the Settings form's
// copyChangedTo does for its fields.
void copyChangedFog(const FogSettings& before, const FogSettings& edited, FogSettings& target);

// The Settings window's edit copy: the fourteen editable AppSettings fields
// (the export flags are not edited there).
struct SettingsForm {
    int maxTerrainGridResolution = 2048;
    bool shadows = false;
    bool ambientOcclusion = false;
    bool antiAliasing = false;
    int msaaSamples = 4;
    bool fog = false;
    bool specular = false;
    bool atmosphere = false;
    bool voxelMode = false;
    int fpsLimit = 60;
    bool vsyncEnabled = true;
    int maxVoxelThreads = 0;
    bool snowLayer = false;
    int voxelBuild = 1;

    static SettingsForm from(const AppSettings& s);
    // Copies the fourteen fields into s; the export flags stay.
    void copyTo(AppSettings& s) const;
    // Whether any of the fourteen fields differs from s.
    bool differsFrom(const AppSettings& s) const;
    // Copies into `target` only the fields that differ from `before`.
    void copyChangedTo(const AppSettings& before, AppSettings& target) const;
};

// "Max Voxel Threads" slider limit: the machine's hardware threads, 4 when
// that is not known; the "auto" value shown at 0 is min(n, 4).
int voxelThreadLimit(int hardwareThreads);
inline int autoVoxelThreads(int limit) { return limit < 4 ? limit : 4; }

// Anti-aliasing choices: "FXAA" 0, "2x" 2, "4x" 4, "8x" 8. The index of the
// choice shown for a sample count: the first of 2x/4x/8x that matches, else FXAA.
int msaaChoiceIndex(int msaaSamples);
inline constexpr int kMsaaChoiceValues[4] = {0, 2, 4, 8};
inline constexpr const char* kMsaaChoiceNames[4] = {"FXAA", "2x", "4x", "8x"};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// The fixed frame of the main window: menu bar on top, status bar at the
// bottom, the node-editor strip above the status bar under a splitter.
struct Layout {
    static constexpr float kMenuBarHeight = 20.0f;
    static constexpr float kStatusBarHeight = 25.0f;
    static constexpr float kSplitterHeight = 6.0f;
    static constexpr float kMinEditorHeight = 150.0f;

    float editorUpperBound = 0;  // largest node-editor strip height
    float editorHeight = 0;      // the stored height clamped to [150, bound]
    float splitterTop = 0;
    float panelHeight = 0;  // height of the palette and Properties columns
};
Layout computeLayout(int framebufferHeight, float editorHeight);
Rect viewportRectFor(int framebufferWidth, int framebufferHeight, float paletteWidth, float propertiesWidth,
                     float editorHeight);

// One step of the drag speed factor: the smoothed mouse speed is updated in
// place and the new factor returned.
float updateDragSpeed(float& smoothedSpeed, float mouseDeltaLength);

// Palette order: SOURCES, MODIFIERS, MASK, MERGE, EXPORT, OTHER; by name
// within a category.
bool paletteOrderLess(const NodeTypeDesc& a, const NodeTypeDesc& b);
const char* categoryName(int category);

// Index of the first terrain type with that ordinal, -1 when none.
int terrainIndexForOrdinal(const std::vector<TerrainTypeInfo>& types, int ordinal);

// The last path component ("a/b\\c.png" -> "c.png").
std::string fileDisplayName(const std::string& path);

// ---- Preset bar ----

// What the preset bar remembers per node: the chosen preset (-1 = none) and
// the node's values as last loaded or saved, so "Save" is offered only while
// the node differs from them.
struct PresetSelection {
    int presetIndex = -1;
    ParamMap paramsSnapshot;
    CurveMap curveSnapshot;
};

// Whether every snapshot value the node still has equals the node's value
// (a NaN never equals anything). Keys missing on either side are not compared.
bool paramsMatchSnapshot(const ParamMap& params, const ParamMap& snapshotParams, const CurveMap& curves,
                         const CurveMap& snapshotCurves);

// ---- Terrain material list ----
// The material keys (materialTerrainKey, materialMaxKey, materialMin,
// kMaxMaterials) live with the node catalogue, shared with the Terrain node.

// ---- Brush export ----

// The choice made in the "Export as Brush" dialog, handed to the exporter.
struct BrushExportRequest {
    std::string path;  // always ends in ".png"
    int width = 1;
    int height = 1;
    bool sixteenBit = false;
};

// The chosen file with ".png" appended unless it already ends in ".png" in
// any letter case ("A.PNG" stays "A.PNG").
std::string brushExportPath(const std::string& chosen);
// The other side of the size after an edit, kept to the world's aspect
// (width / height); both results are at least 1.
int brushHeightForWidth(int width, float aspect);
int brushWidthForHeight(int height, float aspect);

// The window layout file ("imgui.ini") as the tool hands it to the UI
// library: only the sections the tool writes itself ("[Window][name]" and
// the lines under it), so a section for a part of the library the tool does
// not use (tables, with counts that size the library's buffers) is never
// read. The library finds a window's record by a linear search, so at most
// kMaxLayoutWindows window sections are kept, the last ones (the newest
// windows are saved last). A layout file is a few KB; a larger one than
// kMaxLayoutFileBytes is not read at all.
inline constexpr std::size_t kMaxLayoutFileBytes = 1u << 20;
inline constexpr std::size_t kMaxLayoutWindows = 1000;
struct LayoutText {
    std::string text;            // what the library reads
    std::size_t dropped = 0;     // sections of other kinds left out
    std::size_t windowsCut = 0;  // window sections left out beyond the limit
};
LayoutText layoutForLibrary(std::string_view file);
// The layout text as the tool stores it, always one it reads again: the
// library's text as it is while it fits kMaxLayoutFileBytes. A file read
// just under the limit grows at the quit by the tool's own windows, so
// over the limit window sections are left out, oldest first, of windows
// `inUse` (given the window's name) says are not open in this run, then of
// any, until the text fits. `windowsCut` counts them.
LayoutText layoutToStore(std::string_view text, const std::function<bool(std::string_view)>& inUse);

}  // namespace orvane
