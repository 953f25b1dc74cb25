/*
 * Pins down the behaviour of TerrainEditor, from editing peaks and ridges through picking and path
 * building to rasterizing into cells, along with the free functions catmullRom, fbmNoise and
 * hash2D. Each test builds its own editor, so no state passes between tests. Ridges refer to peaks
 * by id, and ids equal insertion order in a fresh editor, which is why the tests can write literal
 * ids. Many expected values rest on the defaults of a new peak, height 400 and slope 35.
 */
#include "ui/model/terrain_editor.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace orvane {
namespace {

TEST(TerrainEditorEditing, IdsGrowAndAreNeverReused) {
    TerrainEditor ed;
    EXPECT_EQ(ed.addPeak({1, 1}), 0);
    EXPECT_EQ(ed.addPeak({2, 2}), 1);
    EXPECT_EQ(ed.addPeak({3, 3}), 2);
    ed.removePeak(1);
    // Id 1 is free again here, yet the new peak gets 3. Reusing an id could attach old references
    // to the wrong peak. The vector keeps insertion order, so index and id differ after a removal:
    // index 1 holds id 2.
    EXPECT_EQ(ed.addPeak({4, 4}), 3);
    ASSERT_EQ(ed.peaks.size(), 3u);
    EXPECT_EQ(ed.peaks[0].id, 0);
    EXPECT_EQ(ed.peaks[1].id, 2);
    EXPECT_EQ(ed.peaks[2].id, 3);
    EXPECT_FLOAT_EQ(ed.peaks[2].height, 400.0f);
    EXPECT_FLOAT_EQ(ed.peaks[2].slope, 35.0f);
    EXPECT_FALSE(ed.peaks[2].selected);
}

TEST(TerrainEditorEditing, AddRidgeRefusals) {
    struct Case {
        int a, b;
    };
    // Against the existing ridge 2-1 these are a self-loop, the same pair in both orders, and an
    // unknown peak at either end. None may change the ridge count.
    const Case refused[] = {{2, 2}, {1, 2}, {2, 1}, {1, 9}, {9, 1}};
    for (const auto& c : refused) {
        TerrainEditor ed;
        for (int i = 0; i < 3; ++i) ed.addPeak({float(i), 0});
        ed.addRidge(2, 1);
        ed.addRidge(c.a, c.b);
        EXPECT_EQ(ed.ridges.size(), 1u) << c.a << "-" << c.b;
    }
    TerrainEditor ed;
    ed.addPeak({0, 0});
    ed.addPeak({5, 0});
    ed.addRidge(0, 1);
    ASSERT_EQ(ed.ridges.size(), 1u);
    // A new ridge starts with one neutral control point in the middle, so it has control points
    // without changing height or slope. The slope test further down depends on this.
    ASSERT_EQ(ed.ridges[0].controlPoints.size(), 1u);
    EXPECT_FLOAT_EQ(ed.ridges[0].controlPoints[0].t, 0.5f);
    EXPECT_FLOAT_EQ(ed.ridges[0].controlPoints[0].heightOffset, 0.0f);
    EXPECT_FLOAT_EQ(ed.ridges[0].controlPoints[0].slopeOffset, 0.0f);
}

TEST(TerrainEditorEditing, RemovingSelectedPeakDropsItsRidgesAndSelection) {
    TerrainEditor ed;
    for (int i = 0; i < 4; ++i) ed.addPeak({float(i) * 10, 0});
    // The four ridges form a closed ring, so each peak has exactly two. Removing peak 1 must drop
    // 0-1 and 1-2 and keep 2-3 and 3-0 in their old order.
    ed.addRidge(0, 1);
    ed.addRidge(1, 2);
    ed.addRidge(2, 3);
    ed.addRidge(3, 0);
    // Selection is exclusive: selecting peak 1 has to clear the flag on peak 0 as well as set its
    // own.
    ed.selectPeak(0);
    ed.selectPeak(1);
    EXPECT_FALSE(ed.findPeak(0)->selected);
    EXPECT_TRUE(ed.findPeak(1)->selected);

    ed.removePeak(1);
    // -1 means no selection. Both selectedPeak and the per-peak flags are checked because the
    // selection is stored in both places.
    EXPECT_EQ(ed.selectedPeak, -1);
    EXPECT_EQ(ed.findPeak(1), nullptr);
    ASSERT_EQ(ed.ridges.size(), 2u);
    EXPECT_EQ(ed.ridges[0].peakA, 2);
    EXPECT_EQ(ed.ridges[0].peakB, 3);
    EXPECT_EQ(ed.ridges[1].peakA, 3);
    EXPECT_EQ(ed.ridges[1].peakB, 0);
    for (const auto& p : ed.peaks) EXPECT_FALSE(p.selected);

    ed.removeRidge(0, 3);  // either order
    ASSERT_EQ(ed.ridges.size(), 1u);
    EXPECT_EQ(ed.ridges[0].peakA, 2);
}

TEST(TerrainEditorEditing, MoveAndDragIgnoreUnknownIds) {
    TerrainEditor ed;
    ed.addPeak({1, 2});
    // No peak has id 7, so the move does nothing and the drag must not start; dragPeak stays at
    // -1, its idle value.
    ed.movePeak(7, {9, 9});
    ed.beginDrag(7);
    EXPECT_FALSE(ed.dragging);
    EXPECT_EQ(ed.dragPeak, -1);
    ed.movePeak(0, {5, 6});
    EXPECT_FLOAT_EQ(ed.peaks[0].x, 5);
    EXPECT_FLOAT_EQ(ed.peaks[0].y, 6);
    ed.beginDrag(0);
    EXPECT_TRUE(ed.dragging);
    EXPECT_EQ(ed.dragPeak, 0);
    ed.endDrag();
    EXPECT_FALSE(ed.dragging);
    EXPECT_EQ(ed.dragPeak, -1);
}

TEST(TerrainEditorPicking, PeakOnRadiusIsNotPickedAndTiesGoToTheEarlierPeak) {
    TerrainEditor ed;
    ed.addPeak({10, 0});   // 0: exactly on radius 10 from the origin
    ed.addPeak({0, -10});  // 1: likewise
    // The radius is exclusive: a distance of exactly 10 is a miss, so both peaks are rejected and
    // the result is empty.
    EXPECT_FALSE(ed.pickPeak({0, 0}, 10.0f).has_value());
    ed.addPeak({3, 4});   // 2: distance 5
    ed.addPeak({-4, 3});  // 3: distance 5, later
    ed.addPeak({0, 6});   // 4: distance 6
    // Peaks 2 and 3 are both at distance 5, from 3-4-5 triangles, so a later peak has to be
    // strictly nearer to replace an earlier one.
    auto picked = ed.pickPeak({0, 0}, 10.0f);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, 2);
    EXPECT_EQ(ed.pickPeak({0.1f, 6.0f}, 1.0f).value_or(-1), 4);
}

