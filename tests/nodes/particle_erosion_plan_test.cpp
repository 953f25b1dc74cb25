// How the particle erosion node lays out its passes and particle counts:
// plain arithmetic, no GL.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nodes/particle_erosion_node.h"

namespace orvane {
namespace {

TEST(ParticleErosionPlan, PassFactorsRunCoarseToFineAndStopBelowOne) {
    struct Case {
        float scale, reduction;
        int passes;
        std::vector<int> want;
    };
    const Case cases[] = {
        {8, 2, 5, {8, 4, 2, 1}},  // the fifth factor 0.5 ends the list
        {3, 2, 3, {3, 1}},        // 1.5 truncates to 1, 0.75 ends it
        {4, 1, 3, {4, 4, 4}},     // the compute fallback reduction 1
        {1, 2, 1, {1}},
        {1, 1.5f, 4, {1}},
        {32, 2, 8, {32, 16, 8, 4, 2, 1}},
        {5, 1.25f, 3, {5, 4, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParticleErosionNode::passFactors(c.scale, c.reduction, c.passes), c.want)
            << c.scale << " / " << c.reduction << " x " << c.passes;
}

TEST(ParticleErosionPlan, ParticleCountsScaleWithAreaAndCapPerDispatch) {
    struct Case {
        int w, h;
        float rain;
        int iterations, wantParticles, wantIterations;
    };
    const Case cases[] = {
        {1024, 1024, 1.0f, 100, 1048, 100},
        {512, 512, 1.0f, 100, 262, 100},  // a pass at factor 2
        {20000, 1000, 1.0f, 100, 16384, static_cast<int>(std::ceil(20000.0 * 100 / 16384))},
        {10, 10, 1.0f, 7, 1, 7},        // never below one particle
        {1024, 1024, 0.0f, 5, 1, 5},    // no rain still sends one
        {1024, 1024, 0.5f, 5, 524, 5},
        {16384, 1000, 1.0f, 3, 16384, 3},
    };
    for (const auto& c : cases) {
        const auto plan = ParticleErosionNode::planPass(c.w, c.h, c.rain, c.iterations);
        EXPECT_EQ(plan.particles, c.wantParticles) << c.w << "x" << c.h;
        EXPECT_EQ(plan.iterations, c.wantIterations) << c.w << "x" << c.h;
    }
}

TEST(ParticleErosionPlan, DeclarationsAndNewNodeValues) {
    const ParticleErosionNode n;
    const ParamMap defaults = n.defaultParams();
    const auto descs = n.paramDescs();
    ASSERT_EQ(descs.size(), 15u);
    EXPECT_EQ(descs[0].key, "Scale");
    EXPECT_EQ(descs[0].label, "Simulation Scale");
    EXPECT_EQ(descs[6].label, "Gravity");
    // New nodes get 0.2 friction although the declaration says 0.1.
    EXPECT_FLOAT_EQ(defaults.at("Friction"), 0.2f);
    for (const ParamDesc& d : descs) {
        ASSERT_EQ(defaults.count(d.key), 1u) << d.key;
        if (d.key != "Friction") {
            EXPECT_FLOAT_EQ(defaults.at(d.key), d.defaultValue) << d.key;
        }
    }
    const auto pins = n.pins();
    ASSERT_EQ(pins.size(), 7u);
    EXPECT_EQ(pins[1].name, "Hardness");
    EXPECT_EQ(pins[6].name, "Sediment");
}

}  // namespace
}  // namespace orvane
