// Mountain editor and draw-mask editor windows in headless frames (no GL:
// the windows run without framebuffers and canvas textures), with the brush
// stamp, the canvas sizing and the slope link as plain functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "ui/model/paint_mask_data.h"
#include "ui/model/terrain_editor.h"
#include "ui_driver.h"

using namespace orvane;
using orvane::test::UiDriver;

TEST(SlopeLink, MappingTable) {
    MountainEditorWindow w;  // 100 ... 800 -> 20 ... 60
    struct Case {
        float height, want;
    };
    // The mapping is linear and clamped at both ends: 450 lies (450 - 100) / 700 = 0.5 of the way,
    // giving 20 + 0.5 * 40 = 40, while -50 and 1500 stop at 20 and 60.
    for (const Case& c : {Case{450, 40}, Case{100, 20}, Case{-50, 20}, Case{800, 60}, Case{1500, 60}})
        EXPECT_FLOAT_EQ(w.slopeForHeight(c.height), c.want) << c.height;
    // Equal bounds would make the linear formula divide by zero, so this case needs its own answer
    // even for a height far above the range.
    w.heightHigh = w.heightLow;
    EXPECT_FLOAT_EQ(w.slopeForHeight(5000), 20);  // empty range: slopeLow
    w.heightLow = 800;
    w.heightHigh = 100;  // reversed: falling heights give rising slopes
    EXPECT_FLOAT_EQ(w.slopeForHeight(100), 60);

    TerrainEditor e;
    e.addPeak({0, 0});
    e.peaks[0].height = 450;
    // A fresh window has the link off, so the peak must keep the slope of 35 it already had.
    // Switched on, the same height of 450 gives 40 as in the table above.
    MountainEditorWindow off;
    linkSlopesToHeight(e, off);  // link off: nothing changes
    EXPECT_FLOAT_EQ(e.peaks[0].slope, 35);
    off.linkSlope = true;
    linkSlopesToHeight(e, off);
    EXPECT_FLOAT_EQ(e.peaks[0].slope, 40);
}

namespace {
// Cells are stored row by row, so the array needs exactly w * h entries before anything indexes
// it.
PaintMaskData makeCanvas(int w, int h, float v = 0.0f) {
    PaintMaskData m;
    m.width = w;
    m.height = h;
    m.values.assign(static_cast<size_t>(w * h), v);
    return m;
}
// Takes the column first and the row second, and does not check either: both must lie inside the
// canvas.
float at(const PaintMaskData& m, int c, int r) { return m.values[static_cast<size_t>(r * m.width + c)]; }
}  // namespace

TEST(MaskBrush, StampShapesAndLimits) {
    PaintMaskData flat = makeCanvas(32, 32);
    // The radius of 1.5 reaches the diagonal neighbours at distance 1.41 but not the cells at
    // distance 2, so a 3 x 3 block of 9 cells is touched. The flat shape gives each of them the
    // full strength.
    stampMaskBrush(flat, 10, 10, 1.5f, 0.03f, 0, true);
    int touched = 0;
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
            if (at(flat, c, r) != 0.0f) {
                ++touched;
                EXPECT_FLOAT_EQ(at(flat, c, r), 0.03f);
                EXPECT_LE(std::hypot(c - 10.0f, r - 10.0f), 1.5f);
            }
    EXPECT_EQ(touched, 9);

    PaintMaskData linear = makeCanvas(32, 32);
    // Shape 1 falls off with distance: full strength at the centre, less at 2 cells and less again
    // at 3, all within the radius of 4.
    stampMaskBrush(linear, 10, 10, 4, 0.03f, 1, true);
    EXPECT_FLOAT_EQ(at(linear, 10, 10), 0.03f);
    EXPECT_LT(at(linear, 12, 10), 0.03f);
    EXPECT_GT(at(linear, 12, 10), at(linear, 13, 10));
    PaintMaskData sine = makeCanvas(32, 32);
    stampMaskBrush(sine, 10, 10, 4, 0.03f, 2, true);
    // At 2 of 4 cells from the centre half of the falloff remains, and shape 2 passes it through a
    // quarter sine: 0.03 * sin(pi / 4) is about 0.0212, above the 0.015 of a straight line.
    EXPECT_NEAR(at(sine, 12, 10), 0.03f * std::sin(0.5f * 3.14159265f * 0.5f), 1e-6f);

    PaintMaskData full = makeCanvas(8, 8, 0.99f);
    // Both limits are overshot on purpose: 0.99 + 0.5 must stop at 1, and taking 5 away from that
    // must stop at 0.
    stampMaskBrush(full, 4, 4, 2, 0.5f, 0, true);
    EXPECT_FLOAT_EQ(at(full, 4, 4), 1.0f);
    stampMaskBrush(full, 4, 4, 2, 5.0f, 0, false);
    EXPECT_FLOAT_EQ(at(full, 4, 4), 0.0f);

    // Clipped at the edges; far outside, or not a number, nothing happens.
    PaintMaskData edge = makeCanvas(8, 8);
    stampMaskBrush(edge, 0, 0, 3, 0.1f, 0, true);
    EXPECT_FLOAT_EQ(at(edge, 0, 0), 0.1f);
    // Neither 1e30 nor NaN can be converted to an int cell index with a defined result, so such
    // positions have to be turned away before any conversion.
    for (float x : {-100.0f, 1e30f, NAN})
        stampMaskBrush(edge, x, 3, 3, 0.1f, 0, true);
    // The total is compared with that of a canvas stamped only once, so a stray change in any cell
    // would show, not just one near the corner.
    float sum = 0;
    for (float v : edge.values) sum += v;
    PaintMaskData once = makeCanvas(8, 8);
    stampMaskBrush(once, 0, 0, 3, 0.1f, 0, true);
    float sumOnce = 0;
    for (float v : once.values) sumOnce += v;
    EXPECT_FLOAT_EQ(sum, sumOnce);
}

