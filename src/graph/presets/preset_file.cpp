#include "graph/presets/preset_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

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
    return stem.empty() ? std::string("untitled") : stem;
}

namespace presetio {

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file leaves the stream's failbit set by operator<<; that is
    // still a successful read of zero bytes.
    if (in.bad()) return false;
    out = std::move(text).str();
    return true;
}

std::optional<nlohmann::json> parse(const std::string& text) {
    int deepest = 0;
    auto depthProbe = [&deepest](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        deepest = std::max(deepest, depth);
        // Past the limit, stop building the document; it is refused below.
        return depth <= kMaxDepth;
    };
    nlohmann::json doc = nlohmann::json::parse(text, depthProbe, /*allow_exceptions=*/false,
                                               /*ignore_comments=*/false);
    if (doc.is_discarded() || deepest > kMaxDepth) return std::nullopt;
    return doc;
}

std::optional<std::string> dump(const nlohmann::json& doc, std::string& error) {
    try {
        return doc.dump(4, ' ', /*ensure_ascii=*/false);
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

bool writeFile(const std::string& path, const std::string& text) {
    // Binary: a preset has the same bytes ("\n" line ends) on every platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    const bool written = static_cast<bool>(out);
    out.close();
    return written && !out.fail();
}

}  // namespace presetio
}  // namespace orvane
