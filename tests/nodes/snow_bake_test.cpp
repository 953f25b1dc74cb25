// The Snow node's CPU parts: the movement curve and its lookup table, the
// deep-snow ordinal and the terrain and frost bake. No GL.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "nodes/snow_node.h"
#include "worldpainter/wp_types.h"

namespace orvane {
namespace {

ByteBuffer bytes(std::vector<uint8_t> v) { return std::make_shared<const std::vector<uint8_t>>(std::move(v)); }

// The movement curve's values as its definition gives them: the first 32
// points count, the end values hold beyond the ends unclamped, values between
// points are clamped to [0, 1], the curve passes through its points, and the
// fallback is the straight line through (0, 0) and (1, 1).
TEST(SnowCurve, MovementCurveValues) {
    const Curve line{{0, 0}, {1, 1}};
    const Curve bent{{0, 0}, {0.35f, 0.15f}, {0.7f, 0.85f}, {1, 1}};
    const Curve wild{{0.2f, -0.5f}, {0.5f, 2.0f}, {0.8f, 1.5f}};
    const Curve single{{0.3f, 0.6f}};
    Curve many;  // 40 points: only the first 32 (all at 0.25) count
    for (int i = 0; i < 40; ++i) many.push_back({i / 39.0f, i < 32 ? 0.25f : 0.9f});
    const struct {
        const char* what;
        const Curve* curve;
        float x, want;
    } cases[] = {
        {"straight line", &line, 0.25f, 0.25f},
        {"straight line", &line, 0.7f, 0.7f},
        {"through a point", &bent, 0.35f, 0.15f},
        {"through a point", &bent, 0.7f, 0.85f},
        {"beyond the end", &bent, 2.0f, 1.0f},
        {"before the first point: not clamped", &wild, 0.0f, -0.5f},
        {"at the first point: not clamped", &wild, 0.2f, -0.5f},
        {"just inside, below 0: clamped", &wild, 0.21f, 0.0f},
        {"at a point above 1: clamped", &wild, 0.5f, 1.0f},
        {"between points above 1: clamped", &wild, 0.6f, 1.0f},
        {"at the last point: not clamped", &wild, 0.8f, 1.5f},
        {"beyond the end: not clamped", &wild, 0.9f, 1.5f},
        {"one point, before it", &single, -1.0f, 0.6f},
        {"one point, after it", &single, 0.9f, 0.6f},
        {"40 points, past the 32nd", &many, 0.9f, 0.25f},
        {"40 points, past the 32nd", &many, 0.99f, 0.25f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SnowNode::evaluateMovementCurve(*c.curve, c.x), c.want, 1e-5f) << c.what << " at " << c.x;
    // Rising points give a rising curve that stays between its neighbours.
    float last = 0.15f;
    for (float x = 0.36f; x < 0.7f; x += 0.02f) {
        const float v = SnowNode::evaluateMovementCurve(bent, x);
        EXPECT_GE(v, last) << x;
        EXPECT_LE(v, 0.85f) << x;
        last = v;
    }
    for (float v : SnowNode::movementTable(single, 35)) EXPECT_FLOAT_EQ(v, 0.6f);
}

TEST(SnowCurve, TableIsIndexedBySlopeAndValuedByAngle) {
    // The fallback curve (the diagonal) over the angle: entry i at the angle
    // of slope t * tan 35 relative to 35 degrees.
    const auto table = SnowNode::movementTable({}, 35.0f);
    ASSERT_EQ(table.size(), 256u);
    const float tanMax = std::tan(35.0f * 3.1415927f / 180.0f);
    for (int i : {0, 1, 64, 128, 200, 255}) {
        const float t = i / 255.0f;
        const float want = std::atan(t * tanMax) * 180.0f / 3.1415927f / 35.0f;
        EXPECT_NEAR(table[i], want, 1e-5f) << i;
    }
    EXPECT_NEAR(table[255], 1.0f, 1e-5f);
}

TEST(SnowBake, DeepSnowAndFrostUnderTheMask) {
    const std::vector<TerrainTypeInfo> types{{"Grass", "GRASS", 0, 0}, {"Deep Snow", "DEEP_SNOW", 7, 0},
                                             {"Other", "DEEP_SNOW", 9, 0}};
    EXPECT_EQ(SnowNode::deepSnowOrdinal(&types), 7);
    EXPECT_EQ(SnowNode::deepSnowOrdinal(nullptr), -1);
    const std::vector<TerrainTypeInfo> none{{"Grass", "GRASS", 0, 0}};
    EXPECT_EQ(SnowNode::deepSnowOrdinal(&none), -1);

    // 3 x 2 world: mask above 0 on cells 1, 2, 4 (cell 4 is outside the map).
    const std::vector<float> mask{0.0f, 0.2f, 1.0f, -1.0f, 0.9f, 0.0f};
    const ByteBuffer terrain = bytes({1, 2, 3, 4, 255, 5});
    const ByteBuffer frost = bytes({0, 0, 1, 0, 255, 0});

    auto b = SnowNode::bake(mask, terrain, frost, 7, 3, 2);
    EXPECT_EQ(*b.textures, (std::vector<uint8_t>{1, 7, 7, 4, 255, 5}));
    EXPECT_EQ(*b.frost, (std::vector<uint8_t>{0, 1, 1, 0, 255, 0}));
    EXPECT_EQ(*terrain, (std::vector<uint8_t>{1, 2, 3, 4, 255, 5}));  // copies, the input is untouched

    // No deep snow (or an ordinal beyond a byte): terrain passes through as
    // the same vector, frost is still written.
    for (int ordinal : {-1, 256}) {
        b = SnowNode::bake(mask, terrain, frost, ordinal, 3, 2);
        EXPECT_EQ(b.textures, terrain);
        EXPECT_EQ(*b.frost, (std::vector<uint8_t>{0, 1, 1, 0, 255, 0}));
    }
    // Maps of another size pass through; null maps stay null.
    const ByteBuffer small = bytes({1, 2});
    b = SnowNode::bake(mask, small, small, 7, 3, 2);
    EXPECT_EQ(b.textures, small);
    EXPECT_EQ(b.frost, small);
    b = SnowNode::bake(mask, nullptr, nullptr, 7, 3, 2);
    EXPECT_EQ(b.textures, nullptr);
    EXPECT_EQ(b.frost, nullptr);
    // A mask of the wrong size sets nothing.
    b = SnowNode::bake({1.0f}, terrain, frost, 7, 3, 2);
    EXPECT_EQ(b.textures, nullptr);
    EXPECT_EQ(b.frost, nullptr);
}

// A new node runs with what its panel shows: every declared value has its
// key ("Steps" included), so showing the panel changes nothing.
TEST(SnowDeclarations, NewNodesGetEveryDeclaredValue) {
    const SnowNode n;
    const ParamMap defaults = n.defaultParams();
    EXPECT_EQ(defaults.count("Movement Curve"), 0u);
    const auto descs = n.paramDescs();
    ASSERT_EQ(descs.size(), 16u);
    for (const ParamDesc& d : descs) {
        if (d.kind == ParamCurve) continue;
        ASSERT_EQ(defaults.count(d.key), 1u) << d.key;
        EXPECT_FLOAT_EQ(defaults.at(d.key), d.defaultValue) << d.key;
    }
    EXPECT_FLOAT_EQ(defaults.at("Steps"), 10.0f);
    EXPECT_EQ(descs[3].label, "Stable Angle");
    EXPECT_EQ(descs[15].options, (std::vector<std::string>{"Full", "1/2", "1/4", "1/8"}));
}

}  // namespace
}  // namespace orvane