TEST(MaskBrush, StrokeStampsAreSpacedByHalfTheBrush) {
    // The spacing is half the brush size of 4, so stamps fall at x = 10, 12, 14 and so on up to
    // 30, with both ends included.
    const std::vector<glm::vec2> s = maskStrokeStamps({10, 10}, {30, 10}, 4);
    ASSERT_EQ(s.size(), 11u);  // trunc(20 / 2) + 1
    EXPECT_EQ(s.front(), glm::vec2(10, 10));
    EXPECT_EQ(s.back(), glm::vec2(30, 10));
    EXPECT_FLOAT_EQ(s[1].x, 12);
    EXPECT_EQ(maskStrokeStamps({5, 5}, {5, 5}, 4).size(), 2u);   // no move: the last stamp twice
    // Half of 0.2 would be a spacing of 0.1, which is raised to 0.5: trunc(3 / 0.5) + 1 = 7 stamps
    // instead of 31. Without that floor a tiny brush would flood a long stroke with stamps.
    EXPECT_EQ(maskStrokeStamps({0, 0}, {3, 0}, 0.2f).size(), 7u);  // spacing at least half a cell
}

TEST(MaskCanvas, SizedFromTheWorldKeepingWhatFits) {
    GraphNode n;
    // One canvas cell covers 8 world units, so 1024 gives 128. The node owns the canvas that the
    // call creates, and the returned reference points into it.
    EXPECT_EQ(ensurePaintMask(n, 1024, 1024).width, 128);
    EXPECT_EQ(n.paintMaskData->height, 128);
    n.paintMaskData->values[5 * 128 + 7] = 0.5f;
    // The address is kept to show that a call without a size change leaves the object itself in
    // place: 1030 / 8 = 128.75 is cut to 128.
    const PaintMaskData* same = n.paintMaskData.get();
    ensurePaintMask(n, 1030, 1024);  // still 128 x 128: untouched
    EXPECT_EQ(n.paintMaskData.get(), same);
    // Doubling the width changes the row stride, so a plain resize of the array would scramble the
    // picture. The cell at column 7, row 5 has to move from index 647 to 1287.
    PaintMaskData& wide = ensurePaintMask(n, 2048, 1024);
    EXPECT_EQ(wide.width, 256);
    EXPECT_EQ(wide.height, 128);
    EXPECT_FLOAT_EQ(wide.values[5 * 256 + 7], 0.5f);
    // 4 / 8 is cut to 0, which is raised to 1 so that the canvas is never empty.
    PaintMaskData& tiny = ensurePaintMask(n, 4, 4);
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 1);
}

namespace {

// ImGui derives the window id from the part starting at "###", so lookups by this title depend on
// that suffix matching the editor's own.
std::string mountainTitle(uint64_t id) {
    char t[64];
    std::snprintf(t, sizeof t, "Mountain Editor - Node #%llu###mtn_%llu", static_cast<unsigned long long>(id),
                  static_cast<unsigned long long>(id));
    return t;
}

// Base for both editor fixtures. The driver's constructor already runs two frames of the whole
// interface; from then on the body replaces that drawing, so only the editor windows appear and
// nothing else can take the mouse.
struct EditorFixture : ::testing::Test {
    void SetUp() override {
        d = std::make_unique<UiDriver>(1920, 1080);
        // The world size has to be set before an editor is drawn, since an editor without a world
        // is skipped.
        d->ui.editorTerrainWidth = 256;
        d->ui.editorTerrainHeight = 256;
        d->body = [this] {
            d->ui.drawMaskEditors();
            d->ui.drawMountainEditors();
        };
    }
    // Hands back the id instead of a reference, and the fixtures look the node up again at each
    // use, so that adding or removing nodes cannot leave them with a stale one.
    uint64_t addNode(int type) {
        GraphNode n;
        n.id = d->ui.graph.nextId++;
        n.typeId = type;
        d->ui.graph.nodes.push_back(n);
        return n.id;
    }
    std::unique_ptr<UiDriver> d;
};

struct MountainFixture : EditorFixture {
    void SetUp() override {
        EditorFixture::SetUp();
        id = addNode(ActionMountain);
        d->ui.openMountainEditor(id);
        // The canvas position and size that screen() reads are only known once the window has been
        // laid out, hence some frames before any test clicks.
        d->frames(3);
        ASSERT_EQ(d->ui.mountainEditorWindows().size(), 1u);
        // Opening may leave the flag set; clearing it lets a test attribute the next change to its
        // own input.
        win().canvasChanged = false;
    }
    // Fetches the window anew at each call, because closing or opening editors changes the list.
    // With no window left, at() throws instead of reading past the end.
    MountainEditorWindow& win() { return d->ui.mountainEditorWindows().at(0); }
    // Dereferences without checks: the node must still be in the graph and its editor must have
    // been opened.
    TerrainEditor& editor() { return *d->ui.graph.findNode(id)->terrainEditor; }
    // Screen point of an editor position on the canvas.
    ImVec2 screen(glm::vec2 p) {
        // Inverts the canvas view. Editor y grows upward and screen y downward, hence the minus
        // sign. With centre (128, 128) and zoom 1.875, the point (100, 100) lies 52.5 pixels left
        // of and 52.5 pixels below the canvas middle.
        const MountainEditorWindow& w = win();
        const float z = w.camera.zoom();
        const glm::vec2 c = w.camera.orthoCenter();
        return ImVec2(w.canvasMin.x + w.canvasWidth * 0.5f + (p.x - c.x) * z,
                      w.canvasMin.y + w.canvasHeight * 0.5f - (p.y - c.y) * z);
    }
    void clickAt(glm::vec2 p, int button = 0, bool shift = false) {
        // Shift is held through all three frames of the click, so it counts at the press and at
        // the release alike.
        d->h.setShift(shift);
        d->click(screen(p), button);
        d->h.setShift(false);
    }
    uint64_t id = 0;
};

}  // namespace

