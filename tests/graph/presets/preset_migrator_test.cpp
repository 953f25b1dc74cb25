// Preset migration: which files are rewritten and how, the move out of the
// former Terrain folder, and damaged folders and files at start-up.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../log_lines.h"
#include "graph/presets/preset_migrator.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs PresetMigrator::migrateAll on a fresh temporary folder and judges it by the returned count,
// the files left on disk and the captured log. That folder is the presets root itself, so a path
// such as "noise/b.json" lies one folder below it. A test lays out files with put, calls migrate,
// then reads them back with get; links and names beyond ASCII are set up directly. The log keeps
// growing over a whole test, so counts taken after a second migrate include the lines of the
// first.
class PresetMigratorTest : public ::testing::Test {
protected:
    fs::path path(const std::string& rel) const { return dir.path() / rel; }
    // Creates the parent folders first, so a test can name a file in a folder that does not exist
    // yet.
    void put(const std::string& rel, const std::string& text) {
        fs::create_directories(path(rel).parent_path());
        test::writeFile(path(rel), text);
    }
    std::string get(const std::string& rel) const { return test::readFile(path(rel)); }
    int migrate() { return PresetMigrator::migrateAll(dir.path().string()); }

    // Members are destroyed in reverse order, so the log capture ends before the folder it watched
    // is removed.
    test::TempDir dir{"orvane-migrate"};
    test::LogLines log;
};

TEST_F(PresetMigratorTest, WhichFilesAreRewrittenAndHow) {
    const struct {
        const char* file;
        const char* before;
        const char* after;  // nullptr: the bytes stay as they were
    } cases[] = {
        {"terrain/a.json", R"({"name": "A", "params": {}, "version": "0.2.4", "type": "terrain_export"})",
         R"({"name": "A", "params": {}, "version": "0.2.5", "type": "terrain"})"},
        {"noise/b.json", R"({"name": "B", "params": {"x": 1}, "version": "0.2.3", "type": "terrain_export"})",
         R"({"name": "B", "params": {"x": 1}, "version": "0.2.5", "type": "terrain_export"})"},
        {"noise/c.json", R"({"name": "C", "params": {}, "version": 2})",
         R"({"name": "C", "params": {}, "version": "0.2.5"})"},
        {"noise/d.json", R"({"name": "D", "params": {}, "version": ""})",
         R"({"name": "D", "params": {}, "version": "0.2.5"})"},
        {"cut/e.json",
         R"({"version": "0.2.4", "actionType": "TerrainExport", "node_type": "terrain_export",
             "params": {"actionType": "terrain_export"}})",
         R"({"version": "0.2.5", "actionType": "terrain", "node_type": "terrain",
             "params": {"actionType": "terrain_export"}})"},
        {"cut/f.json", R"({"version": "0.2.4", "type": "Terrain_Export", "extra": {"keep": [1, 2.5, null]}})",
         R"({"version": "0.2.5", "type": "Terrain_Export", "extra": {"keep": [1, 2.5, null]}})"},
        {"cut/g.json", R"({"version": "0.2.4", "type": 600})", R"({"version": "0.2.5", "type": 600})"},
        // Any folder one level down, not only the type folders.
        {"custom/h.json", R"({"version": "0.2.4"})", R"({"version": "0.2.5"})"},
        {"noise/i.json", R"({"name": "I", "params": {}, "version": 0.24})", nullptr},
        {"noise/j.json", R"({"name": "J", "params": {}})", nullptr},
        {"noise/k.json", R"({"name": "K", "version": null})", nullptr},
        {"noise/l.json", R"({"name":"L","version":"0.2.5","params":{"z":1,"a":2}})", nullptr},
        {"noise/m.json", R"(["version", "0.2.4"])", nullptr},
        {"noise/n.json", R"({"version": "0.2.4",)", nullptr},
        {"noise/o.json", "// old\n{\"version\": \"0.2.4\"}", nullptr},
        {"p.json", R"({"version": "0.2.4"})", nullptr},  // directly in the root
        {"noise/q.JSON", R"({"version": "0.2.4"})", nullptr},
        {"noise/r.txt", R"({"version": "0.2.4"})", nullptr},
        {"noise/deeper/s.json", R"({"version": "0.2.4"})", nullptr},  // two folders down
    };
    int expected = 0;
    for (const auto& c : cases) {
        put(c.file, c.before);
        // Eight rows have an "after" text, so the run must report 8; the other eleven must not be
        // counted.
        if (c.after) ++expected;
    }
    EXPECT_EQ(migrate(), expected);
    for (const auto& c : cases) {
        const std::string text = get(c.file);
        if (!c.after) {
            // Compares bytes, not parsed JSON: l.json is compact and has unsorted keys, so a
            // needless rewrite would still parse as equal.
            EXPECT_EQ(text, c.before) << c.file;
            continue;
        }
        const json want = json::parse(c.after);
        // Compared as values first, so a wrong member shows up apart from a mere difference in
        // layout, which the next check covers.
        EXPECT_EQ(json::parse(text), want) << c.file;
        EXPECT_EQ(text, want.dump(4, ' ', false)) << c.file;  // the writer's layout, no final line break
        // The line carries the bare file name without its folder, so the count of 1 holds only
        // while file names in the table stay unique.
        EXPECT_EQ(log.count("[DEBUG] PresetMigrator: migrated '" + fs::path(c.file).filename().string() + "' to v0.2.5"),
                  1)
            << c.file;
    }
    EXPECT_EQ(log.count("[INFO ] PresetMigrator: migrated " + std::to_string(expected) + " preset(s) to v0.2.5"), 1);
    // Broken JSON, a leading comment and a root that is an array are passed over without an error
    // line.
    EXPECT_EQ(log.count("[ERROR]"), 0);

    // A second start finds nothing to do.
    EXPECT_EQ(migrate(), 0);
    // Still 1 after two runs: a run that rewrites nothing writes no summary.
    EXPECT_EQ(log.count("preset(s) to v0.2.5"), 1);
}