TEST(TerrainEditorPicking, RidgePickReportsIndexAndPosition) {
    TerrainEditor ed;
    ed.addPeak({0, 0});
    ed.addPeak({31, 0});
    ed.addPeak({0, 100});
    ed.addPeak({31, 100});
    // The far ridge at y = 100 is added first, so the expected index 1 shows that the nearest
    // ridge wins and not the first.
    ed.addRidge(2, 3);
    ed.addRidge(0, 1);
    auto pick = ed.pickRidge({10.2f, 0.5f}, 2.0f);
    ASSERT_TRUE(pick.has_value());
    EXPECT_EQ(pick->ridgeIndex, 1);
    // The reported t snaps to a sample instead of being the exact projection: x = 10.2 on a ridge
    // 31 long gives 10/31, not 10.2/31.
    EXPECT_FLOAT_EQ(pick->t, 10.0f / 31.0f);
    EXPECT_FALSE(ed.pickRidge({10.0f, 50.0f}, 2.0f).has_value());
}

TEST(TerrainEditorPaths, LoneRidgeIsAnEvenlySpacedStraightSegment) {
    TerrainEditor ed;
    ed.addPeak({10, 20});
    ed.addPeak({40, 60});
    ed.addRidge(0, 1);
    // Eleven points make ten steps, and the offset (30, 40) between the peaks divides into steps
    // of (3, 4). The count includes both ends.
    const auto path = ed.ridgePath(ed.ridges[0], 11);
    ASSERT_EQ(path.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_NEAR(path[i].x, 10.0f + 3.0f * i, 1e-4f) << i;
        EXPECT_NEAR(path[i].y, 20.0f + 4.0f * i, 1e-4f) << i;
    }
    // Amplitude 0 leaves the base curve as it is.
    const auto flat = ed.noisyRidgePath(ed.ridges[0], 11, 0.0f, 50.0f, 4);
    ASSERT_EQ(flat.size(), 11u);
    // The comparison is exact, so zero amplitude has to add nothing at all, not merely a tiny
    // offset.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(flat[i], path[i]);
}

