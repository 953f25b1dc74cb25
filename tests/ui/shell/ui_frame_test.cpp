// Frame, layout, splitter, drag speed and the one-shot requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/core/logger.h"

#include "fake_nodes.h"
#include "graph/node_registry.h"
#include "ui_driver.h"

using orvane::Rect;
using orvane::test::UiDriver;

// Pins the layout arithmetic without drawing a frame. Each row gives a window size and a requested
// editor height, then the values expected after clamping. The edges of the clamp are 150 below and
// (H - 25) - 220 above, and 150 wins when the upper bound falls under it.
TEST(UiLayout, ViewportAndLayoutTable) {
    struct Case {
        int W, H;
        float editor;
        float wantEditor, wantSplitter, wantPanel;
        Rect wantView;
    };
    const Case cases[] = {
        {1920, 1080, 300, 300, 749, 729, {180, 20, 1390, 729}},
        // (380 - 25) - 220 = 135 is below 150: the strip keeps 150.
        {800, 380, 300, 150, 199, 179, {180, 20, 270, 179}},
        // Bound is (H - 25) - 220 = 555.
        {1024, 800, 2000, 555, 214, 194, {180, 20, 494, 194}},
        {1024, 800, 10, 150, 619, 599, {180, 20, 494, 599}},
        // Degenerate window: the view never shrinks below 1 x 1.
        {300, 100, 300, 150, -81, -101, {180, 20, 1, 1}},
    };
    for (const Case& c : cases) {
        // The height split depends on H alone; W matters only for the view rectangle. For 1080 and
        // 300, the strip starts at 1080 - 25 - 300 = 755, the splitter takes 6 pixels above it and
        // starts at 749, and the panel below the 20 pixel top band gets 749 - 20 = 729.
        const orvane::Layout l = orvane::computeLayout(c.H, c.editor);
        EXPECT_FLOAT_EQ(l.editorHeight, c.wantEditor) << c.W << "x" << c.H;
        EXPECT_FLOAT_EQ(l.splitterTop, c.wantSplitter) << c.W << "x" << c.H;
        EXPECT_FLOAT_EQ(l.panelHeight, c.wantPanel) << c.W << "x" << c.H;
        // The view takes the width left between 180 on the left and 350 on the right: 1920 - 180 -
        // 350 = 1390. At W = 300 that would be -230, and the height would be -101, so both come
        // out as 1 instead of a negative size.
        EXPECT_EQ(orvane::viewportRectFor(c.W, c.H, 180, 350, c.editor), c.wantView) << c.W << "x" << c.H;
    }
}

// The factor is the square root of a tenth of the smoothed speed, held between 0.1 and 5.
// Smoothing keeps 0.7 of the old value and adds 0.3 of the new one. That state lives in the
// caller's variable, which is why it is set back to 0 between the independent cases.
TEST(UiLayout, DragSpeedFactor) {
    float smoothed = 0;
    EXPECT_FLOAT_EQ(orvane::updateDragSpeed(smoothed, 0), 0.1f);  // still mouse: finest steps
    smoothed = 0;
    float f = 0;
    for (int i = 0; i < 50; ++i) f = orvane::updateDragSpeed(smoothed, 10000);
    EXPECT_FLOAT_EQ(f, 5.0f);  // fast mouse: capped
    smoothed = 0;
    f = orvane::updateDragSpeed(smoothed, 10);  // smoothed 3 -> sqrt(0.3)
    EXPECT_NEAR(smoothed, 3.0f, 1e-6f);
    EXPECT_NEAR(f, std::sqrt(0.3f), 1e-6f);
    // Not reset on purpose: this call must build on the 3 left by the previous one, which shows
    // that the history counts. 5.1 / 10 gives the 0.51 under the root.
    f = orvane::updateDragSpeed(smoothed, 10);  // 3 * 0.7 + 3 = 5.1
    EXPECT_NEAR(f, std::sqrt(0.51f), 1e-6f);
}

// A fresh interface is not empty: it starts with one input node, which is also the preview.
// Choosing it counts as a preview change, so the first consume returns true and the second finds
// the flag cleared.
TEST(UiFrame, InitSeedsOneInputNodeAsPreview) {
    UiDriver d;
    ASSERT_EQ(d.ui.graph.nodes.size(), 1u);
    EXPECT_EQ(d.ui.graph.nodes[0].typeId, orvane::ActionInput);
    EXPECT_EQ(d.ui.graph.nodes[0].pos, glm::vec2(200, 100));
    EXPECT_EQ(d.ui.getPreviewNodeId(), d.ui.graph.nodes[0].id);
    EXPECT_TRUE(d.ui.consumePreviewChanged());
    EXPECT_FALSE(d.ui.consumePreviewChanged());
}

