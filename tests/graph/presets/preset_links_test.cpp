// Linux only: preset trees that came from elsewhere, with links, hard links
// and special files, and writes that fail part-way. The tool must change
// nothing outside its tree, hang on nothing, and keep every old file when a
// write fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../log_lines.h"
#include "graph/presets/preset_file.h"
#include "graph/presets/preset_migrator.h"
#include "graph/presets/preset_store.h"
#include "support/child_run.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::string oldDoc(const std::string& name) {
    return "{\"name\": \"" + name + "\", \"version\": \"0.2.4\", \"params\": {\"a\": 1}, \"type\": \"terrain_export\"}";
}

// What identifies a file's state: its bytes, inode and modification time.
struct FileState {
    std::string bytes;
    ino_t inode = 0;
    long long mtimeNs = 0;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return {};
    return {test::readFile(p), st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

TEST(PresetLinks, NothingOutsideTheTreeIsReadThroughWrittenOrMoved) {
    test::LogLines log;
    test::TempDir dir("orvane-links");
    const fs::path work = dir / "work", outside = dir / "outside", presets = work / "presets";
    for (const char* sub : {"folder", "typefolder", "te"}) fs::create_directories(outside / sub);
    fs::create_directories(presets / "noise");
    fs::create_directories(presets / "cut");
    test::writeFile(outside / "target.json", oldDoc("Target"));
    test::writeFile(outside / "hard.json", oldDoc("Hard"));
    test::writeFile(outside / "folder" / "inner.json", oldDoc("Inner"));
    test::writeFile(outside / "typefolder" / "t.json", oldDoc("T"));
    test::writeFile(outside / "te" / "moved.json", oldDoc("Moved"));
    test::writeFile(presets / "noise" / "own.json", oldDoc("Own"));

    // Each case: an entry of the tree and what it is.
    const struct {
        fs::path entry;
        fs::path target;  // empty: a FIFO, a hard link or a plain file
    } links[] = {
        {presets / "noise" / "linked.json", outside / "target.json"},     // a file linked outside
        {presets / "extra", outside / "folder"},                          // a folder linked outside
        {presets / "snow", outside / "typefolder"},                       // a type folder that is a link
        {presets / "terrain_export", outside / "te"},                     // the legacy folder as a link
        {presets / "noise" / "dangling.json", outside / "none.json"},     // a dangling link
        {presets / "noise" / "zero.json", "/dev/zero"},                   // a link to a device
    };
    for (const auto& l : links) fs::create_symlink(l.target, l.entry);
    fs::create_hard_link(outside / "hard.json", presets / "cut" / "hard.json");
    ASSERT_EQ(::mkfifo((presets / "noise" / "fifo.json").c_str(), 0600), 0);

    std::map<fs::path, FileState> before;
    for (const auto& e : fs::recursive_directory_iterator(outside)) before[e.path()] = stateOf(e.path());

    // Every operation, in a child with a deadline: an entry opened by
    // mistake (the FIFO, the device) would block or never end.
    const int code = test::runInChild([&] {
        PresetStore store;
        store.init(work.string());  // migration and the first scan
        store.refresh();
        int failures = 0;
        for (int type : {ActionNoise, ActionCut, ActionThermalErosion, ActionParticleErosion, ActionTerracing,
                         ActionTerrain, ActionSnow}) {
            for (int i = 0; i < static_cast<int>(store.presetsFor(type).size()); ++i) {
                ParamMap params;
                CurveMap curves;
                if (!store.loadPreset(type, i, params, &curves)) ++failures;
            }
        }
        PresetMigrator::migrateAll(presets.string());
        // Names whose file is a link or a FIFO are never replaced.
        for (const char* name : {"linked", "dangling", "zero", "fifo"})
            if (store.savePreset(ActionNoise, name, {{"b", 2.0f}}, nullptr, true)) ++failures;
        if (store.savePreset(ActionSnow, "into link", {{"b", 2.0f}}, nullptr, true)) ++failures;
        if (!store.savePreset(ActionNoise, "fresh", {{"b", 2.0f}}, nullptr, false)) ++failures;
        if (!store.savePreset(ActionCut, "hard", {{"b", 3.0f}}, nullptr, true)) ++failures;
        for (int type : {ActionNoise, ActionCut})
            for (int i = 0; i < static_cast<int>(store.presetsFor(type).size()); ++i)
                if (!store.updatePreset(type, i, {{"c", 4.0f}}, nullptr)) ++failures;
        for (int type : {ActionNoise, ActionCut, ActionSnow, ActionTerrain})
            while (!store.presetsFor(type).empty())
                if (!store.deletePreset(type, 0)) return 100 + failures;
        return failures;
    });
    EXPECT_EQ(code, 0) << "non-zero: a failed or wrongly accepted operation; negative: a hang or a crash";

    // Outside the tree nothing changed: same bytes, same inode, same time.
    std::map<fs::path, FileState> after;
    for (const auto& e : fs::recursive_directory_iterator(outside)) after[e.path()] = stateOf(e.path());
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [path, state] : before) {
        EXPECT_EQ(after[path].bytes, state.bytes) << path;
        EXPECT_EQ(after[path].inode, state.inode) << path;
        EXPECT_EQ(after[path].mtimeNs, state.mtimeNs) << path;
    }
    EXPECT_EQ(fs::hard_link_count(outside / "hard.json"), 1u) << "the tree's name was replaced, then deleted";

    // Every link is still there, pointing where it did, and so is the FIFO.
    for (const auto& l : links) {
        EXPECT_TRUE(fs::is_symlink(l.entry)) << l.entry;
        if (fs::is_symlink(l.entry)) {
            EXPECT_EQ(fs::read_symlink(l.entry), l.target) << l.entry;
        }
    }
    EXPECT_TRUE(fs::is_fifo(presets / "noise" / "fifo.json"));
    EXPECT_FALSE(fs::exists(presets / "terrain" / "moved.json"));

    // Each was passed over with a line naming it.
    for (const char* name : {"noise/linked.json", "noise/dangling.json", "noise/zero.json", "snow"})
        EXPECT_GE(log.count("[INFO ] PresetStore: skipped (link) " + (presets / name).string()), 1) << name;
    EXPECT_GE(log.count("[INFO ] PresetStore: skipped (not a regular file) " + (presets / "noise/fifo.json").string()), 1);
    for (const char* name : {"extra", "snow", "terrain_export"})
        EXPECT_GE(log.count("[INFO ] PresetMigrator: skipped (link) " + (presets / name).string()), 1) << name;
    EXPECT_GE(log.count("[INFO ] PresetMigrator: skipped (not a regular file) " +
                        (presets / "noise/fifo.json").string()),
              1);
    EXPECT_EQ(log.count("[ERROR] PresetStore: savePreset failed - not a regular file: " +
                        (presets / "noise/linked.json").string()),
              1);
    EXPECT_EQ(log.count("[ERROR] PresetStore: savePreset failed - not a folder: " + (presets / "snow").string()), 1);
}

// A presets root that is itself a link leaves the store empty and writes nothing.
TEST(PresetLinks, LinkedRootIsNotUsed) {
    test::LogLines log;
    test::TempDir dir("orvane-links");
    fs::create_directories(dir / "outside" / "noise");
    test::writeFile(dir / "outside" / "noise" / "a.json", oldDoc("A"));
    fs::create_directories(dir / "work");
    fs::create_symlink(dir / "outside", dir / "work" / "presets");
    const FileState old = stateOf(dir / "outside" / "noise" / "a.json");
    PresetStore store;
    store.init((dir / "work").string());
    EXPECT_TRUE(store.presetsFor(ActionNoise).empty());
    EXPECT_FALSE(store.savePreset(ActionNoise, "B", {}, nullptr, false));
    EXPECT_EQ(stateOf(dir / "outside" / "noise" / "a.json"), old);
    EXPECT_FALSE(fs::exists(dir / "outside" / "noise" / "b.json"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "outside"), fs::directory_iterator()), 1);
    EXPECT_EQ(log.count("[ERROR] PresetStore: skipped (link) " + (dir / "work" / "presets").string()), 1);
}

