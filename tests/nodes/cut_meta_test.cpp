// Cut node declarations and its slope value: no GL.
#include <gtest/gtest.h>

#include "nodes/cut_node.h"

namespace orvane {
namespace {

// Fixes the names, pins, defaults and ranges that a Cut node declares, without needing a GL
// context.
TEST(CutMeta, Declarations) {
    const CutNode n;
    EXPECT_EQ(n.displayName(), "Cut");
    EXPECT_EQ(n.typeId(), 3);
    EXPECT_EQ(n.category(), CategoryModifiers);
    EXPECT_EQ(n.outputType(), PinHeight);
    EXPECT_TRUE(n.hiddenParams({}).empty());
    const auto pins = n.pins();
    // Stops before the indexing below if the pin count is off.
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins[0].name, "In");
    EXPECT_EQ(pins[1].name, "Mask");
    EXPECT_EQ(pins[1].dataType, PinMask);
    EXPECT_EQ(pins[2].name, "Out");
    EXPECT_EQ(pins[2].kind, PinOutput);
    const auto descs = n.paramDescs();
    ASSERT_EQ(descs.size(), 3u);
    const ParamMap defaults = n.defaultParams();
    EXPECT_EQ(defaults, (ParamMap{{"Radius", 15}, {"Angle", 40}, {"Filter Strength", 0.5f}}));
    const char* keys[] = {"Radius", "Angle", "Filter Strength"};
    // Angle ends at 89 because the tangent grows without bound toward 90 degrees.
    const float ranges[][2] = {{1, 100}, {1, 89}, {0, 1}};
    // Each description must agree with the default map as well, so the two cannot drift apart.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(descs[i].key, keys[i]);
        EXPECT_EQ(descs[i].kind, ParamFloat);
        EXPECT_FLOAT_EQ(descs[i].minValue, ranges[i][0]);
        EXPECT_FLOAT_EQ(descs[i].maxValue, ranges[i][1]);
        EXPECT_FLOAT_EQ(defaults.at(keys[i]), descs[i].defaultValue);
    }
}

// The slope is the tangent of the angle in degrees, as height gained per texel: 45 gives 1, and
// the upper limit of 89 gives about 57.29.
TEST(CutMeta, SlopeOfTheAngle) {
    EXPECT_FLOAT_EQ(cutSlopeForAngle(45.0f), 1.0f);
    EXPECT_NEAR(cutSlopeForAngle(89.0f), 57.29f, 0.01f);
    EXPECT_NEAR(cutSlopeForAngle(40.0f), 0.8391f, 1e-4f);
}

}  // namespace
}  // namespace orvane
