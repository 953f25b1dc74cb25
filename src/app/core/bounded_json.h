#pragma once
// Strict JSON parsing with a nesting limit, for the tool's stored files.
// Writing a document back out recurses once per level, so a file nested
// deeper than the limit must never be rewritten; parsing itself does not
// recurse, and the levels past the limit are dropped while parsing, so a
// deep file costs no more memory than its shallow part.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane {

// Deepest nesting any stored file may have; a real preset is four levels
// deep, a settings file three.
inline constexpr int kMaxStoredJsonDepth = 64;

struct BoundedJson {
    nlohmann::json doc;     // every value up to the limit
    bool tooDeep = false;   // the text nested deeper; those values are missing from doc
};

// Strict (no comments, nothing after the value); nothing when the text does
// not parse. Never throws.
std::optional<BoundedJson> parseBoundedJson(const std::string& text);

}  // namespace orvane
