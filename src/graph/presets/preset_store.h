#pragma once
// The preset files of every node type that has presets, and the operations
// of the preset bar: list, load into a node's maps, save as new (or over an
// existing file), write back, delete, and test whether a name is taken.
//
// One store lives for the whole run, set up once by init(); main thread
// only. A preset is addressed by node type and index in that type's list;
// an index is valid until the next refresh, and every successful save,
// update and delete refreshes. Every operation reports through the Logger
// ("PresetStore: ..."), and none throws: damaged folders and files fail the
// operation with an ERROR line.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "graph/node_catalogue.h"
#include "platform/folder_handle.h"

namespace orvane {

// One preset file found by the last scan.
struct PresetEntry {
    std::string name;     // the document's "name"
    std::string path;     // folder path joined with the file name, as listed
    std::string version;  // the document's "version" at scan time
    std::string file;     // the file's name in the type's folder
};

class PresetStore {
public:
    // Creates <baseDirectory>/presets and the type folders, migrates older
    // files and scans. When the root cannot be created nothing else happens
    // and every list stays empty.
    void init(const std::string& baseDirectory);
    // Rebuilds every type's list from its folder, sorted by name.
    void refresh();

    // The type's list; an empty list for a type without one.
    const std::vector<PresetEntry>& presetsFor(int type) const;
    // root + "/" + folder name; empty for a type without presets.
    std::string folderPath(int type) const;
    // Whether the file a save of this name would write exists already.
    bool presetExists(int type, const std::string& name) const;
    // The name of the preset held by the file a save of this name would
    // replace (several names map to one file); nothing when there is no
    // such file or it holds no preset name.
    std::optional<std::string> storedName(int type, const std::string& name) const;

    // Applies the preset's numbers to params (adding missing keys, keeping
    // keys the file lacks) and, when curves is given, replaces each curve
    // the file holds. A file that does not fit leaves both maps untouched.
    bool loadPreset(int type, int index, ParamMap& params, CurveMap* curves) const;
    bool savePreset(int type, const std::string& name, const ParamMap& params, const CurveMap* curves,
                    bool overwrite);
    // Rewrites the chosen preset's file with the given values; the file
    // keeps its path and the preset its name.
    bool updatePreset(int type, int index, const ParamMap& params, const CurveMap* curves);
    bool deletePreset(int type, int index);
    // Why the last save, update or delete failed, in words for the user
    // ("target is read-only"); empty after one that succeeded.
    const std::string& lastWriteError() const { return writeError_; }

    const std::string& root() const { return root_; }

private:
    // refresh() without its catch.
    void scan();
    bool writePresetFile(const platform::FolderHandle& folder, const std::string& file, const std::string& path,
                         const std::string& name, const ParamMap& params, const CurveMap* curves) const;
    // The document's text; nothing (logged, and the reason kept for
    // lastWriteError) when it cannot be serialised.
    std::optional<std::string> presetText(const std::string& path, const std::string& name, const ParamMap& params,
                                          const CurveMap* curves) const;
    bool writeText(const platform::FolderHandle& folder, const std::string& file, const std::string& path,
                   const std::string& text) const;
    // The type's folder, opened from the root down without following a
    // link, when operation may write or remove `file` (shown as `path`) in
    // it; an empty handle, with the refusal logged, otherwise. The write or
    // removal then goes through this handle, so the folders checked are
    // the folders written.
    platform::FolderHandle writableFolder(const char* operation, int type, const std::string& file,
                                          const std::string& path) const;
    // The type's folder for reading, opened the same way; empty (with the
    // reason in why) when the root or the folder is not a real folder now.
    platform::FolderHandle typeFolder(int type, std::string& why) const;
    const PresetEntry* entryAt(int type, int index) const;

    std::string root_;
    bool treeUsable_ = false;  // the root is a real folder (not a link)
    std::unordered_map<int, std::vector<PresetEntry>> presets_;
    mutable std::string writeError_;
};

}  // namespace orvane
