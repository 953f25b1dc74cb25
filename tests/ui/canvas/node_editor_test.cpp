// The canvas against a scripted fake of the node-editor layer, in headless
// ImGui, over a real NodeGraph with a small set of stand-in node types.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "app/core/logger.h"
#include "fake_layer.h"
#include "stand_in_types.h"
#include "graph/node_graph.h"
#include "graph/node_registry.h"
#include "support/imgui_harness.h"
#include "ui/canvas/node_editor.h"

namespace orvane {
namespace {

using test::FakeLayer;

class StandInTypes : public ::testing::Environment {
public:
    void SetUp() override { test::registerStandInTypes(); }
};
const auto* const kTypes = ::testing::AddGlobalTestEnvironment(new StandInTypes);

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        editor.createEditorContext();
        fake = static_cast<FakeLayer*>(editor.editorContext());
        editor.setOnGraphChanged([this] { ++graphChanged; });
        editor.setOnNodeDeleted([this](uint64_t id) { deletedHook.push_back(id); });
        h.mouseMove(400, 300);  // over the canvas
    }

    // One interface frame: the canvas in its host window, then an optional
    // text field in a window of its own.
    void frame() {
        h.newFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("##NodeEditorHost", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
        editor.draw(graph);
        ImGui::End();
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
    void click(float x, float y, int button = 0) {
        h.mouseMove(x, y);
        frame();
        h.mouseDown(button);
        frame();
        h.mouseUp(button);
        frame();
    }
    void pressKey(ImGuiKey key, bool ctrl = false) {
        h.setCtrl(ctrl);
        h.keyDown(key);
        frame();
        h.keyUp(key);
        h.setCtrl(false);
        frame();
    }
    // Starts typing into the text field, then puts the mouse back on the canvas.
    void startTyping() {
        withTextField = true;
        frame();
        click(690, 560);
        h.mouseMove(400, 300);
        frames(2);
        ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    }

    uint64_t add(int type, float x = 0, float y = 0) { return graph.createNode(type, glm::vec2(x, y))->id; }
    uint64_t pin(uint64_t node, const std::string& name, bool output) {
        const GraphNode* n = graph.findNode(node);
        for (const GraphPin& p : output ? n->outputs : n->inputs)
            if (p.name == name) return p.id;
        return 0;
    }
    uint64_t link(uint64_t from, const std::string& out, uint64_t to, const std::string& in) {
        return graph.createLink(pin(from, out, true), pin(to, in, false))->id;
    }
    void markAllCached() {
        for (GraphNode& n : graph.nodes) {
            n.storedHash = 77;
            n.cached = true;
        }
    }
    bool stale(uint64_t node) { return graph.findNode(node)->storedHash == 0; }
    void select(uint64_t node) {
        fake->selection = {node};
        frame();
        ASSERT_EQ(editor.selectedNodeId(), node);
    }
    // Clicks the popup's selectable line with this label.
    bool choosePopupItem(const char* label) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window) return false;
        ImGuiWindow* w = g.OpenPopupStack.back().Window;
        const ImGuiID id = ImHashStr(label, 0, w->ID);
        for (float y = w->Pos.y + 2; y < w->Pos.y + w->Size.y; y += 3) {
            h.mouseMove(w->Pos.x + 20, y);
            frame();
            if (g.HoveredId == id) {
                h.mouseDown();
                frame();
                h.mouseUp();
                frame();
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> popupLabels(const std::vector<std::string>& candidates) {
        // Which of the candidates the open popup offers, in screen order.
        ImGuiContext& g = *ImGui::GetCurrentContext();
        std::vector<std::string> found;
        if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window) return found;
        ImGuiWindow* w = g.OpenPopupStack.back().Window;
        for (float y = w->Pos.y + 2; y < w->Pos.y + w->Size.y; y += 3) {
            h.mouseMove(w->Pos.x + 20, y);
            frame();
            for (const std::string& c : candidates)
                if (g.HoveredId == ImHashStr(c.c_str(), 0, w->ID) && (found.empty() || found.back() != c))
                    found.push_back(c);
        }
        return found;
    }
    // Drags from an output pin into empty space and opens the popup.
    void dropPinOnEmpty(uint64_t pinId, float x, float y) {
        h.mouseMove(x, y);
        fake->createActive = true;
        fake->newNodePin = pinId;
        fake->dropped = true;
        frame();  // dropped: popup requested
        frame();  // popup opens
    }

    test::ImGuiHarness h{800, 600};
    NodeEditor editor{[] { return std::make_unique<FakeLayer>(); }};
    FakeLayer* fake = nullptr;
    NodeGraph graph;
    int graphChanged = 0;
    std::vector<uint64_t> deletedHook;
    bool withTextField = false;
    char text[64] = "";
};

// ---------------------------------------------------------------------------
// Links dragged from pin to pin

TEST_F(CanvasTest, AcceptedAndRefusedLinks) {
    enum Preview { Downstream, Upstream, None };
    struct Case {
        const char* what;
        bool reversed;       // the layer reports the input pin first
        const char* toPin;   // input pin of the Cut node, or "" for a second Cut's input
        Preview preview;
        bool allowed;
        int hooks;
    } cases[] = {
        {"height into In, preview downstream", false, "In", Downstream, true, 1},
        {"height into In, preview upstream", false, "In", Upstream, true, 0},
        {"height into In, no preview", false, "In", None, true, 0},
        {"input reported first", true, "In", Downstream, true, 1},
        {"height into Mask", false, "Mask", Downstream, false, 0},
        {"input to input", false, "", Downstream, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph.clear();
        editor.forgetAllNodes();
        graphChanged = 0;
        const uint64_t m = add(ActionMountain), cut = add(ActionCut, 300), cut2 = add(ActionCut, 600);
        markAllCached();
        editor.setPreviewNode(c.preview == Downstream ? cut : c.preview == Upstream ? m : 0);
        uint64_t a = pin(m, "Terrain", true);
        uint64_t b = *c.toPin ? pin(cut, c.toPin, false) : pin(cut2, "In", false);
        if (!*c.toPin) a = pin(cut, "In", false);
        if (c.reversed) std::swap(a, b);
        fake->lastAcceptColor.reset();
        fake->lastRejectColor.reset();

        // While dragging: the candidate line only; nothing changes.
        fake->createActive = true;
        fake->newLink = std::make_pair(a, b);
        frame();
        EXPECT_TRUE(graph.links.empty());
        if (c.allowed) {
            ASSERT_TRUE(fake->lastAcceptColor);
            EXPECT_FLOAT_EQ(fake->lastAcceptColor->x, 128.0f / 255.0f);
            EXPECT_FLOAT_EQ(fake->lastAcceptThickness, 4.0f);
        } else {
            ASSERT_TRUE(fake->lastRejectColor);
            EXPECT_FLOAT_EQ(fake->lastRejectColor->x, 1.0f);
            EXPECT_FLOAT_EQ(fake->lastRejectColor->y, 0.0f);
            EXPECT_FLOAT_EQ(fake->lastRejectThickness, 2.0f);
        }
        // The drop.
        fake->dropped = true;
        frame();
        if (c.allowed) {
            ASSERT_EQ(graph.links.size(), 1u);
            EXPECT_EQ(graph.links[0].startPin, pin(m, "Terrain", true));  // oriented output -> input
            EXPECT_EQ(graph.links[0].dstNode, cut);
            EXPECT_TRUE(stale(cut));
            EXPECT_FALSE(stale(m));
        } else {
            EXPECT_TRUE(graph.links.empty());
            EXPECT_FALSE(stale(cut));
        }
        EXPECT_EQ(graphChanged, c.hooks);
    }
}

// A link into a Combine node re-types the Combine node to the mask it
// now receives.
TEST_F(CanvasTest, LinkIntoMergeNodeRetypesIt) {
    const uint64_t slope = add(ActionMaskSlope), combine = add(ActionCombine, 300);
    fake->createActive = true;
    fake->newLink = std::make_pair(pin(slope, "Mask", true), pin(combine, "A", false));
    fake->dropped = true;
    frame();
    ASSERT_EQ(graph.links.size(), 1u);
    EXPECT_EQ(graph.findPin(pin(combine, "B", false))->dataType, PinMask);
    EXPECT_EQ(graph.findPin(pin(combine, "Out", true))->dataType, PinMask);
}

// ---------------------------------------------------------------------------
// The create-from-pin popup

TEST_F(CanvasTest, PopupListsMatchingTypesModifiersFirstAndLinksFirstMatchingInput) {
    const uint64_t m = add(ActionMountain, 10, 10);
    editor.setPreviewNode(m);
    markAllCached();
    dropPinOnEmpty(pin(m, "Terrain", true), 420, 310);
    ASSERT_TRUE(editor.popupOpen());
    EXPECT_EQ(popupLabels({"Combine", "Cut", "Slope", "Thermal Erosion", "Adjust", "Layer Export", "Mountain"}),
              (std::vector<std::string>{"Cut", "Thermal Erosion", "Slope", "Combine"}));
    ASSERT_TRUE(choosePopupItem("Cut"));
    EXPECT_FALSE(editor.popupOpen());
    ASSERT_EQ(graph.nodes.size(), 2u);
    const GraphNode& cut = graph.nodes[1];
    EXPECT_EQ(cut.typeId, ActionCut);
    EXPECT_FLOAT_EQ(cut.pos.x, 420);
    EXPECT_FLOAT_EQ(cut.pos.y, 310);
    ASSERT_EQ(graph.links.size(), 1u);
    EXPECT_EQ(graph.links[0].endPin, pin(cut.id, "In", false));
    // Selected at the next draw; the preview stayed valid, so no re-run.
    frame();
    EXPECT_EQ(editor.selectedNodeId(), cut.id);
    EXPECT_EQ(graphChanged, 0);
}

TEST_F(CanvasTest, PopupFromMaskPinLinksTheMaskInput) {
    const uint64_t slope = add(ActionMaskSlope);
    dropPinOnEmpty(pin(slope, "Mask", true), 400, 300);
    ASSERT_TRUE(choosePopupItem("Combine"));
    ASSERT_EQ(graph.links.size(), 1u);
    const uint64_t combine = graph.nodes.back().id;
    EXPECT_EQ(graph.links[0].endPin, pin(combine, "Mask", false));
}

TEST_F(CanvasTest, DropFromInputPinOpensNothing) {
    const uint64_t cut = add(ActionCut);
    dropPinOnEmpty(pin(cut, "In", false), 400, 300);
    EXPECT_FALSE(editor.popupOpen());
    EXPECT_TRUE(fake->lastRejectColor.has_value());
    EXPECT_EQ(graph.nodes.size(), 1u);
}

// The dragged pin's node is deleted while the popup is open: the chosen node
// is still made, but nothing links from the vanished pin.
TEST_F(CanvasTest, PopupAfterDraggedPinWasDeletedCreatesUnlinkedNode) {
    const uint64_t m = add(ActionMountain);
    dropPinOnEmpty(pin(m, "Terrain", true), 400, 300);
    ASSERT_TRUE(editor.popupOpen());
    graph.removeNode(m);
    ASSERT_TRUE(choosePopupItem("Cut"));
    ASSERT_EQ(graph.nodes.size(), 1u);
    EXPECT_EQ(graph.nodes[0].typeId, ActionCut);
    EXPECT_TRUE(graph.links.empty());
}

// ---------------------------------------------------------------------------
// Deletion

TEST_F(CanvasTest, LibraryDeletionClearsPreviewAndSelectionAndInvalidatesDownstream) {
    const uint64_t m = add(ActionMountain), cut = add(ActionCut), slope = add(ActionMaskSlope);
    link(m, "Terrain", cut, "In");
    link(cut, "Out", slope, "In");
    markAllCached();
    select(cut);
    editor.setPreviewNode(cut);
    editor.clearPreviewChanged();
    editor.clearSelectionChanged();

    fake->deleteNodes = {cut};
    frame();
    EXPECT_EQ(graph.findNode(cut), nullptr);
    EXPECT_EQ(deletedHook, std::vector<uint64_t>{cut});
    EXPECT_EQ(editor.previewNodeId(), 0u);
    EXPECT_TRUE(editor.previewChanged());
    EXPECT_EQ(editor.selectedNodeId(), 0u);
    EXPECT_TRUE(editor.selectionChanged());
    EXPECT_TRUE(stale(slope));
    EXPECT_FALSE(stale(m));
    EXPECT_TRUE(graph.links.empty());
    EXPECT_EQ(graphChanged, 0);  // no preview left to run

    // With the preview downstream, the run is requested once.
    const uint64_t cut2 = add(ActionCut);
    link(m, "Terrain", cut2, "In");
    link(cut2, "Out", slope, "In");
    markAllCached();
    editor.setPreviewNode(slope);
    fake->deleteNodes = {cut2};
    frame();
    EXPECT_EQ(graphChanged, 1);
}

TEST_F(CanvasTest, InputNodeRefusedByLibraryAndDeleteKey) {
    const uint64_t input = add(ActionInput);
    fake->deleteNodes = {input};
    frame();
    EXPECT_EQ(fake->rejectedDeletes, std::vector<uint64_t>{input});
    select(input);
    pressKey(ImGuiKey_Delete);
    EXPECT_NE(graph.findNode(input), nullptr);
    EXPECT_TRUE(deletedHook.empty());
}

TEST_F(CanvasTest, DeleteKeyDeletesSelectedNodeOnceEvenWhenTheLayerReportsItToo) {
    const uint64_t cut = add(ActionCut);
    select(cut);
    h.keyDown(ImGuiKey_Delete);
    frame();
    h.keyUp(ImGuiKey_Delete);
    EXPECT_EQ(graph.findNode(cut), nullptr);
    EXPECT_EQ(editor.selectedNodeId(), 0u);
    EXPECT_TRUE(fake->selection.empty());
    // The layer's own Delete gesture reports the same node a frame later.
    fake->deleteNodes = {cut};
    frame();
    EXPECT_EQ(deletedHook, std::vector<uint64_t>{cut});
    EXPECT_TRUE(fake->rejectedDeletes.empty());
}

TEST_F(CanvasTest, DeleteKeyIgnoredWhileTyping) {
    const uint64_t cut = add(ActionCut);
    select(cut);
    startTyping();
    pressKey(ImGuiKey_Delete);
    EXPECT_NE(graph.findNode(cut), nullptr);
    EXPECT_TRUE(deletedHook.empty());
}

TEST_F(CanvasTest, LinkRemovalByLibraryAndRightClick) {
    const uint64_t m = add(ActionMountain), cut = add(ActionCut), slope = add(ActionMaskSlope);
    const uint64_t l1 = link(m, "Terrain", cut, "In");
    const uint64_t l2 = link(cut, "Out", slope, "In");
    markAllCached();
    editor.setPreviewNode(slope);

    fake->deleteLinks = {l2, 9999};  // an id the graph does not know is skipped
    frame();
    EXPECT_EQ(graph.findLink(l2), nullptr);
    EXPECT_TRUE(stale(slope));
    EXPECT_FALSE(stale(cut));
    EXPECT_EQ(graphChanged, 1);

    markAllCached();
    editor.setPreviewNode(cut);
    fake->hoveredLink = l1;
    click(400, 300, 1);
    EXPECT_EQ(graph.findLink(l1), nullptr);
    EXPECT_TRUE(stale(cut));
    EXPECT_EQ(graphChanged, 2);
}

// ---------------------------------------------------------------------------
// Copy and paste of parameters

TEST_F(CanvasTest, PasteOntoSameTypeOnlyAndNeverWhileTyping) {
    const uint64_t a = add(ActionCut), b = add(ActionCut), slope = add(ActionMaskSlope);
    graph.findNode(a)->params = {{"Strength", 0.9f}, {"_internal", 3.0f}};
    graph.findNode(a)->curveParams["Curve"] = {{0, 0}, {0.5f, 0.2f}, {1, 1}};
    graph.findNode(a)->stringParams["File"] = "a.png";
    graph.findNode(b)->stringParams["File"] = "b.png";
    markAllCached();
    editor.setPreviewNode(b);

    select(a);
    pressKey(ImGuiKey_C, true);
    ASSERT_TRUE(editor.clipboardValid());
    select(b);
    pressKey(ImGuiKey_V, true);
    const GraphNode& nb = *graph.findNode(b);
    EXPECT_EQ(nb.params, graph.findNode(a)->params);
    EXPECT_EQ(nb.curveParams, graph.findNode(a)->curveParams);
    EXPECT_EQ(nb.stringParams.at("File"), "b.png");  // a path is never pasted without its image
    EXPECT_TRUE(stale(b));
    EXPECT_EQ(graphChanged, 1);

    select(slope);
    const ParamMap before = graph.findNode(slope)->params;
    pressKey(ImGuiKey_V, true);
    EXPECT_EQ(graph.findNode(slope)->params, before);
    EXPECT_EQ(graphChanged, 1);
}

TEST_F(CanvasTest, CopyIgnoredWhileTyping) {
    const uint64_t a = add(ActionCut);
    select(a);
    startTyping();
    pressKey(ImGuiKey_C, true);
    EXPECT_FALSE(editor.clipboardValid());
}

// ---------------------------------------------------------------------------
// Selection, preview and palette

TEST_F(CanvasTest, SelectionPollingAndPreviewButton) {
    const uint64_t m = add(ActionMountain, 100, 100);
    frame();
    fake->extraSelectedObjects = 1;  // a link alone is no node selection
    frame();
    EXPECT_EQ(editor.selectedNodeId(), 0u);
    select(m);
    EXPECT_TRUE(editor.consumeSelectionChanged());

    // The "Preview" button sits below the title at the node's position.
    const float y = 100 + ImGui::GetTextLineHeightWithSpacing() * 1.0f + 4 + 8;
    click(200, y);
    EXPECT_EQ(editor.previewNodeId(), m);
    EXPECT_TRUE(editor.consumePreviewChanged());
    click(200, y);
    EXPECT_FALSE(editor.previewChanged());  // already the preview node
}

TEST_F(CanvasTest, PaletteCreatesUnderTheMouseAndSelectsNextFrame) {
    fake->offset = ImVec2(100, 50);
    fake->zoom = 2.0f;
    h.mouseMove(300, 250);
    frame();
    editor.createNodeAtCenter(graph, ActionCut);
    ASSERT_EQ(graph.nodes.size(), 1u);
    EXPECT_FLOAT_EQ(graph.nodes[0].pos.x, 100);
    EXPECT_FLOAT_EQ(graph.nodes[0].pos.y, 100);
    frame();
    EXPECT_EQ(editor.selectedNodeId(), graph.nodes[0].id);
    EXPECT_EQ(fake->positions[graph.nodes[0].id].x, 100);
}

// A palette click has the mouse over the palette, outside the 800 x 600 host:
// the card goes to the middle of the visible canvas, where the user sees it,
// centred there. A drop onto the canvas still lands under the mouse.
TEST_F(CanvasTest, PaletteClickOutsideTheCanvasPlacesInTheMiddleOfTheView) {
    fake->offset = ImVec2(100, 50);
    fake->zoom = 2.0f;
    h.mouseMove(900, 700);
    frame();
    editor.createNodeAtCenter(graph, ActionCut);
    ASSERT_EQ(graph.nodes.size(), 1u);
    const GraphNode& n = graph.nodes[0];
    const glm::vec2 card = NodeEditor::estimatedCardSize(std::max(n.inputs.size(), n.outputs.size()),
                                                         fake->style().nodePadding);
    EXPECT_FLOAT_EQ(card.x, 220.0f);  // padding, the card width, padding
    EXPECT_FLOAT_EQ(graph.nodes[0].pos.x + card.x / 2, (400 - 100) / 2.0f);
    EXPECT_FLOAT_EQ(graph.nodes[0].pos.y + card.y / 2, (300 - 50) / 2.0f);
    editor.createNodeAtMouse(graph, ActionCut);
    ASSERT_EQ(graph.nodes.size(), 2u);
    EXPECT_FLOAT_EQ(graph.nodes[1].pos.x, (900 - 100) / 2.0f);
}

// Palette clicks aim at the same point: each new node steps aside from the
// nodes already there, so none hides another, and all stay in the view.
TEST_F(CanvasTest, RepeatedPaletteClicksPlaceNodesApartAndInView) {
    h.mouseMove(900, 700);  // over the palette, outside the 800 x 600 host
    frame();
    for (int i = 0; i < 3; ++i) {
        editor.createNodeAtCenter(graph, ActionCut);
        frame();
    }
    ASSERT_EQ(graph.nodes.size(), 3u);
    for (size_t a = 0; a < 3; ++a) {
        const glm::vec2 p = graph.nodes[a].pos;
        const ImVec2 s = fake->canvasToScreen(ImVec2(p.x, p.y));
        EXPECT_TRUE(s.x >= 0 && s.y >= 0 && s.x < 800 && s.y < 600) << a << ": " << s.x << "," << s.y;
        for (size_t b = a + 1; b < 3; ++b) {
            const glm::vec2 q = graph.nodes[b].pos;
            EXPECT_TRUE(std::fabs(p.x - q.x) >= 20.0f ||
                        std::fabs(p.y - q.y) >= 20.0f)
                << a << " and " << b << " share a spot";
        }
    }
    EXPECT_FLOAT_EQ(graph.nodes[0].pos.x, 400 - 110);  // the first still centred

}

TEST_F(CanvasTest, KeepInViewNavigatesOnlyWhenFarFromEveryNode) {
    add(ActionCut, 0, 0);
    frame();
    EXPECT_EQ(fake->navigateCalls, 0);
    fake->offset = ImVec2(5000, 0);  // view centre far to the left of the node
    frame();
    EXPECT_EQ(fake->navigateCalls, 1);
}

// The canvas's DEBUG lines, as written to the log.
TEST_F(CanvasTest, LogLines) {
    Logger::instance().init(".");
    Logger::instance().setMinLevel(LogLevel::Debug);
    const uint64_t m = add(ActionMountain), cut = add(ActionCut);
    fake->createActive = true;
    fake->newLink = std::make_pair(pin(m, "Terrain", true), pin(cut, "In", false));
    fake->dropped = true;
    frame();
    const uint64_t l = graph.links.at(0).id;
    fake->hoveredLink = l;
    click(400, 300, 1);
    fake->hoveredLink = 0;
    select(cut);
    pressKey(ImGuiKey_C, true);
    pressKey(ImGuiKey_V, true);
    fake->deleteNodes = {cut};
    frame();
    editor.createNodeAtMouse(graph, ActionCut);
    Logger::instance().close();

    std::ifstream in("orvane.log");
    std::stringstream all;
    all << in.rdbuf();
    const std::string log = all.str();
    const std::string id = std::to_string(cut);
    for (const std::string& line :
         {std::string("[DEBUG] NodeEditor: link created via drag"),
          "[DEBUG] NodeEditor: right-click link deletion id=" + std::to_string(l),
          "[DEBUG] NodeEditor: selected node id=" + id, "[DEBUG] NodeEditor: copied params from Cut (id=" + id + ")",
          "[DEBUG] NodeEditor: pasted params to Cut (id=" + id + ")", "[DEBUG] NodeEditor: node deleted id=" + id,
          std::string("[DEBUG] NodeEditor: createNodeAtMouse type=Cut")})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// ---------------------------------------------------------------------------
// The real layer under the canvas, driven by the mouse as a user would.

class CanvasWithLayerTest : public ::testing::Test {
protected:
    void frame() {
        h.newFrame();
        ImGui::SetNextWindowPos(hostPos);
        ImGui::SetNextWindowSize(hostSize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("##NodeEditorHost", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
        ImGui::PopStyleVar();
        editor.draw(graph);
        ImGui::End();
        h.endFrame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void drag(ImVec2 from, ImVec2 to, int button = 0) {
        h.mouseMove(from.x, from.y);
        frames(2);
        h.mouseDown(button);
        frame();
        h.mouseMove((from.x + to.x) / 2, (from.y + to.y) / 2);
        frame();
        h.mouseMove(to.x, to.y);
        frames(2);
        h.mouseUp(button);
        frames(2);
    }
    void click(ImVec2 at, int button = 0) { drag(at, at, button); }
    // Card layout: padding, the width spacer, the title line, the button.
    float firstPinRowCentre(const GraphNode& n) {
        const ImGuiStyle& st = ImGui::GetStyle();
        const float font = ImGui::GetFontSize(), gap = st.ItemSpacing.y;
        return n.pos.y + 8 + gap + (font + gap) + (font + 2 * st.FramePadding.y + gap) + font / 2;
    }
    ImVec2 outPin(uint64_t id) {
        const GraphNode& n = *graph.findNode(id);
        return ImVec2(n.pos.x + 8 + NodeEditor::kCardWidth - 7, firstPinRowCentre(n));
    }
    ImVec2 inPin(uint64_t id) {
        const GraphNode& n = *graph.findNode(id);
        return ImVec2(n.pos.x + 8 + 7, firstPinRowCentre(n));
    }
    ImVec2 previewButton(uint64_t id) {
        const GraphNode& n = *graph.findNode(id);
        const ImGuiStyle& st = ImGui::GetStyle();
        return ImVec2(n.pos.x + 100, n.pos.y + 8 + st.ItemSpacing.y + ImGui::GetFontSize() + st.ItemSpacing.y + 6);
    }
    ImVec2 title(uint64_t id) {
        const GraphNode& n = *graph.findNode(id);
        return ImVec2(n.pos.x + 30, n.pos.y + 8 + st().ItemSpacing.y + 4);
    }
    const ImGuiStyle& st() { return ImGui::GetStyle(); }
    // A card's screen rectangle, and that of its title and "Preview" rows
    // down to the button's bottom edge (padding, the width spacer's line,
    // the title, the button).
    ImRect cardRect(uint64_t id) {
        canvas::EditorLayer& ed = *editor.editorContext();
        const ImVec2 at = ed.canvasToScreen(ed.getNodePosition(id)), size = ed.getNodeSize(id);
        const float zoom = ed.getCurrentZoom();
        return ImRect(at, ImVec2(at.x + size.x * zoom, at.y + size.y * zoom));
    }
    ImRect headerRect(uint64_t id) {
        const ImRect r = cardRect(id);
        const float rows = 8 + st().ItemSpacing.y + ImGui::GetFontSize() + st().ItemSpacing.y + ImGui::GetFrameHeight();
        return ImRect(r.Min, ImVec2(r.Max.x, r.Min.y + rows * editor.editorContext()->getCurrentZoom()));
    }
    static bool overlap(const ImRect& a, const ImRect& b) {
        return a.Min.x < b.Max.x && b.Min.x < a.Max.x && a.Min.y < b.Max.y && b.Min.y < a.Max.y;
    }
    // Moves down the open popup's rows until `item` is hovered and clicks
    // it; false when no row of the popup is that item.
    bool choosePopupItem(const char* item) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        ImGuiWindow* popup = g.OpenPopupStack.back().Window;
        if (!popup) return false;
        const ImGuiID wanted = ImHashStr(item, 0, popup->ID);
        for (float y = popup->Pos.y + 2; y < popup->Pos.y + popup->Size.y; y += 3) {
            h.mouseMove(popup->Pos.x + 20, y);
            frame();
            if (g.HoveredId == wanted) {
                click(ImVec2(popup->Pos.x + 20, y));
                return true;
            }
        }
        return false;
    }

    ImVec2 hostPos{0, 0}, hostSize{1000, 600};
    test::ImGuiHarness h{1920, 1080};
    NodeGraph graph;
    NodeEditor editor;
};

TEST_F(CanvasWithLayerTest, LinkUnlinkCreateFromPinPreviewAndDeleteWithTheMouse) {
    editor.createEditorContext();
    int graphChanged = 0;
    editor.setOnGraphChanged([&] { ++graphChanged; });
    const uint64_t m = graph.createNode(ActionMountain, glm::vec2(50, 50))->id;
    const uint64_t cut = graph.createNode(ActionCut, glm::vec2(450, 50))->id;
    frames(2);

    // Link by dragging from pin to pin.
    drag(outPin(m), inPin(cut));
    ASSERT_EQ(graph.links.size(), 1u);
    EXPECT_EQ(graph.links[0].dstNode, cut);
    EXPECT_EQ(graph.nodes[0].pos.x, 50);  // the drag moved nothing

    // Unlink with a right click on the (straight) link.
    const ImVec2 a = outPin(m), b = inPin(cut);
    click(ImVec2((a.x + b.x) / 2 + 7, a.y), 1);
    EXPECT_TRUE(graph.links.empty());

    // Drop into empty space, pick "Thermal Erosion" from the popup.
    drag(outPin(m), ImVec2(420, 400));
    ASSERT_TRUE(editor.popupOpen());
    ASSERT_TRUE(choosePopupItem("Thermal Erosion"));
    ASSERT_EQ(graph.nodes.size(), 3u);
    const GraphNode& thermal = graph.nodes[2];
    EXPECT_EQ(thermal.typeId, ActionThermalErosion);
    EXPECT_NEAR(thermal.pos.x, 420, 1.0f);  // at the drop, in canvas units
    EXPECT_NEAR(thermal.pos.y, 400, 1.0f);
    ASSERT_EQ(graph.links.size(), 1u);
    EXPECT_EQ(graph.links[0].dstNode, thermal.id);
    const uint64_t thermalId = thermal.id;
    frame();
    EXPECT_EQ(editor.selectedNodeId(), thermalId);

    // Choose the preview node with its button.
    click(previewButton(m));
    EXPECT_EQ(editor.previewNodeId(), m);

    // Select the Cut node by its title and delete it with the Delete key.
    click(title(cut));
    EXPECT_EQ(editor.selectedNodeId(), cut);
    h.keyDown(ImGuiKey_Delete);
    frame();
    h.keyUp(ImGuiKey_Delete);
    frames(2);
    EXPECT_EQ(graph.findNode(cut), nullptr);
    EXPECT_EQ(editor.selectedNodeId(), 0u);
    EXPECT_EQ(graph.nodes.size(), 2u);
}

// Two cards overlapping as a cascade leaves them: the upper card's title lies
// over the lower card's "Preview" button. What the user sees on top is what
// the mouse acts on: the hidden button neither lights up nor takes the press,
// the press selects the upper card and a drag moves it. The lower card's pin
// under the upper card starts no link either.
TEST_F(CanvasWithLayerTest, PressOnTheUpperCardNeverReachesTheCardBelow) {
    editor.createEditorContext();
    const uint64_t lower = graph.createNode(ActionMountain, glm::vec2(50, 50))->id;
    const uint64_t upper = graph.createNode(ActionMountain, glm::vec2(80, 80))->id;
    const uint64_t cut = graph.createNode(ActionCut, glm::vec2(600, 300))->id;
    editor.setPreviewNode(cut);
    h.mouseMove(990, 590);
    frames(3);
    editor.clearPreviewChanged();

    // The upper card's title near its top edge, over the lower card's button.
    const ImVec2 press(graph.findNode(upper)->pos.x + 30, graph.findNode(upper)->pos.y + 14);
    const ImVec2 hidden = previewButton(lower);
    ASSERT_GT(press.y, hidden.y - 6) << "the press must lie on the lower card's button row";
    ASSERT_LT(press.y, hidden.y - 6 + ImGui::GetFrameHeight());

    ImGuiContext& g = *ImGui::GetCurrentContext();
    h.mouseMove(press.x, press.y);
    frames(2);
    EXPECT_EQ(g.HoveredId, 0u) << "a widget of the card below lights up through the upper card";

    click(press);
    EXPECT_EQ(editor.previewNodeId(), cut) << "the hidden button of the card below was pressed";
    EXPECT_EQ(editor.selectedNodeId(), upper);
    const glm::vec2 lowerAt = graph.findNode(lower)->pos, upperAt = graph.findNode(upper)->pos;
    drag(press, ImVec2(press.x + 150, press.y + 60));
    EXPECT_EQ(editor.previewNodeId(), cut);
    EXPECT_FALSE(editor.previewChanged());
    EXPECT_EQ(editor.selectedNodeId(), upper);
    EXPECT_EQ(graph.findNode(lower)->pos, lowerAt);
    EXPECT_NEAR(graph.findNode(upper)->pos.x, upperAt.x + 150, 0.5f);
    EXPECT_NEAR(graph.findNode(upper)->pos.y, upperAt.y + 60, 0.5f);

    // Back over the lower card: its pin, now under the moved upper card,
    // starts no link; the press drags the upper card.
    editor.editorContext()->setNodePosition(upper, ImVec2(150, 40));  // the layer owns the position
    frames(2);
    const ImVec2 pinAt = outPin(lower);
    const ImVec2 upperSize = editor.editorContext()->getNodeSize(upper);
    ASSERT_TRUE(pinAt.x > 150 && pinAt.x < 150 + upperSize.x && pinAt.y > 40 && pinAt.y < 40 + upperSize.y);
    drag(pinAt, ImVec2(pinAt.x + 200, pinAt.y + 200));
    EXPECT_FALSE(editor.popupOpen());
    EXPECT_TRUE(graph.links.empty());
    EXPECT_NEAR(graph.findNode(upper)->pos.x, 350, 0.5f);
    EXPECT_EQ(graph.findNode(lower)->pos, lowerAt);
}

// Palette clicks, the mouse over the palette, into the canvas strip at the
// bottom of a 1920 x 1080 window, as in the tool: its default height and its
// smallest, and a card dragged down by its title between two clicks. Each
// new card covers no part of another card's title and "Preview" rows, no two
// cards share a place, and the new card shows whole in the view (which pans
// to it once the view has no room left).
TEST_F(CanvasWithLayerTest, PaletteCardsNeverCoverAnotherCardsTitleOrPreview) {
    const struct {
        const char* what;
        float height;
        int clicks;
        int dragAfter;  // the first palette card is dragged after this click; 0: none
    } cases[] = {
        {"a drag between two clicks", 300, 2, 1},
        {"16 clicks", 300, 16, 0},
        {"40 clicks", 300, 40, 0},
        {"the smallest strip", 150, 12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        graph.clear();
        editor.forgetAllNodes();
        editor.destroyEditorContext();
        editor.createEditorContext();
        hostSize = ImVec2(1920, c.height);
        hostPos = ImVec2(0, 1080 - 25 - c.height);
        const ImRect view(hostPos, ImVec2(hostPos.x + hostSize.x, hostPos.y + hostSize.y));
        const uint64_t input = graph.createNode(ActionInput, glm::vec2(200, 100))->id;
        h.mouseMove(88, 74);
        frames(2);
        std::vector<uint64_t> cards = {input};
        bool panned = false;
        for (int i = 1; i <= c.clicks; ++i) {
            SCOPED_TRACE(testing::Message() << "click " << i);
            const ImVec2 inputBefore = cardRect(input).Min;
            h.mouseMove(88, 74);  // over the palette
            frame();
            editor.createNodeAtCenter(graph, ActionMountain);
            frames(2);
            const uint64_t added = graph.nodes.back().id;
            const ImRect r = cardRect(added);
            ASSERT_GT(r.GetWidth(), 200.0f);
            EXPECT_TRUE(view.Contains(r)) << "the new card at " << r.Min.x << "," << r.Min.y << " - " << r.Max.x
                                          << "," << r.Max.y << " is not whole in the view";
            for (uint64_t other : cards) {
                EXPECT_FALSE(overlap(r, headerRect(other))) << "covers the title or Preview of card " << other;
                EXPECT_FALSE(std::fabs(r.Min.x - cardRect(other).Min.x) < 1 &&
                             std::fabs(r.Min.y - cardRect(other).Min.y) < 1)
                    << "shares the place of card " << other;
            }
            panned = panned || cardRect(input).Min.x != inputBefore.x || cardRect(input).Min.y != inputBefore.y;
            cards.push_back(added);
            if (i == c.dragAfter) {
                const ImVec2 at = title(added);
                const ImVec2 from = editor.editorContext()->canvasToScreen(at);
                drag(from, ImVec2(from.x, from.y + 60));
                ASSERT_NEAR(cardRect(added).Min.y, r.Min.y + 60, 0.5f) << "the drag did not move the card";
            }
        }
        if (c.clicks >= 40) {
            EXPECT_TRUE(panned) << "forty cards fit the view without overlap";
        }
    }
}

// A link dropped from an output pin near the bottom and right edges of the
// canvas strip: the popup shows
// whole on the screen, and the card it makes at the drop shows whole in the
// view, which pans to it.
TEST_F(CanvasWithLayerTest, PinPopupAndItsCardStayWhollyInSight) {
    const ImVec2 drops[] = {{700, 1050}, {1910, 1050}, {1910, 760}, {1000, 1000}};
    for (const ImVec2 drop : drops) {
        SCOPED_TRACE(testing::Message() << "dropped at " << drop.x << "," << drop.y);
        graph.clear();
        editor.forgetAllNodes();
        editor.destroyEditorContext();
        editor.createEditorContext();
        hostSize = ImVec2(1920, 300);
        hostPos = ImVec2(0, 1080 - 25 - 300);
        const uint64_t input = graph.createNode(ActionInput, glm::vec2(200, 100))->id;
        h.mouseMove(5, 5);
        frames(2);
        drag(editor.editorContext()->canvasToScreen(outPin(input)), drop);
        ASSERT_TRUE(editor.popupOpen());
        ImGuiContext& g = *ImGui::GetCurrentContext();
        ImGuiWindow* popup = g.OpenPopupStack.back().Window;
        ASSERT_NE(popup, nullptr);
        const ImRect screen(ImVec2(0, 0), ImVec2(1920, 1080));
        EXPECT_TRUE(screen.Contains(popup->Rect()))
            << "popup at " << popup->Pos.x << "," << popup->Pos.y << " size " << popup->Size.x << "x" << popup->Size.y;
        ASSERT_TRUE(choosePopupItem("Cut"));
        ASSERT_EQ(graph.nodes.size(), 2u);
        const ImRect r = cardRect(graph.nodes[1].id);
        ASSERT_GT(r.GetHeight(), 100.0f);
        EXPECT_TRUE(ImRect(hostPos, ImVec2(hostPos.x + hostSize.x, hostPos.y + hostSize.y)).Contains(r))
            << "the new card at " << r.Min.x << "," << r.Min.y << " - " << r.Max.x << "," << r.Max.y;
    }
}

// ImGui fits the pin popup on the screen when it opens. Opened just above
// the screen's bottom edge, its list then grows (WorldPainter linked: the
// export types join): the popup moves back wholly onto the screen.
TEST_F(CanvasWithLayerTest, PinPopupThatGrowsWhileOpenStaysOnTheScreen) {
    hostSize = ImVec2(1920, 300);
    hostPos = ImVec2(0, 1080 - 300);
    editor.createEditorContext();
    editor.setStandalone(true);
    const uint64_t slope = graph.createNode(ActionMaskSlope, glm::vec2(200, 100))->id;
    h.mouseMove(5, 5);
    frames(2);
    drag(editor.editorContext()->canvasToScreen(outPin(slope)), ImVec2(900, 1076));
    ASSERT_TRUE(editor.popupOpen());
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    const ImRect screen(ImVec2(0, 0), ImVec2(1920, 1080));
    ASSERT_TRUE(screen.Contains(popup->Rect()));
    const float before = popup->Size.y;
    editor.setStandalone(false);
    frames(4);
    ASSERT_TRUE(editor.popupOpen());
    ASSERT_GT(popup->Size.y, before + 10) << "the list did not grow";
    EXPECT_TRUE(screen.Contains(popup->Rect()))
        << "popup at " << popup->Pos.x << "," << popup->Pos.y << " size " << popup->Size.x << "x" << popup->Size.y;
}

namespace {
// The colour a point gets from the frame's draw data, every triangle taken
// as solid in its first vertex's colour (glyph quads count whole), blended
// over in drawing order within each command's clip rectangle.
ImVec4 paintedAt(const ImDrawData& data, ImVec2 p) {
    ImVec4 out(0, 0, 0, 1);
    const auto side = [](ImVec2 a, ImVec2 b, ImVec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback) continue;
            const ImVec4& clip = cmd.ClipRect;
            if (p.x < clip.x || p.y < clip.y || p.x >= clip.z || p.y >= clip.w) continue;
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                const ImDrawVert& a = list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i]];
                const ImDrawVert& b = list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i + 1]];
                const ImDrawVert& c = list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i + 2]];
                const float d0 = side(a.pos, b.pos, p), d1 = side(b.pos, c.pos, p), d2 = side(c.pos, a.pos, p);
                const bool neg = d0 < 0 || d1 < 0 || d2 < 0, pos = d0 > 0 || d1 > 0 || d2 > 0;
                if (neg && pos) continue;
                const ImVec4 col = ImGui::ColorConvertU32ToFloat4(a.col);
                out.x = col.x * col.w + out.x * (1 - col.w);
                out.y = col.y * col.w + out.y * (1 - col.w);
                out.z = col.z * col.w + out.z * (1 - col.w);
            }
        }
    }
    return out;
}
}  // namespace