// The status bar keeps its 25 pixels at the bottom, inside the window.
TEST(UiFrame, StatusBarStaysInsideTheWindow) {
    UiDriver d(1024, 800);
    d.ui.setConnectionStatus(0, "Standalone mode");
    d.frames(2);
    const ImRect bar = UiDriver::windowRect("StatusBar");
    EXPECT_FLOAT_EQ(bar.Min.y, 800 - 25);
    EXPECT_FLOAT_EQ(bar.Max.y, 800);
}

TEST(UiFrame, SplitterDragClampsAndViewportFollows) {
    UiDriver d(1024, 800);
    const ImGuiID id = UiDriver::idIn("##Splitter", {"##splitter_drag"});
    // The row probed is the middle of the 6 pixel splitter: with an editor height of 300 it spans
    // y 469 to 475, and 800 - 25 - 300 - 3 = 472.
    const auto at = d.findInRow("##Splitter", id, 800 - 25 - 300 - 3);
    ASSERT_TRUE(at.has_value());
    d.drag(*at, ImVec2(at->x, 5), 20);  // far above the bound
    EXPECT_FLOAT_EQ(d.ui.editorHeight, 555);
    EXPECT_FLOAT_EQ(d.ui.viewportRect(1024, 800).height, 194);
    // The splitter has moved with the clamped strip, so the second drag must grab it at its new
    // middle, 800 - 25 - 555 - 3 = 217. Starting from the old point would miss it.
    const ImVec2 top(at->x, 800 - 25 - 555 - 3);
    d.drag(top, ImVec2(at->x, 795), 20);  // far below
    EXPECT_FLOAT_EQ(d.ui.editorHeight, 150);
}

// Drags the handle past both ends of the palette's range, 100 to 400, and checks that the view's
// left edge follows the width.
TEST(UiFrame, PaletteResizeHandleClamps) {
    UiDriver d(1024, 800);
    const ImGuiID id = UiDriver::idIn("##PaletteResizeHandle", {"##palette_resize"});
    const auto at = d.find("##PaletteResizeHandle", id, {2});
    ASSERT_TRUE(at.has_value());
    d.drag(*at, ImVec2(2, at->y), 10);
    EXPECT_FLOAT_EQ(d.ui.paletteWidth, 100);
    // The handle is looked up again because the first drag moved it; it should now sit at the
    // palette's edge, near x = 100.
    const auto again = d.find("##PaletteResizeHandle", id, {2});
    ASSERT_TRUE(again.has_value());
    EXPECT_NEAR(again->x, 100, 2);
    d.drag(*again, ImVec2(900, again->y), 10);
    EXPECT_FLOAT_EQ(d.ui.paletteWidth, 400);
    EXPECT_FLOAT_EQ(d.ui.viewportRect(1024, 800).x, 400);
}

// Menu items raise their request once; the accessor clears it.
TEST(UiFrame, MenuRequestsAreConsumedOnce) {
    UiDriver d;
    // Opens a menu and clicks one of its items through real mouse input. ImGui names the popup of
    // a first-level menu ##Menu_00 whichever menu it is, so the same name serves File and
    // Settings. A failed ASSERT here leaves the lambda only; the test itself goes on with its next
    // check.
    auto choose = [&](const char* menu, const char* item) {
        const ImGuiID menuId = UiDriver::idIn("##MainMenuBar", {"##menubar", menu});
        const auto m = d.findInRow("##MainMenuBar", menuId, 10);
        ASSERT_TRUE(m.has_value()) << menu;
        d.click(*m);
        const ImGuiID itemId = UiDriver::idIn("##Menu_00", {item});
        const auto it = d.find("##Menu_00", itemId, {15});
        ASSERT_TRUE(it.has_value()) << item;
        d.click(*it);
    };
    choose("File", "Exit");
    EXPECT_TRUE(d.ui.consumeExitRequest());
    EXPECT_FALSE(d.ui.consumeExitRequest());

    // Export works differently from Exit: the request stays raised until it is cleared explicitly,
    // so it can be read several times.
    choose("File", "Export");
    EXPECT_TRUE(d.ui.isExportRequested());
    EXPECT_TRUE(d.ui.isExportRequested());  // reading does not clear it
    d.ui.clearExportRequest();
    EXPECT_FALSE(d.ui.isExportRequested());

    choose("File", "Export as Brush...");
    EXPECT_TRUE(d.ui.exportBrushRequested);
    // Opening the dialog is what takes back the brush request. The height of 0 checks that the
    // aspect falls back to 1 instead of dividing by zero.
    d.ui.openBrushExportDialog(512, 0);
    EXPECT_FALSE(d.ui.exportBrushRequested);
    EXPECT_FLOAT_EQ(d.ui.brushAspect(), 1.0f);
    // The dialog is modal: close it before using the menu again.
    d.frames(3);  // the modal settles at its centred place
    const auto cancel = d.find("Export as Brush", UiDriver::idIn("Export as Brush", {"Cancel"}), {15, 60, 150, 250});
    ASSERT_TRUE(cancel.has_value());
    d.click(*cancel);
    EXPECT_FALSE(d.ui.brushDialogOpen());

    // Opening a window raises the visibility request; opening it again while
    // it is open does not.
    d.ui.consumeVisibilityChanged();
    // The flag was drained just before, so a true result below comes from this click and not from
    // earlier steps.
    choose("Settings", "Light");
    EXPECT_TRUE(d.ui.getWindowVisibility().showLight);
    EXPECT_TRUE(d.ui.consumeVisibilityChanged());
    choose("Settings", "Light");
    EXPECT_FALSE(d.ui.consumeVisibilityChanged());
}

