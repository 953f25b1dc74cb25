#include "graph/presets/preset_store.h"

#include <algorithm>
#include <cfloat>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/core/logger.h"
#include "graph/presets/preset_file.h"
#include "graph/presets/preset_folders.h"
#include "graph/presets/preset_migrator.h"
#include "platform/wide_path.h"

namespace orvane {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Set-up and scan order; it shows in the order of the log lines.
constexpr int kPresetTypes[] = {ActionNoise,   ActionCut,     ActionThermalErosion, ActionParticleErosion,
                                ActionTerracing, ActionTerrain, ActionSnow};

// A JSON number as the float a parameter holds. Magnitudes beyond the float
// range become infinities, as a narrowing conversion on the hardware would;
// the nodes clamp what they read.
float toFloat(const json& v) {
    const double d = v.get<double>();
    if (d > static_cast<double>(FLT_MAX)) return std::numeric_limits<float>::infinity();
    if (d < -static_cast<double>(FLT_MAX)) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// A curve coordinate: a number, or a boolean as 1 or 0.
std::optional<float> coordinate(const json& v) {
    if (v.is_number()) return toFloat(v);
    if (v.is_boolean()) return v.get<bool>() ? 1.0f : 0.0f;
    return std::nullopt;
}

}  // namespace

void PresetStore::init(const std::string& baseDirectory) {
    root_ = baseDirectory + "/presets";
    std::error_code ec;
    fs::create_directories(platform::pathFromUtf8(root_), ec);
    if (ec) {
        logError("PresetStore: failed to create presets directory: " + ec.message());
        return;
    }
    // A root that is a link leads out of the working folder: nothing below
    // it is read or written.
    if (const auto kind = presetio::pathKind(root_, ec); kind != presetio::EntryKind::Folder) {
        logError("PresetStore: skipped (" + std::string(kind == presetio::EntryKind::Link ? "link" : "not a folder") +
                 ") " + root_);
        return;
    }
    treeUsable_ = true;
    for (int type : kPresetTypes) {
        const std::string folder = folderPath(type);
        fs::create_directories(platform::pathFromUtf8(folder), ec);
        if (ec) logError("PresetStore: failed to create dir: " + folder + " - " + ec.message());
    }
    PresetMigrator::migrateAll(root_);
    refresh();
}

void PresetStore::refresh() {
    presets_.clear();
    std::size_t total = 0;
    for (int type : kPresetTypes) {
        auto& list = presets_[type];
        const std::string folder = folderPath(type);
        std::error_code ec;
        if (!treeUsable_) continue;
        const auto folderKind = presetio::pathKind(folder, ec);
        if (folderKind == presetio::EntryKind::Unreadable) {
            logError("PresetStore: cannot inspect " + folder + " - " + ec.message());
            continue;
        }
        if (!presetio::opensEntry("PresetStore", folder, folderKind) || folderKind != presetio::EntryKind::Folder)
            continue;

        const bool listed = presetio::listFolder(
            folder,
            [&list, &folder](const fs::directory_entry& entry) {
                // Named as a save names it, so a preset's path does not
                // depend on how it was found (Windows would put '\\' here).
                const std::string path = folder + "/" + platform::utf8FromPath(entry.path().filename());
                std::error_code kindError;
                const auto kind = presetio::entryKind(entry, kindError);
                if (kind == presetio::EntryKind::Unreadable) {
                    logError("PresetStore: skipped (cannot read entry) " + path + " - " + kindError.message());
                    return;
                }
                if (!presetio::opensEntry("PresetStore", entry.path(), kind)) return;
                if (kind != presetio::EntryKind::File || !presetio::hasPresetExtension(entry.path())) return;

                std::string text;
                if (!presetio::readFile(path, text)) {
                    logDebug("PresetStore: skipped (cannot open) " + path);
                    return;
                }
                const auto doc = presetio::parse(text);
                if (!doc) {
                    logError("PresetStore: skipped (JSON parse error) " + path);
                    return;
                }
                if (!doc->is_object() || !doc->contains("name") || !(*doc)["name"].is_string()) {
                    logError("PresetStore: skipped (no name) " + path);
                    return;
                }
                if (!doc->contains("version") || !(*doc)["version"].is_string()) {
                    logError("PresetStore: skipped (no version) " + path);
                    return;
                }
                if (!doc->contains("params") || !(*doc)["params"].is_object()) {
                    logError("PresetStore: skipped (no params) " + path);
                    return;
                }
                list.push_back({(*doc)["name"].get<std::string>(), path, (*doc)["version"].get<std::string>()});
            },
            ec);
        if (!listed) logError("PresetStore: failed to list " + folder + " - " + ec.message());

        // By name; the path only makes the order of equal names repeatable.
        std::sort(list.begin(), list.end(), [](const PresetEntry& a, const PresetEntry& b) {
            return a.name != b.name ? a.name < b.name : a.path < b.path;
        });
        total += list.size();
    }
    logDebug("PresetStore: refresh found " + std::to_string(total) + " presets");
}

const std::vector<PresetEntry>& PresetStore::presetsFor(int type) const {
    static const std::vector<PresetEntry> kNone;
    auto it = presets_.find(type);
    return it == presets_.end() ? kNone : it->second;
}

std::string PresetStore::folderPath(int type) const {
    const std::string folder = presetFolderName(type);
    return folder.empty() ? std::string() : root_ + "/" + folder;
}

bool PresetStore::presetExists(int type, const std::string& name) const {
    const std::string folder = folderPath(type);
    if (folder.empty()) return false;
    const std::string path = folder + "/" + sanitizePresetName(name) + ".json";
    std::error_code ec;
    // Any entry of that name counts, a link included: a save never replaces it.
    const auto kind = presetio::pathKind(path, ec);
    if (kind == presetio::EntryKind::Unreadable) {
        logError("PresetStore: presetExists cannot inspect " + path + " - " + ec.message());
        return false;
    }
    return kind != presetio::EntryKind::Missing;
}

const PresetEntry* PresetStore::entryAt(int type, int index) const {
    const auto& list = presetsFor(type);
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

bool PresetStore::loadPreset(int type, int index, ParamMap& params, CurveMap* curves) const {
    const PresetEntry* entry = entryAt(type, index);
    if (!entry) {
        logError("PresetStore: loadPreset index out of range");
        return false;
    }
    const std::string& path = entry->path;
    std::string text;
    if (!presetio::readFile(path, text)) {
        logError("PresetStore: loadPreset cannot open: " + path);
        return false;
    }
    const auto parsed = presetio::parse(text);
    if (!parsed) {
        logError("PresetStore: loadPreset JSON parse failed: " + path);
        return false;
    }
    const json& doc = *parsed;
    // The file may have changed since the scan: everything is checked and
    // gathered first, so a file that no longer fits changes nothing.
    auto invalid = [&path](const std::string& why) {
        logError("PresetStore: loadPreset invalid preset: " + path + " - " + why);
        return false;
    };
    if (!doc.is_object()) return invalid("not a JSON object");

    std::string version;
    if (auto it = doc.find("version"); it != doc.end()) {
        if (!it->is_string()) return invalid("\"version\" is not a string");
        version = it->get<std::string>();
    }

    ParamMap values;
    if (auto it = doc.find("params"); it != doc.end() && it->is_object())
        for (const auto& [key, value] : it->items())
            if (value.is_number()) values[key] = toFloat(value);

    CurveMap newCurves;
    if (curves) {
        if (auto it = doc.find("curveParams"); it != doc.end() && it->is_object()) {
            for (const auto& [key, value] : it->items()) {
                if (!value.is_array()) continue;
                Curve curve;
                for (const auto& point : value) {
                    if (!point.is_array() || point.size() < 2) continue;
                    const auto x = coordinate(point[0]);
                    const auto y = coordinate(point[1]);
                    if (!x || !y) return invalid("curve \"" + key + "\" has a point that is not numeric");
                    curve.emplace_back(*x, *y);
                }
                newCurves[key] = std::move(curve);
            }
        }
    }

    if (version != kPresetFormatVersion)
        logInfo("PresetStore: version mismatch for '" + entry->name + "' (file=" + version +
                " current=" + kPresetFormatVersion + ") - applying best-effort");
    for (const auto& [key, value] : values) params[key] = value;
    if (curves)
        for (auto& [key, curve] : newCurves) (*curves)[key] = std::move(curve);
    logInfo("PresetStore: loaded preset '" + entry->name + "'");
    return true;
}

bool PresetStore::savePreset(int type, const std::string& name, const ParamMap& params, const CurveMap* curves,
                             bool overwrite) {
    const std::string folder = folderPath(type);
    if (folder.empty()) {
        logError("PresetStore: savePreset - unsupported node type");
        return false;
    }
    const std::string path = folder + "/" + sanitizePresetName(name) + ".json";
    if (!writableTarget("savePreset", folder, path)) return false;
    std::error_code ec;
    const bool there = presetio::pathKind(path, ec) == presetio::EntryKind::File;
    if (there && !overwrite) {
        logError("PresetStore: savePreset failed - file already exists: " + path);
        return false;
    }
    // The new file replaces the old one only once it is complete, so a
    // failure keeps the old preset.
    const auto text = presetText(path, name, params, curves);
    if (!text) return false;
    if (!writeText(path, *text)) return false;
    logInfo("PresetStore: saved preset '" + name + "' to " + path);
    refresh();
    return true;
}

bool PresetStore::updatePreset(int type, int index, const ParamMap& params, const CurveMap* curves) {
    const PresetEntry* found = entryAt(type, index);
    if (!found) return false;
    const PresetEntry entry = *found;  // refresh() below rebuilds the list
    if (!writableTarget("updatePreset", folderPath(type), entry.path)) return false;
    if (!writePresetFile(entry.path, entry.name, type, params, curves)) return false;
    logInfo("PresetStore: updated preset '" + entry.name + "'");
    refresh();
    return true;
}

bool PresetStore::deletePreset(int type, int index) {
    const PresetEntry* found = entryAt(type, index);
    if (!found) return false;
    const PresetEntry entry = *found;
    if (!writableTarget("deletePreset", folderPath(type), entry.path)) return false;
    std::error_code ec;
    fs::remove(platform::pathFromUtf8(entry.path), ec);  // a file already gone counts as removed
    if (ec) {
        logError("PresetStore: failed to delete: " + ec.message());
        return false;
    }
    logInfo("PresetStore: deleted preset '" + entry.name + "'");
    refresh();
    return true;
}

std::optional<std::string> PresetStore::presetText(const std::string& path, const std::string& name,
                                                   const ParamMap& params, const CurveMap* curves) {
    json doc = json::object();
    doc["name"] = name;
    doc["version"] = kPresetFormatVersion;
    json& values = doc["params"] = json::object();
    for (const auto& [key, value] : params) values[key] = static_cast<double>(value);
    if (curves && !curves->empty()) {
        json& out = doc["curveParams"] = json::object();
        for (const auto& [key, curve] : *curves) {
            json points = json::array();
            for (const auto& p : curve)
                points.push_back(json::array({static_cast<double>(p.x), static_cast<double>(p.y)}));
            out[key] = std::move(points);
        }
    }
    std::string why;
    auto text = presetio::dump(doc, why);
    if (!text) logError("PresetStore: failed to write: " + path + " (" + why + ")");
    return text;
}

bool PresetStore::writeText(const std::string& path, const std::string& text) {
    std::string why;
    if (!presetio::writeFile(path, text, why)) {
        logError("PresetStore: failed to write: " + path + " (" + why + ")");
        return false;
    }
    return true;
}

bool PresetStore::writableTarget(const char* operation, const std::string& folder, const std::string& path) const {
    // The folders must be real folders of the tree and the file a regular
    // file (or absent): a link would lead the write or removal elsewhere.
    auto refuse = [operation](const std::string& what) {
        logError(std::string("PresetStore: ") + operation + " failed - " + what);
        return false;
    };
    if (!treeUsable_) return refuse("no preset folder");
    std::error_code ec;
    for (const std::string& dir : {root_, folder}) {
        const auto kind = presetio::pathKind(dir, ec);
        if (kind == presetio::EntryKind::Unreadable) return refuse("cannot inspect " + dir + " - " + ec.message());
        if (kind != presetio::EntryKind::Folder) return refuse("not a folder: " + dir);
    }
    const auto kind = presetio::pathKind(path, ec);
    if (kind == presetio::EntryKind::Unreadable) return refuse("cannot inspect " + path + " - " + ec.message());
    if (kind != presetio::EntryKind::File && kind != presetio::EntryKind::Missing)
        return refuse("not a regular file: " + path);
    return true;
}

bool PresetStore::writePresetFile(const std::string& path, const std::string& name, int /*type*/,
                                  const ParamMap& params, const CurveMap* curves) const {
    // Serialised before the file is opened: a document that cannot be
    // written must not truncate the preset it was meant to replace.
    const auto text = presetText(path, name, params, curves);
    return text && writeText(path, *text);
}

}  // namespace orvane