// A card drawn over another covers it whole: nothing of the lower card's
// labels shows through the upper card's body.
TEST_F(CanvasWithLayerTest, UpperCardHidesTheLabelsOfTheCardBelow) {
    editor.createEditorContext();
    graph.createNode(ActionMountain, glm::vec2(50, 50));
    const uint64_t thermal = graph.createNode(ActionThermalErosion, glm::vec2(150, 70))->id;
    h.mouseMove(990, 590);  // nothing hovered
    frames(3);
    const ImVec2 size = editor.editorContext()->getNodeSize(thermal);
    ASSERT_GT(size.x, 100.0f);
    const auto paint = [&] {
        frames(2);
        std::vector<ImVec4> colours;
        // Inside the card, clear of its border.
        for (float y = 70 + 4; y < 70 + size.y - 4; y += 2)
            for (float x = 150 + 4; x < 150 + size.x - 4; x += 2)
                colours.push_back(paintedAt(*ImGui::GetDrawData(), ImVec2(x, y)));
        return colours;
    };
    const std::vector<ImVec4> withLabel = paint();
    // The Mountain's "Terrain" label sits under the Thermal Erosion card.
    graph.nodes[0].outputs[0].name = "";
    const std::vector<ImVec4> without = paint();
    ASSERT_EQ(withLabel.size(), without.size());
    int differing = 0;
    for (size_t i = 0; i < withLabel.size(); ++i)
        if (std::fabs(withLabel[i].x - without[i].x) > 1e-4f || std::fabs(withLabel[i].y - without[i].y) > 1e-4f ||
            std::fabs(withLabel[i].z - without[i].z) > 1e-4f)
            ++differing;
    EXPECT_EQ(differing, 0) << "points of the upper card where the lower card's label shows";
}

