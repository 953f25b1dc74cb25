#pragma once
// The node canvas: draws the graph's nodes and links on the node-editor
// layer and turns the user's gestures into graph edits. It holds no graph
// data; the graph is passed to every operation that needs it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
    // Palette cards cascade by this much across (and by a card's title and
    // "Preview" rows down); a card placed at a taken spot under the mouse
    // steps aside by it on both axes.
    static constexpr float kPlacementStep = 30.0f;
    // The cascade tries this many spots before other free places are sought.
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
    // True when a card of size `card` at `at` covers some part of one of
    // the boxes (other cards' title and "Preview" rows, canvas units).
    static bool coversHeader(const std::vector<Box>& headers, glm::vec2 at, glm::vec2 card);
    // The first spot from `at`, stepping diagonally by one step, where the
    // card covers no header; after the step count, the spot a step right of
    // every header.
    static glm::vec2 freePlacement(const std::vector<Box>& headers, glm::vec2 at, glm::vec2 card);
    struct Placement {
        glm::vec2 pos;
        bool inView;  // false: no free spot was left in the view
    };
    // Where a palette card of size `card` goes in the visible canvas `view`
    // (canvas units), covering none of the `headers`: the first free spot of
    // a cascade that starts with the card centred in the view and steps by
    // `step`, going on in a new column at the top when it would leave the
    // view at the bottom and at the left edge when it would leave it at the
    // right; else the free spot in the view nearest that start; else, when
    // the view has no room left, the free spot nearest the start outside it.
    // Spots in the view keep the whole card inside it when it fits there.
    static Placement cascadePlacement(const std::vector<Box>& headers, const Box& view, glm::vec2 card,
                                      glm::vec2 step);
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
    // The title and "Preview" rows of every card, canvas units.
    std::vector<Box> cardHeaders(const NodeGraph& graph);
    glm::vec2 newCardSize(int typeId);
    // Pans the view so that the card's rectangle shows whole.
    void revealCard(glm::vec2 pos, glm::vec2 size);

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
    // The popup's screen rectangle in its last frame, once ImGui placed it.
    bool popupPlaced_ = false;
    ImVec2 popupPos_{0, 0}, popupSize_{0, 0};
    std::uint64_t draggedPinId_ = 0;
    int draggedDataType_ = 0;
    float dropPos_[2] = {0.0f, 0.0f};
    std::uint64_t nodeToSelect_ = 0;
    ImVec2 hostPos_{0, 0}, hostSize_{0, 0};
    // The canvas region inside the host, in screen pixels.
    ImVec2 canvasPos_{0, 0}, canvasSize_{0, 0};
    bool hostKnown_ = false;
    bool standalone_ = false;
    // A card made during the frame, shown whole once the frame has ended.
    std::optional<Box> reveal_;
};

}  // namespace orvane
