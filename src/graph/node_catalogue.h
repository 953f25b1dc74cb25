#pragma once
// The vocabulary in which node types describe themselves: type ids,
// categories, pin and parameter declarations, and the parameter maps every
// node instance carries. Plain values, copied freely.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace orvane {

// The int id of a node type; persisted in presets, so the values never change.
using ActionType = int;
enum : int {
    ActionMountain = 1,
    ActionNoise = 2,
    ActionCut = 3,
    ActionThermalErosion = 4,
    ActionParticleErosion = 6,
    ActionTerracing = 8,
    ActionInput = 9,
    ActionReMap = 10,
    ActionSnow = 11,
    ActionHeightmap = 13,
    ActionCombine = 200,
    ActionMaskSlope = 300,
    ActionMaskHeight = 301,
    ActionMaskShadow = 302,
    ActionMaskAdjust = 304,
    ActionMaskDraw = 305,
    ActionLayerSource = 400,
    ActionLayerExport = 500,
    ActionTerrain = 600,
};

// Node categories (`INode::category`, `GraphNode::category`).
using NodeCategory = int;
enum : int {
    CategorySources = 0,
    CategoryModifiers = 1,
    CategoryMerge = 2,
    CategoryMask = 3,
    CategoryExport = 4,
};

// Pin direction: 0 input; any other value is treated as an output.
using PinKind = int;
enum : int { PinInput = 0, PinOutput = 1 };

// What a pin carries: 0 terrain heights, 1 mask weights.
using PinDataType = int;
enum : int { PinHeight = 0, PinMask = 1 };

// How a parameter is stored and edited.
using ParamKind = int;
enum : int {
    ParamInt = 0,     // params, a whole number held as a float
    ParamFloat = 1,   // params
    ParamChoice = 2,  // params, the option index
    ParamBool = 3,    // params, 0 or 1
    ParamFile = 4,    // stringParams, a path
    ParamCurve = 5,   // curveParams, control points
};

// A curve control point (x, y); curves hold up to 32 of them.
using CurvePoint = glm::vec2;
using Curve = std::vector<CurvePoint>;

// Per-instance parameter maps, keyed by the declarations' keys.
using ParamMap = std::unordered_map<std::string, float>;
using StringParamMap = std::unordered_map<std::string, std::string>;
using CurveMap = std::unordered_map<std::string, Curve>;
// Cache keys of a node's linked inputs, keyed by input pin name.
using InputHashMap = std::unordered_map<std::string, uint64_t>;

struct PinDesc {
    int kind = PinInput;
    int dataType = PinHeight;
    std::string name;
};

// One parameter declaration, fields in panel-relevant order.
struct ParamDesc {
    std::string key;    // map key (may differ from the label)
    std::string label;  // text shown in the properties panel
    int kind = ParamFloat;
    float defaultValue = 0.0f;  // written into params when the key is missing
    float minValue = 0.0f;      // widget bounds (no bounds when both are 0 for Float)
    float maxValue = 0.0f;
    float step = 0.0f;                 // drag speed of a Float widget
    std::vector<std::string> options;  // Choice option labels, index 0 first
    std::string fileFilter;            // File: extension list of the open dialog, e.g. "png"
    std::string group;                 // collapsing header; empty for none
    std::string optionSource;          // "wp_layers", "wp_terrains", "wp_annotation_colors" or empty
};

// Title and heading colour of a category (RGBA, alpha 1); grey for any
// value outside 0-4.
glm::vec4 categoryColor(int category);
// Palette heading: "SOURCES", "MODIFIERS", "MERGE", "MASK", "EXPORT", else "OTHER".
const char* categoryHeading(int category);

// Link colours by the data type the link carries.
glm::vec4 heightLinkColor();
glm::vec4 maskLinkColor();
inline glm::vec4 linkColor(int dataType) { return dataType == PinMask ? maskLinkColor() : heightLinkColor(); }

// The Terrain node's materials live in its params under numbered keys:
// "MaterialCount", "Mat0_Min" and, per material i, "Mat<i>_Terrain" and
// "Mat<i>_Max". The material list writes them and the node reads them.
inline constexpr int kMaxMaterials = 16;
std::string materialTerrainKey(int i);
std::string materialMaxKey(int i);
// Lower bound of material i: "Mat0_Min" for the first, the previous
// material's upper bound for the others; a missing key counts as 0.
float materialMin(const ParamMap& params, int i);

}  // namespace orvane
