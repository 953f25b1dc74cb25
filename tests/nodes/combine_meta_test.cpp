// Combine node declarations, modes and hidden parameters: no GL.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nodes/combine_node.h"

namespace orvane {
namespace {

using Keys = std::vector<std::string>;

// Pins the names, ids, order and ranges that a Combine node declares. outputType() is the declared
// default; in a graph the output can still be re-typed to Mask.
TEST(CombineMeta, Declarations) {
    const CombineNode n;
    EXPECT_EQ(n.displayName(), "Combine");
    EXPECT_EQ(n.typeId(), 200);
    EXPECT_EQ(n.category(), CategoryMerge);
    EXPECT_EQ(n.outputType(), PinHeight);
    const auto pins = n.pins();
    // A wrong count must stop the test here, because the lines below index into the vector.
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins[0].name, "A");
    EXPECT_EQ(pins[1].name, "B");
    EXPECT_EQ(pins[2].name, "Mask");
    EXPECT_EQ(pins[2].dataType, PinMask);
    EXPECT_EQ(pins[3].name, "out");  // lower case
    EXPECT_EQ(pins[3].kind, PinOutput);
    const auto descs = n.paramDescs();
    ASSERT_EQ(descs.size(), 9u);
    EXPECT_EQ(descs[0].options, (Keys{"Blend", "Add", "Subtract", "Min", "Max", "Multiply", "Transpose"}));
    EXPECT_EQ(descs[6].key, "Medium Radius");
    EXPECT_FLOAT_EQ(descs[6].minValue, 2.0f);
    EXPECT_FLOAT_EQ(descs[8].minValue, -10.0f);
    const ParamMap defaults = n.defaultParams();
    EXPECT_EQ(defaults.size(), 9u);
    for (const ParamDesc& d : descs) EXPECT_FLOAT_EQ(defaults.at(d.key), d.defaultValue) << d.key;
}

TEST(CombineMeta, ModesAndHiddenParameters) {
    struct Mode {
        float value;
        int mode;
    };
    // Values truncate toward zero, so 2.9 gives 2 and -0.5 gives 0, while 7 lies past the last
    // mode and gives -1. 1e30 and NaN have no int value, so they must be turned away before a
    // conversion.
    for (const Mode& m : {Mode{0, 0}, Mode{2.9f, 2}, Mode{6.99f, 6}, Mode{-0.5f, 0}, Mode{7, -1}, Mode{-1, -1},
                          Mode{1e30f, -1}, Mode{std::nanf(""), -1}})
        EXPECT_EQ(CombineNode::modeOf(m.value), m.mode) << m.value;

    const CombineNode n;
    const Keys transpose = {"Detail Mix Fine", "Detail Mix Medium", "Detail Mix Coarse", "Fine Radius",
                            "Medium Radius", "Blur Iterations", "Threshold"};
    // Order counts in these comparisons: "Blend Factor" comes first, followed by the transpose
    // keys.
    Keys notBlend = {"Blend Factor"};
    notBlend.insert(notBlend.end(), transpose.begin(), transpose.end());
    // A map without "Mode" behaves as Blend, which leaves "Blend Factor" visible.
    EXPECT_EQ(n.hiddenParams({}), transpose);
    EXPECT_EQ(n.hiddenParams({{"Mode", 0}}), transpose);
    EXPECT_EQ(n.hiddenParams({{"Mode", 2.9f}}), notBlend);
    EXPECT_EQ(n.hiddenParams({{"Mode", 6}}), Keys{"Blend Factor"});
    EXPECT_EQ(n.hiddenParams({{"Mode", 6.5f}}), Keys{"Blend Factor"});
    // An unknown mode hides both groups, just as the arithmetic modes do.
    EXPECT_EQ(n.hiddenParams({{"Mode", 40}}), notBlend);
}

}  // namespace
}  // namespace orvane
