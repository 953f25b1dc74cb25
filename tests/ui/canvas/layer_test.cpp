#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include <imgui_internal.h>

#include "support/imgui_harness.h"
#include "ui/canvas/imgui_editor_layer.h"

namespace orvane::canvas {
namespace {

ImVec2 add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }
ImVec2 mid(ImVec2 a, ImVec2 b) { return ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f); }

#define EXPECT_VEC_NEAR(a, b, eps)          \
    do {                                     \
        EXPECT_NEAR((a).x, (b).x, eps);      \
        EXPECT_NEAR((a).y, (b).y, eps);      \
    } while (0)

// Two nodes on a full-window canvas: node 1 with output pin 11 and a
// "Preview" button, node 2 with input pin 21; link 100 joins them on request.
class LayerScene : public ::testing::Test {
protected:
    static constexpr Id kNodeA = 1, kNodeB = 2, kOut = 11, kIn = 21, kLink = 100;

    void frame() {
        h.newFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(hostSize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("host", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings);
        ed->setCurrent();
        ed->begin("canvas");
        if (first) {
            ed->setNodePosition(kNodeA, ImVec2(100, 100));
            ed->setNodePosition(kNodeB, ImVec2(400, 100));
            first = false;
        }
        ed->beginNode(kNodeA);
        ImGui::TextUnformatted("Node A");
        if (ImGui::Button("Preview", ImVec2(120, 0))) ++previewClicks;
        buttonRect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ed->beginPin(kOut, PinKind::Output);
        ed->pinPivotAlignment(ImVec2(1, 0.5f));
        ImGui::Dummy(ImVec2(14, 14));
        ed->endPin();
        outRect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ed->endNode();
        nodeARect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());

        ed->beginNode(kNodeB);
        ImGui::TextUnformatted("Node B");
        ed->beginPin(kIn, PinKind::Input);
        ed->pinPivotAlignment(ImVec2(0, 0.5f));
        ImGui::Dummy(ImVec2(14, 14));
        ed->endPin();
        inRect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ed->endNode();

        if (withLink) ed->link(kLink, kOut, kIn, ImVec4(1, 1, 1, 1), 2.0f);
        if (inside) inside();
        ed->end();
        ed->clearCurrent();
        ImGui::End();
        ImGui::PopStyleVar();
        if (withTextField) {
            ImGui::SetNextWindowPos(ImVec2(600, 520));
            ImGui::SetNextWindowSize(ImVec2(190, 60));
            ImGui::Begin("field", nullptr, ImGuiWindowFlags_NoSavedSettings);
            ImGui::InputText("##name", text, sizeof text);
            ImGui::End();
        }
        h.endFrame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Screen position of a canvas-space point of the last frame.
    ImVec2 screen(ImVec2 canvas) { return ed->canvasToScreen(canvas); }
    void moveTo(ImVec2 s) { h.mouseMove(s.x, s.y); }

    test::ImGuiHarness h{800, 600};
    std::unique_ptr<EditorLayer> ed = createEditor();
    ImVec2 hostSize{800, 600};
    bool first = true;
    bool withLink = false;
    bool withTextField = false;
    char text[32] = "";
    int previewClicks = 0;
    ImRect buttonRect, outRect, inRect, nodeARect;
    std::function<void()> inside;
};

// Screen and canvas coordinates map back and forth under any pan and zoom,
// also outside begin/end; a resized host keeps the canvas point at its centre.
TEST_F(LayerScene, ScreenCanvasRoundTripUnderZoomPanAndResize) {
    frames(2);
    // Canvas origin starts at the top-left corner.
    EXPECT_VEC_NEAR(ed->screenToCanvas(ImVec2(0, 0)), ImVec2(0, 0), 1e-3f);

    moveTo(ImVec2(250, 330));
    h.wheel(2);
    frame();
    // Pan with the middle button by (40, -25) pixels.
    h.mouseDown(2);
    frame();
    moveTo(ImVec2(290, 305));
    frame();
    h.mouseUp(2);
    frame();
    EXPECT_NEAR(ed->getCurrentZoom(), 1.69f, 1e-3f);

    const ImVec2 points[] = {{0, 0}, {123.5f, 77.25f}, {799, 599}, {-50, 1000}};
    for (ImVec2 p : points) {
        EXPECT_VEC_NEAR(ed->canvasToScreen(ed->screenToCanvas(p)), p, 1e-2f);
        EXPECT_VEC_NEAR(ed->screenToCanvas(ed->canvasToScreen(p)), p, 1e-2f);
    }
    // One canvas unit is zoom pixels.
    const ImVec2 a = ed->canvasToScreen(ImVec2(10, 10)), b = ed->canvasToScreen(ImVec2(20, 10));
    EXPECT_NEAR(b.x - a.x, 16.9f, 1e-3f);

    // The pan moved the canvas with the mouse: the point that was under
    // (250, 330) after the zoom is now under (290, 305).
    const ImVec2 centreBefore = ed->screenToCanvas(ImVec2(400, 300));
    hostSize = ImVec2(600, 400);
    frames(2);
    EXPECT_VEC_NEAR(ed->screenToCanvas(ImVec2(300, 200)), centreBefore, 1e-2f);
}

TEST_F(LayerScene, WheelZoomKeepsThePointUnderTheMouseAndClamps) {
    frames(2);
    const ImVec2 mouse(520, 210);
    moveTo(mouse);
    frame();
    const ImVec2 under = ed->screenToCanvas(mouse);
    struct Step {
        float wheel;
        float zoom;
    } steps[] = {{1, 1.3f}, {1, 1.69f}, {-3, 1.3f / 1.69f}, {20, 8.0f}, {-40, 0.1f}};
    for (const Step& s : steps) {
        h.wheel(s.wheel);
        frame();
        EXPECT_NEAR(ed->getCurrentZoom(), s.zoom, 1e-3f) << s.wheel;
        EXPECT_VEC_NEAR(ed->screenToCanvas(mouse), under, 1e-2f);
    }
}

// A drag from the output pin onto the input pin reports the candidate link
// in every frame of the drag, and accepts only in the frame of the drop.
TEST_F(LayerScene, PinToPinDragQueriesEachFrameAndAcceptsOnRelease) {
    struct Seen {
        bool active = false, link = false, node = false, accepted = false;
        Id start = 0, end = 0;
    } seen;
    inside = [&] {
        seen = {};
        if (ed->beginCreate(ImVec4(1, 1, 1, 0.6f), 2.0f)) {
            seen.active = true;
            if (ed->queryNewLink(&seen.start, &seen.end)) {
                seen.link = true;
                seen.accepted = ed->acceptNewItem(ImVec4(0.5f, 1, 0.5f, 1), 4.0f);
            }
            Id pin = 0;
            if (ed->queryNewNode(&pin)) seen.node = true;
        }
        ed->endCreate();
    };
    frames(2);
    moveTo(screen(outRect.GetCenter()));
    frames(2);
    h.mouseDown();
    frame();
    EXPECT_TRUE(seen.active);
    EXPECT_FALSE(seen.link);  // still over its own pin
    // Over the input pin for three frames.
    moveTo(screen(inRect.GetCenter()));
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_TRUE(seen.link) << i;
        EXPECT_EQ(seen.start, kOut);
        EXPECT_EQ(seen.end, kIn);
        EXPECT_FALSE(seen.accepted) << i;
        EXPECT_FALSE(seen.node);
    }
    h.mouseUp();
    frame();
    EXPECT_TRUE(seen.link);
    EXPECT_TRUE(seen.accepted);
    frame();
    EXPECT_FALSE(seen.active);
    // The drag did not move or select anything.
    EXPECT_EQ(ed->getSelectedObjectCount(), 0);
    EXPECT_VEC_NEAR(ed->getNodePosition(kNodeA), ImVec2(100, 100), 1e-4f);
}

