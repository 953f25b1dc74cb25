// The Terrain node's material ranges and painting: plain CPU code.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nodes/terrain_node.h"

namespace orvane {
namespace {

std::vector<uint8_t> paintWith(const ParamMap& params, const std::vector<float>& mask,
                               std::vector<uint8_t> terrain = {}) {
    if (terrain.empty()) terrain.assign(mask.size(), 9);
    return TerrainNode::paint(terrain, &mask, TerrainNode::materialRanges(params));
}

TEST(TerrainMaterials, DefaultsPaintEveryValidCell) {
    const TerrainNode node;
    const auto ranges = TerrainNode::materialRanges(node.defaultParams());
    ASSERT_EQ(ranges.size(), 1u);
    const std::vector<uint8_t> terrain{3, 255, 7, 255};
    std::size_t kept = 99;
    EXPECT_EQ(TerrainNode::paint(terrain, nullptr, ranges, &kept), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(kept, 0u);  // every valid cell took the material
    // No count at all: one material.
    EXPECT_EQ(TerrainNode::materialRanges({}).size(), 1u);
}

TEST(TerrainMaterials, RangesAreConsecutiveAndTheLastIsClosed) {
    const ParamMap two{{"MaterialCount", 2}, {"Mat0_Min", 0},      {"Mat0_Max", 0.5f},
                       {"Mat0_Terrain", 1},  {"Mat1_Max", 1},      {"Mat1_Terrain", 2}};
    EXPECT_EQ(paintWith(two, {0.0f, 0.25f, 0.5f, 0.99f, 1.0f, 1.01f, -0.01f, std::nanf("")}),
              (std::vector<uint8_t>{1, 1, 2, 2, 2, 9, 9, 9}));

    // Max below min: material 0 matches nothing; material 1 starts at its max.
    const ParamMap inverted{{"MaterialCount", 2}, {"Mat0_Min", 0.6f}, {"Mat0_Max", 0.3f},
                            {"Mat0_Terrain", 1},  {"Mat1_Max", 1},    {"Mat1_Terrain", 2}};
    EXPECT_EQ(paintWith(inverted, {0.1f, 0.3f, 0.65f, 1.0f}), (std::vector<uint8_t>{9, 2, 2, 2}));

    // An ordinal that is no byte matches but changes nothing, and stops the walk.
    const ParamMap bad{{"MaterialCount", 2}, {"Mat0_Max", 0.5f}, {"Mat0_Terrain", 300},
                       {"Mat1_Max", 1},      {"Mat1_Terrain", -1}};
    EXPECT_EQ(paintWith(bad, {0.2f, 0.7f}), (std::vector<uint8_t>{9, 9}));
    const ParamMap overlap{{"MaterialCount", 2}, {"Mat0_Min", 0}, {"Mat0_Max", 0.5f}, {"Mat0_Terrain", 300},
                           {"Mat1_Max", 1}, {"Mat1_Terrain", 4}};
    EXPECT_EQ(paintWith(overlap, {0.2f, 0.5f}), (std::vector<uint8_t>{9, 4}));

    // The cells left as they came are counted (cells of 255 are no terrain):
    // no match, a match that is no byte, a mask too short.
    const std::vector<float> mask{0.2f, 0.7f, 1.5f};
    const std::vector<uint8_t> terrain{9, 9, 9, 255};
    std::size_t kept = 0;
    TerrainNode::paint(terrain, &mask, TerrainNode::materialRanges(bad), &kept);
    EXPECT_EQ(kept, 3u);
    TerrainNode::paint(terrain, &mask, TerrainNode::materialRanges(overlap), &kept);
    EXPECT_EQ(kept, 2u);
}

TEST(TerrainMaterials, CountIsLimitedAndMissingKeysTakeTheirDefaults) {
    ParamMap many{{"MaterialCount", 20}};
    for (int i = 0; i < 20; ++i) {
        many["Mat" + std::to_string(i) + "_Max"] = (i + 1) / 20.0f;
        many["Mat" + std::to_string(i) + "_Terrain"] = static_cast<float>(i);
    }
    const auto ranges = TerrainNode::materialRanges(many);
    ASSERT_EQ(ranges.size(), 16u);
    EXPECT_FLOAT_EQ(ranges[15].lower, 0.75f);
    EXPECT_FLOAT_EQ(ranges[15].upper, 0.8f);
    EXPECT_EQ(paintWith(many, {0.79f, 0.95f}), (std::vector<uint8_t>{15, 9}));  // material 17 is beyond 16

    for (float count : {0.0f, -3.0f}) EXPECT_TRUE(TerrainNode::materialRanges({{"MaterialCount", count}}).empty());

    // Absent bounds: upper 1 and ordinal 0, but a lower bound read from an
    // absent previous maximum is 0.
    const auto bare = TerrainNode::materialRanges({{"MaterialCount", 2}});
    ASSERT_EQ(bare.size(), 2u);
    EXPECT_FLOAT_EQ(bare[0].lower, 0.0f);
    EXPECT_FLOAT_EQ(bare[0].upper, 1.0f);
    EXPECT_FLOAT_EQ(bare[1].lower, 0.0f);
    EXPECT_EQ(bare[1].terrain, 0);
}

TEST(TerrainMaterials, AShortMaskIsNotReadPastItsEnd) {
    const std::vector<float> shortMask{0.5f};
    const std::vector<uint8_t> terrain{5, 5, 5};
    EXPECT_EQ(TerrainNode::paint(terrain, &shortMask, TerrainNode::materialRanges({})),
              (std::vector<uint8_t>{0, 5, 5}));
}

}  // namespace
}  // namespace orvane