// ---------------------------------------------------------------------------
// Pure tables

TEST(CanvasTables, ExecTimeText) {
    const struct {
        float ms;
        const char* text;
    } cases[] = {{0.0f, "0ms"}, {0.99f, "0ms"}, {1.0f, "1ms"}, {12.4f, "12ms"},
                 {999.6f, "1000ms"}, {1000.0f, "1.0s"}, {2345.0f, "2.3s"}};
    for (const auto& c : cases) EXPECT_EQ(NodeEditor::formatExecTime(c.ms), c.text) << c.ms;
}

TEST(CanvasTables, StatusDotColour) {
    EXPECT_EQ(NodeEditor::statusColor(true, true), IM_COL32(60, 140, 255, 255));
    EXPECT_EQ(NodeEditor::statusColor(false, true), IM_COL32(80, 220, 80, 255));
    EXPECT_EQ(NodeEditor::statusColor(false, false), IM_COL32(220, 60, 60, 255));
}

TEST(CanvasTables, PopupOrder) {
    std::vector<NodeTypeDesc> types = {{1, "Mountain", 0},  {500, "Layer Export", 4}, {200, "Combine", 2},
                                       {301, "Height", 3},  {3, "Cut", 1},            {99, "Zed", 7},
                                       {300, "Slope", 3},   {4, "Thermal", 1},        {5, "Cut2", 1},
                                       {98, "Aardvark", -1}};
    NodeEditor::sortForPopup(types);
    std::vector<std::string> names;
    for (const auto& t : types) names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Cut", "Cut2", "Thermal", "Height", "Slope", "Combine",
                                               "Layer Export", "Mountain", "Aardvark", "Zed"}));
}

