/*
 * Keeps an in-memory list per node type of the preset files on disk and treats those lists as a
 * cache. A scan rebuilds them, and reads and writes open the folders again from the root instead
 * of relying on what the scan saw. Loading gathers a whole document into temporary maps before
 * touching the caller's. Writing passes one gate that checks root, folder and file, then
 * serialises, then replaces the file, then rescans. The init step must come first, since it sets
 * the root path and the flag that both kinds of access test.
 */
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
    // Both range checks come before the cast because converting a double outside float's range is
    // undefined in C++. So 1e39 becomes infinity and -1e39 minus infinity, while FLT_MAX itself
    // passes through. Integers take the same route and are rounded to the nearest float: 16777217
    // becomes 16777216.
    const double d = v.get<double>();
    if (d > static_cast<double>(FLT_MAX)) return std::numeric_limits<float>::infinity();
    if (d < -static_cast<double>(FLT_MAX)) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// A curve coordinate: a number, or a boolean as 1 or 0.
std::optional<float> coordinate(const json& v) {
    // The JSON library does not count a boolean as a number, hence the second test. Strings, null
    // and nested values give nothing, which makes loadPreset refuse the whole file.
    if (v.is_number()) return toFloat(v);
    if (v.is_boolean()) return v.get<bool>() ? 1.0f : 0.0f;
    return std::nullopt;
}

}  // namespace

// The order matters: type folders are made before the migrator runs, and the scan comes last so
// that it lists files where the migration left them. Each early return leaves treeUsable_ false,
// and later reads and writes are then refused.
void PresetStore::init(const std::string& baseDirectory) {
    root_ = baseDirectory + "/presets";
    std::error_code ec;
    // Creates missing parents too; a directory that already exists is not an error. With the
    // error_code overload a refusal by the file system arrives in ec and not as an exception.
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
    std::string why;
    const platform::FolderHandle root = platform::FolderHandle::open(root_, why);
    if (!root) {
        logError("PresetStore: skipped (" + why + ") " + root_);
        return;
    }
    // Set before the scan below, which lists nothing without it. It records only the state at
    // start, so later operations still open the root afresh and fail if it has been replaced.
    treeUsable_ = true;
    // One folder that cannot be made is logged and the others are still tried; its type simply
    // ends up with an empty list.
    for (int type : kPresetTypes) {
        if (!root.makeFolder(presetFolderName(type), why))
            logError("PresetStore: failed to create dir: " + folderPath(type) + " - " + why);
    }
    // A throw here must not cost the user the whole list. Files left at an older version are still
    // scanned, because the scan asks only that "version" be a string, and loadPreset applies them
    // as best it can.
    try {
        PresetMigrator::migrateAll(root_);
    } catch (const std::exception& e) {
        logError(std::string("PresetStore: migration failed - ") + e.what());
    }
    refresh();
}

// Shared by presetExists, storedName and loadPreset. No handle is kept between calls, so each one
// sees the folders as they are at that moment. The name is tested before anything is opened, since
// a type without presets has an empty folder name.
platform::FolderHandle PresetStore::typeFolder(int type, std::string& why) const {
    const std::string name = presetFolderName(type);
    if (!treeUsable_ || name.empty()) {
        why = "no preset folder";
        return {};
    }
    const platform::FolderHandle root = platform::FolderHandle::open(root_, why);
    return root ? root.child(name, why) : platform::FolderHandle();
}

void PresetStore::refresh() {
    // A listing or a document can still run out of memory; the lists then
    // hold what was found before.
    try {
        // If this throws midway, the types already done are complete and sorted, the one in
        // progress holds its entries unsorted, and the remaining ones have no list, for which
        // presetsFor returns its shared empty one.
        scan();
    } catch (const std::exception& e) {
        logError(std::string("PresetStore: refresh failed - ") + e.what());
    } catch (...) {
        logError("PresetStore: refresh failed");
    }
}