TEST_F(LayerScene, DropOnEmptyCanvasQueriesNewNode) {
    Id queried = 0;
    bool accepted = false, linkSeen = false;
    inside = [&] {
        if (ed->beginCreate()) {
            Id a = 0, b = 0;
            if (ed->queryNewLink(&a, &b)) linkSeen = true;
            Id pin = 0;
            if (ed->queryNewNode(&pin)) {
                queried = pin;
                if (ed->acceptNewItem()) accepted = true;
            }
        }
        ed->endCreate();
    };
    frames(2);
    moveTo(screen(outRect.GetCenter()));
    frames(2);
    h.mouseDown();
    frame();
    moveTo(ImVec2(600, 500));
    frames(2);
    EXPECT_EQ(queried, kOut);
    EXPECT_FALSE(accepted);
    h.mouseUp();
    frame();
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(linkSeen);

    // Dropped beyond the canvas: nothing to create.
    hostSize = ImVec2(700, 600);
    frames(2);
    queried = 0;
    accepted = false;
    moveTo(screen(outRect.GetCenter()));
    frames(2);
    h.mouseDown();
    frame();
    moveTo(ImVec2(760, 300));
    frames(2);
    h.mouseUp();
    frame();
    EXPECT_EQ(queried, 0u);
    EXPECT_FALSE(accepted);
}

