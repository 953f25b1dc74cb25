/*
 * Maps categories to colours and headings and builds the numbered keys of material parameters.
 * Unknown categories fall to the default branches, so any int is accepted.
 */
#include "graph/node_catalogue.h"

namespace orvane {

namespace {

// Scales 0-255 channels to 0-1 with alpha 1, so 255 becomes 1.0.
glm::vec4 rgb255(float r, float g, float b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

}  // namespace

glm::vec4 categoryColor(int category) {
    switch (category) {
        case CategorySources: return rgb255(76, 175, 80);
        case CategoryModifiers: return rgb255(66, 133, 244);
        case CategoryMerge: return rgb255(255, 152, 0);
        case CategoryMask: return rgb255(200, 200, 200);
        case CategoryExport: return rgb255(229, 57, 53);
        default: return rgb255(128, 128, 128);
    }
}

const char* categoryHeading(int category) {
    switch (category) {
        case CategorySources: return "SOURCES";
        case CategoryModifiers: return "MODIFIERS";
        case CategoryMerge: return "MERGE";
        case CategoryMask: return "MASK";
        case CategoryExport: return "EXPORT";
        default: return "OTHER";
    }
}

glm::vec4 heightLinkColor() { return {100.0f / 255.0f, 180.0f / 255.0f, 1.0f, 1.0f}; }
glm::vec4 maskLinkColor() { return rgb255(200, 200, 200); }

std::string materialTerrainKey(int i) { return "Mat" + std::to_string(i) + "_Terrain"; }
std::string materialMaxKey(int i) { return "Mat" + std::to_string(i) + "_Max"; }

// Each material starts where the previous one ends: i = 3 reads "Mat2_Max", and only i = 0 has a
// minimum of its own. Changing an upper bound therefore moves the next material's lower bound too.
float materialMin(const ParamMap& params, int i) {
    const std::string key = i == 0 ? std::string("Mat0_Min") : materialMaxKey(i - 1);
    auto it = params.find(key);
    return it == params.end() ? 0.0f : it->second;
}

}  // namespace orvane