TEST_F(MountainFixture, OpeningTwiceShowsOneWindowWithTheWorldCamera) {
    d->ui.openMountainEditor(id);
    EXPECT_EQ(d->ui.mountainEditorWindows().size(), 1u);
    EXPECT_FLOAT_EQ(win().camera.orthoCenter().x, 128);
    // The tighter direction decides: 600 / 256 = 2.34 is less than 800 / 256 = 3.125, and 0.8 of
    // it leaves a margin around the world, giving 1.875.
    EXPECT_FLOAT_EQ(win().camera.zoom(), std::min(600.0f / 256, 800.0f / 256) * 0.8f);
    EXPECT_EQ(win().camera.mode(), Camera::kOrthographic);
    // Not a Mountain node: nothing opens.
    d->ui.openMountainEditor(addNode(ActionNoise));
    EXPECT_EQ(d->ui.mountainEditorWindows().size(), 1u);
    EXPECT_NE(ImGui::FindWindowByName(mountainTitle(id).c_str()), nullptr);
}

TEST_F(MountainFixture, ClicksAddSelectMoveAndRemovePeaks) {
    clickAt({100, 100});
    ASSERT_EQ(editor().peaks.size(), 1u);
    // Half an editor unit is just under one pixel at the start zoom of 1.875, which leaves room
    // for rounding of the mouse position.
    EXPECT_NEAR(editor().peaks[0].x, 100, 0.5f);
    EXPECT_NEAR(editor().peaks[0].y, 100, 0.5f);
    EXPECT_FLOAT_EQ(editor().peaks[0].height, 400);  // newPeakHeight
    EXPECT_TRUE(win().canvasChanged);
    win().canvasChanged = false;

    clickAt({160, 100});  // a second peak, selected; no ridge without Shift
    ASSERT_EQ(editor().peaks.size(), 2u);
    EXPECT_TRUE(editor().ridges.empty());
    // Peaks are followed by id from here on, since the position in the list no longer identifies
    // one after a removal.
    const int32_t first = editor().peaks[0].id;
    win().canvasChanged = false;

    clickAt({100, 100});  // an unselected peak: only selected
    EXPECT_EQ(editor().selectedPeak, first);
    EXPECT_FALSE(win().canvasChanged);

    // A press on the selected peak moves it; the flag comes with the release.
    d->press(screen({100, 100}));
    d->moveTo(screen({100, 100}), screen({120, 80}), 4);
    // While the button is held the peak already moves, but the change is announced only once at
    // the end, so a listener does not have to react to each step.
    EXPECT_FALSE(win().canvasChanged);
    d->release();
    EXPECT_TRUE(win().canvasChanged);
    EXPECT_NEAR(editor().findPeak(first)->x, 120, 0.5f);
    EXPECT_NEAR(editor().findPeak(first)->y, 80, 0.5f);
    win().canvasChanged = false;

    clickAt({120, 80}, 1);  // right click removes it
    EXPECT_EQ(editor().findPeak(first), nullptr);
    EXPECT_EQ(editor().peaks.size(), 1u);
    EXPECT_TRUE(win().canvasChanged);
}

TEST_F(MountainFixture, ShiftClicksDrawARidgeLineAndShiftDragsJoinPeaks) {
    // This peak becomes the selection, and a Shift click draws its ridge from the selected peak to
    // the new one. Three clicks therefore give two ridges, first to second and second to third.
    clickAt({60, 60}, 0, true);  // no selection yet: no ridge
    EXPECT_EQ(editor().peaks.size(), 1u);
    EXPECT_TRUE(editor().ridges.empty());
    clickAt({100, 60}, 0, true);
    clickAt({140, 60}, 0, true);
    ASSERT_EQ(editor().peaks.size(), 3u);
    ASSERT_EQ(editor().ridges.size(), 2u);
    EXPECT_EQ(editor().ridges[1].peakA, editor().peaks[1].id);
    EXPECT_EQ(editor().ridges[1].peakB, editor().peaks[2].id);

    // Without Shift the new peak stays unconnected although the previous one was selected, which
    // leaves a free end for the drag below.
    clickAt({60, 160});  // a lone fourth peak
    ASSERT_EQ(editor().peaks.size(), 4u);
    const int32_t lone = editor().peaks[3].id;
    // Shift-drag from the first peak onto the lone one joins them.
    d->h.setShift(true);
    d->press(screen({60, 60}));
    EXPECT_TRUE(editor().dragging);
    d->h.setShift(false);
    // Shift matters only at the press: the drag goes on as a ridge drag after the key is let go.
    d->moveTo(screen({60, 60}), screen({60, 160}), 4);
    d->release();
    EXPECT_FALSE(editor().dragging);
    ASSERT_EQ(editor().ridges.size(), 3u);
    EXPECT_EQ(editor().ridges[2].peakB, lone);
    // Released on empty canvas: nothing is added.
    d->h.setShift(true);
    d->press(screen({100, 60}));
    d->h.setShift(false);
    // The end point is far from the other peaks, so the drag has nothing to join and must leave
    // the ridge count at 3.
    d->moveTo(screen({100, 60}), screen({200, 200}), 4);
    d->release();
    EXPECT_EQ(editor().ridges.size(), 3u);
}