TEST(TerrainEditorPaths, NeighbourRidgeBendsTheCurveButEndsStayOnPeaks) {
    TerrainEditor ed;
    ed.addPeak({0, 0});
    ed.addPeak({100, 0});
    ed.addPeak({100, 100});
    ed.addRidge(0, 1);
    ed.addRidge(1, 2);
    // The second argument names a ridge to leave out. Without ridge 0-1, peak 1 has just peak 2 as
    // a neighbour, the one that shapes the curve beyond that end.
    EXPECT_EQ(ed.neighbourPeaks(1, nullptr), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(ed.neighbourPeaks(1, &ed.ridges[0]), (std::vector<int32_t>{2}));
    const auto path = ed.ridgePath(ed.ridges[0], 20);
    ASSERT_EQ(path.size(), 20u);
    EXPECT_EQ(path.front(), glm::vec2(0, 0));
    EXPECT_EQ(path.back(), glm::vec2(100, 0));
    // The far end leans toward peak 2, so the inside of the curve bends away.
    EXPECT_LT(path[10].y, -0.5f);

    // The largest amplitude is four times the ridge length of 100, yet the ends must match
    // exactly, so the noise has to fade to zero at both peaks. The summed distance shows that the
    // points between them do move.
    for (float amplitude : {1.0f, 25.0f, 400.0f}) {
        const auto noisy = ed.noisyRidgePath(ed.ridges[0], 20, amplitude, 30.0f, 3);
        ASSERT_EQ(noisy.size(), 20u);
        EXPECT_EQ(noisy.front(), path.front());
        EXPECT_EQ(noisy.back(), path.back());
        float moved = 0;
        for (size_t i = 0; i < noisy.size(); ++i) moved += glm::length(noisy[i] - path[i]);
        EXPECT_GT(moved, 0.0f) << amplitude;
    }
    // A ridge whose peak is gone has no path.
    Ridge dangling{0, 9, {}};
    EXPECT_TRUE(ed.ridgePath(dangling, 10).empty());
    EXPECT_TRUE(ed.noisyRidgePath(dangling, 10, 5, 50, 4).empty());
}

TEST(TerrainEditorProfiles, HeightAndSlopeAlongARidge) {
    TerrainEditor ed;
    ed.addPeak({0, 0});
    ed.addPeak({10, 0});
    ed.peaks[1].height = 800.0f;
    ed.addRidge(0, 1);
    // This refers into ed.ridges, so adding or removing ridges below could leave it dangling.
    // Changing peak heights and slopes is fine.
    const Ridge& r = ed.ridges[0];
    for (float t : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
        EXPECT_NEAR(ed.ridgeHeightAt(r, t, 0.0f), 400.0f + 400.0f * t, 1e-3f) << t;
        // The lift is a parabola that is 0 at both ends and 1 at the middle, scaled by the third
        // argument and by 600, the mean of 400 and 800. At t = 0.25 it is 0.5 * 0.75 * 600 = 225,
        // giving 725 in all.
        const float lift = 0.5f * 4.0f * t * (1.0f - t) * 600.0f;
        EXPECT_NEAR(ed.ridgeHeightAt(r, t, 0.5f), 400.0f + 400.0f * t + lift, 1e-3f) << t;
    }
    EXPECT_NEAR(ed.ridgeHeightAt(r, 0.5f, 0.5f) - ed.ridgeHeightAt(r, 0.5f, 0.0f), 300.0f, 1e-3f);

    // Slope: clamped with control points, unclamped without.
    ed.peaks[0].slope = 95.0f;
    ed.peaks[1].slope = 95.0f;
    EXPECT_FLOAT_EQ(ed.ridgeSlopeAt(r, 0.3f), 89.0f);
    // With no control points the peak slopes pass through as they are, so 95 stays 95, while r,
    // with its neutral point, is held to the range 1 to 89.
    Ridge bare{0, 1, {}};
    EXPECT_FLOAT_EQ(ed.ridgeSlopeAt(bare, 0.3f), 95.0f);
    ed.peaks[0].slope = 0.0f;
    ed.peaks[1].slope = 0.0f;
    EXPECT_FLOAT_EQ(ed.ridgeSlopeAt(r, 0.3f), 1.0f);

    // A control point offset peaks at its own position.
    Ridge bumped{0, 1, {{0.5f, 100.0f, 0.0f}}};
    EXPECT_NEAR(ed.ridgeHeightAt(bumped, 0.5f, 0.0f), 600.0f + 100.0f, 1e-3f);
    EXPECT_NEAR(ed.ridgeHeightAt(bumped, 0.0f, 0.0f), 400.0f, 1e-3f);
    EXPECT_NEAR(ed.ridgeHeightAt(bumped, 1.0f, 0.0f), 800.0f, 1e-3f);

    // A missing peak gives fixed fallbacks: height 0 and the default slope 35.
    Ridge dangling{0, 9, {}};
    EXPECT_FLOAT_EQ(ed.ridgeHeightAt(dangling, 0.5f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(ed.ridgeSlopeAt(dangling, 0.5f), 35.0f);
}

TEST(TerrainEditorRasterize, PeakCellsUseTruncationAndSkipOutsideCells) {
    const int W = 8, H = 8;
    struct Case {
        float x, y;
        bool kept;
        int col, row;
    };
    // Rows count down from the top while y grows upward: row = H - 1 - trunc(y), so y = 3 gives 7
    // - 3 = 4. Truncation goes toward zero, so x = -0.5 still lands in column 0 while x = -1 falls
    // outside.
    const Case cases[] = {
        {-0.5f, 3.0f, true, 0, 4},  // trunc(-0.5) = 0
        {7.9f, 0.2f, true, 7, 7},
        {3.0f, 8.0f, false, 0, 0},  // y = H lies in row -1
        {8.0f, 1.0f, false, 0, 0},
        {-1.0f, 1.0f, false, 0, 0},
    };
    for (const auto& c : cases) {
        TerrainEditor ed;
        ed.addPeak({c.x, c.y});
        std::vector<glm::ivec2> cells;
        std::vector<float> heights, slopes;
        ed.rasterize(W, H, cells, heights, slopes, 10, 50, 4, 0);
        ASSERT_EQ(cells.size(), c.kept ? 1u : 0u) << c.x << "," << c.y;
        if (c.kept) {
            EXPECT_EQ(cells[0], glm::ivec2(c.col, c.row));
            EXPECT_FLOAT_EQ(heights[0], 400.0f);
            EXPECT_FLOAT_EQ(slopes[0], 35.0f);
        }
    }
}

TEST(TerrainEditorRasterize, StraightRidgeWalksItsCellsWithInterpolatedHeights) {
    TerrainEditor ed;
    ed.addPeak({2.5f, 13.5f});
    ed.addPeak({12.5f, 13.5f});
    ed.peaks[1].height = 800.0f;
    ed.addRidge(0, 1);
    // The outputs start with stale entries, so the size check also shows that rasterize replaces
    // old content instead of appending.
    std::vector<glm::ivec2> cells{{99, 99}};
    std::vector<float> heights{1.0f}, slopes{1.0f};
    ed.rasterize(16, 16, cells, heights, slopes, 0.0f, 50.0f, 4, 0.0f);

    // Ten path points at x = 2.5 + 10 i / 9 fall in columns 2 3 4 5 6 8 9 10
    // 11 12 of row 2; Bresenham fills column 7 between 6 and 8; the shared end
    // cell of consecutive segments repeats.
    const int expectedCols[] = {2, 12,                                   // peaks
                                2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9,  // ridge
                                9, 10, 10, 11, 11, 12};
    ASSERT_EQ(cells.size(), std::size(expectedCols));
    ASSERT_EQ(heights.size(), cells.size());
    ASSERT_EQ(slopes.size(), cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i], glm::ivec2(expectedCols[i], 2)) << i;
        EXPECT_FLOAT_EQ(slopes[i], 35.0f) << i;
    }
    EXPECT_FLOAT_EQ(heights[0], 400.0f);
    EXPECT_FLOAT_EQ(heights[1], 800.0f);
    EXPECT_NEAR(heights[2], 400.0f, 1e-3f);
    // Column 7 lies midway between path points 4 and 5 of 9, at t = 4.5/9 = 0.5, hence 400 + 0.5 *
    // 400 = 600.
    EXPECT_NEAR(heights[11], 600.0f, 1e-3f);  // column 7, halfway through its segment
    EXPECT_NEAR(heights.back(), 800.0f, 1e-3f);
    // The two peak cells come first, and the ridge restarts at 400 after the 800 of the second
    // peak, so the check that heights do not fall begins inside the ridge part.
    for (size_t i = 3; i < heights.size(); ++i) EXPECT_GE(heights[i], heights[i - 1] - 1e-3f);
}

TEST(TerrainEditorRasterize, EmptyModelClearsTheOutputs) {
    TerrainEditor ed;
    std::vector<glm::ivec2> cells{{1, 1}};
    std::vector<float> heights{1.0f}, slopes{2.0f};
    ed.rasterize(64, 64, cells, heights, slopes, 10, 50, 4, 0);
    EXPECT_TRUE(cells.empty());
    EXPECT_TRUE(heights.empty());
    EXPECT_TRUE(slopes.empty());
}

TEST(TerrainEditorNoise, CatmullRomAndNoiseBasics) {
    // The curve runs between the two middle values: t = 0 gives the second argument and t = 1 the
    // third.
    EXPECT_FLOAT_EQ(catmullRom(0, 1, 2, 3, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(catmullRom(0, 1, 2, 3, 1.0f), 2.0f);
    EXPECT_FLOAT_EQ(catmullRom(0, 1, 2, 3, 0.25f), 1.25f);  // collinear knots stay linear

    // Gradient noise vanishes on the lattice of every octave.
    EXPECT_EQ(fbmNoise({0, 0}, 50.0f, 4, 7), 0.0f);
    // At scale 50 this point has the whole lattice coordinates 2 and -1; the tolerance allows for
    // rounding.
    EXPECT_NEAR(fbmNoise({100, -50}, 50.0f, 4, 7), 0.0f, 1e-6f);
    // Fewer than one octave or a scale of 0 give no noise instead of NaN.
    EXPECT_EQ(fbmNoise({13, 17}, 50.0f, 0, 7), 0.0f);
    EXPECT_EQ(fbmNoise({13, 17}, 0.0f, 4, 7), 0.0f);

    // Starting lo at the top of the range and hi at the bottom lets real samples replace both.
    float lo = 1, hi = -1;
    for (int i = 0; i < 400; ++i) {
        const glm::vec2 p(float(i) * 3.7f, float(i % 17) * 11.3f);
        const float v = fbmNoise(p, 50.0f, 4, 1001);
        // Checked before the min and max, since std::min(lo, v) keeps lo when v is NaN and would
        // hide it.
        ASSERT_TRUE(std::isfinite(v));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        EXPECT_EQ(v, fbmNoise(p, 50.0f, 4, 1001));  // deterministic
        EXPECT_NEAR(v, fbmNoise(p + glm::vec2(0.01f, 0), 50.0f, 4, 1001), 0.01f);  // continuous
        const glm::vec2 g = hash2D({float(i), float(-i)}, i);
        EXPECT_GE(g.x, -1.0f);
        EXPECT_LE(g.x, 1.0f);
        EXPECT_GE(g.y, -1.0f);
        EXPECT_LE(g.y, 1.0f);
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    // The noise has to reach both signs, so a function that returns 0 everywhere fails here
    // despite passing the range checks.
    EXPECT_LT(lo, -0.05f);
    EXPECT_GT(hi, 0.05f);
    EXPECT_NE(fbmNoise({13, 17}, 50.0f, 4, 1), fbmNoise({13, 17}, 50.0f, 4, 2));
}

}  // namespace
}  // namespace orvane
