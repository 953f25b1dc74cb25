// Terracing node declarations and uniform values: no GL.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "nodes/terracing_node.h"

namespace orvane {
namespace {

// Pins down what the Terracing node declares about itself and how its parameter map becomes
// uniform values, without a GL context. The first test checks pins, parameter descriptions and
// defaults, which must agree key by key. The second feeds missing, out-of-range and NaN values to
// the conversion.
TEST(TerracingMeta, Declarations) {
    const TerracingNode n;
    EXPECT_EQ(n.displayName(), "Terracing");
    EXPECT_EQ(n.typeId(), 8);
    EXPECT_EQ(n.category(), CategoryModifiers);
    EXPECT_EQ(n.outputType(), PinHeight);
    const auto pins = n.pins();
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins[2].name, "Displacement");
    EXPECT_EQ(pins[2].dataType, PinMask);
    EXPECT_EQ(pins[3].name, "Out");
    const auto descs = n.paramDescs();
    ASSERT_EQ(descs.size(), 10u);
    EXPECT_EQ(descs[3].key, "Levels");
    EXPECT_EQ(descs[3].kind, ParamInt);
    EXPECT_EQ(descs[8].key, "Tilt Angle");
    EXPECT_EQ(descs[8].label, "Angle");
    EXPECT_EQ(descs[8].group, "Tilt");
    EXPECT_EQ(descs[9].label, "Direction");
    const ParamMap defaults = n.defaultParams();
    EXPECT_EQ(defaults.size(), 10u);
    // at() throws for an absent key, so this also proves that every described parameter has a
    // default.
    for (const ParamDesc& d : descs) EXPECT_FLOAT_EQ(defaults.at(d.key), d.defaultValue) << d.key;
    EXPECT_FLOAT_EQ(defaults.at("Displacement Strength"), 0.5f);
}

TEST(TerracingMeta, UniformValues) {
    // Missing keys: the defaults, except Smoothing 0 and Displacement Strength 10.
    const TerracingUniforms none = TerracingUniforms::fromParams(nullptr);
    EXPECT_FLOAT_EQ(none.heightStep, 10.0f);
    EXPECT_FLOAT_EQ(none.strength, 0.5f);
    EXPECT_EQ(none.levels, 5);
    EXPECT_EQ(none.seed, 12345u);
    EXPECT_FLOAT_EQ(none.smoothing, 0.0f);
    EXPECT_FLOAT_EQ(none.displacementStrength, 10.0f);

    struct Case {
        ParamMap params;
        float step, strength;
        int levels;
        unsigned seed;
    };
    // Values are held to their range, and fractions are cut: Levels 3.7 becomes 3 and Seed 7.9
    // becomes 7. Seed -2 wraps to 2^32 - 2, while 1e20 stops at INT_MAX. NaN takes the default.
    // The limits must apply before the cast, because converting a float that does not fit an int
    // is undefined in C++.
    const Case cases[] = {
        {{{"Height Step", -5}, {"Strength", 2}, {"Levels", 0}, {"Seed", 7.9f}}, 0, 1, 1, 7},
        {{{"Height Step", 3}, {"Strength", -1}, {"Levels", 3.7f}, {"Seed", -2}}, 3, 0, 3, 0xFFFFFFFEu},
        {{{"Levels", 1e12f}, {"Seed", 1e20f}}, 10, 0.5f, 16, static_cast<unsigned>(INT_MAX)},
        {{{"Levels", std::nanf("")}, {"Seed", std::nanf("")}}, 10, 0.5f, 5, 12345},
    };
    for (const Case& c : cases) {
        const TerracingUniforms u = TerracingUniforms::fromParams(&c.params);
        EXPECT_FLOAT_EQ(u.heightStep, c.step);
        EXPECT_FLOAT_EQ(u.strength, c.strength);
        EXPECT_EQ(u.levels, c.levels);
        EXPECT_EQ(u.seed, c.seed);
    }
}

}  // namespace
}  // namespace orvane