// Calls the two steps without files. Both return whether they changed the document, and a root
// that is not an object is refused rather than searched: the array holds the old type name and
// must keep it.
TEST_F(PresetMigratorTest, RenameStepsDirectly) {
    json notObject = json::array({"terrain_export"});
    EXPECT_FALSE(renameTerrainExportType(notObject));
    EXPECT_EQ(notObject, json::array({"terrain_export"}));
    // The nested braces make nlohmann::json build an object with one member, not an array, so this
    // document does reach the rename and returns false only because nothing needs renaming.
    json unchanged = {{"type", "terrain"}};
    EXPECT_FALSE(migrate024To025(unchanged));
    json changed = {{"node_type", "TerrainExport"}};
    EXPECT_TRUE(migrate024To025(changed));
    EXPECT_EQ(changed["node_type"], "terrain");
}

TEST_F(PresetMigratorTest, RootThatIsNoFolder) {
    EXPECT_EQ(PresetMigrator::migrateAll((dir.path() / "missing").string()), 0);
    put("file", "x");
    EXPECT_EQ(PresetMigrator::migrateAll((dir.path() / "file").string()), 0);
    // Neither a missing root nor a plain file in its place is worth a log line of any level.
    EXPECT_TRUE(log.lines().empty());
}

// a.json exists in both folders, so the old one stays where it is and neither copy is overwritten.
// Both copies are already at 0.2.5, so the count of 1 can come only from b.json.
TEST_F(PresetMigratorTest, MoveOutOfTheFormerTerrainFolder) {
    const std::string preset = R"({"name": "T", "params": {}, "version": "0.2.5"})";
    put("terrain_export/a.json", preset);
    put("terrain_export/b.json", R"({"name": "B", "params": {}, "version": "0.2.4", "type": "terrain_export"})");
    put("terrain/a.json", R"({"name": "Newer", "params": {}, "version": "0.2.5"})");
    EXPECT_EQ(migrate(), 1);  // b.json, moved first and then migrated
    EXPECT_FALSE(fs::exists(path("terrain_export/b.json")));
    EXPECT_EQ(json::parse(get("terrain/b.json"))["type"], "terrain");
    EXPECT_EQ(get("terrain_export/a.json"), preset);
    EXPECT_EQ(json::parse(get("terrain/a.json"))["name"], "Newer");
    EXPECT_EQ(log.count("[INFO ] PresetMigrator: skipping a.json (already in terrain/)"), 1);
    EXPECT_EQ(log.count("[INFO ] PresetMigrator: moved 1 preset(s) from terrain_export/ to terrain/ (1 skipped)"), 1);

    // The next start skips it again and writes no summary.
    migrate();
    EXPECT_EQ(log.count("[INFO ] PresetMigrator: skipping a.json (already in terrain/)"), 2);
    EXPECT_EQ(log.count("PresetMigrator: moved"), 1);
    // The clash is never resolved by the migration, so the old folder lives on as long as the file
    // in it does.
    EXPECT_TRUE(fs::exists(path("terrain_export/a.json")));
}

