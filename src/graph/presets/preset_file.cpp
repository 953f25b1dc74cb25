#include "graph/presets/preset_file.h"

#include <algorithm>
#include <initializer_list>

#include "app/core/bounded_json.h"
#include "platform/stored_file.h"

namespace orvane {

std::string presetFolderName(int type) {
    switch (type) {
        case ActionNoise: return "noise";
        case ActionCut: return "cut";
        case ActionThermalErosion: return "thermal_erosion";
        case ActionParticleErosion: return "particle_erosion";
        case ActionTerracing: return "terracing";
        case ActionSnow: return "snow";
        case ActionTerrain: return "terrain";
        default: return {};
    }
}

namespace {

// Windows takes these names for its devices in any case and with any
// extension ("con.json" too): no file of that name can be made there. The
// stem is lower case and has no dot.
bool isDeviceName(const std::string& stem) {
    for (const char* device : {"con", "prn", "aux", "nul"})
        if (stem == device) return true;
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

}  // namespace

std::string sanitizePresetName(const std::string& name) {
    std::string stem;
    stem.reserve(name.size());
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 'A' && c <= 'Z')
            stem.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            stem.push_back(static_cast<char>(c));
        else if (c == ' ')
            stem.push_back('_');
    }
    if (stem.empty()) return "untitled";
    // Named the same on every platform, so a preset folder can be carried
    // between them.
    if (isDeviceName(stem)) stem.push_back('_');
    return stem;
}

namespace presetio {

std::optional<nlohmann::json> parse(const std::string& text) {
    auto parsed = parseBoundedJson(text);
    if (!parsed || parsed->tooDeep) return std::nullopt;
    return std::move(parsed->doc);
}

namespace {

// Bytes the four-blank indent adds to the compact text of v at the given
// depth: a line break and the indent before every element of a non-empty
// array or object and before its closing bracket, and a blank after every
// key's colon. Counted so that a text too large to store is never built.
std::size_t indentBytes(const nlohmann::json& v, std::size_t depth) {
    if (!v.is_structured() || v.empty()) return 0;
    std::size_t n = v.size() * (1 + (depth + 1) * 4) + 1 + depth * 4;
    if (v.is_object()) n += v.size();
    for (const auto& element : v) n += indentBytes(element, depth + 1);
    return n;
}

}  // namespace

std::optional<PresetText> dump(const nlohmann::json& doc, std::string& error) {
    try {
        PresetText out;
        out.text = doc.dump(-1, ' ', /*ensure_ascii=*/false);
        if (out.text.size() > kMaxFileBytes) {
            error = platform::tooLargeReason(out.text.size(), kMaxFileBytes) + " even without indent";
            return std::nullopt;
        }
        out.indentedBytes = out.text.size() + indentBytes(doc, 0);
        out.compact = out.indentedBytes > kMaxFileBytes;
        if (!out.compact) out.text = doc.dump(4, ' ', /*ensure_ascii=*/false);
        return out;
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

std::string compactNote(const PresetText& text) {
    return "written without indent (indented " + std::to_string(text.indentedBytes) +
           " bytes, over the read limit of " + std::to_string(kMaxFileBytes) + ")";
}

bool writeFile(const std::string& path, const std::string& text, std::string& error) {
    return platform::replaceFile(path, text, error);
}

}  // namespace presetio
}  // namespace orvane