// A move or ridge drag released outside the canvas ends there: moving back
// over the canvas with no button held moves nothing and draws no ridge.
TEST_F(MountainFixture, ReleaseOutsideTheCanvasEndsAMoveAndARidgeDrag) {
    clickAt({100, 100});
    const int32_t peak = editor().peaks.at(0).id;
    const ImVec2 outside(win().canvasMax.x + 400, win().canvasMin.y + 50);  // past the controls
    d->press(screen({100, 100}));
    ASSERT_TRUE(win().movingPeak);
    d->moveTo(screen({100, 100}), outside, 4);
    d->release();
    EXPECT_FALSE(win().movingPeak);
    // The position is read after the release because the drag may have carried the peak along on
    // its way out; what counts is that it stays put from now on.
    const glm::vec2 kept(editor().findPeak(peak)->x, editor().findPeak(peak)->y);
    d->moveTo(outside, screen({160, 160}), 4);
    EXPECT_FLOAT_EQ(editor().findPeak(peak)->x, kept.x);
    EXPECT_FLOAT_EQ(editor().findPeak(peak)->y, kept.y);

    clickAt({60, 160});
    ASSERT_EQ(editor().peaks.size(), 2u);
    d->h.setShift(true);
    d->press(screen({60, 160}));
    d->h.setShift(false);
    ASSERT_TRUE(editor().dragging);
    d->moveTo(screen({60, 160}), outside, 4);
    d->release();
    EXPECT_FALSE(editor().dragging);
    // The way back ends on the other peak, the place where a ridge drag that was still alive would
    // find a partner.
    d->moveTo(outside, screen(kept), 4);
    EXPECT_TRUE(editor().ridges.empty());
    EXPECT_FALSE(editor().dragging);
}

TEST_F(MountainFixture, WheelSetsHeightWithinRangeOrZooms) {
    clickAt({100, 100});
    Peak& p = editor().peaks[0];
    // Close enough to the limit of 2000 that one wheel notch would pass it, so the clamp is what
    // gets tested.
    p.height = 1995;
    win().canvasChanged = false;
    d->h.mouseMove(screen({100, 100}).x, screen({100, 100}).y);
    d->h.wheel(1);
    d->frame();
    EXPECT_FLOAT_EQ(editor().peaks[0].height, 2000);
    // The wheel also sets the height for peaks added later, so the next one matches the peak just
    // adjusted.
    EXPECT_FLOAT_EQ(win().newPeakHeight, 2000);
    EXPECT_TRUE(win().canvasChanged);

    const float zoom = win().camera.zoom();
    d->h.setCtrl(true);
    // With Ctrl held the same notch goes to the zoom alone: the factor changes by 1.1 and the peak
    // under the mouse keeps its height.
    d->h.wheel(1);
    d->frame();
    d->h.setCtrl(false);
    EXPECT_FLOAT_EQ(win().camera.zoom(), zoom * 1.1f);
    EXPECT_FLOAT_EQ(editor().peaks[0].height, 2000);
}

TEST_F(MountainFixture, PickRadiusIsFifteenPixelsAtEveryZoom) {
    for (float zoom : {0.5f, 4.0f}) {
        // The lists are emptied directly, which does not touch the selection, so it is reset to
        // -1, meaning none, by hand. Otherwise it would still name a peak that is gone.
        editor().peaks.clear();
        editor().ridges.clear();
        editor().selectedPeak = -1;
        win().camera.setZoom(zoom);
        win().camera.setOrthoCenter(128, 128);
        d->frame();
        clickAt({128, 128});
        ASSERT_EQ(editor().peaks.size(), 1u) << zoom;
        // A new peak is selected at once. Dropping the selection makes the next check meaningful,
        // as only a hit can bring it back.
        editor().selectedPeak = -1;
        const ImVec2 p = screen({128, 128});
        // The same 14 pixels are 28 editor units at zoom 0.5 but 3.5 at zoom 4, so a radius
        // measured in editor units would fail at one of the two.
        d->click(ImVec2(p.x + 14, p.y));  // inside: selects it
        EXPECT_EQ(editor().peaks.size(), 1u) << zoom;
        EXPECT_EQ(editor().selectedPeak, editor().peaks[0].id) << zoom;
        editor().selectedPeak = -1;
        d->click(ImVec2(p.x + 16, p.y));  // outside: a new peak
        EXPECT_EQ(editor().peaks.size(), 2u) << zoom;
    }
}

TEST_F(MountainFixture, NarrowWindowKeepsACanvasOfAtLeast100Pixels) {
    const std::string title = mountainTitle(id);
    d->body = [this, title] {
        // The size is forced in each frame before the window is drawn. Controls of 500 pixels in a
        // window 300 wide leave less than nothing for the canvas, so only the minimum keeps it
        // usable.
        ImGui::SetWindowSize(title.c_str(), ImVec2(300, 150));
        d->ui.drawMountainEditors();
    };
    win().controlsWidth = 500;
    d->frames(3);
    EXPECT_GE(win().canvasWidth, 100);
    EXPECT_GE(win().canvasHeight, 100);
}