void PresetStore::scan() {
    // Ends the life of every list and entry handed out before: references from presetsFor and
    // pointers from entryAt into these lists must not be used past this point.
    presets_.clear();
    std::size_t total = 0;
    // The root is looked at on every scan: once it has become a link,
    // nothing is listed through it.
    platform::FolderHandle root;
    if (treeUsable_) {
        std::string why;
        root = platform::FolderHandle::open(root_, why);
        if (!root) logError("PresetStore: refresh skipped (" + why + ") " + root_);
    }
    for (int type : kPresetTypes) {
        // The list is created before the root is tested, so a type gets an empty list even when
        // nothing can be read.
        auto& list = presets_[type];
        if (!root) continue;
        const std::string folderName = presetFolderName(type);
        const std::string folder = folderPath(type);
        std::string why;
        const auto folderKind = presetio::kindOf(root.type(folderName, why));
        if (folderKind == presetio::EntryKind::Unreadable) {
            logError("PresetStore: cannot inspect " + folder + " - " + why);
            continue;
        }
        // A missing folder is also passed over here, leaving the type's list empty.
        if (!presetio::opensEntry("PresetStore", folder, folderKind) || folderKind != presetio::EntryKind::Folder)
            continue;
        const platform::FolderHandle dir = root.child(folderName, why);
        std::vector<platform::FolderEntry> entries;
        // When the folder could not be opened, entries is empty and the loop below does nothing.
        // When only the listing failed, whatever entries it did deliver are still gone through.
        if (!dir || !dir.list(entries, why)) logError("PresetStore: failed to list " + folder + " - " + why);

        for (const platform::FolderEntry& entry : entries) {
            // Named as a save names it, so a preset's path does not depend
            // on how it was found.
            const std::string path = folder + "/" + entry.name;
            const auto kind = presetio::kindOf(entry.type);
            if (kind == presetio::EntryKind::Unreadable) {
                logError("PresetStore: skipped (cannot read entry) " + path + " - " + entry.error);
                continue;
            }
            if (!presetio::opensEntry("PresetStore", path, kind)) continue;
            if (kind != presetio::EntryKind::File || !presetio::hasPresetExtension(entry.name)) continue;

            std::string text;
            // The size limit is passed to the read itself, so an oversized file is reported under
            // its own status. That case is logged as an error, other read failures only at debug
            // level.
            const platform::ReadStatus read = dir.readFile(entry.name, text, why, presetio::kMaxFileBytes);
            if (read == platform::ReadStatus::TooLarge) {
                logError("PresetStore: skipped (too large) " + path + " - " + why);
                continue;
            }
            if (read != platform::ReadStatus::Ok) {
                logDebug("PresetStore: skipped (cannot open) " + path);
                continue;
            }
            const auto doc = presetio::parse(text);
            if (!doc) {
                logError("PresetStore: skipped (JSON parse error) " + path);
                continue;
            }
            // The tests must stay in this order: the document is const here, and indexing a const
            // JSON object with an absent key is undefined, so contains() has to come before each
            // [].
            if (!doc->is_object() || !doc->contains("name") || !(*doc)["name"].is_string()) {
                logError("PresetStore: skipped (no name) " + path);
                continue;
            }
            if (!doc->contains("version") || !(*doc)["version"].is_string()) {
                logError("PresetStore: skipped (no version) " + path);
                continue;
            }
            if (!doc->contains("params") || !(*doc)["params"].is_object()) {
                logError("PresetStore: skipped (no params) " + path);
                continue;
            }
            // The version is stored but not compared with the current one, so presets of another
            // version are listed too. The bare file name is kept beside the path because folder
            // handles open entries by name; the path serves for sorting and messages.
            list.push_back({(*doc)["name"].get<std::string>(), path, (*doc)["version"].get<std::string>(), entry.name});
        }

        // By name; the path only makes the order of equal names repeatable.
        std::sort(list.begin(), list.end(), [](const PresetEntry& a, const PresetEntry& b) {
            // Names compare by character code, so "Zebra" comes before "apple". Two files in one
            // folder cannot share a path, which settles ties between equal names the same way on
            // each scan.
            return a.name != b.name ? a.name < b.name : a.path < b.path;
        });
        total += list.size();
    }
    logDebug("PresetStore: refresh found " + std::to_string(total) + " presets");
}

