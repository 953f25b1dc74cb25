#pragma once
// The node canvas: draws the graph's nodes and links on the node-editor
// layer and turns the user's gestures into graph edits. It holds no graph
// data; the graph is passed to every operation that needs it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "ui/canvas/editor_layer.h"

namespace orvane {

class NodeGraph;
struct NodeTypeDesc;

class NodeEditor {
public:
    using LayerFactory = std::function<std::unique_ptr<canvas::EditorLayer>()>;

    // Card constants, in canvas units (pixels at zoom 1).
    static constexpr float kCardWidth = 204.0f;
    static constexpr float kPinRowPitch = 22.0f;
    static constexpr float kPinIconWidth = 14.0f;
    static constexpr float kPinIconHeight = 10.0f;
    static constexpr float kStatusLineHeight = 12.0f;
    static constexpr float kFallbackNodeWidth = 220.0f;
    static constexpr float kFallbackNodeHeight = 150.0f;
    static constexpr float kLinkThickness = 2.0f;
    // A palette node placed where another node's corner already sits moves
    // by this much on both axes, up to the step count, until the spot is free.
    static constexpr float kPlacementStep = 30.0f;
    static constexpr int kMaxPlacementSteps = 64;
    // Palette cards keep this far from the edges of the visible canvas.
    static constexpr float kPlacementMargin = 10.0f;

    // Without a factory the editor context is the ImGui layer; tests pass a
    // factory that makes a scripted fake.
    NodeEditor();
    explicit NodeEditor(LayerFactory factory);
    ~NodeEditor();
    NodeEditor(const NodeEditor&) = delete;
    NodeEditor& operator=(const NodeEditor&) = delete;

    void createEditorContext();
    void destroyEditorContext();
    bool hasEditorContext() const { return context_ != nullptr; }
    canvas::EditorLayer* editorContext() const { return context_.get(); }

    // Called inside the node-editor host window, once per frame.
    void draw(NodeGraph& graph);
    // Both place the new node under the mouse and select it at the next draw.
    void createNodeAtMouse(NodeGraph& graph, int typeId);
    void createNodeAtCenter(NodeGraph& graph, int typeId);

    void setPreviewNode(std::uint64_t id);
    // invalidateDownstream from the node; true when the preview node's result
    // went stale (so the graph must run again).
    bool invalidateFrom(NodeGraph& graph, std::uint64_t nodeId);
    void forgetNode(std::uint64_t id);
    // Empties the node-id state (positioned nodes, node to select) when the
    // graph is cleared.
    void forgetAllNodes();

    std::uint64_t selectedNodeId() const { return selectedNodeId_; }
    std::uint64_t previewNodeId() const { return previewNodeId_; }
    bool selectionChanged() const { return selectionChanged_; }
    bool previewChanged() const { return previewChanged_; }
    void clearSelectionChanged() { selectionChanged_ = false; }
    void clearPreviewChanged() { previewChanged_ = false; }
    // Return the flag and clear it.
    bool consumeSelectionChanged() { return std::exchange(selectionChanged_, false); }
    bool consumePreviewChanged() { return std::exchange(previewChanged_, false); }

    // The create-from-pin popup lists the types the palette lists.
    void setStandalone(bool standalone) { standalone_ = standalone; }
    bool standalone() const { return standalone_; }

    void setOnGraphChanged(std::function<void()> hook) { onGraphChanged_ = std::move(hook); }
    void setOnNodeDeleted(std::function<void(std::uint64_t)> hook) { onNodeDeleted_ = std::move(hook); }

    bool clipboardValid() const { return clipboardValid_; }
    int clipboardType() const { return clipboardType_; }
    bool popupOpen() const { return popupOpen_; }
    std::uint64_t draggedPinId() const { return draggedPinId_; }

    // Installed by the UIManager.
    std::function<void()> onGraphChanged_;
    std::function<void(std::uint64_t)> onNodeDeleted_;