// Every entry below `top`, with its state, for "nothing changed" checks.
std::map<fs::path, FileState> treeState(const fs::path& top) {
    std::map<fs::path, FileState> out;
    for (const auto& e : fs::recursive_directory_iterator(top)) out[e.path()] = stateOf(e.path());
    return out;
}

// Names below `top` that start with a dot: a temporary file left over.
std::vector<std::string> temporaries(const fs::path& top) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(top))
        if (e.path().filename().string().front() == '.') out.push_back(e.path().string());
    return out;
}

// A shared preset folder that another account changes while the tool
// works: a thread keeps swapping the type folder for a link to an outside
// folder and back while saves, updates and deletes run. Every write goes
// through the folders the store opened itself, so nothing appears or
// changes outside, and no temporary file is left anywhere.
TEST(PresetLinks, SwappingATypeFolderForALinkLeadsNoWriteOutside) {
    test::TempDir dir("orvane-links");
    const fs::path work = dir / "work", outside = dir / "outside", presets = work / "presets";
    fs::create_directories(outside);
    test::writeFile(outside / "theirs.json", "{\"name\": \"Theirs\", \"version\": \"0.2.5\", \"params\": {}}");
    PresetStore store;
    store.init(work.string());
    const auto before = treeState(outside);

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const fs::path noise = presets / "noise", aside = presets / "noise-aside";
        while (!stop) {
            std::error_code ec;
            fs::rename(noise, aside, ec);
            fs::create_symlink(outside, noise, ec);
            std::this_thread::yield();
            fs::remove(noise, ec);
            fs::rename(aside, noise, ec);
            ++swaps;
        }
    });
    int saved = 0;
    for (int i = 0; i < 1500; ++i) {
        saved += store.savePreset(ActionNoise, "p" + std::to_string(i % 7), {{"a", static_cast<float>(i)}}, nullptr,
                                  true);
        if (!store.presetsFor(ActionNoise).empty()) {
            store.updatePreset(ActionNoise, 0, {{"b", 1.0f}}, nullptr);
            if (i % 3 == 0) store.deletePreset(ActionNoise, 0);
        }
    }
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(saved, 0) << "some saves found the real folder";

    const auto after = treeState(outside);
    EXPECT_EQ(after.size(), before.size()) << "nothing appeared outside";
    for (const auto& [path, state] : before) EXPECT_EQ(after.at(path), state) << path;
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

