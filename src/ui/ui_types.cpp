/*
 * Supplies the windows with tables and calculations that need no ImGui call: light and shading
 * values, settings transfer, window layout, palette order, preset comparison, brush sizes and the
 * trimming of saved layout text. Results depend on the arguments and fixed tables, and state kept
 * between calls, such as the smoothed drag speed, is held by the caller. Settings and fog edits
 * are merged field by field against an earlier copy, so values the user left alone keep what the
 * target holds. Layout text is first split into sections that point into the caller's text, then
 * filtered by count or by size.
 */
#include "ui/ui_types.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

#include "graph/node_registry.h"
#include "worldpainter/wp_types.h"

namespace orvane {

const std::array<LightPreset, 3>& lightPresets() {
    static const std::array<LightPreset, 3> presets = {{
        {"Day", 135.0f, 30.0f, {1.0f, 0.98f, 0.92f}, {0.4f, 0.45f, 0.55f}, 1.0f},
        {"Sunset", 270.0f, 10.0f, {1.0f, 0.45f, 0.15f}, {0.25f, 0.2f, 0.35f}, 0.85f},
        {"Night", 90.0f, 30.0f, {0.25f, 0.3f, 0.5f}, {0.05f, 0.05f, 0.12f}, 0.8f},
    }};
    return presets;
}

const std::array<ShadingSettings, 3>& shadingPresets() {
    static const std::array<ShadingSettings, 3> presets = {{
        {0.15f, 64.0f, 0.08f, {0.5f, 0.55f, 0.7f}, {0.15f, 0.1f, 0.08f}},
        {0.12f, 48.0f, 0.06f, {0.35f, 0.25f, 0.4f}, {0.1f, 0.06f, 0.04f}},
        {0.08f, 80.0f, 0.03f, {0.08f, 0.08f, 0.15f}, {0.02f, 0.02f, 0.03f}},
    }};
    return presets;
}

namespace {

// The fourteen form fields and the settings they edit.
template <class T>
struct FormField {
    // A pair of member pointers of the same type, so a form field tied to a setting of another
    // type does not compile.
    T SettingsForm::*form;
    T AppSettings::*settings;
};
// Copying in, copying out and comparing all walk these two tables. A field missing here is neither
// loaded into the form nor saved nor seen as a difference.
constexpr FormField<int> kIntFields[] = {
    {&SettingsForm::maxTerrainGridResolution, &AppSettings::maxTerrainGridResolution},
    {&SettingsForm::msaaSamples, &AppSettings::msaaSamples},
    {&SettingsForm::fpsLimit, &AppSettings::fpsLimit},
    {&SettingsForm::maxVoxelThreads, &AppSettings::maxVoxelThreads},
    {&SettingsForm::voxelBuild, &AppSettings::voxelBuild},
};
constexpr FormField<bool> kBoolFields[] = {
    {&SettingsForm::shadows, &AppSettings::shadows},
    {&SettingsForm::ambientOcclusion, &AppSettings::ambientOcclusion},
    {&SettingsForm::antiAliasing, &AppSettings::antiAliasing},
    {&SettingsForm::fog, &AppSettings::fog},
    {&SettingsForm::specular, &AppSettings::specular},
    {&SettingsForm::atmosphere, &AppSettings::atmosphere},
    {&SettingsForm::voxelMode, &AppSettings::voxelMode},
    {&SettingsForm::vsyncEnabled, &AppSettings::vsyncEnabled},
    {&SettingsForm::snowLayer, &AppSettings::snowLayer},
};

template <class Visit>
void forEachFormField(Visit&& visit) {
    // The two tables have different element types, so the visitor must be callable with both; the
    // callers pass generic lambdas.
    for (const auto& f : kIntFields) visit(f);
    for (const auto& f : kBoolFields) visit(f);
}

}  // namespace

SettingsForm SettingsForm::from(const AppSettings& s) {
    SettingsForm form;
    forEachFormField([&](const auto& f) { form.*f.form = s.*f.settings; });
    return form;
}

void SettingsForm::copyTo(AppSettings& s) const {
    forEachFormField([&](const auto& f) { s.*f.settings = this->*f.form; });
}

bool SettingsForm::differsFrom(const AppSettings& s) const {
    bool differs = false;
    forEachFormField([&](const auto& f) { differs = differs || this->*f.form != s.*f.settings; });
    return differs;
}

// Only fields the user changed since before was taken are written. With before at 60 and the form
// at 120, a target of 90 becomes 120; with the form still at 60 it keeps 90.
void SettingsForm::copyChangedTo(const AppSettings& before, AppSettings& target) const {
    forEachFormField([&](const auto& f) {
        if (this->*f.form != before.*f.settings) target.*f.settings = this->*f.form;
    });
}

// The same merge for fog. Colour goes component by component, so editing red alone leaves the
// target's green and blue in place.
void copyChangedFog(const FogSettings& before, const FogSettings& edited, FogSettings& target) {
    auto take = [](const auto& was, const auto& now, auto& out) {
        if (now != was) out = now;
    };
    take(before.enabled, edited.enabled, target.enabled);
    take(before.density, edited.density, target.density);
    take(before.heightFalloff, edited.heightFalloff, target.heightFalloff);
    for (std::size_t i = 0; i < 3; ++i) take(before.color[i], edited.color[i], target.color[i]);
    take(before.startDistance, edited.startDistance, target.startDistance);
    take(before.maxOpacity, edited.maxOpacity, target.maxOpacity);
}

// A count of 0 or less means the hardware could not be queried, which
// std::thread::hardware_concurrency reports as 0; 4 is used then.
int voxelThreadLimit(int hardwareThreads) { return hardwareThreads > 0 ? hardwareThreads : 4; }

int msaaChoiceIndex(int msaaSamples) {
    // Starts at 1 because index 0 is also the answer for a value not in the table.
    for (int i = 1; i < 4; ++i)
        if (kMsaaChoiceValues[i] == msaaSamples) return i;
    return 0;
}

// Stacks the window from the bottom up: status bar, node editor, splitter, and then the panels,
// which reach up to the menu bar.
Layout computeLayout(int framebufferHeight, float editorHeight) {
    const float H = static_cast<float>(framebufferHeight);
    Layout l;
    // Leaves 200 pixels for splitter and panels, so at its tallest the editor gives a panelHeight
    // of 200 less the splitter.
    const float bound = (H - Layout::kStatusBarHeight) - Layout::kMenuBarHeight - 200.0f;
    // Held at the minimum or above, because std::clamp below needs a lower bound that does not
    // exceed the upper. In a very low window the editor keeps its minimum and the panels give way.
    l.editorUpperBound = bound > Layout::kMinEditorHeight ? bound : Layout::kMinEditorHeight;
    l.editorHeight = std::clamp(editorHeight, Layout::kMinEditorHeight, l.editorUpperBound);
    l.splitterTop = (H - Layout::kStatusBarHeight) - l.editorHeight - Layout::kSplitterHeight;
    l.panelHeight = l.splitterTop - Layout::kMenuBarHeight;
    return l;
}

Rect viewportRectFor(int framebufferWidth, int framebufferHeight, float paletteWidth, float propertiesWidth,
                     float editorHeight) {
    const Layout l = computeLayout(framebufferHeight, editorHeight);
    Rect r;
    r.x = paletteWidth;
    r.y = Layout::kMenuBarHeight;
    // Never less than one pixel in either direction, even when the panels take up more than the
    // window has.
    r.width = std::max(1.0f, static_cast<float>(framebufferWidth) - paletteWidth - propertiesWidth);
    r.height = std::max(1.0f, (static_cast<float>(framebufferHeight) - Layout::kStatusBarHeight) -
                                  l.editorHeight - Layout::kSplitterHeight - Layout::kMenuBarHeight);
    return r;
}

// Turns mouse movement into a factor for drag steps. The caller keeps smoothedSpeed between calls:
// from 0, a movement of 40 gives 12 and a factor of about 1.1, the same again 20.4 and about 1.43,
// settling towards 2. The inner floor of 0.01 yields the lowest factor, 0.1; a smoothed speed of
// 250 reaches the highest, 5.
float updateDragSpeed(float& smoothedSpeed, float mouseDeltaLength) {
    smoothedSpeed = smoothedSpeed * 0.7f + mouseDeltaLength * 0.3f;
    return std::clamp(std::sqrt(std::max(0.01f, smoothedSpeed / 10.0f)), 0.1f, 5.0f);
}

namespace {
int paletteRank(int category) {
    switch (category) {
        case 0: return 0;
        case 1: return 1;
        // Display order differs from the numbering here: masks, category 3, come before merge
        // nodes, category 2.
        case 3: return 2;
        case 2: return 3;
        case 4: return 4;
        default: return 5;
    }
}
}  // namespace

// Equal entries compare false both ways, as std::sort requires of its ordering.
bool paletteOrderLess(const NodeTypeDesc& a, const NodeTypeDesc& b) {
    const int ra = paletteRank(a.category);
    const int rb = paletteRank(b.category);
    if (ra != rb) return ra < rb;
    return a.name < b.name;  // std::string compares bytes (as unsigned char)
}

const char* categoryName(int category) {
    switch (category) {
        case 0: return "SOURCES";
        case 1: return "MODIFIERS";
        case 2: return "MERGE";
        case 3: return "MASK";
        case 4: return "EXPORT";
        default: return "OTHER";
    }
}

// Returns the first match, or -1 for an ordinal not in the list; callers must test for it before
// indexing.
int terrainIndexForOrdinal(const std::vector<TerrainTypeInfo>& types, int ordinal) {
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].ordinal == ordinal) return static_cast<int>(i);
    return -1;
}