TEST_F(MountainFixture, ControlsAndSplitter) {
    clickAt({100, 100});
    win().controlsChanged = false;
    // "Link Slope to Height" applies the link to every peak.
    editor().peaks[0].height = 450;
    const std::string title = mountainTitle(id);
    ImGuiWindow* child = nullptr;
    // ImGui builds the full name of a child window from its parent's name and an id, so the child
    // is found by the part that is known.
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("MtnControls_0") != std::string::npos) child = w;
    ASSERT_NE(child, nullptr);
    // The child's own id is the seed because widgets inside it are hashed from there, not from the
    // outer window.
    const ImGuiID box = ImHashStr("Link Slope to Height##ed", 0, child->ID);
    const auto at = d->find(child->Name, box, {15, 40});
    ASSERT_TRUE(at.has_value());
    d->click(*at);
    EXPECT_TRUE(win().linkSlope);
    // A height of 450 is the middle of the default range 100 to 800, which maps to the middle of
    // 20 to 60. Ticking the box has to apply this at once, without waiting for the next height
    // change.
    EXPECT_FLOAT_EQ(editor().peaks[0].slope, 40);
    EXPECT_TRUE(win().controlsChanged);
    // Every field leaves room for its label ("Height High", "Slope High").
    d->frames(2);
    // CursorMaxPos is the furthest point that any widget reached, so one label past the clip edge
    // is enough to fail.
    EXPECT_LE(child->DC.CursorMaxPos.x, child->InnerClipRect.Max.x) << "a label is clipped";

    // The splitter keeps the controls between 160 and 500 pixels.
    const ImGuiID split = UiDriver::idIn(title.c_str(), {"##mtn_resize_0"});
    // A row below the top of the canvas is certain to cross the splitter, which can then be found
    // by scanning sideways.
    const float y = win().canvasMin.y + 50;
    const auto s = d->findInRow(title.c_str(), split, y);
    ASSERT_TRUE(s.has_value());
    // The controls sit to the right of the canvas, so dragging left widens them. 900 pixels is far
    // more than the range allows, so the width ends at its limit.
    d->drag(*s, ImVec2(s->x - 900, s->y), 10);
    EXPECT_FLOAT_EQ(win().controlsWidth, 500);
    // The splitter has moved with the width, so its old position is no longer valid and it has to
    // be found again.
    const auto s2 = d->findInRow(title.c_str(), split, y);
    ASSERT_TRUE(s2.has_value());
    d->drag(*s2, ImVec2(s2->x + 900, s2->y), 10);
    EXPECT_FLOAT_EQ(win().controlsWidth, 160);
}

TEST_F(MountainFixture, DeletedNodeClosesAndRemovesItsWindow) {
    d->ui.onNodeDeleted(id);
    // The record is only marked closed here and stays in the list, so win() still works; the next
    // frame removes it.
    EXPECT_FALSE(win().open);
    d->ui.graph.removeNode(id);
    d->frame();
    EXPECT_TRUE(d->ui.mountainEditorWindows().empty());
    // A node that stopped being a Mountain node closes its window too.
    const uint64_t other = addNode(ActionMountain);
    d->ui.openMountainEditor(other);
    d->frame();
    ASSERT_EQ(d->ui.mountainEditorWindows().size(), 1u);
    // The node still exists here, so the window has to compare the node's type in each frame, not
    // just its presence.
    d->ui.graph.findNode(other)->typeId = ActionNoise;
    d->frame();
    EXPECT_TRUE(d->ui.mountainEditorWindows().empty());
}

namespace {

struct MaskFixture : EditorFixture {
    void SetUp() override {
        EditorFixture::SetUp();
        // 1024 / 8 gives a canvas of 128 x 128 cells, which the tests rely on when they index a
        // cell as row * 128 + column.
        d->ui.editorTerrainWidth = 1024;
        d->ui.editorTerrainHeight = 1024;
        id = addNode(ActionMaskDraw);
        d->ui.openMaskEditor(id);
        d->frames(3);
        ASSERT_EQ(d->ui.maskEditorWindows().size(), 1u);
        char t[64];
        std::snprintf(t, sizeof t, "Draw Mask - Node #%llu###drawmask_%llu", static_cast<unsigned long long>(id),
                      static_cast<unsigned long long>(id));
        title = t;
    }
    DrawMaskWindow& win() { return d->ui.maskEditorWindows().at(0); }
    GraphNode& node() { return *d->ui.graph.findNode(id); }
    PaintMaskData& mask() { return *node().paintMaskData; }
    // The canvas is the first thing in the window, so it starts where the content starts.
    ImVec2 canvasMin() { return ImGui::FindWindowByName(title.c_str())->DC.CursorStartPos; }
    // Screen point of a canvas cell's corner.
    ImVec2 screen(float c, float r) {
        // Cell rows grow downward like the screen, so no axis is flipped here. At zoom 4 and
        // without panning, cell (10, 10) lies 40 pixels right of and below the canvas corner.
        const ImVec2 m = canvasMin();
        return ImVec2(m.x + (c - win().panX) * win().zoom, m.y + (r - win().panY) * win().zoom);
    }
    // A missing parameter reads as -1, so a stroke that was never counted cannot pass for a count
    // of 0.
    float param(const char* k) { return node().params.count(k) ? node().params.at(k) : -1.0f; }
    uint64_t id = 0;
    std::string title;
};

}  // namespace

