/*
 * Plays back scripted editor-layer input and records the calls made to it, so a canvas can be
 * tested without pins being dragged or links hit-tested. A test sets the script fields and runs a
 * frame; between begin and end the canvas polls them through the create, delete and selection
 * queries, and its answers land in the record fields. begin empties the drawn lists and end
 * retires the one-shot script, so results are read after the frame. Accepted and rejected
 * deletions pile up across frames.
 */
#pragma once
// A scripted stand-in for the node-editor layer: the test says what the
// layer reports this frame (a link or node being created, items to delete,
// the hovered link, the selection) and reads back what the canvas did.
// Canvas and screen coincide (no zoom); node contents are laid out as plain
// ImGui groups at the node positions.
#include <imgui.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "ui/canvas/editor_layer.h"

namespace orvane::test {

class FakeLayer final : public canvas::EditorLayer {
public:
    using Id = canvas::Id;

    // --- Script (read by the canvas) ---
    bool createActive = false;
    std::optional<std::pair<Id, Id>> newLink;  // as the layer reports it
    std::optional<Id> newNodePin;
    // Setting this alone starts nothing: createActive and newLink or newNodePin must be set as
    // well, since the queries check those first.
    bool dropped = false;  // acceptNewItem answers true
    std::vector<Id> deleteLinks, deleteNodes;
    Id hoveredLink = 0;
    std::vector<Id> selection;  // nodes, in selection order
    int extraSelectedObjects = 0;  // selected links
    float zoom = 1.0f;
    ImVec2 offset{0, 0};  // screen = canvas + offset

    // --- Record (written by the canvas) ---
    std::map<Id, ImVec2> positions;
    // Filled by endNode, so a node that has not been drawn yet reports 0 x 0.
    std::map<Id, ImVec2> sizes;
    std::vector<Id> drawnNodes, drawnLinks;
    std::vector<Id> acceptedDeletes, rejectedDeletes;
    std::optional<ImVec4> lastAcceptColor, lastRejectColor;
    float lastAcceptThickness = 0, lastRejectThickness = 0;
    int navigateCalls = 0;
    ImVec4 view{0, 0, 800, 600};  // x, y, width, height of the view in screen pixels, for panning
    int begins = 0;
    bool current = false;

    void setCurrent() override { current = true; }
    void clearCurrent() override { current = false; }
    canvas::Style& style() override { return style_; }

    void begin(const char*, ImVec2) override {
        ++begins;
        drawnNodes.clear();
        drawnLinks.clear();
    }
    void end() override {
        // Clearing here, after the canvas has polled, offers each scripted deletion for one frame
        // only.
        deleteLinks.clear();
        deleteNodes.clear();
        // Without a drop the drag stays scripted, so a test can run one frame of dragging, then
        // set dropped and run the frame that accepts.
        if (dropped) {
            createActive = false;
            newLink.reset();
            newNodePin.reset();
            dropped = false;
        }
    }

    void setNodePosition(Id node, ImVec2 pos) override { positions[node] = pos; }
    // An unknown id is inserted at (0, 0) by the map lookup.
    ImVec2 getNodePosition(Id node) override { return positions[node]; }
    ImVec2 getNodeSize(Id node) override {
        auto it = sizes.find(node);
        return it == sizes.end() ? ImVec2(0, 0) : it->second;
    }
    void beginNode(Id node) override {
        node_ = node;
        // The position is used as a screen position unconverted: zoom and offset affect the
        // coordinate queries but not where the widgets appear.
        ImGui::SetCursorScreenPos(positions[node]);
        ImGui::BeginGroup();
    }
    void endNode() override {
        ImGui::EndGroup();
        // After EndGroup the last item is the whole group, so its rectangle spans everything laid
        // out since beginNode.
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        sizes[node_] = ImVec2(b.x - a.x, b.y - a.y);
        drawnNodes.push_back(node_);
    }
    ImDrawList* getNodeBackgroundDrawList(Id) override { return ImGui::GetWindowDrawList(); }

    void beginPin(Id, canvas::PinKind) override { ImGui::BeginGroup(); }
    void endPin() override { ImGui::EndGroup(); }
    void pinPivotAlignment(ImVec2) override {}
    void pinPivotSize(ImVec2) override {}
    void pushStyleVar(canvas::StyleVar, float) override { ++styleDepth_; }
    void popStyleVar(int count) override { styleDepth_ -= count; }

