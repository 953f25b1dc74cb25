// The small decisions of the WorldPainter flows and the dialogs: when
// progress is shown, when quitting asks first, when the range warning shows,
// and which block mesher builds how many levels.
#include "app/wp_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

TEST(WpRules, UploadProgressEvery16thTileAndTheLast) {
    std::vector<int> shown;
    for (int c = 1; c <= 40; ++c)
        if (uploadProgressDue(c, 40)) shown.push_back(c);
    EXPECT_EQ(shown, (std::vector<int>{16, 32, 40}));
    EXPECT_TRUE(uploadProgressDue(1, 1));
}

TEST(WpRules, DownloadProgressOnFirstEvery16thAndLastNeverTwice) {
    std::vector<int> shown;
    int last = -1;
    for (int c = 1; c <= 1000; ++c)
        for (int poll = 0; poll < 2; ++poll)  // two polls see the same count
            if (downloadProgressDue(c, 1000, last)) {
                shown.push_back(c);
                last = c;
            }
    ASSERT_EQ(shown.size(), 1u + 62u + 1u);
    EXPECT_EQ(shown.front(), 1);
    EXPECT_EQ(shown[1], 16);
    EXPECT_EQ(shown[shown.size() - 2], 992);
    EXPECT_EQ(shown.back(), 1000);
    EXPECT_FALSE(downloadProgressDue(0, 0, -1));  // no total announced yet
}

TEST(WpRules, QuitAsksOnlyWithAReadyWorldABaselineAndAChange) {
    struct Case {
        bool ready, standalone, baseline, h, t, f;
        QuitDecision want;
    };
    const Case cases[] = {
        {true, false, true, false, false, false, QuitDecision::Close},
        {true, false, true, true, false, false, QuitDecision::Ask},
        {true, false, true, false, true, false, QuitDecision::Ask},
        {true, false, true, false, false, true, QuitDecision::Ask},
        {true, true, true, true, true, true, QuitDecision::Close},    // standalone
        {false, false, true, true, true, true, QuitDecision::Close},  // not ready yet
        {true, false, false, true, true, true, QuitDecision::Close},  // no baseline
    };
    for (const Case& c : cases)
        EXPECT_EQ(decideQuit(c.ready, c.standalone, c.baseline, c.h, c.t, c.f), c.want)
            << c.ready << c.standalone << c.baseline << c.h << c.t << c.f;
}

TEST(WpRules, RangeWarningOnlyForHeightsOutsideAValidDimension) {
    EXPECT_TRUE(rangeWarningNeeded(true, false, true, -64, 319, 0.0f, 400.0f));
    EXPECT_TRUE(rangeWarningNeeded(true, false, true, -64, 319, -65.0f, 10.0f));
    EXPECT_FALSE(rangeWarningNeeded(true, false, true, -64, 319, -64.0f, 319.0f));
    EXPECT_FALSE(rangeWarningNeeded(false, false, true, -64, 319, 0.0f, 400.0f));  // heightmap unticked
    EXPECT_FALSE(rangeWarningNeeded(true, true, true, -64, 319, 0.0f, 400.0f));    // standalone
    EXPECT_FALSE(rangeWarningNeeded(true, false, false, -64, 319, 0.0f, 400.0f));  // no range yet
    EXPECT_FALSE(rangeWarningNeeded(true, false, true, 100, 100, 0.0f, 400.0f));   // empty dimension
}

TEST(WpRules, VoxelPlanLevelsMergeAndBudget) {
    struct Case {
        int build;
        bool ready;
        int w, h;
        bool gpu;
        int levels;
        bool merge;
    };
    const Case cases[] = {
        {1, true, 256, 4096, true, 1, true},
        {1, true, 1024, 1024, true, 4, false},
        {1, true, 600, 2048, true, 3, false},
        {0, true, 1024, 1024, false, 4, false},  // CPU chosen in the settings
        {1, false, 511, 511, false, 1, false},   // GPU mesher not ready
    };
    for (const Case& c : cases) {
        const VoxelPlan p = planVoxelBuild(c.build, c.ready, c.w, c.h);
        EXPECT_EQ(p.gpu, c.gpu) << c.w << "x" << c.h;
        EXPECT_EQ(p.levels, c.levels) << c.w << "x" << c.h;
        EXPECT_EQ(p.merge, c.merge) << c.w << "x" << c.h;
    }
    EXPECT_EQ(voxelVramBudget(128 << 20), 256ull << 20);
    EXPECT_EQ(voxelVramBudget(0), 512ull << 20);
}

}  // namespace
}  // namespace orvane
