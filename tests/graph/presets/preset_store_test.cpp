// Preset store: save, list, load, update and delete on real folders, the
// layout of written files, damaged files and folders, and names that try to
// leave the preset folder.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "../log_lines.h"
#include "graph/presets/preset_file.h"
#include "graph/presets/preset_store.h"
#include "support/child_run.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Drives PresetStore on real files in a fresh temporary folder: SetUp calls init, which creates
// presets/ with one folder for each supported type, and tests then save through the store or put
// raw files next to it. The store lists what its last scan found, so files changed by hand show up
// only after refresh, whereas a successful save, update or delete rescans by itself. Presets are
// addressed by type and by index in the list sorted by name. The PresetStoreRoot tests build their
// own store because they need control over what exists before init.
class PresetStoreTest : public ::testing::Test {
protected:
    // Runs once the members are built, so the log already captures what this init writes,
    // including the line of the first scan.
    void SetUp() override { store.init(base()); }

    std::string base() const { return dir.path().string(); }
    fs::path folder(int type) const { return dir.path() / "presets" / presetFolderName(type); }
    // Joined with "/" as a plain string because it is compared with the store's own paths and log
    // lines, which use that form; fs::path would join with a backslash on Windows.
    std::string entryPath(int type, const std::string& file) const { return base() + "/presets/" + presetFolderName(type) + "/" + file; }
    // Goes past the store, so the file stays unlisted until refresh or another scan.
    void put(int type, const std::string& file, const std::string& text) { test::writeFile(folder(type) / file, text); }
    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // contents.
    std::vector<std::string> names(int type) const {
        std::vector<std::string> out;
        for (const auto& e : store.presetsFor(type)) out.push_back(e.name);
        return out;
    }
    // Every file below the test directory, for "nothing was written" checks.
    std::vector<std::string> allFiles() const {
        // Takes in files of any extension at any depth, so a leftover temporary file is seen as
        // well as a stray preset.
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (!e.is_directory()) out.push_back(fs::relative(e.path(), dir.path()).string());
        return out;
    }
    // The text is pasted in unescaped, and extra must bring its own leading comma, as in ",
    // \"curveParams\": 7".
    static std::string doc(const std::string& name, const std::string& params, const std::string& extra = "") {
        return "{\"name\": \"" + name + "\", \"version\": \"0.2.5\", \"params\": " + params + extra + "}";
    }

    test::TempDir dir{"orvane-presets"};
    // Declared before the store, so capturing starts before the store exists and ends after it is
    // gone.
    test::LogLines log;
    PresetStore store;
};

TEST_F(PresetStoreTest, InitCreatesEveryTypeFolderAndListsNothing) {
    for (int type : {2, 3, 4, 6, 8, 600, 11}) {
        EXPECT_TRUE(fs::is_directory(folder(type))) << type;
        EXPECT_TRUE(store.presetsFor(type).empty());
    }
    EXPECT_EQ(store.root(), base() + "/presets");
    EXPECT_EQ(store.folderPath(ActionNoise), base() + "/presets/noise");
    // A type without presets gets an empty path and an empty list instead of an error.
    EXPECT_EQ(store.folderPath(ActionMountain), "");
    EXPECT_TRUE(store.presetsFor(ActionMountain).empty());
    // Exactly one scan line shows that init scans once, not once for each type folder.
    EXPECT_EQ(log.count("[DEBUG] PresetStore: refresh found 0 presets"), 1);
}

// Pins the exact bytes: keys in sorted order, four spaces of indent, whole numbers with ".0" and
// no final line break. "Dunes 2" becomes the stem "dunes_2", while "name" keeps the typed form.
TEST_F(PresetStoreTest, SavedFileHasTheDocumentLayout) {
    const ParamMap params = {{"Octaves", 8.0f}, {"Persistence", 0.5f}, {"Lacunarity", 2.0f}};
    const CurveMap curves = {{"Height Curve", {{0.0f, 0.0f}, {1.0f, 1.0f}}}};
    ASSERT_TRUE(store.savePreset(ActionNoise, "Dunes 2", params, &curves, false));
    EXPECT_EQ(test::readFile(folder(ActionNoise) / "dunes_2.json"),
              "{\n"
              "    \"curveParams\": {\n"
              "        \"Height Curve\": [\n"
              "            [\n"
              "                0.0,\n"
              "                0.0\n"
              "            ],\n"
              "            [\n"
              "                1.0,\n"
              "                1.0\n"
              "            ]\n"
              "        ]\n"
              "    },\n"
              "    \"name\": \"Dunes 2\",\n"
              "    \"params\": {\n"
              "        \"Lacunarity\": 2.0,\n"
              "        \"Octaves\": 8.0,\n"
              "        \"Persistence\": 0.5\n"
              "    },\n"
              "    \"version\": \"0.2.5\"\n"
              "}");
    EXPECT_EQ(log.count("[INFO ] PresetStore: saved preset 'Dunes 2' to " + entryPath(ActionNoise, "dunes_2.json")), 1);
    // There is no refresh in between: the save itself has rescanned the folder.
    ASSERT_EQ(names(ActionNoise), std::vector<std::string>{"Dunes 2"});
    EXPECT_EQ(store.presetsFor(ActionNoise)[0].path, entryPath(ActionNoise, "dunes_2.json"));
    EXPECT_EQ(store.presetsFor(ActionNoise)[0].version, "0.2.5");
}

