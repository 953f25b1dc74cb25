// Node declarations, cache keys and parameter lookups: no GL needed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "nodes/base_height_node.h"
#include "nodes/input_node.h"
#include "nodes/node_common.h"

namespace orvane {
namespace {

TEST(NodeParams, LookupsUseTheFallbackAndClampCounts) {
    // Values chosen to be awkward as ints: fractions of either sign, magnitudes far beyond int,
    // and NaN.
    const ParamMap p{{"Iterations", 12.7f}, {"Big", 3e12f}, {"Neg", -3e12f}, {"Nan", std::nanf("")},
                     {"Radius", -2.9f}};
    EXPECT_FLOAT_EQ(getFloatParam(p, "Iterations", 1.0f), 12.7f);
    EXPECT_FLOAT_EQ(getFloatParam(p, "iterations", 1.0f), 1.0f);  // case matters
    EXPECT_FLOAT_EQ(getFloatParam(&p, "Missing", 4.5f), 4.5f);
    // A null map acts like an empty one; the cast makes the argument a ParamMap pointer.
    EXPECT_FLOAT_EQ(getFloatParam(static_cast<const ParamMap*>(nullptr), "Iterations", 4.5f), 4.5f);

    struct Case {
        const char* key;
        int fallback, lo, hi, want;
    };
    // The range must be applied before the conversion, since casting 3e12 to int is undefined in
    // C++. The range binds stored values only: a missing key returns 7 although the upper bound is
    // 3.
    const Case cases[] = {
        {"Iterations", 5, 1, 100, 12},  // truncation
        {"Iterations", 5, 1, 10, 10},   // clamped to the declared range
        {"Big", 5, 0, 1000, 1000},      // far beyond int: no overflow
        {"Neg", 5, 0, 1000, 0},
        {"Nan", 5, 0, 1000, 5},
        {"Radius", 5, -10, 10, -2},  // toward zero
        {"Missing", 7, 0, 3, 7},     // the fallback as given
    };
    for (const auto& c : cases)
        EXPECT_EQ(getIntParam(p, c.key, c.fallback, c.lo, c.hi), c.want) << c.key << " " << c.hi;
    EXPECT_FLOAT_EQ(getClampedFloatParam(&p, "Big", 1.0f, 0.0f, 2.0f), 2.0f);
    // NaN compares false with both bounds, so a plain clamp would let it through; the fallback is
    // wanted instead.
    EXPECT_FLOAT_EQ(getClampedFloatParam(&p, "Nan", 1.0f, 0.0f, 2.0f), 1.0f);
}

TEST(NodeDeclarations, DefaultsMatchTheirDeclarations) {
    const BaseHeightNode mountain;
    const InputNode input;
    const INode* nodes[] = {&mountain, &input};
    for (const INode* n : nodes) {
        const ParamMap defaults = n->defaultParams();
        for (const ParamDesc& d : n->paramDescs()) {
            // File and curve parameters have no float value, so they must not appear in the
            // default map at all.
            if (d.kind == ParamFile || d.kind == ParamCurve) {
                EXPECT_EQ(defaults.count(d.key), 0u) << d.key;
                continue;
            }
            // Fatal on purpose: at() below would throw for a key that is absent.
            ASSERT_EQ(defaults.count(d.key), 1u) << n->displayName() << " " << d.key;
            EXPECT_FLOAT_EQ(defaults.at(d.key), d.defaultValue) << d.key;
        }
        const auto pins = n->pins();
        ASSERT_EQ(pins.size(), 1u);
        EXPECT_EQ(pins[0].kind, PinOutput);
        EXPECT_EQ(pins[0].dataType, PinHeight);
        EXPECT_EQ(pins[0].name, "Terrain");
        EXPECT_EQ(n->category(), CategorySources);
        EXPECT_EQ(n->outputType(), PinHeight);
    }
    EXPECT_EQ(mountain.displayName(), "Mountain");
    EXPECT_EQ(mountain.typeId(), 1);
    EXPECT_TRUE(mountain.showInAddMenu());
    EXPECT_TRUE(mountain.isDeletable());
    EXPECT_EQ(input.displayName(), "Input");
    EXPECT_EQ(input.typeId(), 9);
    EXPECT_FALSE(input.showInAddMenu());
    EXPECT_FALSE(input.isDeletable());
    const auto descs = input.paramDescs();
    // Stops the test before descs[0] and descs[1] are read from a shorter list.
    ASSERT_EQ(descs.size(), 5u);
    EXPECT_EQ(descs[0].options, (std::vector<std::string>{"WorldPainter", "Heightmap"}));
    EXPECT_EQ(descs[1].fileFilter, "png");
}

// A missing Source counts as 0, and 0.9 is cut down to 0, not rounded to 1. The lists are compared
// as vectors, so the order of the hidden names matters too.
TEST(NodeDeclarations, InputHidesImageSettingsForTheWorldSource) {
    const InputNode input;
    const std::vector<std::string> all = {"File", "Size X", "Size Z", "Height Scale"};
    EXPECT_EQ(input.hiddenParams({}), all);
    EXPECT_EQ(input.hiddenParams({{"Source", 0}}), all);
    EXPECT_EQ(input.hiddenParams({{"Source", 0.9f}}), all);
    EXPECT_TRUE(input.hiddenParams({{"Source", 1}}).empty());
}

// The two stream hashes differ only in their lowest bit, and that alone must change the key;
// otherwise a cached result could be taken for a different set of points.
TEST(NodeCacheKeys, MountainKeyFollowsThePointStream) {
    const BaseHeightNode mountain;
    const ParamMap p = mountain.defaultParams();
    const uint64_t base = defaultNodeHash(1, p, {}, {}, {});
    const uint64_t a = mountain.hash(p, {}, {}, {}, 0x1122334455667788ull);
    const uint64_t b = mountain.hash(p, {}, {}, {}, 0x1122334455667789ull);
    EXPECT_NE(a, b);
    EXPECT_NE(a, base);
    // The stream hash is fed least significant byte first after the default key.
    uint64_t h = base;
    // Repeats the FNV-1a step, xor and then multiply, for each byte: 0x88 goes in first and 0x11
    // last. The unsigned product wraps modulo 2^64, which the hash relies on.
    for (int i = 0; i < 8; ++i) {
        h ^= (0x1122334455667788ull >> (8 * i)) & 0xff;
        h *= 0x100000001b3ull;
    }
    EXPECT_EQ(a, h);
    // Input keeps the default key, which ignores the stream.
    const InputNode input;
    // Only the last argument differs between the calls, so equal keys show that Input leaves the
    // stream out.
    EXPECT_EQ(input.hash(p, {}, {}, {}, 1), input.hash(p, {}, {}, {}, 2));
}

}  // namespace
}  // namespace orvane