    // --- Pure helpers, exposed for tests ---
    // "%.1fs" from 1000 ms, "%.0fms" from 1 ms, else "0ms".
    static std::string formatExecTime(float ms);
    // Status dot: executing blue, cached green, otherwise red.
    static ImU32 statusColor(bool executing, bool cached);
    // Popup order: MODIFIERS, MASK, MERGE, EXPORT, SOURCES, then the rest.
    static int categoryRank(int category);
    static void sortForPopup(std::vector<NodeTypeDesc>& types);
    struct Box {
        float minX, minY, maxX, maxY;
    };
    // True when the view centre c has drifted more than a view extent away
    // from every node of the box.
    static bool viewLeftContent(const Box& box, ImVec2 centre, ImVec2 extent);
    // The first spot from `at`, stepping diagonally, with no node's corner
    // closer than one step on both axes.
    static glm::vec2 freePlacement(const NodeGraph& graph, glm::vec2 at);
    // Where a palette card of size `card` goes in the visible canvas `view`
    // (canvas units): the first spot of a cascade that starts with the card
    // centred in the view and steps by `step`, going on in a new column at
    // the top when it would leave the view at the bottom and at the left
    // edge when it would leave it at the right, that no node's corner holds
    // within one step. Every spot keeps the whole card inside the view when
    // it fits there.
    static glm::vec2 cascadePlacement(const NodeGraph& graph, const Box& view, glm::vec2 card, glm::vec2 step);
    // A card's size before it was first drawn, from its pin rows and the
    // current ImGui style (padding: left, top, right, bottom).
    static glm::vec2 estimatedCardSize(std::size_t pinRows, ImVec4 padding);
    // The height of a card's title and "Preview" rows with the top padding:
    // a cascade that steps down by at least this keeps both in sight.
    static float cardHeaderHeight(float topPadding);

private:
    void drawNode(NodeGraph& graph, std::size_t index);
    void handleCreate(NodeGraph& graph);
    void handleDelete(NodeGraph& graph);
    void handleRightClickLink(NodeGraph& graph);
    void handlePopup(NodeGraph& graph);
    void keepNodesInView(NodeGraph& graph);
    void pollSelection();
    void handleKeys(NodeGraph& graph);
    void createFromPopup(NodeGraph& graph, const NodeTypeDesc& type);
    void deleteNode(NodeGraph& graph, std::uint64_t nodeId);
    // Removes the link and re-types the Merge nodes at its ends; returns the
    // former destination node id (0 when the link is unknown).
    std::uint64_t removeLinkAndRefresh(NodeGraph& graph, std::uint64_t linkId);
    void refreshIfMerge(NodeGraph& graph, std::uint64_t nodeId);
    bool previewStale(const NodeGraph& graph) const;
    void fireGraphChanged();
    void placeNodeAtMouse(NodeGraph& graph, int typeId, const char* operation,
                          bool centreWhenOutside);

    LayerFactory factory_;
    std::unique_ptr<canvas::EditorLayer> context_;
    std::uint64_t selectedNodeId_ = 0;
    bool selectionChanged_ = false;
    std::uint64_t previewNodeId_ = 0;
    bool previewChanged_ = false;
    std::unordered_set<std::uint64_t> positionedNodes_;
    int clipboardType_ = 0;
    // Copies of the node's params, stringParams and curveParams.
    struct Clipboard;
    std::unique_ptr<Clipboard> clipboard_;
    bool clipboardValid_ = false;
    bool popupRequested_ = false;
    bool popupOpen_ = false;
    std::uint64_t draggedPinId_ = 0;
    int draggedDataType_ = 0;
    float dropPos_[2] = {0.0f, 0.0f};
    std::uint64_t nodeToSelect_ = 0;
    ImVec2 hostPos_{0, 0}, hostSize_{0, 0};
    // The canvas region inside the host, in screen pixels.
    ImVec2 canvasPos_{0, 0}, canvasSize_{0, 0};
    bool hostKnown_ = false;
    bool standalone_ = false;
};

}  // namespace orvane
