/*
 * Parses JSON text without exceptions while a callback records the deepest level met and prunes
 * whatever lies past the limit.
 */
#include "app/core/bounded_json.h"

#include <algorithm>

namespace orvane {

std::optional<BoundedJson> parseBoundedJson(const std::string& text) {
    int deepest = 0;
    auto depthProbe = [&deepest](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        deepest = std::max(deepest, depth);
        // Past the limit, stop building the document.
        return depth <= kMaxStoredJsonDepth;
    };
    BoundedJson out;
    out.doc = nlohmann::json::parse(text, depthProbe, /*allow_exceptions=*/false, /*ignore_comments=*/false);
    // The root sits at depth 0 and is never pruned, so a discarded result means a parse failure.
    if (out.doc.is_discarded()) return std::nullopt;
    out.tooDeep = deepest > kMaxStoredJsonDepth;
    return out;
}

}  // namespace orvane