// Visibility set by the caller raises no request, while a close by the user raises exactly one.
// This lets the host tell its own changes from the user's.
TEST(UiFrame, ClosingAWindowRaisesVisibilityOnce) {
    UiDriver d;
    d.ui.setWindowVisibility(false, true, false, false);
    d.frames(3);
    EXPECT_FALSE(d.ui.consumeVisibilityChanged());  // set from outside the frame
    const ImRect r = UiDriver::windowRect("Light");
    // #CLOSE is the ID ImGui itself gives a window's close button, which sits in the title bar;
    // hence the search along a row 8 pixels below the window's top.
    const ImGuiID closeId = UiDriver::idIn("Light", {"#CLOSE"});
    const auto at = d.findInRow("Light", closeId, r.Min.y + 8);
    ASSERT_TRUE(at.has_value());
    d.click(*at);
    EXPECT_FALSE(d.ui.getWindowVisibility().showLight);
    EXPECT_TRUE(d.ui.consumeVisibilityChanged());
    d.frames(2);
    EXPECT_FALSE(d.ui.consumeVisibilityChanged());
}

TEST(UiFrame, HookRequestsAndSetters) {
    UiDriver d;
    d.ui.onGraphChanged();
    d.ui.onGraphChanged();  // merged into one
    EXPECT_TRUE(d.ui.consumeGraphChanged());
    EXPECT_FALSE(d.ui.consumeGraphChanged());
    EXPECT_EQ(d.ui.takePendingHeightmapData(), nullptr);
    uint64_t id = 99;
    // With no refresh pending the call reports false; the 99 is just a starting value for the
    // output argument.
    EXPECT_FALSE(d.ui.consumeLayerRefreshRequest(id));

    // An aspect of 0 is not usable and is replaced by 1; a positive one such as 1.5 is kept as
    // given.
    d.ui.setViewCamera(nullptr, 0.0f);
    EXPECT_FLOAT_EQ(d.ui.viewAspect(), 1.0f);
    d.ui.setViewCamera(nullptr, 1.5f);
    EXPECT_FLOAT_EQ(d.ui.viewAspect(), 1.5f);
    const float color[3] = {0.1f, 0.2f, 0.3f};
    d.ui.setFog(false, 0.01f, 0.003f, color, 50, 0.5f);
    // Fog set from outside goes to both the applied and the edited copy, so the two agree
    // afterwards.
    EXPECT_TRUE(d.ui.appliedFog == d.ui.editedFog);
    EXPECT_FALSE(d.ui.appliedFog.enabled);
    EXPECT_FLOAT_EQ(d.ui.appliedFog.color[2], 0.3f);
}

// The host accepts the palette's drops, and only payloads of one int32.
TEST(UiFrame, DropOnNodeEditorHostCreatesNode) {
    orvane::test::registerFakeNodes();
    UiDriver d;
    int payloadBytes = 4;
    // Replaces the frame body so that the interface and a separate drag source window are drawn in
    // the same frame. payloadBytes is captured by reference: changing it between the drags
    // switches the payload without rebuilding the lambda.
    d.body = [&] {
        d.ui.draw(d.W, d.H);
        ImGui::SetNextWindowPos(ImVec2(800, 300));
        ImGui::SetNextWindowSize(ImVec2(200, 100));
        ImGui::Begin("DragSource");
        ImGui::Button("drag me", ImVec2(150, 40));
        if (ImGui::BeginDragDropSource()) {
            // Same type value in 8 bytes instead of 4, so the size is the difference the host has
            // to reject. ImGui copies the payload, so these locals may end with the block.
            const int64_t wide = orvane::test::kFakeParamsType;
            int32_t narrow = orvane::test::kFakeParamsType;
            if (payloadBytes == 4)
                ImGui::SetDragDropPayload("NODE_TYPE", &narrow, 4);
            else
                ImGui::SetDragDropPayload("NODE_TYPE", &wide, sizeof wide);
            ImGui::EndDragDropSource();
        }
        ImGui::End();
    };
    d.frames(2);
    // The target is the middle of the editor strip: with a height of 300 it spans y 755 to 1055,
    // and 1080 - 25 - 150 = 905.
    const ImVec2 source(850, 340), target(900, 1080 - 25 - 150);
    payloadBytes = 8;
    d.drag(source, target, 10);
    d.frames(2);
    // Only the seeded input node is there: the 8 byte payload created nothing.
    EXPECT_EQ(d.ui.graph.nodes.size(), 1u);
    payloadBytes = 4;
    d.drag(source, target, 10);
    d.frames(2);
    ASSERT_EQ(d.ui.graph.nodes.size(), 2u);
    EXPECT_EQ(d.ui.graph.nodes[1].typeId, orvane::test::kFakeParamsType);
}