// Clicking a link selects it; the Delete key then reports it for deletion,
// and Alt+click reports a link without selecting it.
TEST_F(LayerScene, DeleteKeyReportsSelectedLinkAndAltClickReportsHoveredLink) {
    withLink = true;
    std::vector<Id> deletedLinks, deletedNodes;
    inside = [&] {
        if (ed->beginDelete()) {
            Id id = 0;
            while (ed->queryDeletedLink(&id)) {
                deletedLinks.push_back(id);
                ed->acceptDeletedItem();
            }
            while (ed->queryDeletedNode(&id)) deletedNodes.push_back(id);
        }
        ed->endDelete();
    };
    frames(2);
    const ImVec2 onLink = mid(screen(ImVec2(outRect.Max.x, outRect.GetCenter().y)),
                              screen(ImVec2(inRect.Min.x, inRect.GetCenter().y)));
    moveTo(onLink);
    frames(2);
    EXPECT_EQ(ed->getHoveredLink(), kLink);
    h.mouseDown();
    frame();
    h.mouseUp();
    frame();
    EXPECT_EQ(ed->getSelectedObjectCount(), 1);
    EXPECT_TRUE(ed->getSelectedNodes().empty());

    h.keyDown(ImGuiKey_Delete);
    frame();
    h.keyUp(ImGuiKey_Delete);
    frame();
    EXPECT_EQ(deletedLinks, std::vector<Id>{kLink});
    EXPECT_TRUE(deletedNodes.empty());
    EXPECT_EQ(ed->getSelectedObjectCount(), 0);  // accepted items leave the selection

    deletedLinks.clear();
    h.setAlt(true);
    h.mouseDown();
    frame();
    h.mouseUp();
    h.setAlt(false);
    frame();
    EXPECT_EQ(deletedLinks, std::vector<Id>{kLink});
    EXPECT_EQ(ed->getSelectedObjectCount(), 0);
}

// The Delete key does nothing while a text field takes input, even with the
// mouse on the canvas.
TEST_F(LayerScene, DeleteKeyIgnoredWhileTyping) {
    int reported = 0;
    inside = [&] {
        if (ed->beginDelete()) ++reported;
        ed->endDelete();
    };
    withTextField = true;
    frames(2);
    ed->selectNode(kNodeB);
    moveTo(ImVec2(690, 560));
    frame();
    h.mouseDown();
    frame();
    h.mouseUp();
    frame();
    moveTo(screen(nodeARect.GetCenter()));
    frames(2);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    h.keyDown(ImGuiKey_Delete);
    frame();
    h.keyUp(ImGuiKey_Delete);
    frame();
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(ed->getSelectedNodes(), std::vector<Id>{kNodeB});
}

// A click on a widget inside a zoomed node goes to the widget: the button
// fires, the node neither moves nor becomes selected; a drag on the node's
// title moves it (with the zoom taken out of the mouse movement).
TEST_F(LayerScene, ButtonInsideZoomedNodeClicksWithoutDraggingNode) {
    frames(2);
    moveTo(ImVec2(130, 110));
    h.wheel(2);  // zoom 1.69 about a point near node A
    frames(2);
    const ImVec2 before = ed->getNodePosition(kNodeA);
    moveTo(screen(buttonRect.GetCenter()));
    frames(2);
    h.mouseDown();
    frame();
    moveTo(add(screen(buttonRect.GetCenter()), ImVec2(30, 20)));
    frame();
    moveTo(screen(buttonRect.GetCenter()));
    frame();
    h.mouseUp();
    frame();
    EXPECT_EQ(previewClicks, 1);
    EXPECT_VEC_NEAR(ed->getNodePosition(kNodeA), before, 1e-4f);
    EXPECT_EQ(ed->getSelectedObjectCount(), 0);

    // Drag by the title: 169 screen pixels are 100 canvas units at 1.69
    // (ImGui floors mouse positions, so start on a whole pixel).
    ImVec2 title = screen(ImVec2(nodeARect.Min.x + 20, nodeARect.Min.y + 10));
    title = ImVec2(std::floor(title.x), std::floor(title.y));
    moveTo(title);
    frames(2);
    h.mouseDown();
    frame();
    moveTo(add(title, ImVec2(169, 0)));
    frame();
    h.mouseUp();
    frame();
    EXPECT_EQ(previewClicks, 1);
    EXPECT_VEC_NEAR(ed->getNodePosition(kNodeA), add(before, ImVec2(100, 0)), 1e-2f);
    EXPECT_EQ(ed->getSelectedNodes(), std::vector<Id>{kNodeA});
}