std::string fileDisplayName(const std::string& path) {
    // Accepts both kinds of slash, whatever the platform: "maps/old\hill.png" gives "hill.png". A
    // path ending in a slash gives an empty name.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Compares only keys found on both sides. A parameter added since the snapshot, or one that has
// gone, does not count as a change, and empty snapshots match anything.
bool paramsMatchSnapshot(const ParamMap& params, const ParamMap& snapshotParams, const CurveMap& curves,
                         const CurveMap& snapshotCurves) {
    for (const auto& [key, value] : snapshotParams) {
        auto it = params.find(key);
        if (it == params.end()) continue;
        // NaN is unequal even to itself, so a parameter holding it counts as modified.
        if (!(it->second == value)) return false;
    }
    for (const auto& [key, points] : snapshotCurves) {
        auto it = curves.find(key);
        if (it == curves.end()) continue;
        const Curve& now = it->second;
        // Must come before the loop, which indexes both curves by the size of one.
        if (now.size() != points.size()) return false;
        for (size_t i = 0; i < now.size(); ++i)
            if (!(now[i].x == points[i].x) || !(now[i].y == points[i].y)) return false;
    }
    return true;
}


std::string brushExportPath(const std::string& chosen) {
    // Any letter case: the save dialog hands back "NAME.PNG" as it is shown.
    const std::string ext = ".png";
    // The length test guards the step back from the end. "Hill.PNG" is returned as it is, "hill"
    // becomes "hill.png" and "hill.jpg" becomes "hill.jpg.png".
    if (chosen.size() >= ext.size() &&
        std::equal(ext.begin(), ext.end(), chosen.end() - static_cast<std::ptrdiff_t>(ext.size()),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        return chosen;
    return chosen + ext;
}

namespace {
int roundedAtLeastOne(double v) {
    // Far outside int's range the cast would be undefined.
    if (!(v < 1e9)) return 1000000000;
    return std::max(1, static_cast<int>(std::lround(v)));
}
// A world of width 0 would give aspect 0 and an endless height.
double usableAspect(float aspect) { return std::isfinite(aspect) && aspect > 0.0f ? aspect : 1.0; }
}  // namespace

// Aspect is width over height: 300 wide at 1.5 gives 200 high. A width below 1 counts as 1.
int brushHeightForWidth(int width, float aspect) {
    return roundedAtLeastOne(static_cast<double>(std::max(1, width)) / usableAspect(aspect));
}

// The reverse step: 200 high at 1.5 gives 300 wide. Rounding means that going there and back need
// not return the first number.
int brushWidthForHeight(int height, float aspect) {
    return roundedAtLeastOne(static_cast<double>(std::max(1, height)) * usableAspect(aspect));
}

namespace {

// The type of a section header "[Type][Name]" as the library splits it;
// empty when the line is no header the library would open.
std::string_view sectionType(std::string_view line) {
    // The length is tested first, since front() and back() need a character to read.
    // "[Window][Nodes]" gives "Window"; "[Window]" has no second part and gives an empty type.
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return {};
    const std::string_view inner = line.substr(1, line.size() - 2);
    const std::size_t typeEnd = inner.find(']');
    if (typeEnd == std::string_view::npos) return {};
    if (inner.find('[', typeEnd + 1) == std::string_view::npos) return {};
    return inner.substr(0, typeEnd);
}

// One section of a layout text: its header line and the lines under it, up
// to the end of its last line (the line break not included).
struct Section {
    // Offsets and name refer to the text given to splitSections, which must outlive the sections.
    std::size_t begin, end;
    bool window;
    std::string_view name;  // the window's name (window sections)
};

std::vector<Section> splitSections(std::string_view file) {
    std::vector<Section> sections;
    // Either line break character ends a line, so "\r\n" reads as a line followed by an empty one.
    // Text before the first bracketed line belongs to no section and is left out.
    for (std::size_t pos = 0; pos < file.size();) {
        std::size_t end = file.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = file.size();
        const std::string_view line = file.substr(pos, end - pos);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string_view type = sectionType(line);
            // For "[Window][Nodes]", 15 characters with a type of 6, the name starts at 9 and has
            // 15 - 6 - 4 = 5 characters: "Nodes". The test in sectionType ensures that a window
            // header is long enough for this subtraction.
            const bool window = type == "Window";
            // "[Window][" before the name, "]" after it.
            const std::string_view name = window ? line.substr(type.size() + 3, line.size() - type.size() - 4)
                                                 : std::string_view();
            sections.push_back({pos, end, window, name});
        } else if (!sections.empty()) {
            sections.back().end = end;
        }
        pos = end + 1;
    }
    return sections;
}

}  // namespace

// Reduces a stored layout to window sections, at most kMaxLayoutWindows of them. Other sections
// are counted in dropped, surplus windows in windowsCut.
LayoutText layoutForLibrary(std::string_view file) {
    const std::vector<Section> sections = splitSections(file);
    const std::size_t windows =
        static_cast<std::size_t>(std::count_if(sections.begin(), sections.end(), [](const Section& s) { return s.window; }));
    LayoutText out;
    // The surplus is taken from the front, so the last windows of the text survive: 10 windows
    // against a limit of 8 skip the first 2. The comparison keeps the unsigned subtraction from
    // wrapping.
    const std::size_t skipWindows = windows > kMaxLayoutWindows ? windows - kMaxLayoutWindows : 0;
    std::size_t seenWindows = 0;
    for (const Section& s : sections) {
        if (!s.window) {
            ++out.dropped;
            continue;
        }
        if (seenWindows++ < skipWindows) {
            ++out.windowsCut;
            continue;
        }
        out.text.append(file.substr(s.begin, s.end - s.begin));
        out.text += '\n';
    }
    return out;
}

// Text within kMaxLayoutFileBytes is returned unchanged, sections of all kinds included. Longer
// text loses whole sections, starting from the front, until it fits.
LayoutText layoutToStore(std::string_view text, const std::function<bool(std::string_view)>& inUse) {
    LayoutText out;
    if (text.size() <= kMaxLayoutFileBytes) {
        out.text = text;
        return out;
    }
    const std::vector<Section> sections = splitSections(text);
    std::vector<bool> keep(sections.size(), true);
    std::size_t size = 0;  // of the sections joined, each ended by one line break
    for (const Section& s : sections) size += s.end - s.begin + 1;
    // The first pass spares windows that inUse reports; the second takes those too if the text is
    // still too long. With a limit of 100 and sections of 60 (in use), 30 and 40, the first pass
    // skips the 60, drops the 30 and stops at exactly 100.
    for (int pass = 0; pass < 2 && size > kMaxLayoutFileBytes; ++pass) {
        for (std::size_t i = 0; i < sections.size() && size > kMaxLayoutFileBytes; ++i) {
            const Section& s = sections[i];
            if (!keep[i] || (pass == 0 && s.window && inUse(s.name))) continue;
            keep[i] = false;
            size -= s.end - s.begin + 1;
            // The bool adds 1 or 0, so each removed section lands in just one of the two counters.
            out.windowsCut += s.window;
            out.dropped += !s.window;
        }
    }
    // size has been kept in step with the removals and equals the joined length, one line break
    // per kept section included.
    out.text.reserve(size);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (!keep[i]) continue;
        out.text.append(text.substr(sections[i].begin, sections[i].end - sections[i].begin));
        out.text += '\n';
    }
    return out;
}

}  // namespace orvane
