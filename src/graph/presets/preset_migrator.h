#pragma once
// Brings preset files written by older versions up to date, once per start,
// before the store's first scan: moves the former Terrain folder's presets
// into "terrain", then rewrites every file whose version is not the current
// one after the matching steps of the migration table.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane {

// One step of the table: turns a document of fromVersion into one of
// toVersion in place; returns whether it changed anything.
struct PresetMigration {
    std::string fromVersion;
    std::string toVersion;
    std::function<bool(nlohmann::json&)> migrate;
};

// The steps in the order they are tried; a later step whose fromVersion is
// an earlier one's toVersion runs after it.
extern const std::vector<PresetMigration> presetMigrations;

// "0.2.4" -> "0.2.5": the Terrain node type's former names.
bool migrate024To025(nlohmann::json& doc);
// Renames the top-level "type", "actionType" and "node_type" values; nested
// objects are not visited. Whether any value changed.
bool renameTerrainExportType(nlohmann::json& doc);
// "terrain_export" and "TerrainExport" (exactly) become "terrain".
void renameTerrainExportValue(nlohmann::json& value, bool& changed);

class PresetMigrator {
public:
    // Migrates every preset one folder below root; returns the number of
    // files rewritten. A damaged folder or file is logged and passed over.
    static int migrateAll(const std::string& root);
    // Moves root/terrain_export/*.json into root/terrain without replacing
    // a file there; removes the old folder once it is empty.
    static void moveTerrainExportPresets(const std::string& root);
};

}  // namespace orvane