TEST_F(MaskFixture, OpenAgainKeepsTheWindowAndTheCanvasFollowsTheWorld) {
    // Differs from the start zoom of 4, so a window that had been replaced by the second open
    // would show.
    win().zoom = 8;
    d->ui.openMaskEditor(id);
    ASSERT_EQ(d->ui.maskEditorWindows().size(), 1u);
    EXPECT_FLOAT_EQ(win().zoom, 8);
    EXPECT_EQ(mask().width, 128);
    EXPECT_EQ(mask().height, 128);
    // No world: the window is skipped, not closed.
    d->ui.editorTerrainWidth = 0;
    d->frame();
    // ImGui keeps its record of a window that is no longer drawn, so the lookup still succeeds and
    // Active tells whether it was submitted.
    EXPECT_EQ(ImGui::FindWindowByName(title.c_str())->Active, false);
    EXPECT_TRUE(win().open);
}

// Every field of the controls leaves room for its label ("Strength" is the
// longest), at the start width and the widest the splitter allows.
TEST_F(MaskFixture, ControlsLeaveRoomForTheirLabels) {
    ImGuiWindow* child = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("DrawControls_0") != std::string::npos) child = w;
    ASSERT_NE(child, nullptr);
    for (float width : {180.0f, 400.0f}) {
        win().controlsWidth = width;
        // The new width needs a frame to take effect in the layout before the extents can be
        // compared.
        d->frames(2);
        EXPECT_LE(child->DC.CursorMaxPos.x, child->InnerClipRect.Max.x) << "a label is clipped at " << width;
        EXPECT_NE(d->find(child->Name, ImHashStr("Strength", 0, child->ID), {15, 40}), std::nullopt) << width;
    }
}

TEST_F(MaskFixture, ClickPaintsOneStampAndEndsOneStroke) {
    d->click(screen(10, 10));
    EXPECT_FLOAT_EQ(mask().values[10 * 128 + 10], 0.03f);  // size 4, value 0.3, flat
    // Cell 14 is exactly 4 cells from the centre and still painted, so the edge of the brush is
    // inclusive; cell 15 is the first one left alone.
    EXPECT_FLOAT_EQ(mask().values[10 * 128 + 14], 0.03f);
    EXPECT_FLOAT_EQ(mask().values[10 * 128 + 15], 0.0f);
    // The version counts finished strokes, not stamps, and so marks each change of the canvas
    // once.
    EXPECT_FLOAT_EQ(param("_paintVersion"), 1);
    EXPECT_TRUE(win().changed);
    EXPECT_FALSE(win().stroking);

    win().changed = false;
    d->click(screen(10, 10), 1);  // the right button erases
    EXPECT_FLOAT_EQ(mask().values[10 * 128 + 10], 0.0f);
    EXPECT_FLOAT_EQ(param("_paintVersion"), 2);
    EXPECT_TRUE(win().changed);

    // Both buttons: the left one wins.
    d->h.mouseMove(screen(40, 40).x, screen(40, 40).y);
    d->frame();
    // Both buttons go down in the same frame, so their order cannot decide. A painted cell with
    // one new version shows a single painting stroke and no erasing one.
    d->h.mouseDown(0);
    d->h.mouseDown(1);
    d->frame();
    d->h.mouseUp(0);
    d->h.mouseUp(1);
    d->frame();
    EXPECT_FLOAT_EQ(mask().values[40 * 128 + 40], 0.03f);
    EXPECT_FLOAT_EQ(param("_paintVersion"), 3);
}

TEST_F(MaskFixture, LeavingTheCanvasEndsTheStroke) {
    d->press(screen(10, 10));
    EXPECT_TRUE(win().stroking);
    // Each of the two moves jumps 10 cells, and cell 20 is painted only if the gap between mouse
    // positions is filled with stamps.
    d->moveTo(screen(10, 10), screen(30, 10), 2);  // stamps along the way
    EXPECT_GT(mask().values[10 * 128 + 20], 0.0f);
    d->moveTo(screen(30, 10), ImVec2(5, 5), 1);  // off the window
    EXPECT_FALSE(win().stroking);
    EXPECT_FLOAT_EQ(param("_paintVersion"), 1);
    d->release();
    // The stroke was already counted when the mouse left, so letting go of the button afterwards
    // must not count it again.
    EXPECT_FLOAT_EQ(param("_paintVersion"), 1);
}

TEST_F(MaskFixture, WheelStepsTheBrushAndCtrlWheelZoomsAboutTheMouse) {
    struct Case {
        float size, steps, want;
    };
    // The step grows with the brush, a tenth of its size but at least 1: 4 goes to 5 and 100 to
    // 110. The result stays within 1 and 1024, so 1020 stops short of 1122.
    for (const Case& c : {Case{4, 1, 5}, Case{100, 1, 110}, Case{1020, 1, 1024}, Case{1, -1, 1}}) {
        node().params["_brushSize"] = c.size;
        d->h.mouseMove(screen(20, 20).x, screen(20, 20).y);
        d->h.wheel(c.steps);
        d->frame();
        EXPECT_FLOAT_EQ(param("_brushSize"), c.want) << c.size;
    }

    // The point is taken before zooming, since screen() would give another one with the new zoom
    // and pan.
    const ImVec2 mouse = screen(20, 20);
    d->h.mouseMove(mouse.x, mouse.y);
    d->h.setCtrl(true);
    d->h.wheel(1);
    d->frame();
    EXPECT_FLOAT_EQ(win().zoom, 4 * 1.15f);
    // The cell under the mouse stays under it.
    const ImVec2 m = canvasMin();
    // This is screen() solved for the cell. Zooming from 4 to 4.6 must shift the pan along, or the
    // cell under the mouse would drift.
    EXPECT_NEAR((mouse.x - m.x) / win().zoom + win().panX, 20.0f, 1e-3f);
    EXPECT_NEAR((mouse.y - m.y) / win().zoom + win().panY, 20.0f, 1e-3f);
    // No renderer runs in these frames to clear the flag, so the request for a new backdrop is
    // still visible here.
    EXPECT_TRUE(win().previewDirty);
    win().zoom = 32;
    // Ctrl is still held, so this is another zoom step: 32 * 1.15 would be 36.8, but 32 is the
    // ceiling.
    d->h.wheel(1);
    d->frame();
    d->h.setCtrl(false);
    EXPECT_FLOAT_EQ(win().zoom, 32);
}