    bool link(Id id, Id, Id, ImVec4, float) override {
        drawnLinks.push_back(id);
        return true;
    }

    bool beginCreate(ImVec4, float) override { return createActive; }
    bool queryNewLink(Id* a, Id* b) override {
        if (!createActive || !newLink) return false;
        *a = newLink->first;
        *b = newLink->second;
        return true;
    }
    bool queryNewNode(Id* pin) override {
        if (!createActive || !newNodePin) return false;
        *pin = *newNodePin;
        return true;
    }
    bool acceptNewItem() override { return dropped; }
    bool acceptNewItem(ImVec4 color, float thickness) override {
        lastAcceptColor = color;
        lastAcceptThickness = thickness;
        return dropped;
    }
    // The impossible colour -1 marks a refusal made without a colour; lastRejectThickness keeps
    // its earlier value.
    void rejectNewItem() override { lastRejectColor = ImVec4(-1, -1, -1, -1); }
    void rejectNewItem(ImVec4 color, float thickness) override {
        lastRejectColor = color;
        lastRejectThickness = thickness;
    }
    void endCreate() override {}

    bool beginDelete() override {
        // Rewinds both cursors, so the queries start from the first scripted id.
        linkIndex_ = nodeIndex_ = 0;
        return !deleteLinks.empty() || !deleteNodes.empty();
    }
    bool queryDeletedLink(Id* id) override {
        if (linkIndex_ >= deleteLinks.size()) return false;
        // item_ is shared by links and nodes, so an accept or reject applies to the id queried
        // last and must come before the next query.
        item_ = *id = deleteLinks[linkIndex_++];
        return true;
    }
    bool queryDeletedNode(Id* id) override {
        if (nodeIndex_ >= deleteNodes.size()) return false;
        item_ = *id = deleteNodes[nodeIndex_++];
        return true;
    }
    bool acceptDeletedItem(bool) override {
        acceptedDeletes.push_back(item_);
        // An accepted node leaves the selection too; an id that is not selected changes nothing.
        std::erase(selection, item_);
        return true;
    }
    void rejectDeletedItem() override { rejectedDeletes.push_back(item_); }
    void endDelete() override {}

    Id getHoveredLink() override { return hoveredLink; }
    void selectNode(Id node, bool append) override {
        if (!append) selection.clear();
        selection.push_back(node);
    }
    void clearSelection() override {
        selection.clear();
        extraSelectedObjects = 0;
    }
    int getSelectedObjectCount() override {
        return static_cast<int>(selection.size()) + extraSelectedObjects;
    }
    std::vector<Id> getSelectedNodes() override { return selection; }
    float getCurrentZoom() override { return zoom; }
    ImVec2 screenToCanvas(ImVec2 s) override {
        // Inverse of canvasToScreen; zoom must not be zero. With zoom 2 and offset (100, 50),
        // screen (300, 250) is canvas (100, 100).
        return ImVec2((s.x - offset.x) / zoom, (s.y - offset.y) / zoom);
    }
    ImVec2 canvasToScreen(ImVec2 c) override { return ImVec2(c.x * zoom + offset.x, c.y * zoom + offset.y); }
    void navigateToContent(float) override { ++navigateCalls; }
    // Pans as the real layer does, over the view the test set.
    void navigateToRect(ImVec2 min, ImVec2 max, float margin) override {
        const ImVec2 a = canvasToScreen(min), b = canvasToScreen(max);
        const float dx = shiftInto(a.x, b.x, view.x + margin, view.x + view.z - margin);
        const float dy = shiftInto(a.y, b.y, view.y + margin, view.y + view.w - margin);
        // The shifts are already in screen pixels, as offset is, so zoom is not applied again.
        offset = ImVec2(offset.x + dx, offset.y + dy);
    }
    void suspend() override {}
    void resume() override {}

private:
    // Returns the shift that brings the span a..b inside lo..hi, or 0 when it already fits. For
    // 900..1100 in 20..780 it is -320.
    static float shiftInto(float a, float b, float lo, float hi) {
        float d = 0.0f;
        if (b > hi) d = hi - b;
        // Checked last so that the low edge wins when the span is too long: 0..1000 in 20..780
        // first gives -220, then 20, leaving the far end outside.
        if (a + d < lo) d = lo - a;
        return d;
    }
    canvas::Style style_;
    Id node_ = 0;
    Id item_ = 0;
    int styleDepth_ = 0;
    size_t linkIndex_ = 0, nodeIndex_ = 0;
};

}  // namespace orvane::test