// A preset named with letters beyond ASCII is moved and rewritten under its
// own name, and the log names it as it is.
TEST_F(PresetMigratorTest, NonAsciiNamesAreMovedAndMigratedUnderTheirNames) {
    ASSERT_TRUE(test::nonAsciiNamesShowPathFaults()) << "the ANSI code page is UTF-8: the name proves nothing";
    const std::string name = "h\u00f6he.json";
    fs::create_directories(path("terrain_export"));
    // Written directly instead of through put, because put builds the path from a plain string,
    // which Windows reads in the ANSI code page and not as UTF-8.
    test::writeFile(path("terrain_export") / test::utf8Path(name),
                    R"({"name": "H", "params": {}, "version": "0.2.4", "type": "terrain_export"})");
    EXPECT_EQ(migrate(), 1);
    EXPECT_EQ(test::entryNames(path("terrain")), std::vector<std::string>{name});
    EXPECT_FALSE(fs::exists(path("terrain_export")));
    EXPECT_EQ(json::parse(test::readFile(path("terrain") / test::utf8Path(name)))["type"], "terrain");
    EXPECT_EQ(log.count("[DEBUG] PresetMigrator: migrated '" + name + "' to v0.2.5"), 1);
    EXPECT_EQ(log.count("[ERROR]"), 0);
}

// With no name clash the old folder ends up empty and is removed, and the summary leaves out the
// "(n skipped)" part.
TEST_F(PresetMigratorTest, MoveEmptiesAndRemovesTheOldFolder) {
    put("terrain_export/a.json", R"({"version": "0.2.5"})");
    put("terrain_export/b.json", R"({"version": "0.2.5"})");
    migrate();
    EXPECT_FALSE(fs::exists(path("terrain_export")));
    EXPECT_TRUE(fs::exists(path("terrain/a.json")));
    EXPECT_TRUE(fs::exists(path("terrain/b.json")));
    EXPECT_EQ(log.count("[INFO ] PresetMigrator: moved 2 preset(s) from terrain_export/ to terrain/"), 1);
    EXPECT_EQ(log.count("skipped)"), 0);
}

