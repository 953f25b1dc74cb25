#pragma once
// A small node-editor layer on Dear ImGui: nodes with pins laid out as
// ordinary ImGui items in canvas units, links as curves, pan and zoom,
// selection, and the create and delete actions the canvas turns into graph
// edits. The canvas talks to it only through this interface, so tests can
// script a fake in its place.
#include <imgui.h>

#include <cstdint>
#include <vector>

namespace orvane::canvas {

using Id = std::uint64_t;

enum class PinKind { Input, Output };

// How the view follows the host region when its size changes.
enum class CanvasSizeMode {
    CenterOnly,  // the canvas point at the centre of the view stays there
};

struct Config {
    const char* settingsFile = nullptr;  // never persisted; kept for shape
    CanvasSizeMode canvasSizeMode = CanvasSizeMode::CenterOnly;
    int dragButtonIndex = 0;        // drags nodes and links
    int selectButtonIndex = 0;      // clicks and rectangle selection
    int navigateButtonIndex = 2;    // pans the view
    int contextMenuButtonIndex = 1; // no context menus are shown on any button
    bool enableSmoothZoom = true;
    float smoothZoomPower = 1.3f;   // zoom factor per wheel step
    float minZoom = 0.1f;
    float maxZoom = 8.0f;
};

struct Style {
    ImVec4 nodePadding = ImVec4(8, 8, 8, 8);  // left, top, right, bottom
    float nodeRounding = 6.0f;
    float nodeBorderWidth = 1.5f;
    float hoveredNodeBorderWidth = 2.5f;
    float selectedNodeBorderWidth = 3.0f;
    float pinRadius = 0.0f;           // extra pick margin around a pin, canvas units
    float snapLinkToPinDir = 0.0f;    // > 0: links leave and enter along the pin direction
    float linkStrength = 80.0f;       // length of a link's curve handles, canvas units
    ImU32 backgroundColor = IM_COL32(38, 38, 42, 255);
    ImU32 gridColor = IM_COL32(60, 60, 66, 255);
    // Opaque: a card drawn over another hides it, labels included.
    ImU32 nodeBgColor = IM_COL32(30, 30, 34, 255);
    ImU32 nodeBorderColor = IM_COL32(255, 255, 255, 90);
    ImU32 hoveredNodeBorderColor = IM_COL32(50, 176, 255, 255);
    ImU32 selectedNodeBorderColor = IM_COL32(255, 176, 50, 255);
    ImU32 selectionRectColor = IM_COL32(5, 130, 255, 64);
    ImU32 selectionRectBorderColor = IM_COL32(5, 130, 255, 128);
    ImU32 hoveredLinkColor = IM_COL32(50, 176, 255, 255);
    ImU32 selectedLinkColor = IM_COL32(255, 176, 50, 255);
};

enum class StyleVar { PinRadius, SnapLinkToPinDir };

class EditorLayer {
public:
    virtual ~EditorLayer() = default;

    // Context.
    virtual void setCurrent() = 0;
    virtual void clearCurrent() = 0;
    virtual Style& style() = 0;

    // Frame. A size of 0 on an axis fills the available region.
    virtual void begin(const char* id, ImVec2 size = ImVec2(0, 0)) = 0;
    virtual void end() = 0;

    // Nodes. Positions and sizes are in canvas units.
    virtual void setNodePosition(Id node, ImVec2 pos) = 0;
    virtual ImVec2 getNodePosition(Id node) = 0;
    virtual ImVec2 getNodeSize(Id node) = 0;  // last frame's layout; 0 x 0 before
    virtual void beginNode(Id node) = 0;
    virtual void endNode() = 0;  // the item rectangle is then the node's outer rectangle
    // Draws below the node's contents and above its body; valid until the
    // next layer call that draws.
    virtual ImDrawList* getNodeBackgroundDrawList(Id node) = 0;

    // Pins. Pivot values apply to the pin being built.
    virtual void beginPin(Id pin, PinKind kind) = 0;
    virtual void endPin() = 0;
    virtual void pinPivotAlignment(ImVec2 alignment) = 0;
    virtual void pinPivotSize(ImVec2 size) = 0;
    virtual void pushStyleVar(StyleVar var, float value) = 0;
    virtual void popStyleVar(int count = 1) = 0;

    // Links, drawn below the nodes.
    virtual bool link(Id id, Id startPin, Id endPin, ImVec4 color = ImVec4(1, 1, 1, 1),
                      float thickness = 1.0f) = 0;

    // Create action: active while a drag from a pin goes on, and in the frame
    // the mouse is released.
    virtual bool beginCreate(ImVec4 color = ImVec4(1, 1, 1, 1), float thickness = 1.0f) = 0;
    virtual bool queryNewLink(Id* startPin, Id* endPin) = 0;
    virtual bool queryNewNode(Id* pin) = 0;
    // True only in the frame the drag is dropped on the candidate.
    virtual bool acceptNewItem() = 0;
    virtual bool acceptNewItem(ImVec4 color, float thickness = 1.0f) = 0;
    virtual void rejectNewItem() = 0;
    virtual void rejectNewItem(ImVec4 color, float thickness = 1.0f) = 0;
    virtual void endCreate() = 0;

    // Delete action: true when deletions are pending (Delete key on the
    // selection, Alt+click on a link).
    virtual bool beginDelete() = 0;
    virtual bool queryDeletedLink(Id* link) = 0;
    virtual bool queryDeletedNode(Id* node) = 0;
    virtual bool acceptDeletedItem(bool deleteDependencies = true) = 0;
    virtual void rejectDeletedItem() = 0;
    virtual void endDelete() = 0;

    // State.
    virtual Id getHoveredLink() = 0;  // 0 = none
    virtual void selectNode(Id node, bool append = false) = 0;
    virtual void clearSelection() = 0;
    virtual int getSelectedObjectCount() = 0;
    virtual std::vector<Id> getSelectedNodes() = 0;  // in selection order
    virtual float getCurrentZoom() = 0;
    // Valid at any time: outside begin/end the last frame's view is used.
    virtual ImVec2 screenToCanvas(ImVec2 screen) = 0;
    virtual ImVec2 canvasToScreen(ImVec2 canvas) = 0;
    // Shows every node; duration < 0 uses the default.
    virtual void navigateToContent(float duration = -1.0f) = 0;
    // Pans, at the current zoom, by the least that shows the canvas
    // rectangle whole `margin` screen pixels inside the view; a rectangle
    // larger than that shows from its top left. Outside begin/end only.
    virtual void navigateToRect(ImVec2 min, ImVec2 max, float margin) = 0;
    // Between suspend and resume ImGui works in screen space (popups).
    virtual void suspend() = 0;
    virtual void resume() = 0;
};

}  // namespace orvane::canvas