// The fallback is static so that the returned reference outlives the call. Looking up with find()
// also keeps an unknown type from adding a list to the map.
const std::vector<PresetEntry>& PresetStore::presetsFor(int type) const {
    static const std::vector<PresetEntry> kNone;
    auto it = presets_.find(type);
    return it == presets_.end() ? kNone : it->second;
}

// Builds text only and does not look at the disk. The empty result is how presetExists and
// savePreset recognise a type without presets.
std::string PresetStore::folderPath(int type) const {
    const std::string folder = presetFolderName(type);
    return folder.empty() ? std::string() : root_ + "/" + folder;
}

bool PresetStore::presetExists(int type, const std::string& name) const {
    const std::string folder = folderPath(type);
    if (folder.empty()) return false;
    const std::string file = sanitizePresetName(name) + ".json";
    const std::string path = folder + "/" + file;
    std::string why;
    // Nothing can be saved into a folder that is not a real folder now.
    const platform::FolderHandle dir = typeFolder(type, why);
    if (!dir) return false;
    // Any entry of that name counts, a link included: a save never replaces it.
    const auto kind = presetio::kindOf(dir.type(file, why));
    // An entry that cannot be inspected is reported as not existing, but a save does not go
    // through on that answer: writableFolder makes the same inspection and refuses.
    if (kind == presetio::EntryKind::Unreadable) {
        logError("PresetStore: presetExists cannot inspect " + path + " - " + why);
        return false;
    }
    return kind != presetio::EntryKind::Missing;
}