TEST_F(PresetStoreTest, SavedMembersByMapContents) {
    const CurveMap noCurves;
    // A map that holds a curve without points differs from a map without curves: the first writes
    // "curveParams" with an empty array, the second leaves the member out, as a null pointer does.
    const CurveMap emptyCurve = {{"Height Curve", {}}};
    // Numbers are written as doubles, so 0.1f appears as 0.10000000149011612, the exact float
    // widened. JSON has no NaN, so that value becomes null.
    const struct {
        const char* name;
        ParamMap params;
        const CurveMap* curves;
        const char* expected;
    } cases[] = {
        {"Empty", {}, nullptr, "{\n    \"name\": \"Empty\",\n    \"params\": {},\n    \"version\": \"0.2.5\"\n}"},
        {"No Curves", {{"a", 1.0f}}, &noCurves,
         "{\n    \"name\": \"No Curves\",\n    \"params\": {\n        \"a\": 1.0\n    },\n    \"version\": \"0.2.5\"\n}"},
        {"Bare Curve", {}, &emptyCurve,
         "{\n    \"curveParams\": {\n        \"Height Curve\": []\n    },\n    \"name\": \"Bare Curve\",\n"
         "    \"params\": {},\n    \"version\": \"0.2.5\"\n}"},
        // Upper case sorts first; the name is kept as typed, UTF-8 unescaped.
        {"H\xc3\xbcgel", {{"b", 0.25f}, {"B", -3.0f}}, nullptr,
         "{\n    \"name\": \"H\xc3\xbcgel\",\n    \"params\": {\n        \"B\": -3.0,\n        \"b\": 0.25\n    },\n"
         "    \"version\": \"0.2.5\"\n}"},
        {"Odd Value", {{"tiny", 0.1f}, {"nan", std::nanf("")}}, nullptr,
         "{\n    \"name\": \"Odd Value\",\n    \"params\": {\n        \"nan\": null,\n"
         "        \"tiny\": 0.10000000149011612\n    },\n    \"version\": \"0.2.5\"\n}"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(store.savePreset(ActionCut, c.name, c.params, c.curves, false)) << c.name;
        // The path comes from the same sanitizer the store's file names follow, so the table needs
        // only the typed names.
        EXPECT_EQ(test::readFile(folder(ActionCut) / (sanitizePresetName(c.name) + ".json")), c.expected) << c.name;
    }
    // Every one of them is listed by the rescan, "params": {} included.
    EXPECT_EQ(names(ActionCut), (std::vector<std::string>{"Bare Curve", "Empty", "H\xc3\xbcgel", "No Curves", "Odd Value"}));
}

// The floats are compared for exact equality. That works because a float widened to double,
// printed and parsed again gives the same float back, 3.4e38 near the top of the range included.
TEST_F(PresetStoreTest, ValuesSurviveASaveAndLoadExactly) {
    const ParamMap saved = {{"tiny", 0.1f}, {"big", 3.4e38f}, {"neg", -1234.5678f}, {"whole", 8.0f}};
    const CurveMap curves = {{"Height Curve", {{0.1f, 0.3f}, {0.7f, 0.9f}}}};
    ASSERT_TRUE(store.savePreset(ActionTerracing, "Round Trip", saved, &curves, false));
    // Both maps start empty, so equality also shows that the load adds nothing that was not saved.
    ParamMap params;
    CurveMap loadedCurves;
    ASSERT_TRUE(store.loadPreset(ActionTerracing, 0, params, &loadedCurves));
    EXPECT_EQ(params, saved);
    EXPECT_EQ(loadedCurves, curves);
    EXPECT_EQ(log.count("[INFO ] PresetStore: loaded preset 'Round Trip'"), 1);
    EXPECT_EQ(log.count("version mismatch"), 0);
}

// Only regular files ending in lower-case ".json" directly in a type folder are listed. The order
// comes from the "name" inside the document: z.json holds "B" and comes first, and two presets may
// share the name "Hills".
TEST_F(PresetStoreTest, ListingPicksPresetFilesSortedByName) {
    put(ActionNoise, "c.json", doc("c", "{}"));
    put(ActionNoise, "a.JSON", doc("upper extension", "{}"));
    put(ActionNoise, "b.txt", doc("text file", "{}"));
    put(ActionNoise, "note.json.bak", doc("backup", "{}"));
    // A folder with a fitting name must be told apart by its kind, not its extension.
    fs::create_directory(folder(ActionNoise) / "sub.json");
    test::writeFile(dir.path() / "presets" / "hills.json", doc("in the root", "{}"));
    put(ActionNoise, "hills1.json", doc("Hills", "{}"));
    put(ActionNoise, "hills2.json", doc("Hills", "{}"));
    put(ActionNoise, "z.json", doc("B", "{}"));
    put(ActionNoise, "y.json", doc("ab", "{}"));
    put(ActionNoise, "x.json", doc("a", "{}"));
    put(ActionSnow, "s.json", doc("Snowy", "{}"));
    store.refresh();
    // Byte order: upper case first, a name before a longer one it begins.
    EXPECT_EQ(names(ActionNoise), (std::vector<std::string>{"B", "Hills", "Hills", "a", "ab", "c"}));
    EXPECT_EQ(names(ActionSnow), std::vector<std::string>{"Snowy"});
    // Six in noise and one in snow. The file in the presets root and the four other misfits in
    // noise are not counted.
    EXPECT_EQ(log.count("[DEBUG] PresetStore: refresh found 7 presets"), 1);
    EXPECT_EQ(log.count("[ERROR]"), 0);
}

TEST_F(PresetStoreTest, ScanPassesOverFilesThatDoNotFit) {
    // The scan needs strict JSON holding a string "name", a string "version" and an object
    // "params". A comment, text after the document or an empty file is already a parse error; a
    // wrong kind of member is reported like a missing one.
    const struct {
        const char* file;
        std::string text;
        const char* reason;
    } cases[] = {
        {"broken.json", "{\"name\": \"x\",", "JSON parse error"},
        {"comment.json", "// c\n" + doc("x", "{}"), "JSON parse error"},
        {"trailing.json", doc("x", "{}") + " {}", "JSON parse error"},
        {"empty.json", "", "JSON parse error"},
        {"array.json", "[" + doc("x", "{}") + "]", "no name"},
        {"number_name.json", "{\"name\": 5, \"version\": \"0.2.5\", \"params\": {}}", "no name"},
        {"no_version.json", "{\"name\": \"A\", \"params\": {}}", "no version"},
        {"num_version.json", "{\"name\": \"A\", \"version\": 0.25, \"params\": {}}", "no version"},
        {"no_params.json", "{\"name\": \"A\", \"version\": \"0.2.5\"}", "no params"},
        {"array_params.json", "{\"name\": \"A\", \"version\": \"0.2.5\", \"params\": [1]}", "no params"},
    };
    for (const auto& c : cases) put(ActionThermalErosion, c.file, c.text);
    put(ActionThermalErosion, "good.json", doc("Good", "{}", ", \"curveParams\": 7"));  // curves not examined
    store.refresh();
    EXPECT_EQ(names(ActionThermalErosion), std::vector<std::string>{"Good"});
    // Each misfit gets exactly one line, with its reason and its path, and does not stop the scan
    // from reaching good.json.
    for (const auto& c : cases)
        EXPECT_EQ(log.count(std::string("[ERROR] PresetStore: skipped (") + c.reason + ") " +
                            entryPath(ActionThermalErosion, c.file)),
                  1)
            << c.file;
}

#ifndef _WIN32
// Run as a user (root drops to an unprivileged id in a child) so the
// permission bits bind.
TEST_F(PresetStoreTest, UnreadableFileIsOneDebugLine) {
    put(ActionCut, "locked.json", doc("Locked", "{}"));
    fs::permissions(folder(ActionCut) / "locked.json", fs::perms::none);
    // The user must reach the folders to meet the locked file.
    for (fs::path p = folder(ActionCut); p != dir.path().parent_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // The list refreshed here belongs to the child, so it is judged there and handed back as an
    // exit code: 2 when the privileges could not be dropped, 3 when the locked file was listed
    // anyway.
    const int code = test::runInChild([&] {
        if (!test::dropRoot()) return 2;
        store.refresh();
        return store.presetsFor(ActionCut).empty() ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(log.count("[DEBUG] PresetStore: skipped (cannot open) " + entryPath(ActionCut, "locked.json")), 1);
    EXPECT_EQ(log.count("[ERROR]"), 0);
}
#endif  // !_WIN32

// Loading merges into the caller's maps: what the file does not mention, or holds in an unusable
// form, keeps its present value.
TEST_F(PresetStoreTest, LoadAppliesNumbersAndCurvesByTheReadingRules) {
    put(ActionNoise, "p.json",
        "{\"name\": \"P\", \"version\": \"0.2.5\", \"params\": {\"Octaves\": 6, \"Seed\": 18446744073709551615,"
        " \"Flag\": true, \"Text\": \"6\", \"Gone\": null, \"List\": [1], \"Obj\": {}, \"New\": -0.5,"
        " \"Huge\": 1e300},"
        " \"curveParams\": {\"Height Curve\": [[0.25, 0.5, 9], [0.25], 0.25, [true, false], {}],"
        " \"Empty\": [], \"NotACurve\": 3},"
        " \"extra\": \"ignored\"}");
    store.refresh();
    ParamMap params = {{"Octaves", 1.0f}, {"Flag", 0.0f}, {"Text", 2.0f}, {"Gone", 7.0f}, {"Kept", 3.0f}};
    CurveMap curves = {{"Height Curve", {{0, 0}, {1, 1}}},
                       {"Empty", {{0, 0}}},
                       {"NotACurve", {{0.5f, 0.5f}}},
                       {"Other", {{0.2f, 0.2f}}}};
    ASSERT_TRUE(store.loadPreset(ActionNoise, 0, params, &curves));
    // Numbers of any kind are taken: the integer 6 becomes 6.0, and 1e300, too large for a float,
    // becomes infinity. A boolean, string, null, array or object is ignored, so "Text" keeps 2.0
    // and "List" is not added. "New" is added although the node did not have it, and "Kept" stays
    // because the file lacks it.
    const ParamMap expectedParams = {{"Octaves", 6.0f}, {"Seed", 18446744073709551615.0f},
                                     {"Flag", 0.0f},    {"Text", 2.0f},
                                     {"Gone", 7.0f},    {"Kept", 3.0f},
                                     {"New", -0.5f},    {"Huge", std::numeric_limits<float>::infinity()}};
    EXPECT_EQ(params, expectedParams);
    // A curve given as an array replaces the old points. Of the five entries, [0.25, 0.5, 9] gives
    // its first two numbers and [true, false] gives (1, 0); the pair that is too short, the bare
    // number and the object are dropped. An empty array clears the curve, while a value that is no
    // array leaves it as it was.
    const CurveMap expectedCurves = {{"Height Curve", {{0.25f, 0.5f}, {1.0f, 0.0f}}},
                                     {"Empty", {}},
                                     {"NotACurve", {{0.5f, 0.5f}}},
                                     {"Other", {{0.2f, 0.2f}}}};
    EXPECT_EQ(curves, expectedCurves);

    // Without a curve map only the numbers are applied.
    ParamMap again;
    ASSERT_TRUE(store.loadPreset(ActionNoise, 0, again, nullptr));
    EXPECT_EQ(again.at("Octaves"), 6.0f);
}

TEST_F(PresetStoreTest, OlderVersionLoadsWithANote) {
    put(ActionSnow, "old.json", "{\"name\": \"Old\", \"version\": \"0.2.4\", \"params\": {\"Amount\": 0.75}}");
    store.refresh();
    // The scan ran after set-up's migration, so the file is still 0.2.4.
    ASSERT_EQ(store.presetsFor(ActionSnow).size(), 1u);
    EXPECT_EQ(store.presetsFor(ActionSnow)[0].version, "0.2.4");
    ParamMap params;
    ASSERT_TRUE(store.loadPreset(ActionSnow, 0, params, nullptr));
    EXPECT_EQ(params.at("Amount"), 0.75f);
    // A version other than the current one is worth an INFO line, not an error, and the values are
    // applied all the same.
    EXPECT_EQ(log.count("[INFO ] PresetStore: version mismatch for 'Old' (file=0.2.4 current=0.2.5) - applying best-effort"), 1);
}

// A load either succeeds or leaves both maps as they were. The coordinate cases carry a valid "a":
// 9 next to a bad curve, so "a" staying at 5 shows that no number is applied before the curves
// have been read.
TEST_F(PresetStoreTest, LoadOfAFileChangedSinceTheScanFailsWithoutTouchingTheNode) {
    const struct {
        const char* label;
        std::string text;  // empty: the file is removed
        std::string error;
    } cases[] = {
        {"removed", "", "loadPreset cannot open: "},
        {"garbage", "{oops", "loadPreset JSON parse failed: "},
        {"array", "[1, 2]", "loadPreset invalid preset: "},
        {"string", "\"text\"", "loadPreset invalid preset: "},
        {"number version", "{\"name\": \"P\", \"version\": 25, \"params\": {\"a\": 9}}", "loadPreset invalid preset: "},
        {"string coordinate",
         "{\"name\": \"P\", \"version\": \"0.2.5\", \"params\": {\"a\": 9}, \"curveParams\": {\"C\": [[\"x\", 1]]}}",
         "loadPreset invalid preset: "},
        {"null coordinate",
         "{\"name\": \"P\", \"version\": \"0.2.5\", \"params\": {\"a\": 9}, \"curveParams\": {\"C\": [[0, 0], [1, null]]}}",
         "loadPreset invalid preset: "},
        {"array coordinate",
         "{\"name\": \"P\", \"version\": \"0.2.5\", \"params\": {\"a\": 9}, \"curveParams\": {\"C\": [[[0], 1]]}}",
         "loadPreset invalid preset: "},
    };
    for (const auto& c : cases) {
        // Restores a good file and rescans in each round, so the list holds a valid entry before
        // the file is spoiled. There is no refresh after that, because a rescan would drop the
        // entry and the load would never reach the file.
        put(ActionCut, "p.json", doc("P", "{\"a\": 1}"));
        store.refresh();
        ASSERT_EQ(store.presetsFor(ActionCut).size(), 1u);
        const std::string path = store.presetsFor(ActionCut)[0].path;
        if (c.text.empty())
            fs::remove(path);
        else
            test::writeFile(path, c.text);
        ParamMap params = {{"a", 5.0f}};
        CurveMap curves = {{"C", {{0.5f, 0.5f}}}};
        // Several cases share the same message and path, and the log runs on through the loop, so
        // only the growth by one is meaningful.
        const int before = log.count("[ERROR] PresetStore: " + c.error + path);
        EXPECT_FALSE(store.loadPreset(ActionCut, 0, params, &curves)) << c.label;
        EXPECT_EQ(log.count("[ERROR] PresetStore: " + c.error + path), before + 1) << c.label;
        EXPECT_EQ(params, (ParamMap{{"a", 5.0f}})) << c.label;
        EXPECT_EQ(curves, (CurveMap{{"C", {{0.5f, 0.5f}}}})) << c.label;
    }
}

TEST_F(PresetStoreTest, IndexOutOfRange) {
    ASSERT_TRUE(store.savePreset(ActionNoise, "Only", {{"a", 1.0f}}, nullptr, false));
    ParamMap params;
    // Index 1 is the first one past the end of a list with a single entry; -1 must not be taken as
    // counting from the back.
    for (int index : {-1, 1, 1000}) {
        EXPECT_FALSE(store.loadPreset(ActionNoise, index, params, nullptr)) << index;
        EXPECT_FALSE(store.updatePreset(ActionNoise, index, params, nullptr)) << index;
        EXPECT_FALSE(store.deletePreset(ActionNoise, index)) << index;
    }
    EXPECT_FALSE(store.loadPreset(ActionMountain, 0, params, nullptr));
    EXPECT_TRUE(params.empty());
    // Only the loads say so.
    EXPECT_EQ(log.count("[ERROR] PresetStore: loadPreset index out of range"), 4);
    EXPECT_EQ(log.count("[ERROR]"), 4);
    EXPECT_EQ(names(ActionNoise), std::vector<std::string>{"Only"});
}

TEST_F(PresetStoreTest, SaveForATypeWithoutPresets) {
    EXPECT_FALSE(store.savePreset(ActionMountain, "Peaks", {{"a", 1.0f}}, nullptr, false));
    EXPECT_EQ(log.count("[ERROR] PresetStore: savePreset - unsupported node type"), 1);
    // init made only folders, so the list of files is empty unless the refused save wrote
    // something.
    EXPECT_TRUE(allFiles().empty());
    EXPECT_FALSE(store.presetExists(ActionMountain, "Peaks"));
}

// Identity on disk is the file stem, not the typed name: "My Preset" and "my_preset" both lead to
// my_preset.json, so each finds the other's file.
TEST_F(PresetStoreTest, SaveOverAnExistingFileOnlyWithOverwrite) {
    const std::string original = doc("my_preset", "{\"a\": 1}");
    put(ActionNoise, "my_preset.json", original);
    store.refresh();
    EXPECT_TRUE(store.presetExists(ActionNoise, "My Preset"));
    EXPECT_TRUE(store.presetExists(ActionNoise, "my_preset"));
    EXPECT_FALSE(store.presetExists(ActionNoise, "Other"));

    EXPECT_FALSE(store.savePreset(ActionNoise, "My Preset", {{"a", 2.0f}}, nullptr, false));
    EXPECT_EQ(log.count("[ERROR] PresetStore: savePreset failed - file already exists: " +
                        entryPath(ActionNoise, "my_preset.json")),
              1);
    EXPECT_EQ(test::readFile(folder(ActionNoise) / "my_preset.json"), original);

    ASSERT_TRUE(store.savePreset(ActionNoise, "My Preset", {{"a", 2.0f}}, nullptr, true));
    // The overwrite replaces the document with its name, so one entry remains and it is called "My
    // Preset" from now on.
    EXPECT_EQ(names(ActionNoise), std::vector<std::string>{"My Preset"});
    ParamMap params;
    ASSERT_TRUE(store.loadPreset(ActionNoise, 0, params, nullptr));
    EXPECT_EQ(params.at("a"), 2.0f);
}

TEST_F(PresetStoreTest, FailedOverwriteKeepsTheOldPreset) {
    const std::string original = doc("Keep", "{\"a\": 1}");
    put(ActionNoise, "keep.json", original);
    store.refresh();
    // A key that is not UTF-8 cannot be written as JSON.
    EXPECT_FALSE(store.savePreset(ActionNoise, "Keep", {{"bad\xff", 1.0f}}, nullptr, true));
    EXPECT_EQ(log.count("[ERROR] PresetStore: failed to write: " + entryPath(ActionNoise, "keep.json")), 1);
    EXPECT_EQ(test::readFile(folder(ActionNoise) / "keep.json"), original);
    EXPECT_FALSE(store.updatePreset(ActionNoise, 0, {{"bad\xff", 1.0f}}, nullptr));
    EXPECT_EQ(test::readFile(folder(ActionNoise) / "keep.json"), original);
    // The same fault in the name: the stem would be "bad__name", with both spaces turned into "_"
    // and the bad byte dropped, but no file of that name may be left behind.
    EXPECT_FALSE(store.savePreset(ActionNoise, "Bad \xff name", {}, nullptr, false));
    EXPECT_FALSE(fs::exists(folder(ActionNoise) / "bad__name.json"));
}

// An update writes to the path of the list entry, not to one worked out from the name: "New" lives
// in old_name.json and must not spawn new.json. The document is replaced as a whole, so the old
// "a" and the unknown "extra" are gone and the version becomes current.
TEST_F(PresetStoreTest, UpdateRewritesTheChosenFileUnderItsName) {
    put(ActionParticleErosion, "old_name.json",
        "{\"name\": \"New\", \"version\": \"0.2.4\", \"params\": {\"a\": 1}, \"extra\": 1}");
    store.refresh();
    const CurveMap curves = {{"C", {{0.0f, 1.0f}}}};
    ASSERT_TRUE(store.updatePreset(ActionParticleErosion, 0, {{"b", 2.0f}}, &curves));
    EXPECT_EQ(test::readFile(folder(ActionParticleErosion) / "old_name.json"),
              "{\n    \"curveParams\": {\n        \"C\": [\n            [\n                0.0,\n                1.0\n"
              "            ]\n        ]\n    },\n    \"name\": \"New\",\n    \"params\": {\n        \"b\": 2.0\n"
              "    },\n    \"version\": \"0.2.5\"\n}");
    EXPECT_FALSE(fs::exists(folder(ActionParticleErosion) / "new.json"));
    EXPECT_EQ(log.count("[INFO ] PresetStore: updated preset 'New'"), 1);
    ASSERT_EQ(store.presetsFor(ActionParticleErosion).size(), 1u);
    EXPECT_EQ(store.presetsFor(ActionParticleErosion)[0].version, "0.2.5");  // rescanned
}

// A file the user named with letters beyond ASCII (copied in, or from an
// older version) is listed, loaded and replaced under that very name.
TEST_F(PresetStoreTest, NonAsciiFileNameIsListedLoadedAndReplacedInPlace) {
    ASSERT_TRUE(test::nonAsciiNamesShowPathFaults()) << "the ANSI code page is UTF-8: the name proves nothing";
    const std::string file = "pr\u00e9set.json";
    test::writeFile(folder(ActionNoise) / test::utf8Path(file), doc("Pr\u00e9set", "{\"a\": 1}"));
    store.refresh();
    ASSERT_EQ(names(ActionNoise), std::vector<std::string>{"Pr\u00e9set"});
    EXPECT_EQ(store.presetsFor(ActionNoise)[0].path, entryPath(ActionNoise, file));
    ParamMap params;
    ASSERT_TRUE(store.loadPreset(ActionNoise, 0, params, nullptr));
    EXPECT_EQ(params.at("a"), 1.0f);
    // Replacing the file takes the listed path back to a real file name. A wrong conversion would
    // leave the old file alone and create a second one beside it, which the folder listing would
    // show.
    ASSERT_TRUE(store.updatePreset(ActionNoise, 0, {{"a", 2.0f}}, nullptr));
    EXPECT_EQ(test::entryNames(folder(ActionNoise)), std::vector<std::string>{file}) << "no second, garbled file";
    params.clear();
    ASSERT_TRUE(store.loadPreset(ActionNoise, 0, params, nullptr));
    EXPECT_EQ(params.at("a"), 2.0f);
    EXPECT_EQ(log.count("[ERROR]"), 0);
}

TEST_F(PresetStoreTest, UpdateThatCannotOpenTheFileFails) {
    ASSERT_TRUE(store.savePreset(ActionCut, "Gone", {}, nullptr, false));
    const std::string path = store.presetsFor(ActionCut)[0].path;
    fs::remove(path);
    // The list still points at this path, since nothing has rescanned. The update therefore has to
    // check what is there now, and must leave the folder in place.
    fs::create_directory(path);  // now a folder of that name
    EXPECT_FALSE(store.updatePreset(ActionCut, 0, {{"a", 1.0f}}, nullptr));
    EXPECT_EQ(log.count("[ERROR] PresetStore: updatePreset failed - not a regular file: " + path), 1);
    EXPECT_TRUE(fs::is_directory(path));
    // A failed operation leaves the list as it was.
    EXPECT_EQ(names(ActionCut), std::vector<std::string>{"Gone"});
}

TEST_F(PresetStoreTest, DeleteRemovesAndRescans) {
    ASSERT_TRUE(store.savePreset(ActionTerrain, "A", {}, nullptr, false));
    ASSERT_TRUE(store.savePreset(ActionTerrain, "B", {}, nullptr, false));
    // Index 0 is "A". The rescan after the delete moves "B" to index 0, so an index taken before a
    // delete must not be used after it.
    ASSERT_TRUE(store.deletePreset(ActionTerrain, 0));
    EXPECT_FALSE(fs::exists(folder(ActionTerrain) / "a.json"));
    EXPECT_EQ(names(ActionTerrain), std::vector<std::string>{"B"});
    EXPECT_EQ(log.count("[INFO ] PresetStore: deleted preset 'A'"), 1);

    // A file removed by hand counts as deleted.
    fs::remove(folder(ActionTerrain) / "b.json");
    // "B" is still listed because its file went behind the store's back, so the index is valid
    // although there is nothing left to remove.
    ASSERT_TRUE(store.deletePreset(ActionTerrain, 0));
    EXPECT_EQ(log.count("[INFO ] PresetStore: deleted preset 'B'"), 1);
    EXPECT_TRUE(store.presetsFor(ActionTerrain).empty());
}

TEST_F(PresetStoreTest, DeleteOfANonEmptyFolderInPlaceOfTheFileFails) {
    ASSERT_TRUE(store.savePreset(ActionTerrain, "A", {}, nullptr, false));
    const std::string path = store.presetsFor(ActionTerrain)[0].path;
    fs::remove(path);
    // The inner folder stands for contents that must not be lost when something other than a file
    // sits at the listed path.
    fs::create_directories(fs::path(path) / "inner");
    EXPECT_FALSE(store.deletePreset(ActionTerrain, 0));
    EXPECT_EQ(log.count("[ERROR] PresetStore: deletePreset failed - not a regular file: " + path), 1);
    EXPECT_TRUE(fs::is_directory(fs::path(path) / "inner"));
    EXPECT_EQ(names(ActionTerrain), std::vector<std::string>{"A"});
}

// A name becomes a file stem of letters, digits, "-" and "_" only, so even a
// name written as a path saves inside the type's folder, as typed in the
// preset's "name"; nothing is written anywhere else.
TEST_F(PresetStoreTest, NamesThatLookLikePathsStayInTheFolder) {
    // Separators, dots, control characters and a backslash are dropped, a space becomes "_" and
    // letters become lower case, so "Rock 1/2" gives "rock_12". When nothing is left, as with
    // "..", the stem is "untitled".
    const struct {
        std::string name, stem;
    } cases[] = {
        {"", "untitled"},           {"..", "untitled"},         {"../escape", "escape"},
        {"../../outside", "outside"}, {"/tmp/abs", "tmpabs"},   {"sub/name", "subname"},
        {"a\\b", "ab"},             {"line\nbreak", "linebreak"}, {"Rock 1/2", "rock_12"},
    };
    for (const auto& c : cases) {
        // Overwriting is allowed because "" and ".." share untitled.json; without it the second of
        // them would fail.
        ASSERT_TRUE(store.savePreset(ActionNoise, c.name, {{"a", 1.0f}}, nullptr, true)) << c.name;
        EXPECT_TRUE(fs::exists(folder(ActionNoise) / (c.stem + ".json"))) << c.name;
        EXPECT_TRUE(store.presetExists(ActionNoise, c.name)) << c.name;
    }
    const fs::path noiseFolder = fs::relative(folder(ActionNoise), dir.path());
    for (const auto& f : allFiles()) EXPECT_EQ(fs::path(f).parent_path(), noiseFolder) << f;
    // This and the next two are the places the names would reach if they were used as paths:
    // "../escape" lands in presets/, "../../outside" in the base folder, and an absolute name
    // leaves it altogether.
    EXPECT_FALSE(fs::exists(dir.path() / "presets" / "escape.json"));
    EXPECT_FALSE(fs::exists(dir.path() / "outside.json"));
    EXPECT_FALSE(fs::exists("/tmp/abs.json"));
}

// Names Windows keeps for its devices save to a file of another name and
// list, load and are found under the name as typed, on every platform.
TEST_F(PresetStoreTest, DeviceNamesSaveAndListAsTyped) {
    // Already in the byte order of the list, upper case before lower, which is why "com9" and
    // "lpt9" come last and the list can be compared with it directly.
    const std::vector<std::string> typed = {"AUX", "COM1", "Con", "Lpt1", "Nul", "Prn", "com9", "lpt9"};
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const std::string& name = typed[i];
        // The value saved is the position in the list, so loading by index later shows that each
        // entry leads to its own file and not to a neighbour's.
        ASSERT_TRUE(store.savePreset(ActionTerracing, name, {{"Steps", static_cast<float>(i)}}, nullptr, false))
            << name << ": " << log.last();
        EXPECT_TRUE(store.presetExists(ActionTerracing, name)) << name;
    }
    EXPECT_EQ(names(ActionTerracing), typed);
    // A directory is read in no fixed order, so the names are sorted before comparing. Each stem
    // is in lower case with "_" added, which keeps "AUX" from becoming the device name aux.
    std::vector<std::string> files = test::entryNames(folder(ActionTerracing));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"aux_.json", "com1_.json", "com9_.json", "con_.json", "lpt1_.json",
                                               "lpt9_.json", "nul_.json", "prn_.json"}));
    const auto& list = store.presetsFor(ActionTerracing);
    ASSERT_EQ(list.size(), typed.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        ParamMap params;
        ASSERT_TRUE(store.loadPreset(ActionTerracing, static_cast<int>(i), params, nullptr)) << list[i].name;
        EXPECT_EQ(params["Steps"], static_cast<float>(i)) << list[i].name;
    }
}

