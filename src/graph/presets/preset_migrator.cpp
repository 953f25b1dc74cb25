#include "graph/presets/preset_migrator.h"

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/logger.h"
#include "graph/presets/preset_file.h"
#include "graph/presets/preset_folders.h"

namespace orvane {

namespace fs = std::filesystem;

const std::vector<PresetMigration> presetMigrations = {
    {"0.2.4", "0.2.5", migrate024To025},
};

bool migrate024To025(nlohmann::json& doc) { return renameTerrainExportType(doc); }

bool renameTerrainExportType(nlohmann::json& doc) {
    if (!doc.is_object()) return false;
    bool changed = false;
    for (const char* key : {"type", "actionType", "node_type"}) {
        auto it = doc.find(key);
        if (it != doc.end()) renameTerrainExportValue(*it, changed);
    }
    return changed;
}

void renameTerrainExportValue(nlohmann::json& value, bool& changed) {
    if (!value.is_string()) return;
    const auto& text = value.get_ref<const std::string&>();
    if (text == "terrain_export" || text == "TerrainExport") {
        value = "terrain";
        changed = true;
    }
}

namespace {

using platform::FolderHandle;

// Rewrites the file `name` of `folder` (shown as `path`) when its version is
// behind; whether it was rewritten.
bool migrateFile(const FolderHandle& folder, const std::string& name, const std::string& path) {
    std::string text, why;
    if (folder.readFile(name, text, why, presetio::kMaxFileBytes) != platform::ReadStatus::Ok) return false;
    auto parsed = presetio::parse(text);
    if (!parsed || !parsed->is_object()) return false;
    nlohmann::json& doc = *parsed;

    auto versionIt = doc.find("version");
    if (versionIt == doc.end()) return false;
    std::string version;
    if (versionIt->is_string())
        version = versionIt->get<std::string>();
    else if (!versionIt->is_number_integer())  // an integer counts as older than every step
        return false;
    if (version == kPresetFormatVersion) return false;

    for (const auto& step : presetMigrations) {
        if (step.fromVersion != version) continue;
        step.migrate(doc);
        version = step.toVersion;
    }
    doc["version"] = kPresetFormatVersion;

    // A document too large to be read back once written is not written:
    // the file stays as it is and is still listed and loaded.
    auto out = presetio::dump(doc, why);
    if (!out || !folder.replaceFile(name, out->text, why)) {
        logError("PresetMigrator: failed to write " + path + " (" + why + "), the file is left as it is");
        return false;
    }
    if (out->compact) logInfo("PresetMigrator: " + path + " " + presetio::compactNote(*out));
    logDebug("PresetMigrator: migrated '" + name + "' to v" + kPresetFormatVersion);
    return true;
}

// The entries of `folder` (shown as `path`) the migration may open, with
// a line for each one passed over: the names of the wanted kind (files:
// only preset files).
std::vector<std::string> openableEntries(const FolderHandle& folder, const std::string& path,
                                         presetio::EntryKind wanted) {
    std::vector<platform::FolderEntry> entries;
    std::string why;
    if (!folder.list(entries, why)) logError("PresetMigrator: cannot list " + path + " - " + why);
    std::vector<std::string> out;
    for (const platform::FolderEntry& entry : entries) {
        const std::string entryPath = path + "/" + entry.name;
        const auto kind = presetio::kindOf(entry.type);
        if (kind == presetio::EntryKind::Unreadable) {
            logError("PresetMigrator: cannot read " + entryPath + " - " + entry.error);
            continue;
        }
        if (!presetio::opensEntry("PresetMigrator", entryPath, kind)) continue;
        if (kind != wanted) continue;
        if (wanted == presetio::EntryKind::File && !presetio::hasPresetExtension(entry.name)) continue;
        out.push_back(entry.name);
    }
    return out;
}

}  // namespace

void PresetMigrator::moveTerrainExportPresets(const std::string& root) {
    const std::string oldDir = root + "/terrain_export";
    const std::string newDir = root + "/terrain";
    std::string why;
    // Every move goes between handles of the two folders, opened from the
    // root down without following a link: neither can lead out of the tree.
    const FolderHandle top = FolderHandle::open(root, why);
    if (!top) return;
    const auto oldKind = presetio::kindOf(top.type("terrain_export", why));
    if (oldKind == presetio::EntryKind::Unreadable)
        logError("PresetMigrator: cannot inspect " + oldDir + " - " + why);
    // Only a real folder: a linked one may lie outside the tree, and its
    // files are not moved in (the walk of the root names it in the log).
    if (oldKind != presetio::EntryKind::Folder) return;
    top.makeFolder("terrain", why);  // when this fails the moves below fail and say so
    // Nor is anything moved out of the tree through a linked new folder.
    if (!presetio::opensEntry("PresetMigrator", newDir, presetio::kindOf(top.type("terrain", why)))) return;
    const FolderHandle from = top.child("terrain_export", why);
    if (!from) {
        logError("PresetMigrator: cannot list " + oldDir + " - " + why);
        return;
    }
    std::string toError;
    const FolderHandle to = top.child("terrain", toError);

    // Collect first: moving files out of a folder while reading its listing
    // may skip or repeat entries.
    const std::vector<std::string> candidates = openableEntries(from, oldDir, presetio::EntryKind::File);

    int moved = 0;
    int skipped = 0;
    for (const std::string& fileName : candidates) {
        if (!to) {
            logError("PresetMigrator: failed to move " + fileName + ": " + toError);
            continue;
        }
        // Any entry of that name counts, a dangling link included: the move
        // never replaces something in the new folder.
        const auto there = to.type(fileName, why);
        if (there == platform::EntryType::Unreadable) {
            logError("PresetMigrator: failed to move " + fileName + ": " + why);
            continue;
        }
        if (there != platform::EntryType::Missing) {
            logInfo("PresetMigrator: skipping " + fileName + " (already in terrain/)");
            ++skipped;
            continue;
        }
        if (!from.moveTo(fileName, to, fileName, why)) {
            if (why == "target exists") {
                logInfo("PresetMigrator: skipping " + fileName + " (already in terrain/)");
                ++skipped;
            } else {
                logError("PresetMigrator: failed to move " + fileName + ": " + why);
            }
            continue;
        }
        ++moved;
    }

    top.removeEmptyFolder("terrain_export");

    if (moved > 0) {
        std::string line =
            "PresetMigrator: moved " + std::to_string(moved) + " preset(s) from terrain_export/ to terrain/";
        if (skipped > 0) line += " (" + std::to_string(skipped) + " skipped)";
        logInfo(line);
    }
}

int PresetMigrator::migrateAll(const std::string& root) {
    std::error_code ec;
    const auto rootKind = presetio::pathKind(root, ec);
    if (rootKind == presetio::EntryKind::Unreadable)
        logError("PresetMigrator: cannot inspect " + root + " - " + ec.message());
    if (!presetio::opensEntry("PresetMigrator", root, rootKind) || rootKind != presetio::EntryKind::Folder) return 0;
    moveTerrainExportPresets(root);

    std::string why;
    const FolderHandle top = FolderHandle::open(root, why);
    if (!top) {
        logError("PresetMigrator: cannot list " + root + " - " + why);
        return 0;
    }
    int count = 0;
    for (const std::string& folderName : openableEntries(top, root, presetio::EntryKind::Folder)) {
        const std::string folderPath = root + "/" + folderName;
        const FolderHandle folder = top.child(folderName, why);
        if (!folder) {
            logError("PresetMigrator: cannot list " + folderPath + " - " + why);
            continue;
        }
        for (const std::string& name : openableEntries(folder, folderPath, presetio::EntryKind::File)) {
            try {
                if (migrateFile(folder, name, folderPath + "/" + name)) ++count;
            } catch (const std::exception& e) {
                logError("PresetMigrator: failed to migrate " + folderPath + "/" + name + " - " + e.what());
            }
        }
    }

    if (count > 0)
        logInfo("PresetMigrator: migrated " + std::to_string(count) + " preset(s) to v" + kPresetFormatVersion);
    return count;
}

}  // namespace orvane
