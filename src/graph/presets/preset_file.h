#pragma once
// The preset file format shared by the store and the migrator: where a node
// type's presets live, how a preset name becomes a file stem, and the
// reading and writing of the JSON documents.
//
// A preset file is one JSON object: "name" (as the user typed it),
// "version", "params" (key -> number) and, when the node has curves,
// "curveParams" (key -> array of [x, y] arrays). The folder is the only
// record of the node type.
#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/bounded_json.h"
#include "graph/node_catalogue.h"

namespace orvane {

// The format version every writer stamps and the loader compares with.
inline constexpr const char* kPresetFormatVersion = "0.2.5";

// Folder of a node type's presets below the preset root; empty for a type
// that has no presets.
std::string presetFolderName(int type);

// The file stem of a preset name: ASCII letters and digits in lower case,
// "-" and "_" kept, a blank as "_", every other byte dropped; "untitled"
// when nothing is left, and "_" appended to a stem that Windows reserves for
// a device ("con", "prn", "aux", "nul", "com1".."com9", "lpt1".."lpt9"), on
// every platform alike. The result never contains a path separator or a dot.
std::string sanitizePresetName(const std::string& name);

namespace presetio {

// Deeper documents are refused: writing JSON back out recurses per level,
// and a real preset is four levels deep.
inline constexpr int kMaxDepth = kMaxStoredJsonDepth;

// A preset is a few KB; a larger file than this is not read (it is skipped
// like a file that cannot be read).
inline constexpr std::size_t kMaxFileBytes = 16u << 20;

// Strict JSON (no comments, nothing after the value); nothing when the text
// does not parse or nests deeper than kMaxDepth.
std::optional<nlohmann::json> parse(const std::string& text);

// The text of a preset file: four-blank indent, keys in byte order, UTF-8
// unescaped, no final line break. Indented, a curve takes four lines per
// point, some ten times its compact size: when that would pass
// kMaxFileBytes the text is written without indent and line breaks (the
// reader takes either), so every file written is one that is read back.
struct PresetText {
    std::string text;
    bool compact = false;          // written without indent, for its size
    std::size_t indentedBytes = 0; // the size the indented text would have
};
// Nothing when the document holds text that is not valid UTF-8, or is over
// kMaxFileBytes even without indent; `error` then says why.
std::optional<PresetText> dump(const nlohmann::json& doc, std::string& error);
// "written without indent (indented N bytes, over the read limit of M)".
std::string compactNote(const PresetText& text);

// Replaces the file at path by one holding text (a new file renamed over
// the old one, never written through a link); false, with the reason in
// error, when any step fails, and the old file is then as it was.
bool writeFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace presetio
}  // namespace orvane