TEST_F(PresetStoreTest, PunctuationThatIsNoPathStaysAPlainFileInTheFolder) {
    for (const std::string name : {"Dune #5 (old)", "v1.2", "..."}) {
        // Overwriting is off, so the three names must also give three different stems, or a later
        // save would be refused.
        ASSERT_TRUE(store.savePreset(ActionNoise, name, {}, nullptr, false)) << name;
        EXPECT_TRUE(fs::exists(folder(ActionNoise) / (sanitizePresetName(name) + ".json"))) << name;
    }
    EXPECT_EQ(names(ActionNoise), (std::vector<std::string>{"...", "Dune #5 (old)", "v1.2"}));
}

#ifndef _WIN32  // a name-length error from the file system (Wine reports none)
TEST_F(PresetStoreTest, OverlongNameFailsTheSaveWithoutThrowing) {
    // The stem has no length limit of its own; the file system's limit
    // makes the existence test fail, which must fail only this save.
    const std::string name(400, 'n');
    // The error is not the same as a missing file. The answer is false here as well, but a line in
    // the log tells the two apart.
    EXPECT_FALSE(store.presetExists(ActionNoise, name));
    EXPECT_FALSE(store.savePreset(ActionNoise, name, {}, nullptr, false));
    EXPECT_EQ(log.count("[ERROR] PresetStore: presetExists cannot inspect "), 1);
    EXPECT_EQ(log.count("[ERROR] PresetStore: savePreset failed - cannot inspect "), 1);
    EXPECT_TRUE(store.presetsFor(ActionNoise).empty());
}