#ifndef _WIN32  // symbolic links
// Only .json files directly in the old folder move; notes.txt and the file in old/ keep that
// folder alive. Of the two candidates a.json moves and link.json is skipped, hence 1 moved and 1
// skipped.
TEST_F(PresetMigratorTest, MoveLeavesOtherFilesAndNeverReplaces) {
    put("terrain_export/a.json", R"({"version": "0.2.5"})");
    put("terrain_export/notes.txt", "keep me");
    put("terrain_export/old/x.json", R"({"version": "0.2.5"})");
    put("terrain_export/link.json", R"({"version": "0.2.5"})");
    // A dangling link in the new folder still holds the name.
    fs::create_directories(path("terrain"));
    // A test that follows links would report this name as free, and a POSIX rename would then
    // replace the link without a word. The entry itself has to be looked at.
    fs::create_symlink("nowhere", path("terrain/link.json"));
    migrate();
    EXPECT_TRUE(fs::exists(path("terrain/a.json")));
    EXPECT_EQ(get("terrain_export/notes.txt"), "keep me");
    EXPECT_TRUE(fs::exists(path("terrain_export/old/x.json")));
    EXPECT_TRUE(fs::is_symlink(path("terrain/link.json")));
    EXPECT_TRUE(fs::exists(path("terrain_export/link.json")));
    EXPECT_EQ(log.count("[INFO ] PresetMigrator: skipping link.json (already in terrain/)"), 1);
    EXPECT_EQ(log.count("[INFO ] PresetMigrator: moved 1 preset(s) from terrain_export/ to terrain/ (1 skipped)"), 1);
}
#endif

// A plain file named "terrain" blocks the target folder. The preset must survive in the old place,
// and since nothing moved there is an error line but no summary.
TEST_F(PresetMigratorTest, FailedMoveIsLoggedAndTheFileStays) {
    put("terrain_export/a.json", R"({"version": "0.2.5"})");
    put("terrain", "a file where the folder should be");
    migrate();
    EXPECT_TRUE(fs::exists(path("terrain_export/a.json")));
    EXPECT_EQ(log.count("[ERROR] PresetMigrator: failed to move a.json: "), 1);
    EXPECT_EQ(log.count("PresetMigrator: moved"), 0);
}

#ifndef _WIN32  // symbolic links
TEST_F(PresetMigratorTest, DamagedFoldersAndFilesDoNotEndTheRun) {
    put("noise/old.json", R"({"version": "0.2.4"})");
    put("cut/old.json", R"({"version": "0.2.4"})");
    fs::create_symlink("loop", path("loop"));                       // a link loop where a folder could be
    fs::create_symlink("x.json", path("cut/x.json"));               // a link loop where a file could be
    fs::create_symlink("terrain_export", path("terrain_export"));   // the old folder itself
    // Code that recursed over the value would need a stack frame for each of the 100000 levels.
    // The document says 0.2.4, so unchanged bytes below show that it was passed over, not that it
    // was up to date.
    const int depth = 100000;
    const std::string deep = R"({"version": "0.2.4", "x": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
    put("snow/deep.json", deep);

    // Starts at -1, which no expected result matches, so an exception that leaves it unassigned
    // also fails the count check. The 2 are the old.json files in noise and cut.
    int count = -1;
    EXPECT_NO_THROW(count = migrate());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(json::parse(get("noise/old.json"))["version"], "0.2.5");
    EXPECT_EQ(json::parse(get("cut/old.json"))["version"], "0.2.5");
    EXPECT_EQ(get("snow/deep.json"), deep);
    // Links are passed over unopened, each with one line.
    for (const char* link : {"loop", "cut/x.json", "terrain_export"})
        EXPECT_EQ(log.count("[INFO ] PresetMigrator: skipped (link) " + path(link).string()), 1) << link;
    EXPECT_EQ(log.count("[ERROR]"), 0);
}
#endif

#ifndef _WIN32  // POSIX permissions
// A read-only mark holds for root too: the writer never replaces such a file.
TEST_F(PresetMigratorTest, UnwritableFileIsLoggedAndLeftAlone) {
    const std::string before = R"({"version": "0.2.4"})";
    put("noise/ro.json", before);
    fs::permissions(path("noise/ro.json"), fs::perms::owner_read);
    // A failed write is not counted as migrated, so the result is 0 and no summary follows.
    EXPECT_EQ(migrate(), 0);
    EXPECT_EQ(get("noise/ro.json"), before);
    EXPECT_EQ(log.count("[ERROR] PresetMigrator: failed to write " + path("noise/ro.json").string() +
                        " (target is read-only)"),
              1);
    EXPECT_EQ(log.count("preset(s) to v0.2.5"), 0);
}
#endif

}  // namespace
}  // namespace orvane