// Click selects, Ctrl+click toggles, a rectangle on empty canvas selects what
// it touches; the selection keeps its order.
TEST_F(LayerScene, ClickCtrlClickAndRectangleSelection) {
    frames(2);
    auto click = [&](ImVec2 at, bool ctrl) {
        moveTo(at);
        h.setCtrl(ctrl);
        frame();
        h.mouseDown();
        frame();
        h.mouseUp();
        frame();
        h.setCtrl(false);
    };
    const ImVec2 titleA = screen(ImVec2(nodeARect.Min.x + 20, nodeARect.Min.y + 10));
    const ImVec2 nodeB = screen(add(ed->getNodePosition(kNodeB), ImVec2(20, 10)));
    click(nodeB, false);
    EXPECT_EQ(ed->getSelectedNodes(), std::vector<Id>{kNodeB});
    click(titleA, true);
    EXPECT_EQ(ed->getSelectedNodes(), (std::vector<Id>{kNodeB, kNodeA}));
    click(nodeB, true);
    EXPECT_EQ(ed->getSelectedNodes(), std::vector<Id>{kNodeA});
    click(ImVec2(700, 550), false);
    EXPECT_EQ(ed->getSelectedObjectCount(), 0);

    // Rectangle from empty space across both nodes.
    moveTo(ImVec2(60, 60));
    frame();
    h.mouseDown();
    frame();
    moveTo(ImVec2(700, 140));
    frames(2);
    h.mouseUp();
    frame();
    EXPECT_EQ(ed->getSelectedNodes(), (std::vector<Id>{kNodeA, kNodeB}));
    EXPECT_VEC_NEAR(ed->getNodePosition(kNodeA), ImVec2(100, 100), 1e-4f);
}

// A node's size is 0 x 0 until it has been laid out once; after endNode the
// item rectangle is the node's outer rectangle.
TEST_F(LayerScene, NodeSizeAndItemRectangle) {
    EXPECT_VEC_NEAR(ed->getNodeSize(kNodeA), ImVec2(0, 0), 0.0f);
    frame();
    const ImVec2 size = ed->getNodeSize(kNodeA);
    EXPECT_GT(size.x, 120.0f);
    EXPECT_GT(size.y, 30.0f);
    EXPECT_VEC_NEAR(nodeARect.Min, ImVec2(100, 100), 1e-4f);
    EXPECT_VEC_NEAR(nodeARect.GetSize(), size, 1e-4f);
}

// What the canvas draws lands on the screen: under zoom, every draw command
// of the canvas clips to the canvas's screen rectangle and the node's
// vertices lie where canvasToScreen puts the node (clip rectangles within a
// pixel: the window keeps its border out).
TEST_F(LayerScene, DrawnContentIsMappedToTheScreen) {
    ImDrawList* list = nullptr;
    ImRect child;
    inside = [&] {
        list = ImGui::GetWindowDrawList();
        child = ImGui::GetCurrentWindow()->Rect();
    };
    frames(2);
    moveTo(ImVec2(130, 110));
    h.wheel(2);
    frames(2);
    ASSERT_NE(list, nullptr);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        if (cmd.ElemCount == 0) continue;
        EXPECT_NEAR(cmd.ClipRect.x, child.Min.x, 1.5f);
        EXPECT_NEAR(cmd.ClipRect.y, child.Min.y, 1.5f);
        EXPECT_NEAR(cmd.ClipRect.z, child.Max.x, 1.5f);
        EXPECT_NEAR(cmd.ClipRect.w, child.Max.y, 1.5f);
    }
    // The node body's corners, 1.69 times its canvas size.
    const ImRect onScreen(screen(nodeARect.Min), screen(nodeARect.Max));
    int onNode = 0;
    for (const ImDrawVert& v : list->VtxBuffer)
        if (onScreen.Contains(v.pos)) ++onNode;
    EXPECT_GT(onNode, 20);
    EXPECT_NEAR(onScreen.GetWidth(), nodeARect.GetWidth() * 1.69f, 1e-2f);
}

TEST_F(LayerScene, NavigateToContentCentresTheNodes) {
    frames(2);
    h.mouseDown(2);
    frame();
    moveTo(ImVec2(-3000, -2000));
    h.io().MousePos = ImVec2(-3000, -2000);
    frame();
    h.mouseUp(2);
    frame();
    ed->navigateToContent();
    frame();
    const ImVec2 centre = ed->screenToCanvas(ImVec2(400, 300));
    const ImVec2 maxA = add(ed->getNodePosition(kNodeA), ed->getNodeSize(kNodeA));
    const ImVec2 maxB = add(ed->getNodePosition(kNodeB), ed->getNodeSize(kNodeB));
    const ImVec2 boxCentre = mid(ImVec2(100, 100), ImVec2(std::max(maxA.x, maxB.x), std::max(maxA.y, maxB.y)));
    EXPECT_VEC_NEAR(centre, boxCentre, 1e-2f);
    EXPECT_LE(ed->getCurrentZoom(), 1.0f);
}

}  // namespace
}  // namespace orvane::canvas