// The longest stem the file system takes (250 characters and ".json")
// saves, updates and loads: the temporary name of a save does not grow
// with the preset's.
TEST_F(PresetStoreTest, LongestNameSavesAndLoads) {
    // With ".json" added these make file names of 242 and 255 characters. A temporary name built
    // by adding to the longer one would no longer fit, though the final name does.
    for (std::size_t length : {237u, 250u}) {
        SCOPED_TRACE(length);
        // "Long " takes five characters and its space becomes a single "_", so the stem is exactly
        // as long as the name.
        const std::string name = "Long " + std::string(length - 5, 'N');
        ASSERT_TRUE(store.savePreset(ActionNoise, name, {{"a", 2.0f}}, nullptr, false));
        // The first save creates the file and this one replaces it, so both ways of writing are
        // tried at full length.
        ASSERT_TRUE(store.savePreset(ActionNoise, name, {{"a", 3.0f}}, nullptr, true));
        const auto& list = store.presetsFor(ActionNoise);
        // In the second round the folder holds both presets, so the entry is looked up by name
        // instead of assuming a position.
        const auto it = std::find_if(list.begin(), list.end(), [&](const PresetEntry& e) { return e.name == name; });
        ASSERT_NE(it, list.end());
        const int index = static_cast<int>(it - list.begin());
        ASSERT_TRUE(store.updatePreset(ActionNoise, index, {{"a", 4.0f}}, nullptr));
        ParamMap params;
        ASSERT_TRUE(store.loadPreset(ActionNoise, index, params, nullptr));
        EXPECT_EQ(params["a"], 4.0f);
    }
    EXPECT_EQ(allFiles().size(), 2u) << "the two presets, no temporary file";
}
#endif

