// Declarations of the mask nodes and ReMap, the Draw node's cache key and
// the painted-mask canvas record: no GL needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "nodes/adjust_mask_node.h"
#include "nodes/draw_mask_node.h"
#include "nodes/height_mask_node.h"
#include "nodes/remap_node.h"
#include "nodes/shadow_mask_node.h"
#include "nodes/slope_mask_node.h"
#include "ui/model/paint_mask_data.h"

namespace orvane {
namespace {

// Keeps the declaration order, which the tests compare as well.
std::vector<std::string> keysOf(const std::vector<ParamDesc>& descs) {
    std::vector<std::string> keys;
    for (const auto& d : descs) keys.push_back(d.key);
    return keys;
}

// Sorts its own copy. Used for hidden parameters, whose order the tests leave open, so the
// expected lists must be written in alphabetical order.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(MaskNodeDeclarations, SlotsPinsAndParameterOrder) {
    const MaskSlopeNode slope;
    const MaskHeightNode height;
    const MaskShadowNode shadow;
    const MaskAdjustNode adjust;
    const MaskDrawNode draw;
    const ReMapNode remap;
    struct Case {
        const INode* node;
        const char* name;
        int typeId, category, outputType;
        // The first digit is 0 for an input and 1 for an output, the second 0 for heights and 1
        // for a mask: "01:Mask" is a mask input.
        std::vector<std::string> pins;  // "<kind><dataType>:name"
        std::vector<std::string> keys;
    };
    // Type ids are written as plain numbers, so renumbering a node fails here. That matters for
    // caching too, as the Draw node's key starts from its type id.
    const Case cases[] = {
        {&slope, "Slope", 300, CategoryMask, PinMask, {"00:Terrain", "11:Mask"},
         {"Min Angle", "Max Angle", "Amplify", "Curve", "Min", "Max", "Clamp Min", "Clamp Max", "Invert",
          "Blur Radius", "Blur Iterations", "Enable", "Angle", "Falloff"}},
        {&height, "Height", 301, CategoryMask, PinMask, {"00:Terrain", "11:Mask"},
         {"Type", "Min", "Max", "Curve", "Blur Radius", "Blur Iterations", "Invert"}},
        {&shadow, "Shadow", 302, CategoryMask, PinMask, {"00:Terrain", "11:Mask"},
         {"Shadow Direction", "Shadow Elevation", "Shadow Blur Radius", "Shadow Blur Iterations", "Shadow Invert"}},
        {&adjust, "Adjust", 304, CategoryMask, PinMask, {"01:in", "11:out"},
         {"Blur Radius", "Blur Iterations", "Amplify", "Curve", "Min", "Max", "Clamp Min", "Clamp Max", "Invert"}},
        {&draw, "Draw", 305, CategoryMask, PinMask, {"11:out"}, {"Blur Radius", "Blur Iterations"}},
        {&remap, "ReMap", 10, CategoryModifiers, PinHeight, {"00:In", "01:Mask", "10:Out"},
         {"Out Min", "Out Max", "Curve"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node->displayName(), c.name);
        EXPECT_EQ(c.node->typeId(), c.typeId);
        EXPECT_EQ(c.node->category(), c.category);
        EXPECT_EQ(c.node->outputType(), c.outputType);
        EXPECT_TRUE(c.node->showInAddMenu());
        EXPECT_TRUE(c.node->isDeletable());
        std::vector<std::string> pins;
        for (const PinDesc& p : c.node->pins())
            pins.push_back(std::to_string(p.kind) + std::to_string(p.dataType) + ":" + p.name);
        // Pins and keys are compared as ordered lists, so swapping two declarations fails just
        // like dropping one.
        EXPECT_EQ(pins, c.pins);
        EXPECT_EQ(keysOf(c.node->paramDescs()), c.keys);
    }
    // Shadow's keys carry a prefix its labels do not.
    std::vector<std::string> labels, groups;
    // The key is what identifies the value in a ParamMap and the label is separate, so a label can
    // change without touching stored parameters.
    for (const ParamDesc& d : shadow.paramDescs()) {
        labels.push_back(d.label);
        groups.push_back(d.group);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Direction", "Elevation", "Blur Radius", "Blur Iterations", "Invert"}));
    EXPECT_EQ(groups, (std::vector<std::string>{"Shadow", "Shadow", "Blur", "Blur", ""}));
    EXPECT_EQ(height.paramDescs()[0].options, (std::vector<std::string>{"Switch", "Curve"}));
    EXPECT_EQ(height.paramDescs()[0].kind, ParamChoice);
}

TEST(MaskNodeDeclarations, DefaultsFollowTheDeclarationsWithTheirExceptions) {
    const MaskSlopeNode slope;
    const MaskHeightNode height;
    const MaskShadowNode shadow;
    const MaskAdjustNode adjust;
    const MaskDrawNode draw;
    const ReMapNode remap;
    const INode* nodes[] = {&slope, &height, &shadow, &adjust, &draw, &remap};
    for (const INode* n : nodes) {
        SCOPED_TRACE(n->displayName());
        const ParamMap defaults = n->defaultParams();
        // Counts the parameters that must have a default; curves are skipped. The size check below
        // uses it to catch defaults that no declaration covers.
        size_t declared = 0;
        for (const ParamDesc& d : n->paramDescs()) {
            if (d.kind == ParamCurve) {
                EXPECT_EQ(defaults.count(d.key), 0u) << d.key;  // curves are seeded by node creation
                continue;
            }
            ++declared;
            ASSERT_EQ(defaults.count(d.key), 1u) << d.key;
            // A new Height node starts with the band 0 ... 200.
            const float want = (n == &height && d.key == "Max") ? 200.0f : d.defaultValue;
            EXPECT_FLOAT_EQ(defaults.at(d.key), want) << d.key;
        }
        // Draw is left out because its defaults also carry four undeclared keys, the brush
        // settings and the paint version: 2 declared + 4 = 6, checked below.
        if (n != &draw) {
            EXPECT_EQ(defaults.size(), declared);
        }
    }
    const ParamMap d = draw.defaultParams();
    EXPECT_EQ(d.size(), 6u);
    EXPECT_FLOAT_EQ(d.at("_brushSize"), 4.0f);
    EXPECT_FLOAT_EQ(d.at("_brushValue"), 0.5f);
    EXPECT_FLOAT_EQ(d.at("_brushType"), 0.0f);
    EXPECT_FLOAT_EQ(d.at("_paintVersion"), 0.0f);
}

TEST(MaskNodeDeclarations, HiddenParametersFollowTheirSwitches) {
    const MaskSlopeNode slope;
    const MaskHeightNode height;
    // Written in alphabetical order to match the output of sorted().
    const std::vector<std::string> dir{"Angle", "Falloff"}, curve{"Curve"}, none;
    struct Case {
        const INode* node;
        ParamMap params;
        std::vector<std::string> hidden;
    };
    // Switches are cut toward zero before they are tested: 0.5 and -0.9 become 0 and hide the
    // parameters, while 7 and -2 count as on. NaN falls back to off. 1e20 does not fit an int, yet
    // must still count as on. The layer nodes differ, as 0.25 already counts as set there.
    const Case cases[] = {
        {&slope, {}, dir},  // an absent "Enable" hides them
        {&slope, {{"Enable", 0.5f}}, dir},
        {&slope, {{"Enable", -0.9f}}, dir},
        {&slope, {{"Enable", 1.0f}}, none},
        {&slope, {{"Enable", 7.0f}}, none},
        {&slope, {{"Enable", std::nanf("")}}, dir},
        {&height, {}, curve},
        {&height, {{"Type", 0.9f}}, curve},
        {&height, {{"Type", 1.0f}}, none},
        {&height, {{"Type", 3.0f}}, none},
        {&height, {{"Type", -2.0f}}, none},
        {&height, {{"Type", 1e20f}}, none},
    };
    for (const Case& c : cases) EXPECT_EQ(sorted(c.node->hiddenParams(c.params)), c.hidden) << c.node->displayName();
    const MaskShadowNode shadow;
    const MaskAdjustNode adjust;
    EXPECT_TRUE(shadow.hiddenParams({}).empty());
    EXPECT_TRUE(adjust.hiddenParams({}).empty());
}

TEST(DrawMaskHash, BrushSettingsStayOutOfTheKey) {
    const MaskDrawNode draw;
    const StringParamMap noStrings;
    const CurveMap noCurves;
    const InputHashMap noInputs;
    // Fixes curves, input hashes and the extra value, so the checks below vary only number and
    // string parameters.
    auto key = [&](const ParamMap& p, const StringParamMap& s = {}) { return draw.hash(p, s, noCurves, noInputs, 0); };

    // The start of every key: FNV-1a over the type id as eight bytes.
    EXPECT_EQ(key({}), 0x5f733c22c00a206full);

    const ParamMap base = draw.defaultParams();
    const uint64_t h = key(base);
    struct Change {
        const char* key;
        float value;
        bool changesKey;
    };
    // Each change is applied alone to a fresh copy of the defaults. Brush settings affect only
    // future strokes, so a key that included them would recompute an unchanged mask.
    const Change changes[] = {
        {"_brushSize", 40.0f, false},  {"_brushValue", 0.9f, false}, {"_brushType", 2.0f, false},
        {"_paintVersion", 1.0f, true}, {"Blur Radius", 3.0f, true},  {"Blur Iterations", 2.0f, true},
    };
    for (const Change& c : changes) {
        ParamMap p = base;
        p[c.key] = c.value;
        EXPECT_EQ(key(p) != h, c.changesKey) << c.key;
    }
    // A brush key missing altogether changes nothing either.
    ParamMap noBrush = base;
    noBrush.erase("_brushSize");
    // Brush keys are skipped by name before anything is folded, so a missing one and one with
    // another value give the same key.
    EXPECT_EQ(key(noBrush), h);

    // Curves, input hashes and the extra value are not part of it.
    const CurveMap curves{{"Curve", {{0, 1}, {1, 0}}}};
    // The node has no inputs and declares no curve, so a stray curve, an input hash of 5 or an
    // extra value of 99 must not cause a new run.
    EXPECT_EQ(draw.hash(base, noStrings, curves, {{"x", 5}}, 99), h);
    // String parameters are.
    EXPECT_NE(key(base, {{"File", "a.png"}}), h);

    // Equal parameters give equal keys, whatever order they were inserted in.
    ParamMap reversed;
    // The larger table and the reversed insertion are there to change the map's iteration order. A
    // hash that simply followed that order could differ between equal maps and defeat the cache.
    reversed.reserve(64);
    std::vector<std::pair<std::string, float>> entries(base.begin(), base.end());
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) reversed.insert(*it);
    EXPECT_EQ(key(reversed), h);
}

// Rebuilds a key step by step, which pins the byte layout and not just its reactions to changes.
// With a single parameter left after the brush filter, sorting plays no part.
TEST(DrawMaskHash, OneParameterFoldsKeyBytesThenValueBits) {
    const MaskDrawNode draw;
    uint64_t want = 0x5f733c22c00a206full;
    const std::string k = "_paintVersion";
    // size() leaves out the terminating zero, so only the characters of the name are folded. The
    // value follows as the bits of a float, not as text.
    want = fnv1a(want, k.data(), k.size());
    want = fnv1aFloat(want, 3.0f);
    EXPECT_EQ(draw.hash({{"_paintVersion", 3.0f}, {"_brushSize", 9.0f}}, {}, {}, {}, 0), want);
}

TEST(PaintMaskCanvas, SizeRuleAndResizeKeepWhatFits) {
    struct SideCase {
        int world, side;
    };
    // The side is the world size divided by 8, cut down, and at least 1: 1001 gives 125, while 4
    // would give 0 and -16 would give -2, so both become 1.
    const SideCase sides[] = {{1024, 128}, {4, 1}, {0, 1}, {-16, 1}, {1000, 125}, {1001, 125}, {2048, 256}};
    for (const SideCase c : sides)
        EXPECT_EQ(paintMaskSide(c.world), c.side) << c.world;

    // 128 x 128 -> 256 x 128 keeps the old values in the left half.
    PaintMaskData old;
    old.width = 4;
    old.height = 3;
    old.values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_TRUE(old.isComplete());
    // Rows are copied one at a time because the stride changes: the 5 that starts row 1 moves from
    // index 4 to index 6, and the new cells are zero.
    auto wider = resizedPaintMask(&old, 6, 3);
    ASSERT_TRUE(wider->isComplete());
    EXPECT_EQ(wider->values, (std::vector<float>{1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0, 0, 9, 10, 11, 12, 0, 0}));
    auto smaller = resizedPaintMask(&old, 2, 2);
    // Shrinking keeps the top-left corner: old indices 0, 1, 4 and 5.
    EXPECT_EQ(smaller->values, (std::vector<float>{1, 2, 5, 6}));
    auto fresh = resizedPaintMask(nullptr, 0, -3);  // sizes below 1 count as 1
    EXPECT_EQ(fresh->width, 1);
    EXPECT_EQ(fresh->height, 1);
    EXPECT_EQ(fresh->values, std::vector<float>{0.0f});

    // An old canvas with too few values is copied as far as it goes.
    PaintMaskData broken = old;
    // Six values cover row 0 and half of row 1, so the copy has to stop in the middle of a row
    // instead of reading on; the rest stays zero.
    broken.values.resize(6);
    EXPECT_FALSE(broken.isComplete());
    auto mended = resizedPaintMask(&broken, 4, 3);
    EXPECT_EQ(mended->values, (std::vector<float>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
    PaintMaskData empty;
    EXPECT_FALSE(empty.isComplete());
}

TEST(MaskParams, TruncationKeepsSignWithoutOverflow) {
    const ParamMap p{{"a", 0.99f}, {"b", -0.99f}, {"c", 3e12f}, {"d", -3e12f}, {"e", std::nanf("")}, {"f", 2.5f}};
    // Values are cut toward zero, so 0.99 and -0.99 both give 0 and the fallback 7 is not used.
    EXPECT_EQ(mask::truncatedParam(&p, "a", 7), 0);
    EXPECT_EQ(mask::truncatedParam(&p, "b", 7), 0);
    // Converting a float that does not fit an int is undefined in C++, so the value is limited
    // before the cast. Without a fourth argument, 3e12 comes back as 1 and -3e12 as -1, which is
    // enough for a switch that only asks about zero.
    EXPECT_EQ(mask::truncatedParam(&p, "c", 7), 1);
    EXPECT_EQ(mask::truncatedParam(&p, "d", 7), -1);
    // NaN has no integer value, so it is treated like a missing key and gives the fallback.
    EXPECT_EQ(mask::truncatedParam(&p, "e", 7), 7);
    EXPECT_EQ(mask::truncatedParam(&p, "f", 0, 2), 2);
    EXPECT_EQ(mask::truncatedParam(&p, "missing", 5), 5);
    const CurveMap none;
    CurveMap forty{{"Curve", Curve(40, CurvePoint(0.5f, 0.5f))}};
    CurveMap empty{{"Curve", {}}};
    // A null map, a map without "Curve" and an empty curve all count as no points, so callers need
    // no separate checks.
    EXPECT_EQ(mask::uploadedCurvePointCount(nullptr), 0);
    EXPECT_EQ(mask::uploadedCurvePointCount(&none), 0);
    EXPECT_EQ(mask::uploadedCurvePointCount(&empty), 0);
    // At most 32 points are uploaded; of these 40 the last 8 are not counted.
    EXPECT_EQ(mask::uploadedCurvePointCount(&forty), 32);
}

}  // namespace
}  // namespace orvane