#ifndef _WIN32  // GTK and its X display
// Without a display the file dialogs cannot start: the interface logs it
// and starts anyway.
TEST(UiFrame, InitWithoutDisplayLogsAndGoesOn) {
    orvane::Logger::instance().init(".");
    orvane::Logger::instance().setMinLevel(orvane::LogLevel::Debug);
    // This changes the environment of the whole process, so tests that run later in it have no
    // display either.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    orvane::test::ImGuiHarness h;
    bool ok = false;
    {
        // Clears any installed dialog handler, so that init goes through the real dialog library
        // and meets the missing display.
        orvane::filedialog::setHandler({});
        orvane::UIManager ui;
        ok = ui.init(nullptr);
        EXPECT_TRUE(ui.isInitialized());
        ui.shutdown();
        EXPECT_FALSE(ui.isInitialized());
        ui.shutdown();  // a second teardown finds nothing to release
    }
    EXPECT_TRUE(ok);
    std::ifstream in("orvane.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("[ERROR] UIManager: NFD_Init() failed - file dialogs may not work"), std::string::npos) << log;
}
#endif

// The layout the tool stores is one it reads again: a text within the limit
// is stored as it is; over it, the oldest windows not open in this run are
// left out first, then the oldest of any, until it fits.
TEST(UiLayoutFile, StoredLayoutStaysWithinTheReadLimit) {
    // Builds one window section of exactly the requested size: the text is padded to bytes - 1 and
    // the newline completes it. The max keeps a small request from cutting into the header lines.
    auto section = [](const std::string& name, std::size_t bytes) {
        std::string s = "[Window][" + name + "]\nPos=10,10\nSize=100,100\nCollapsed=0\n";
        s.resize(std::max(bytes - 1, s.size()), 'x');  // a long last line stands for a long name
        return s + "\n";
    };
    // Four quarters never exceed the limit, even after rounding down. The extra 100 bytes in the
    // later cases push the total over it, whatever the division dropped.
    const std::size_t quarter = orvane::kMaxLayoutFileBytes / 4;
    const struct {
        const char* what;
        std::vector<std::string> names;  // oldest first
        std::vector<std::size_t> sizes;
        std::vector<std::string> open;   // windows of this run
        std::vector<std::string> kept;
    } cases[] = {
        {"within the limit", {"A", "B"}, {quarter, quarter}, {}, {"A", "B"}},
        {"the oldest closed windows go first", {"Old1", "Tool", "Old2", "Old3", "Old4"},
         {quarter, quarter, quarter, quarter, quarter + 100}, {"Tool"}, {"Tool", "Old3", "Old4"}},
        {"then the oldest open ones", {"T1", "T2", "T3"}, {2 * quarter, 2 * quarter, 100}, {"T1", "T2", "T3"},
         {"T2", "T3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        for (std::size_t i = 0; i < c.names.size(); ++i) text += section(c.names[i], c.sizes[i]);
        // Tells the function which windows are open in this run. In the second case, five quarters
        // plus 100 lose Old1 and are still 100 bytes or so over; Tool is open and passed over, so
        // Old2 goes next and three quarters plus 100 fit.
        const orvane::LayoutText out = orvane::layoutToStore(text, [&](std::string_view name) {
            return std::find(c.open.begin(), c.open.end(), name) != c.open.end();
        });
        EXPECT_LE(out.text.size(), orvane::kMaxLayoutFileBytes);
        std::vector<std::string> kept;
        // Reads back the section names in stored order, so the comparison also proves that the
        // remaining windows were not reordered. The 9 is the length of the [Window][ prefix.
        for (std::size_t p = out.text.find("[Window]["); p != std::string::npos; p = out.text.find("[Window][", p + 1))
            kept.push_back(out.text.substr(p + 9, out.text.find(']', p + 9) - p - 9));
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(out.windowsCut, c.names.size() - c.kept.size());
        // With nothing cut, the text must come back byte for byte, not merely with the same
        // windows.
        if (out.windowsCut == 0) {
            EXPECT_EQ(out.text, text);
        }
    }
}