#ifndef _WIN32  // symbolic links
TEST_F(PresetStoreTest, DamagedFoldersFailOnlyTheirOwnPart) {
    put(ActionCut, "fine.json", doc("Fine", "{}"));
    // A link that points at itself: its kind cannot be read.
    fs::create_symlink("loop.json", folder(ActionCut) / "loop.json");
    fs::create_symlink("nowhere.json", folder(ActionCut) / "dangling.json");
    // A type folder replaced by a link loop: its existence cannot be tested.
    fs::remove_all(folder(ActionNoise));
    // The target is relative to the link's own folder, so it resolves to the link itself and
    // following it would never end.
    fs::create_symlink("noise", folder(ActionNoise));
    put(ActionSnow, "snow.json", doc("Snow", "{}"));

    // The fixture's store ran init before the damage was done. A second store goes through folder
    // creation, migration and scan with the links already in place.
    PresetStore again;
    EXPECT_NO_THROW(again.init(base()));
    // The unusable noise folder gives an empty list, and the cut and snow folders are still
    // scanned in full.
    EXPECT_TRUE(again.presetsFor(ActionNoise).empty());
    ASSERT_EQ(again.presetsFor(ActionCut).size(), 1u);
    EXPECT_EQ(again.presetsFor(ActionCut)[0].name, "Fine");
    EXPECT_EQ(again.presetsFor(ActionSnow).size(), 1u);
    EXPECT_EQ(log.count("[ERROR] PresetStore: failed to create dir: " + base() + "/presets/noise - "), 1);
    // Links are passed over unopened, each with one line.
    EXPECT_EQ(log.count("[INFO ] PresetStore: skipped (link) " + base() + "/presets/noise"), 1);
    EXPECT_EQ(log.count("[INFO ] PresetStore: skipped (link) " + entryPath(ActionCut, "loop.json")), 1);
    EXPECT_EQ(log.count("[INFO ] PresetStore: skipped (link) " + entryPath(ActionCut, "dangling.json")), 1);

    // Saving into the broken folder fails with a line, too.
    EXPECT_FALSE(again.savePreset(ActionNoise, "X", {}, nullptr, false));
    EXPECT_EQ(log.count("[ERROR] PresetStore: savePreset failed - not a folder: " + base() + "/presets/noise"), 1);
    EXPECT_FALSE(again.presetExists(ActionNoise, "X"));
}
#endif