TEST_F(MaskFixture, ClearEmptiesTheCanvasOnce) {
    d->click(screen(10, 10));
    win().changed = false;
    ImGuiWindow* child = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("DrawControls_0") != std::string::npos) child = w;
    ASSERT_NE(child, nullptr);
    const auto at = d->find(child->Name, ImHashStr("Clear", 0, child->ID), {15, 60});
    ASSERT_TRUE(at.has_value());
    d->click(*at);
    for (float v : mask().values) ASSERT_EQ(v, 0.0f);
    // The painted stroke was version 1, and clearing counts as one more change.
    EXPECT_FLOAT_EQ(param("_paintVersion"), 2);
    EXPECT_TRUE(win().changed);
    // The button acts on the mouse release, in the last frame that click() runs, so the flag can
    // be seen before the next draw takes it back.
    EXPECT_TRUE(win().texturesDirty);
    d->frame();
    EXPECT_FALSE(win().texturesDirty);  // uploaded at the next draw
}

TEST_F(MaskFixture, ClosedWindowIsRemovedAndReopensFreshWithTheCanvasKept) {
    d->click(screen(10, 10));
    win().zoom = 9;
    // Only the window is told; the node stays in the graph, which is why it can be reopened. The
    // painted cells belong to the node and survive, while zoom is part of the window and starts
    // over.
    d->ui.onNodeDeleted(id);  // closes it like the close button
    d->frame();
    EXPECT_TRUE(d->ui.maskEditorWindows().empty());
    d->ui.openMaskEditor(id);
    d->frame();
    ASSERT_EQ(d->ui.maskEditorWindows().size(), 1u);
    EXPECT_FLOAT_EQ(win().zoom, 4);
    EXPECT_FLOAT_EQ(mask().values[10 * 128 + 10], 0.03f);
}

// ---- The Properties panel's entries to the editors ----

#include "fake_nodes.h"

namespace {
void registerEditorTypes() {
    // The registry is shared by the whole process and several tests need these types, so the guard
    // keeps a second call from registering them again.
    static bool done = false;
    if (done) return;
    done = true;
    NodeRegistry& r = NodeRegistry::instance();
    r.registerNode(std::make_unique<test::FakeNode>(ActionMountain, "Mountain", CategorySources,
                                                    std::vector<ParamDesc>{test::desc("Seed", ParamInt, 1, 0, 9, 1)}));
    r.registerNode(std::make_unique<test::FakeNode>(ActionMaskDraw, "Draw", CategoryMask,
                                                    std::vector<ParamDesc>{}));
    r.registerNode(std::make_unique<test::FakeNode>(ActionTerrain, "Terrain", CategoryExport,
                                                    std::vector<ParamDesc>{}));
}

uint64_t addFromPalette(UiDriver& d, const std::string& label) {
    // Returns 0 when the button cannot be reached, which callers must check before using the id.
    // Otherwise it relies on a palette click selecting the node it adds.
    const auto b = d.find("Nodes", UiDriver::idIn("Nodes", {label}), {20});
    if (!b) return 0;
    d.click(*b);
    d.frames(3);
    return d.ui.getSelectedNodeId();
}
}  // namespace

TEST(UiPropertiesEditors, OpenEditorButtonsMaterialListAndPresetBar) {
    registerEditorTypes();
    UiDriver d;
    // No body is set in this test, so the frames draw the whole interface, with the palette and
    // the Properties panel.
    d.ui.initPresets("props");
    d.ui.editorTerrainWidth = 256;
    d.ui.editorTerrainHeight = 256;

    const uint64_t mountain = addFromPalette(d, "Mountain##SOURCES");
    ASSERT_NE(mountain, 0u);
    d.frames(2);
    auto open = d.find("Properties", UiDriver::idIn("Properties", {"Open Editor"}), {15, 60, 120});
    ASSERT_TRUE(open.has_value());
    d.click(*open);
    ASSERT_EQ(d.ui.mountainEditorWindows().size(), 1u);
    EXPECT_EQ(d.ui.mountainEditorWindows()[0].nodeId, mountain);
    EXPECT_TRUE(d.ui.graph.findNode(mountain)->terrainEditor != nullptr);

    const uint64_t draw = addFromPalette(d, "Draw##MASK");
    ASSERT_NE(draw, 0u);
    d.frames(2);
    // The button has the same id for both node types, so the selection alone decides which editor
    // opens. It is searched again because the panel's contents may have moved it.
    open = d.find("Properties", UiDriver::idIn("Properties", {"Open Editor"}), {15, 60, 120});
    ASSERT_TRUE(open.has_value());
    d.click(*open);
    d.click(*open);  // a second click re-shows the same window
    ASSERT_EQ(d.ui.maskEditorWindows().size(), 1u);
    EXPECT_EQ(d.ui.maskEditorWindows()[0].nodeId, draw);
    d.frames(2);
    ASSERT_TRUE(d.ui.graph.findNode(draw)->paintMaskData != nullptr);
    // The world is 256 wide here, and 256 / 8 = 32.
    EXPECT_EQ(d.ui.graph.findNode(draw)->paintMaskData->width, 32);

    // Terrain: the preset bar and, in place of parameter widgets, the materials.
    const uint64_t terrain = addFromPalette(d, "Terrain##EXPORT");
    ASSERT_NE(terrain, 0u);
    d.frames(2);
    // Showing the node is enough to fill in its material parameters: nothing was clicked in the
    // panel.
    EXPECT_FLOAT_EQ(d.ui.graph.findNode(terrain)->params.at("MaterialCount"), 1);
    EXPECT_FLOAT_EQ(d.ui.graph.findNode(terrain)->params.at("Mat0_Max"), 1);
    EXPECT_NE(d.ui.presetSelection(terrain), nullptr);

    // Deleting the Mountain node closes its editor in the same frame.
    d.ui.onNodeDeleted(mountain);
    d.ui.graph.removeNode(mountain);
    d.frame();
    EXPECT_TRUE(d.ui.mountainEditorWindows().empty());
    EXPECT_EQ(d.ui.maskEditorWindows().size(), 1u);
}