// Once a folder of the tree has become a link, a scan lists nothing
// through it and a load of a preset found before does not read through it.
TEST(PresetLinks, FoldersThatBecameLinksAreNotReadThrough) {
    test::LogLines log;
    for (const bool swapRoot : {true, false}) {
        SCOPED_TRACE(swapRoot ? "root" : "type folder");
        test::TempDir dir("orvane-links");
        const fs::path work = dir / "work", outside = dir / "outside", presets = work / "presets";
        fs::create_directories(outside / "noise");
        test::writeFile(outside / "noise" / "a.json",
                        "{\"name\": \"Outside\", \"version\": \"0.2.5\", \"params\": {\"x\": 9}}");
        fs::create_directories(presets / "noise");
        test::writeFile(presets / "noise" / "a.json",
                        "{\"name\": \"Inside\", \"version\": \"0.2.5\", \"params\": {\"x\": 1}}");
        PresetStore store;
        store.init(work.string());
        ASSERT_EQ(store.presetsFor(ActionNoise).size(), 1u);

        const fs::path swapped = swapRoot ? presets : presets / "noise";
        fs::rename(swapped, dir / "aside");
        fs::create_symlink(swapRoot ? outside : outside / "noise", swapped);

        ParamMap params;
        EXPECT_FALSE(store.loadPreset(ActionNoise, 0, params, nullptr));
        EXPECT_TRUE(params.empty());
        store.refresh();
        EXPECT_TRUE(store.presetsFor(ActionNoise).empty());
        EXPECT_FALSE(store.savePreset(ActionNoise, "b", {}, nullptr, false));
        EXPECT_FALSE(fs::exists(outside / "noise" / "b.json"));
    }
    EXPECT_EQ(log.count("[ERROR] PresetStore: loadPreset cannot open: "), 2);
}

// Writes that fail part-way (a file-size limit stands in for a full disk or
// a quota; it binds root too): the old preset is byte-identical afterwards
// and the failure is reported.
TEST(PresetLinks, FailedWritesKeepTheOldPreset) {
    test::TempDir dir("orvane-links");
    const fs::path presets = dir / "presets";
    fs::create_directories(presets / "noise");
    fs::create_directories(dir / "log");
    const std::string keep = "{\"name\": \"Keep\", \"version\": \"0.2.5\", \"params\": {\"a\": 1}}";
    const std::string old = "{\"name\": \"Old\", \"version\": \"0.2.4\", \"params\": {\"" + std::string(6000, 'k') +
                            "\": 1}}";
    test::writeFile(presets / "noise" / "keep.json", keep);
    test::writeFile(presets / "noise" / "old.json", old);

    ParamMap big;
    for (int i = 0; i < 400; ++i) big["param number " + std::to_string(i)] = static_cast<float>(i);
    const int code = test::runInChild([&] {
        if (!test::limitFileSize(4096, (dir / "log").string())) return 2;
        PresetStore store;
        store.init(dir.path().string());  // the migration of old.json fails here
        const auto& list = store.presetsFor(ActionNoise);
        if (list.size() != 2) return 3;
        if (store.savePreset(ActionNoise, "Keep", big, nullptr, true)) return 4;
        const int keepIndex = list[0].name == "Keep" ? 0 : 1;
        if (store.updatePreset(ActionNoise, keepIndex, big, nullptr)) return 5;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(test::readFile(presets / "noise" / "keep.json"), keep);
    EXPECT_EQ(test::readFile(presets / "noise" / "old.json"), old);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(presets / "noise")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"keep.json", "old.json"})) << "no temporary file is left";

    const std::string childLog = test::readFile(dir / "log" / "orvane.log");
    const std::string keepPath = (presets / "noise" / "keep.json").string();
    auto count = [&childLog](const std::string& needle) {
        int n = 0;
        for (auto p = childLog.find(needle); p != std::string::npos; p = childLog.find(needle, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("[ERROR] PresetStore: failed to write: " + keepPath + " (write failed"), 2) << childLog;
    EXPECT_EQ(count("[ERROR] PresetMigrator: failed to write " + (presets / "noise" / "old.json").string() +
                    " (write failed"),
              1)
        << childLog;
    EXPECT_EQ(count("saved preset"), 0);
    EXPECT_EQ(count("updated preset"), 0);
}

}  // namespace
}  // namespace orvane