// The base path is a plain file, so no folder can be created below it. init must then stop at
// once, with one error and neither lines about type folders nor a scan.
TEST(PresetStoreRoot, RootThatCannotBeCreatedLeavesTheStoreEmpty) {
    test::LogLines log;
    test::TempDir dir{"orvane-presets"};
    const std::string base = (dir.path() / "plain_file").string();
    test::writeFile(base, "not a folder");
    PresetStore store;
    store.init(base);
    EXPECT_EQ(log.count("[ERROR] PresetStore: failed to create presets directory: "), 1);
    EXPECT_EQ(log.count("failed to create dir"), 0);
    EXPECT_EQ(log.count("refresh found"), 0);
    for (int type : {2, 3, 4, 6, 8, 600, 11}) EXPECT_TRUE(store.presetsFor(type).empty());
    EXPECT_FALSE(store.presetExists(ActionNoise, "A"));
    // With no root the save is refused with a message of its own; the queries just give empty
    // answers.
    EXPECT_FALSE(store.savePreset(ActionNoise, "A", {}, nullptr, false));
    EXPECT_EQ(log.count("[ERROR] PresetStore: savePreset failed - no preset folder"), 1);
}

// A store that has not been through init must still answer queries, with empty results.
TEST(PresetStoreRoot, BeforeInitEveryListIsEmpty) {
    PresetStore store;
    EXPECT_TRUE(store.presetsFor(ActionNoise).empty());
    EXPECT_TRUE(store.root().empty());
}