// Four palette clicks in the default layout (1920 x 1080, the node strip at
// its start height): every card arrives whole, title to status line, inside
// the visible canvas, and no later card covers an earlier card's title and
// "Preview" button.
TEST(UiPalette, PaletteCardsArriveWholeInTheVisibleCanvas) {
    registerEditorTypes();
    UiDriver d;
    std::vector<uint64_t> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(addFromPalette(d, "Mountain##SOURCES"));
        ASSERT_NE(ids.back(), 0u) << i;
    }
    d.frames(2);
    ImGuiWindow* host = ImGui::FindWindowByName("##NodeEditorHost");
    ASSERT_NE(host, nullptr);
    const ImRect view(host->Pos, ImVec2(host->Pos.x + host->Size.x, host->Pos.y + host->Size.y));
    ASSERT_LE(view.Max.y, d.H - 25.0f) << "the canvas reaches under the status bar";
    canvas::EditorLayer& layer = *d.ui.nodeEditor().editorContext();
    const ImGuiStyle& st = ImGui::GetStyle();
    // Height of the part that must stay uncovered, from the card's top edge down through the title
    // line and the button. It is in canvas units and is converted together with the card's
    // position.
    const float header = layer.style().nodePadding.y + st.ItemSpacing.y + ImGui::GetTextLineHeight() +
                         st.ItemSpacing.y + ImGui::GetFrameHeight();
    std::vector<ImRect> cards, headers;
    for (size_t i = 0; i < ids.size(); ++i) {
        const ImVec2 pos = layer.getNodePosition(ids[i]), size = layer.getNodeSize(ids[i]);
        // A card that has not been measured yet would have no size and pass the checks below for
        // nothing.
        ASSERT_GT(size.y, 60.0f) << i;
        const ImRect card(layer.canvasToScreen(pos), layer.canvasToScreen(ImVec2(pos.x + size.x, pos.y + size.y)));
        EXPECT_TRUE(view.Contains(card)) << "card " << i << " at (" << card.Min.x << ", " << card.Min.y << ") - ("
                                         << card.Max.x << ", " << card.Max.y << ") leaves the canvas ("
                                         << view.Min.x << ", " << view.Min.y << ") - (" << view.Max.x << ", "
                                         << view.Max.y << ")";
        const ImRect head(card.Min, layer.canvasToScreen(ImVec2(pos.x + size.x, pos.y + header)));
        // The list holds only earlier cards at this point, since a card's own header is added
        // after the loop; otherwise each card would overlap itself.
        for (size_t j = 0; j < headers.size(); ++j)
            EXPECT_FALSE(card.Overlaps(headers[j])) << "card " << i << " covers the title or button of card " << j;
        cards.push_back(card);
        headers.push_back(head);
    }
}

// Values typed into the controls (Ctrl+click) stay inside the field's range,
// like a drag: a slope of 90 degrees or more has no finite flank.
TEST_F(MountainFixture, TypedControlValuesStayInRange) {
    // The new peak is selected, which the fields for slope and peak height need in order to edit
    // it.
    clickAt({100, 100});
    ImGuiWindow* child = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("MtnControls_0") != std::string::npos) child = w;
    ASSERT_NE(child, nullptr);
    struct Case {
        const char* label;
        const char* typed;
        float want;
    };
    const Case cases[] = {{"Slope##ed", "120", 89.0f}, {"Peak Height##ed", "5000", 2000.0f},
                          {"Octaves##edpath", "40", 12.0f}};
    for (const Case& c : cases) {
        // The whole label including its "##" part goes into the hash. The columns are close to the
        // left edge so that the field itself is hit, not the label beside it.
        const auto at = d->find(child->Name, ImHashStr(c.label, 0, child->ID), {15, 40});
        ASSERT_TRUE(at.has_value()) << c.label;
        d->typeIntoField(*at, c.typed);
        const Peak& peak = editor().peaks[0];
        // The label picks the value to read back: the first two fields edit the peak, while the
        // octaves belong to the window and are an integer, converted here for the comparison.
        const float got = std::string(c.label) == "Slope##ed"         ? peak.slope
                          : std::string(c.label) == "Peak Height##ed" ? peak.height
                                                                      : static_cast<float>(win().noiseOctaves);
        EXPECT_FLOAT_EQ(got, c.want) << c.label << " typed " << c.typed;
    }
}