// Reads the file itself and not the cached list, so it also finds a name in a file the scan passed
// over, for instance one without "params". Failures are not logged; the caller just gets nothing.
std::optional<std::string> PresetStore::storedName(int type, const std::string& name) const {
    std::string text, why;
    const platform::FolderHandle dir = typeFolder(type, why);
    if (!dir || dir.readFile(sanitizePresetName(name) + ".json", text, why, presetio::kMaxFileBytes) !=
                    platform::ReadStatus::Ok)
        return std::nullopt;
    const auto doc = presetio::parse(text);
    if (!doc || !doc->is_object()) return std::nullopt;
    const auto it = doc->find("name");
    if (it == doc->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A list of three accepts indices 0 to 2. The pointer leads into the cached list, so callers that
// rescan copy the entry first.
const PresetEntry* PresetStore::entryAt(int type, int index) const {
    const auto& list = presetsFor(type);
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

// Runs in two phases: read and check everything into local maps, then copy into the caller's. Any
// new check that can fail belongs in the first phase, or a refused file would leave the maps half
// changed.
bool PresetStore::loadPreset(int type, int index, ParamMap& params, CurveMap* curves) const {
    const PresetEntry* entry = entryAt(type, index);
    if (!entry) {
        logError("PresetStore: loadPreset index out of range");
        return false;
    }
    const std::string& path = entry->path;
    // Through the root and the type's folder as they are now: a folder
    // that has become a link since the scan is not read through.
    std::string text, why;
    const platform::FolderHandle dir = typeFolder(type, why);
    if (!dir || dir.readFile(entry->file, text, why, presetio::kMaxFileBytes) != platform::ReadStatus::Ok) {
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

    // A missing "version" is accepted and stays empty, which then counts as a mismatch in the log;
    // one that is present but not a string refuses the file.
    std::string version;
    if (auto it = doc.find("version"); it != doc.end()) {
        if (!it->is_string()) return invalid("\"version\" is not a string");
        version = it->get<std::string>();
    }

    ParamMap values;
    // Entries that are not numbers are skipped, so the caller's value for that key stays. Without
    // a "params" object the load goes on with no values to apply.
    if (auto it = doc.find("params"); it != doc.end() && it->is_object())
        for (const auto& [key, value] : it->items())
            if (value.is_number()) values[key] = toFloat(value);

    CurveMap newCurves;
    // With no curve map to fill, "curveParams" is not looked at, so a malformed curve cannot fail
    // a load that has no use for it.
    if (curves) {
        if (auto it = doc.find("curveParams"); it != doc.end() && it->is_object()) {
            for (const auto& [key, value] : it->items()) {
                if (!value.is_array()) continue;
                Curve curve;
                for (const auto& point : value) {
                    // Short points are dropped and extra elements ignored:
                    // [[0,0],[0.5],[1,true,9]] gives the two points (0,0) and (1,1). A point such
                    // as [0,"x"] refuses the whole preset instead.
                    if (!point.is_array() || point.size() < 2) continue;
                    const auto x = coordinate(point[0]);
                    const auto y = coordinate(point[1]);
                    if (!x || !y) return invalid("curve \"" + key + "\" has a point that is not numeric");
                    curve.emplace_back(*x, *y);
                }
                // Stored even when no point was kept, so an empty array in the file replaces the
                // caller's curve with an empty one.
                newCurves[key] = std::move(curve);
            }
        }
    }

    if (version != kPresetFormatVersion)
        logInfo("PresetStore: version mismatch for '" + entry->name + "' (file=" + version +
                " current=" + kPresetFormatVersion + ") - applying best-effort");
    // From here on nothing refuses the file. Params {a:1, b:2} with file values {b:5, c:3} become
    // {a:1, b:5, c:3}; curves merge by key in the same way, each one replaced whole.
    for (const auto& [key, value] : values) params[key] = value;
    if (curves)
        for (auto& [key, curve] : newCurves) (*curves)[key] = std::move(curve);
    logInfo("PresetStore: loaded preset '" + entry->name + "'");
    return true;
}

bool PresetStore::savePreset(int type, const std::string& name, const ParamMap& params, const CurveMap* curves,
                             bool overwrite) {
    writeError_.clear();
    const std::string folder = folderPath(type);
    if (folder.empty()) {
        logError("PresetStore: savePreset - unsupported node type");
        writeError_ = "unsupported node type";
        return false;
    }
    // Only the file name is sanitised; the document keeps the name as given. Different names can
    // therefore meet in one file, which is what the overwrite flag decides about.
    const std::string file = sanitizePresetName(name) + ".json";
    const std::string path = folder + "/" + file;
    const platform::FolderHandle dir = writableFolder("savePreset", type, file, path);
    if (!dir) return false;
    std::string why;
    // writableFolder has let through only a regular file or a missing one, so anything but File
    // here is taken as a free name.
    const bool there = dir.type(file, why) == platform::EntryType::File;
    if (there && !overwrite) {
        logError("PresetStore: savePreset failed - file already exists: " + path);
        writeError_ = "file already exists: " + path;
        return false;
    }
    // The new file replaces the old one only once it is complete, so a
    // failure keeps the old preset.
    const auto text = presetText(path, name, params, curves);
    if (!text) return false;
    if (!writeText(dir, file, path, *text)) return false;
    logInfo("PresetStore: saved preset '" + name + "' to " + path);
    // The new entry lands at its sorted place and can shift others, so indices the caller held
    // before the save no longer count.
    refresh();
    return true;
}

bool PresetStore::updatePreset(int type, int index, const ParamMap& params, const CurveMap* curves) {
    writeError_.clear();
    const PresetEntry* found = entryAt(type, index);
    if (!found) {
        writeError_ = "no such preset";
        return false;
    }
    const PresetEntry entry = *found;  // refresh() below rebuilds the list
    const platform::FolderHandle dir = writableFolder("updatePreset", type, entry.file, entry.path);
    if (!dir) return false;
    // The name comes from the last scan, not from the file as it is now. The file is also stamped
    // with the current format version, whatever version it had.
    if (!writePresetFile(dir, entry.file, entry.path, entry.name, params, curves)) return false;
    logInfo("PresetStore: updated preset '" + entry.name + "'");
    refresh();
    return true;
}

bool PresetStore::deletePreset(int type, int index) {
    writeError_.clear();
    const PresetEntry* found = entryAt(type, index);
    if (!found) return false;
    const PresetEntry entry = *found;
    // The gate accepts a missing file too, so a preset removed by other means still reaches the
    // rescan below and drops out of the list.
    const platform::FolderHandle dir = writableFolder("deletePreset", type, entry.file, entry.path);
    if (!dir) return false;
    std::string why;
    if (!dir.removeFile(entry.file, why)) {  // a file already gone counts as removed
        logError("PresetStore: failed to delete: " + why);
        writeError_ = why;
        return false;
    }
    logInfo("PresetStore: deleted preset '" + entry.name + "'");
    refresh();
    return true;
}

// The document is built from nothing, not merged with the file it replaces: parameters, curves or
// other fields that only the old file held are gone after the write.
std::optional<std::string> PresetStore::presetText(const std::string& path, const std::string& name,
                                                   const ParamMap& params, const CurveMap* curves) const {
    json doc = json::object();
    doc["name"] = name;
    doc["version"] = kPresetFormatVersion;
    json& values = doc["params"] = json::object();
    // Widening to double is exact, so values survive a round trip: 0.1f becomes
    // 0.10000000149011612, which toFloat narrows to the same float.
    for (const auto& [key, value] : params) values[key] = static_cast<double>(value);
    // Without curves the key is left out altogether, and loading such a file leaves the caller's
    // curves as they are.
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
    if (!text) {
        logError("PresetStore: failed to write: " + path + " (" + why + ")");
        writeError_ = why;
        return std::nullopt;
    }
    if (text->compact) logInfo("PresetStore: " + path + " " + presetio::compactNote(*text));
    // Moved explicitly because a member of a local is not moved on return by itself; the text
    // would be copied.
    return std::move(text->text);
}

bool PresetStore::writeText(const platform::FolderHandle& folder, const std::string& file, const std::string& path,
                            const std::string& text) const {
    std::string why;
    // The reason alone goes to lastWriteError, while the log line adds the path. writeError_ is
    // mutable so that const helpers like this one can record it.
    if (!folder.replaceFile(file, text, why)) {
        logError("PresetStore: failed to write: " + path + " (" + why + ")");
        writeError_ = why;
        return false;
    }
    return true;
}

// savePreset, updatePreset and deletePreset all pass through here before touching a file. Each
// refusal both logs and sets writeError_, so callers just return false on an empty handle.
platform::FolderHandle PresetStore::writableFolder(const char* operation, int type, const std::string& file,
                                                   const std::string& path) const {
    // The folders must be real folders of the tree and the file a regular
    // file (or absent): a link would lead the write or removal elsewhere.
    auto refuse = [this, operation](const std::string& what) {
        logError(std::string("PresetStore: ") + operation + " failed - " + what);
        writeError_ = what;
        return platform::FolderHandle();
    };
    if (!treeUsable_) return refuse("no preset folder");
    const std::string folderName = presetFolderName(type);
    const std::string folder = folderPath(type);
    std::string why;
    const platform::FolderHandle root = platform::FolderHandle::open(root_, why);
    if (!root) return refuse("not a folder: " + root_ + " (" + why + ")");
    // The kind is asked before the folder is opened so that the message can tell an unreadable
    // entry from one that is not a folder.
    const auto folderKind = presetio::kindOf(root.type(folderName, why));
    if (folderKind == presetio::EntryKind::Unreadable) return refuse("cannot inspect " + folder + " - " + why);
    if (folderKind != presetio::EntryKind::Folder) return refuse("not a folder: " + folder);
    platform::FolderHandle dir = root.child(folderName, why);
    if (!dir) return refuse("not a folder: " + folder + " (" + why + ")");
    const auto kind = presetio::kindOf(dir.type(file, why));
    if (kind == presetio::EntryKind::Unreadable) return refuse("cannot inspect " + path + " - " + why);
    // Missing must pass, or no new preset could be saved. A link or a folder bearing the file's
    // name is refused even when overwriting was allowed.
    if (kind != presetio::EntryKind::File && kind != presetio::EntryKind::Missing)
        return refuse("not a regular file: " + path);
    return dir;
}

bool PresetStore::writePresetFile(const platform::FolderHandle& folder, const std::string& file,
                                  const std::string& path, const std::string& name, const ParamMap& params,
                                  const CurveMap* curves) const {
    // Serialised before the file is opened: a document that cannot be
    // written must not truncate the preset it was meant to replace.
    const auto text = presetText(path, name, params, curves);
    // The && stops before the write when there is no text; whichever half failed has already
    // logged and recorded its reason.
    return text && writeText(folder, file, path, *text);
}

}  // namespace orvane