// The order inside init is move, rewrite, scan. Were the scan first, the terrain list would be
// empty, as sand.json still lay in terrain_export/, and "Old" would be listed at 0.2.3.
TEST(PresetStoreRoot, InitMigratesBeforeTheFirstScan) {
    test::LogLines log;
    test::TempDir dir{"orvane-presets"};
    const fs::path root = dir.path() / "presets";
    fs::create_directories(root / "terrain_export");
    fs::create_directories(root / "noise");
    test::writeFile(root / "terrain_export" / "sand.json",
                    "{\"name\": \"Sand\", \"version\": \"0.2.4\", \"params\": {}, \"type\": \"terrain_export\"}");
    test::writeFile(root / "noise" / "old.json", "{\"name\": \"Old\", \"version\": \"0.2.3\", \"params\": {}}");
    PresetStore store;
    store.init(dir.path().string());
    ASSERT_EQ(store.presetsFor(ActionTerrain).size(), 1u);
    EXPECT_EQ(store.presetsFor(ActionTerrain)[0].version, "0.2.5");
    ASSERT_EQ(store.presetsFor(ActionNoise).size(), 1u);
    EXPECT_EQ(store.presetsFor(ActionNoise)[0].version, "0.2.5");
    EXPECT_FALSE(fs::exists(root / "terrain_export"));
    // The moved file and the one already in noise are counted together in a single summary.
    EXPECT_EQ(log.count("[INFO ] PresetMigrator: migrated 2 preset(s) to v0.2.5"), 1);
}


