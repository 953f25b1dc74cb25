#include "graph/presets/preset_migrator.h"

#include <exception>
#include <filesystem>
#include <vector>

#include "app/core/logger.h"
#include "graph/presets/preset_file.h"
#include "graph/presets/preset_folders.h"
#include "platform/wide_path.h"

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

// Rewrites one file when its version is behind; whether it was rewritten.
bool migrateFile(const fs::path& path) {
    std::string text;
    if (!presetio::readFile(platform::utf8FromPath(path), text)) return false;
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

    std::string why;
    auto out = presetio::dump(doc, why);
    if (!out || !presetio::writeFile(platform::utf8FromPath(path), *out, why)) {
        logError("PresetMigrator: failed to write " + platform::utf8FromPath(path) + " (" + why + ")");
        return false;
    }
    logDebug("PresetMigrator: migrated '" + platform::utf8FromPath(path.filename()) + "' to v" + kPresetFormatVersion);
    return true;
}

}  // namespace

void PresetMigrator::moveTerrainExportPresets(const std::string& root) {
    const fs::path oldDir = platform::pathFromUtf8(root) / "terrain_export";
    const fs::path newDir = platform::pathFromUtf8(root) / "terrain";
    std::error_code ec;
    const auto oldKind = presetio::pathKind(oldDir, ec);
    if (oldKind == presetio::EntryKind::Unreadable)
        logError("PresetMigrator: cannot inspect " + platform::utf8FromPath(oldDir) + " - " + ec.message());
    // Only a real folder: a linked one may lie outside the tree, and its
    // files are not moved in (the walk of the root names it in the log).
    if (oldKind != presetio::EntryKind::Folder) return;
    fs::create_directories(newDir, ec);  // when this fails the moves below fail and say so
    // Nor is anything moved out of the tree through a linked new folder.
    if (!presetio::opensEntry("PresetMigrator", newDir, presetio::pathKind(newDir, ec))) return;

    // Collect first: moving files out of a folder while reading its listing
    // may skip or repeat entries.
    std::vector<fs::path> candidates;
    const bool listed = presetio::listFolder(
        oldDir,
        [&](const fs::directory_entry& entry) {
            std::error_code kindError;
            const auto kind = presetio::entryKind(entry, kindError);
            if (kind == presetio::EntryKind::Unreadable) {
                logError("PresetMigrator: cannot read " + platform::utf8FromPath(entry.path()) + " - " + kindError.message());
                return;
            }
            if (!presetio::opensEntry("PresetMigrator", entry.path(), kind)) return;
            if (kind == presetio::EntryKind::File && presetio::hasPresetExtension(entry.path()))
                candidates.push_back(entry.path());
        },
        ec);
    if (!listed) logError("PresetMigrator: cannot list " + platform::utf8FromPath(oldDir) + " - " + ec.message());

    int moved = 0;
    int skipped = 0;
    for (const auto& from : candidates) {
        const std::string fileName = platform::utf8FromPath(from.filename());
        const fs::path to = newDir / from.filename();
        // Any entry of that name counts, a dangling link included: the move
        // must never replace something in the new folder.
        std::error_code probe;
        const auto there = fs::symlink_status(to, probe);
        if (!fs::status_known(there)) {
            logError("PresetMigrator: failed to move " + fileName + ": " + probe.message());
            continue;
        }
        if (fs::exists(there)) {
            logInfo("PresetMigrator: skipping " + fileName + " (already in terrain/)");
            ++skipped;
            continue;
        }
        std::error_code moveError;
        fs::rename(from, to, moveError);
        if (moveError) {
            logError("PresetMigrator: failed to move " + fileName + ": " + moveError.message());
            continue;
        }
        ++moved;
    }

    if (fs::is_empty(oldDir, ec) && !ec) fs::remove(oldDir, ec);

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

    int count = 0;
    auto visitFolder = [&count](const fs::path& folder) {
        std::error_code listError;
        const bool listed = presetio::listFolder(
            folder,
            [&](const fs::directory_entry& entry) {
                std::error_code kindError;
                const auto kind = presetio::entryKind(entry, kindError);
                if (kind == presetio::EntryKind::Unreadable) {
                    logError("PresetMigrator: cannot read " + platform::utf8FromPath(entry.path()) + " - " +
                             kindError.message());
                    return;
                }
                if (!presetio::opensEntry("PresetMigrator", entry.path(), kind)) return;
                if (kind != presetio::EntryKind::File || !presetio::hasPresetExtension(entry.path())) return;
                try {
                    if (migrateFile(entry.path())) ++count;
                } catch (const std::exception& e) {
                    logError("PresetMigrator: failed to migrate " + platform::utf8FromPath(entry.path()) + " - " + e.what());
                }
            },
            listError);
        if (!listed) logError("PresetMigrator: cannot list " + platform::utf8FromPath(folder) + " - " + listError.message());
    };

    const bool listed = presetio::listFolder(
        root,
        [&](const fs::directory_entry& entry) {
            std::error_code kindError;
            const auto kind = presetio::entryKind(entry, kindError);
            if (kind == presetio::EntryKind::Unreadable) {
                logError("PresetMigrator: cannot read " + platform::utf8FromPath(entry.path()) + " - " + kindError.message());
                return;
            }
            if (!presetio::opensEntry("PresetMigrator", entry.path(), kind)) return;
            if (kind == presetio::EntryKind::Folder) visitFolder(entry.path());
        },
        ec);
    if (!listed) logError("PresetMigrator: cannot list " + root + " - " + ec.message());

    if (count > 0)
        logInfo("PresetMigrator: migrated " + std::to_string(count) + " preset(s) to v" + kPresetFormatVersion);
    return count;
}

}  // namespace orvane