// However many palette cards arrive, each covers no earlier card's header
// (title and "Preview" rows, a step high here) and lies wholly inside the
// view while the view has room; after that each lands outside it, still
// free. A view smaller than a card shows the first card's top left.
TEST(CanvasTables, PaletteCascadeStaysInsideTheView) {
    const glm::vec2 card(220, 98), step(30, 52);
    const float m = NodeEditor::kPlacementMargin;
    const struct {
        NodeEditor::Box view;
        bool fits;
    } cases[] = {{{0, 0, 1920, 300}, true},
                 {{-700, 40, 300, 260}, true},
                 {{0, 0, 250, 120}, true},  // one spot only
                 {{100, 100, 300, 150}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.minX << "," << c.view.minY << " - " << c.view.maxX << ","
                                        << c.view.maxY);
        std::vector<NodeEditor::Box> headers;
        bool left = false;
        for (int i = 0; i < 40; ++i) {
            const NodeEditor::Placement p = NodeEditor::cascadePlacement(headers, c.view, card, step);
            const glm::vec2 q = p.pos;
            EXPECT_FALSE(NodeEditor::coversHeader(headers, q, card)) << i << ": " << q.x << "," << q.y;
            const bool inside = q.x >= c.view.minX + m && q.y >= c.view.minY + m &&
                                q.x + card.x <= c.view.maxX - m && q.y + card.y <= c.view.maxY - m;
            if (c.fits) {
                EXPECT_EQ(p.inView, inside) << i << ": " << q.x << "," << q.y;
                // Once the view is full it stays full.
                EXPECT_FALSE(left && p.inView) << i;
                left = left || !p.inView;
            }
            if (!c.fits && i == 0) {
                EXPECT_EQ(q, glm::vec2(c.view.minX + m, c.view.minY + m));
            }
            headers.push_back({q.x, q.y, q.x + card.x, q.y + step.y});
        }
        if (c.view.maxY - c.view.minY >= 300) {
            // The first card is centred, the second a step down and across.
            EXPECT_FLOAT_EQ(headers[0].minX + card.x / 2, (c.view.minX + c.view.maxX) / 2);
            EXPECT_FLOAT_EQ(headers[1].minX - headers[0].minX, step.x);
            EXPECT_FLOAT_EQ(headers[1].minY - headers[0].minY, step.y);
        }
    }
    // A card covers a header it overlaps anywhere, not only at its corner,
    // and none it only touches.
    const std::vector<NodeEditor::Box> one = {{0, 0, 220, 52}};
    const struct {
        glm::vec2 at;
        bool covers;
    } spots[] = {{{0, 0}, true},      {{200, 40}, true},   {{-219, -97}, true}, {{-100, 51}, true},
                 {{220, 0}, false},   {{0, 52}, false},    {{-220, 0}, false},  {{0, -98}, false},
                 {{100, -60}, true},  {{219.5f, 51.5f}, true}};
    for (const auto& sp : spots)
        EXPECT_EQ(NodeEditor::coversHeader(one, sp.at, card), sp.covers) << sp.at.x << "," << sp.at.y;
    // A click under the mouse at a taken spot steps aside until it is free,
    // however many cards lie on its way.
    std::vector<NodeEditor::Box> row;
    for (int i = 0; i < 30; ++i) row.push_back({i * 60.0f, i * 20.0f, i * 60.0f + 220, i * 20.0f + 52});
    const glm::vec2 q = NodeEditor::freePlacement(row, glm::vec2(0, 0), card);
    EXPECT_FALSE(NodeEditor::coversHeader(row, q, card)) << q.x << "," << q.y;
}

TEST(CanvasTables, KeepInView) {
    const NodeEditor::Box box{0, 0, 100, 50};
    const ImVec2 extent(400, 300);
    const struct {
        ImVec2 centre;
        bool left;
    } cases[] = {{{50, 25}, false},  {{-402, 25}, false}, {{-402.5f, 25}, true}, {{502, 25}, false},
                 {{502.5f, 0}, true}, {{0, -302.5f}, true}, {{0, 352.5f}, true},  {{0, 352}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(NodeEditor::viewLeftContent(box, c.centre, extent), c.left) << c.centre.x << "," << c.centre.y;
}

}  // namespace
}  // namespace orvane