// Old presets of many curve points: indented, as the migration writes, four
// lines a point would pass the read limit, so the file is written compact;
// a document over the limit even compact ("1e5" is written back as
// "100000.0") is left as it is. Either way the preset is listed and loads
// at the first start and again at the second.
TEST(PresetStoreRoot, MigratedPresetsStayUnderTheReadLimit) {
    test::LogLines log;
    test::TempDir dir{"orvane-presets"};
    const fs::path noise = dir.path() / "presets" / "noise";
    fs::create_directories(noise);
    std::string curve;
    // About 11 bytes a point compact, some 2.7 MB in all. Indented, one point takes four lines and
    // 71 bytes, which makes about 17.7 MB.
    for (int i = 0; i < 250000; ++i) curve += (i ? ",[0.5,0.25]" : "[0.5,0.25]");
    std::string wide;
    // Four bytes a number with its comma, about 8 MB. Written back as "100000.0" it takes nine, so
    // even the compact form grows to about 18 MB.
    for (int i = 0; i < 2000000; ++i) wide += (i ? ",1e5" : "1e5");
    const struct {
        const char* file;
        std::string text;
        bool rewritten;
        std::size_t points;
    } cases[] = {
        {"curve.json",
         R"({"name": "Curve", "version": "1.0", "params": {"Octaves": 6}, "curveParams": {"Height Curve": [)" + curve +
             "]}}",
         true, 250000},
        {"wide.json", R"({"name": "Wide", "version": "1.0", "params": {"Octaves": 6}, "extra": [)" + wide + "]}", false,
         0},
    };
    for (const auto& c : cases) {
        // The input itself has to be readable, or the test would show the read limit at work and
        // not the check on what is written.
        ASSERT_LT(c.text.size(), presetio::kMaxFileBytes) << c.file;
        test::writeFile(noise / c.file, c.text);
    }
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        // A new store in each round stands for a new start of the program on the files the last
        // one left behind.
        PresetStore store;
        store.init(dir.path().string());
        const auto& list = store.presetsFor(ActionNoise);
        ASSERT_EQ(list.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& c = cases[i];  // "Curve" sorts before "Wide"
            SCOPED_TRACE(c.file);
            const std::string text = test::readFile(noise / c.file);
            EXPECT_LE(text.size(), presetio::kMaxFileBytes);
            // A file that was rewritten must differ from its input, and one that was not must
            // match it byte for byte.
            EXPECT_EQ(text == c.text, !c.rewritten);
            EXPECT_EQ(list[i].version, c.rewritten ? "0.2.5" : "1.0");
            ParamMap params;
            CurveMap curves;
            ASSERT_TRUE(store.loadPreset(ActionNoise, static_cast<int>(i), params, &curves));
            EXPECT_EQ(params.at("Octaves"), 6.0f);
            // For "Wide" the lookup adds an empty curve to the local map, so its size is the 0 the
            // table expects.
            EXPECT_EQ(curves["Height Curve"].size(), c.points);
        }
    }
    const std::string folder = dir.path().string() + "/presets/noise/";  // as the migration names it
    // Once over two starts: the second finds curve.json already at 0.2.5 and leaves it alone.
    EXPECT_EQ(log.count("[INFO ] PresetMigrator: " + folder + "curve.json written without indent"), 1);
    // Twice, because wide.json keeps its old version and is tried again at each start.
    EXPECT_EQ(log.count("[ERROR] PresetMigrator: failed to write " + folder + "wide.json ("), 2);
    EXPECT_EQ(log.count("skipped (too large)"), 0);
}

}  // namespace
}  // namespace orvane
