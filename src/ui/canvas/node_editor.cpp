#include "ui/canvas/node_editor.h"

#include <imgui.h>

#include <glm/common.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/core/logger.h"
#include "graph/node_graph.h"
#include "graph/node_registry.h"
#include "ui/canvas/imgui_editor_layer.h"

namespace orvane {

struct NodeEditor::Clipboard {
    ParamMap params;
    StringParamMap stringParams;
    CurveMap curveParams;
};

namespace {

constexpr ImU32 kHeightPinColor = IM_COL32(100, 180, 255, 255);
constexpr ImU32 kMaskPinColor = IM_COL32(200, 200, 200, 255);
constexpr float kPinOutline = 1.5f;
constexpr float kPinHalf = 7.0f;  // triangle and rectangle are each 7 wide
constexpr float kStatusDotRadius = 4.0f;
constexpr float kStatusDotOffset = 6.0f;
constexpr ImU32 kTimeColor = IM_COL32(160, 160, 160, 200);
constexpr const char* kPopupId = "##CreateNodeFromPin";

ImVec4 toImVec4(const glm::vec4& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// The "Input" node carries the map and is never deleted, also before its
// type object is registered.
bool isDeletable(const GraphNode& node) {
    if (const INode* type = NodeRegistry::instance().find(node.typeId)) return type->isDeletable();
    return node.typeId != ActionInput;
}

// A 7 x 10 triangle and a 7 x 10 rectangle side by side; the triangle points
// away from the node (left for inputs, right for outputs).
void drawPinIcon(ImDrawList* dl, ImVec2 topLeft, bool output, ImU32 color, bool filled) {
    const float h = NodeEditor::kPinIconHeight;
    const float x = topLeft.x, y = topLeft.y, cy = y + h * 0.5f;
    ImVec2 t0, t1, t2, r0, r1;
    if (output) {
        r0 = ImVec2(x, y);
        r1 = ImVec2(x + kPinHalf, y + h);
        t0 = ImVec2(x + kPinHalf, y);
        t1 = ImVec2(x + 2 * kPinHalf, cy);
        t2 = ImVec2(x + kPinHalf, y + h);
    } else {
        t0 = ImVec2(x, cy);
        t1 = ImVec2(x + kPinHalf, y);
        t2 = ImVec2(x + kPinHalf, y + h);
        r0 = ImVec2(x + kPinHalf, y);
        r1 = ImVec2(x + 2 * kPinHalf, y + h);
    }
    if (filled) {
        dl->AddTriangleFilled(t0, t1, t2, color);
        dl->AddRectFilled(r0, r1, color);
    } else {
        dl->AddTriangle(t0, t1, t2, color, kPinOutline);
        dl->AddRect(r0, r1, color, 0.0f, 0, kPinOutline);
    }
}

}  // namespace

NodeEditor::NodeEditor() : NodeEditor(LayerFactory{}) {}

NodeEditor::NodeEditor(LayerFactory factory)
    : factory_(std::move(factory)), clipboard_(std::make_unique<Clipboard>()) {}

NodeEditor::~NodeEditor() { destroyEditorContext(); }

void NodeEditor::createEditorContext() {
    if (context_) return;
    if (factory_) {
        context_ = factory_();
        return;
    }
    canvas::Config config;
    config.settingsFile = nullptr;  // node positions live in the graph
    config.canvasSizeMode = canvas::CanvasSizeMode::CenterOnly;
    config.dragButtonIndex = 0;
    config.selectButtonIndex = 0;
    config.navigateButtonIndex = 2;
    config.contextMenuButtonIndex = 3;  // the right button removes links instead
    config.enableSmoothZoom = true;
    config.smoothZoomPower = 1.3f;
    context_ = canvas::createEditor(config);
}

void NodeEditor::destroyEditorContext() { context_.reset(); }

void NodeEditor::setPreviewNode(std::uint64_t id) {
    if (id == previewNodeId_) return;
    previewNodeId_ = id;
    previewChanged_ = true;
}

void NodeEditor::forgetNode(std::uint64_t id) { positionedNodes_.erase(id); }

void NodeEditor::forgetAllNodes() {
    positionedNodes_.clear();
    nodeToSelect_ = 0;
    draggedPinId_ = 0;
}

bool NodeEditor::previewStale(const NodeGraph& graph) const {
    if (previewNodeId_ == 0) return false;
    const GraphNode* p = graph.findNode(previewNodeId_);
    return p && p->storedHash == 0;
}

bool NodeEditor::invalidateFrom(NodeGraph& graph, std::uint64_t nodeId) {
    graph.invalidateDownstream(nodeId);
    return previewStale(graph);
}

void NodeEditor::fireGraphChanged() {
    if (onGraphChanged_) onGraphChanged_();
}

void NodeEditor::refreshIfMerge(NodeGraph& graph, std::uint64_t nodeId) {
    GraphNode* n = graph.findNode(nodeId);
    if (n && n->category == CategoryMerge) graph.refreshMergePins(*n);
}

// ---------------------------------------------------------------------------
// Frame

void NodeEditor::draw(NodeGraph& graph) {
    if (!context_) return;
    canvas::EditorLayer& ed = *context_;
    ed.setCurrent();
    // The host window's screen rectangle, for placing palette clicks.
    hostPos_ = ImGui::GetWindowPos();
    hostSize_ = ImGui::GetWindowSize();
    canvasPos_ = ImGui::GetCursorScreenPos();
    canvasSize_ = ImGui::GetContentRegionAvail();
    hostKnown_ = true;
    ed.begin("NodeEditor", ImVec2(0, 0));

    for (std::size_t i = 0; i < graph.nodes.size(); ++i) drawNode(graph, i);

    if (nodeToSelect_ != 0) {
        ed.selectNode(nodeToSelect_, false);
        nodeToSelect_ = 0;
    }
    for (const GraphLink& l : graph.links)
        ed.link(l.id, l.startPin, l.endPin, toImVec4(l.color), kLinkThickness);

    handleCreate(graph);
    handleDelete(graph);
    handleRightClickLink(graph);
    handlePopup(graph);

    ed.end();

    if (reveal_) {
        revealCard(glm::vec2(reveal_->minX, reveal_->minY),
                   glm::vec2(reveal_->maxX - reveal_->minX, reveal_->maxY - reveal_->minY));
        reveal_.reset();
    }
    keepNodesInView(graph);
    pollSelection();
    handleKeys(graph);
    ed.clearCurrent();
}

void NodeEditor::drawNode(NodeGraph& graph, std::size_t index) {
    canvas::EditorLayer& ed = *context_;
    GraphNode& n = graph.nodes[index];
    if (positionedNodes_.insert(n.id).second) ed.setNodePosition(n.id, ImVec2(n.pos.x, n.pos.y));

    ed.beginNode(n.id);
    ImGui::Dummy(ImVec2(kCardWidth, 0));

    // Title, centred, wrapping at the card width.
    ImGui::BeginGroup();
    const float left = ImGui::GetCursorPosX();
    ImGui::PushTextWrapPos(left + kCardWidth);
    const ImVec2 titleSize = ImGui::CalcTextSize(n.name.c_str(), nullptr, false, kCardWidth);
    ImGui::SetCursorPosX(left + std::max(0.0f, (kCardWidth - titleSize.x) * 0.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    ImGui::TextUnformatted(n.name.c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    const float titleBottom = ImGui::GetItemRectMax().y;

    // "Preview" button.
    const bool isPreview = n.id == previewNodeId_;
    if (isPreview) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.6f, 0.5f, 0.1f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.7f, 0.6f, 0.15f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.8f, 0.7f, 0.2f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    } else {
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.2f, 0.2f, 0.2f, 0.8f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.3f, 0.3f, 0.3f, 0.9f));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.4f, 0.4f, 0.4f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.6f, 0.6f, 0.6f, 1.0f));
    }
    const std::string label = "Preview##prev_" + std::to_string(n.id);
    const bool clicked = ImGui::Button(label.c_str(), ImVec2(kCardWidth, 0));
    ImGui::PopStyleColor(4);
    if (clicked && !isPreview) setPreviewNode(n.id);

    // Pin rows: inputs on the left, outputs right-aligned.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float lineHeight = ImGui::GetTextLineHeight();
    const float iconDrop = (lineHeight - kPinIconHeight) * 0.5f;
    const std::size_t rows = std::max(n.inputs.size(), n.outputs.size());
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    for (std::size_t i = 0; i < rows; ++i) {
        const float rowY = origin.y + kPinRowPitch * static_cast<float>(i);
        if (i < n.inputs.size()) {
            const GraphPin& pin = n.inputs[i];
            ImGui::SetCursorScreenPos(ImVec2(origin.x, rowY));
            ed.pushStyleVar(canvas::StyleVar::PinRadius, 6.0f);
            ed.pushStyleVar(canvas::StyleVar::SnapLinkToPinDir, 1.0f);
            ed.beginPin(pin.id, canvas::PinKind::Input);
            ed.pinPivotAlignment(ImVec2(0.0f, 0.5f));
            ed.pinPivotSize(ImVec2(0, 0));
            const ImVec2 at = ImGui::GetCursorScreenPos();
            drawPinIcon(dl, ImVec2(at.x, at.y + iconDrop), false,
                        pin.dataType == PinMask ? kMaskPinColor : kHeightPinColor, graph.isPinLinked(pin.id));
            ImGui::Dummy(ImVec2(kPinIconWidth, lineHeight));
            ImGui::SameLine();
            ImGui::TextUnformatted(pin.name.c_str());
            ed.endPin();
            ed.popStyleVar(2);
        }
        if (i < n.outputs.size()) {
            const GraphPin& pin = n.outputs[i];
            const float nameWidth = ImGui::CalcTextSize(pin.name.c_str()).x;
            ImGui::SetCursorScreenPos(ImVec2(origin.x + kCardWidth - (nameWidth + 4.0f + kPinIconWidth), rowY));
            ed.pushStyleVar(canvas::StyleVar::PinRadius, 6.0f);
            ed.pushStyleVar(canvas::StyleVar::SnapLinkToPinDir, 1.0f);
            ed.beginPin(pin.id, canvas::PinKind::Output);
            ed.pinPivotAlignment(ImVec2(1.0f, 0.5f));
            ed.pinPivotSize(ImVec2(0, 0));
            ImGui::TextUnformatted(pin.name.c_str());
            ImGui::SameLine(0.0f, 4.0f);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            drawPinIcon(dl, ImVec2(at.x, at.y + iconDrop), true,
                        pin.dataType == PinMask ? kMaskPinColor : kHeightPinColor, graph.isPinLinked(pin.id));
            ImGui::Dummy(ImVec2(kPinIconWidth, lineHeight));
            ed.endPin();
            ed.popStyleVar(2);
        }
    }
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + kPinRowPitch * static_cast<float>(rows)));

    // Status line: a dot for the cache state and the last run time.
    ImGui::Spacing();
    const ImVec2 status = ImGui::GetCursorScreenPos();
    const ImVec2 dot(status.x + kStatusDotOffset, status.y + kStatusDotOffset);
    dl->AddCircleFilled(dot, kStatusDotRadius, statusColor(n.executing, n.cached));
    const std::string time = formatExecTime(n.lastExecMs);
    const ImVec2 timeSize = ImGui::CalcTextSize(time.c_str());
    dl->AddText(ImVec2(status.x + kCardWidth - timeSize.x, dot.y - timeSize.y * 0.5f), kTimeColor, time.c_str());
    ImGui::Dummy(ImVec2(kCardWidth, kStatusLineHeight));

    ed.endNode();

    // Header fill behind the title, inside the node's border.
    const ImVec2 nodeMin = ImGui::GetItemRectMin();
    const ImVec2 nodeMax = ImGui::GetItemRectMax();
    const float inset = ed.style().nodeBorderWidth * 0.5f;
    ImDrawList* bg = ed.getNodeBackgroundDrawList(n.id);
    const ImVec2 headerMin(nodeMin.x + inset, nodeMin.y + inset);
    const ImVec2 headerMax(nodeMax.x - inset, titleBottom + 4.0f);
    bg->AddRectFilled(headerMin, headerMax, ImGui::ColorConvertFloat4ToU32(toImVec4(n.color)),
                      ed.style().nodeRounding, ImDrawFlags_RoundCornersTop);
    bg->AddLine(ImVec2(headerMin.x, headerMax.y), ImVec2(headerMax.x, headerMax.y), IM_COL32(255, 255, 255, 64),
                1.0f);

    // The layer owns the position; dragging on the canvas moves the node.
    const ImVec2 pos = ed.getNodePosition(n.id);
    n.pos = glm::vec2(pos.x, pos.y);
}

// ---------------------------------------------------------------------------
// Link creation and the create-from-pin popup

void NodeEditor::handleCreate(NodeGraph& graph) {
    canvas::EditorLayer& ed = *context_;
    if (ed.beginCreate(ImVec4(1, 1, 1, 150.0f / 255.0f), 2.0f)) {
        canvas::Id startPin = 0, endPin = 0;
        if (ed.queryNewLink(&startPin, &endPin) && startPin && endPin) {
            const GraphPin* a = graph.findPin(startPin);
            const std::uint64_t downstreamPin = (a && a->kind == PinInput) ? startPin : endPin;
            if (graph.canConnect(startPin, endPin)) {
                if (ed.acceptNewItem(ImVec4(128.0f / 255.0f, 1.0f, 128.0f / 255.0f, 1.0f), 4.0f)) {
                    graph.createLink(startPin, endPin);
                    if (const GraphNode* s = graph.findNodeByPin(startPin)) refreshIfMerge(graph, s->id);
                    if (const GraphNode* e = graph.findNodeByPin(endPin)) refreshIfMerge(graph, e->id);
                    logDebug("NodeEditor: link created via drag");
                    const GraphNode* d = graph.findNodeByPin(downstreamPin);
                    if (d && invalidateFrom(graph, d->id)) fireGraphChanged();
                }
            } else {
                ed.rejectNewItem(ImVec4(1, 0, 0, 1), 2.0f);
            }
        }
        canvas::Id pinId = 0;
        if (ed.queryNewNode(&pinId)) {
            const GraphPin* pin = graph.findPin(pinId);
            if (pin && pin->kind != PinInput) {
                if (ed.acceptNewItem()) {
                    popupRequested_ = true;
                    draggedPinId_ = pinId;
                    draggedDataType_ = pin->dataType;
                    // Inside the canvas ImGui already sees the mouse in canvas units.
                    const ImVec2 m = ImGui::GetMousePos();
                    dropPos_[0] = m.x;
                    dropPos_[1] = m.y;
                }
            } else {
                ed.rejectNewItem();
            }
        }
    }
    ed.endCreate();
}

void NodeEditor::handlePopup(NodeGraph& graph) {
    canvas::EditorLayer& ed = *context_;
    if (popupRequested_) {
        popupRequested_ = false;
        popupOpen_ = true;
        popupPlaced_ = false;
        ed.suspend();
        ImGui::OpenPopup(kPopupId);
        ed.resume();
    }
    ed.suspend();
    // ImGui fits the popup on the screen once, when it opens; a list that
    // grows while it is open (the types change with the link to
    // WorldPainter) would hang below the screen edge: it moves back.
    if (popupOpen_ && popupPlaced_) {
        const ImGuiViewport* screen = ImGui::GetMainViewport();
        const ImVec2 pad = ImGui::GetStyle().DisplaySafeAreaPadding;
        const float maxX = screen->WorkPos.x + screen->WorkSize.x - pad.x - popupSize_.x;
        const float maxY = screen->WorkPos.y + screen->WorkSize.y - pad.y - popupSize_.y;
        const ImVec2 at(std::max(std::min(popupPos_.x, maxX), screen->WorkPos.x + pad.x),
                        std::max(std::min(popupPos_.y, maxY), screen->WorkPos.y + pad.y));
        if (at.x != popupPos_.x || at.y != popupPos_.y) ImGui::SetNextWindowPos(at);
    }
    if (ImGui::BeginPopup(kPopupId)) {
        // Its first frame only measures it; ImGui places it on the next.
        if (!ImGui::IsWindowAppearing()) {
            popupPos_ = ImGui::GetWindowPos();
            popupSize_ = ImGui::GetWindowSize();
            popupPlaced_ = true;
        }
        std::vector<NodeTypeDesc> types = NodeRegistry::instance().creatableTypes(standalone_, draggedDataType_);
        sortForPopup(types);
        std::optional<NodeTypeDesc> chosen;
        if (types.empty()) {
            ImGui::TextDisabled("No compatible nodes");
        } else {
            int category = INT_MIN;
            bool first = true;
            for (const NodeTypeDesc& t : types) {
                if (first || t.category != category) {
                    if (!first) ImGui::Spacing();
                    const glm::vec4 c = categoryColor(t.category);
                    ImGui::TextColored(ImVec4(c.r, c.g, c.b, 1.0f), "%s", categoryHeading(t.category));
                    ImGui::Separator();
                    category = t.category;
                    first = false;
                }
                if (ImGui::Selectable(t.name.c_str())) chosen = t;
            }
        }
        if (chosen) {
            createFromPopup(graph, *chosen);
            popupOpen_ = false;
            draggedPinId_ = 0;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    } else if (popupOpen_) {
        // Closed by a click elsewhere.
        popupOpen_ = false;
        draggedPinId_ = 0;
    }
    ed.resume();
}

void NodeEditor::createFromPopup(NodeGraph& graph, const NodeTypeDesc& type) {
    // The dragged pin may have gone while the popup was open (its node
    // deleted, or a Merge node re-typed): link only from a pin that is still
    // the output the list was made for.
    const GraphPin* dragged = graph.findPin(draggedPinId_);
    const bool canLink = dragged && dragged->kind != PinInput && dragged->dataType == draggedDataType_;
    const GraphNode* draggedNode = canLink ? graph.findNodeByPin(draggedPinId_) : nullptr;
    const std::uint64_t draggedNodeId = draggedNode ? draggedNode->id : 0;

    GraphNode* created = graph.createNode(type.typeId, glm::vec2(dropPos_[0], dropPos_[1]));
    const std::uint64_t newId = created->id;
    nodeToSelect_ = newId;
    // Dropped near the edge of the view, the card would hang out of sight:
    // the view pans to it once the frame has ended.
    const glm::vec2 size = newCardSize(type.typeId);
    reveal_ = Box{dropPos_[0], dropPos_[1], dropPos_[0] + size.x, dropPos_[1] + size.y};
    std::uint64_t inputPin = 0;
    for (const GraphPin& p : created->inputs) {
        if (p.dataType == draggedDataType_) {
            inputPin = p.id;
            break;
        }
    }
    if (draggedNodeId != 0 && inputPin != 0) {
        graph.createLink(draggedPinId_, inputPin);
        refreshIfMerge(graph, draggedNodeId);
        refreshIfMerge(graph, newId);
    }
    logDebug("NodeEditor: created " + type.name + " node via drag-to-empty");
    graph.invalidateDownstream(newId);
    if (previewStale(graph)) fireGraphChanged();
}

// ---------------------------------------------------------------------------
// Deletion

std::uint64_t NodeEditor::removeLinkAndRefresh(NodeGraph& graph, std::uint64_t linkId) {
    const GraphLink* link = graph.findLink(linkId);
    if (!link) return 0;
    const std::uint64_t src = link->srcNode, dst = link->dstNode;
    graph.removeLink(linkId);
    refreshIfMerge(graph, src);
    refreshIfMerge(graph, dst);
    return dst;
}

void NodeEditor::deleteNode(NodeGraph& graph, std::uint64_t nodeId) {
    std::vector<std::uint64_t> downstream;
    for (const GraphLink& l : graph.links)
        if (l.srcNode == nodeId && l.dstNode != nodeId) downstream.push_back(l.dstNode);
    forgetNode(nodeId);
    if (nodeId == previewNodeId_) {
        previewNodeId_ = 0;
        previewChanged_ = true;
    }
    if (onNodeDeleted_) onNodeDeleted_(nodeId);
    graph.removeNode(nodeId);
    if (nodeId == selectedNodeId_) {
        selectedNodeId_ = 0;
        selectionChanged_ = true;
    }
    for (std::uint64_t d : downstream) graph.invalidateDownstream(d);
    if (previewStale(graph)) fireGraphChanged();
}

void NodeEditor::handleDelete(NodeGraph& graph) {
    canvas::EditorLayer& ed = *context_;
    if (ed.beginDelete()) {
        canvas::Id linkId = 0;
        while (ed.queryDeletedLink(&linkId)) {
            if (!ed.acceptDeletedItem(true)) continue;
            // A link the graph no longer has was removed another way.
            if (!graph.findLink(linkId)) continue;
            logDebug("NodeEditor: link deleted id=" + std::to_string(linkId));
            const std::uint64_t dst = removeLinkAndRefresh(graph, linkId);
            if (dst != 0 && graph.findNode(dst)) {
                graph.invalidateDownstream(dst);
                if (previewStale(graph)) fireGraphChanged();
            }
        }
        canvas::Id nodeId = 0;
        while (ed.queryDeletedNode(&nodeId)) {
            const GraphNode* n = graph.findNode(nodeId);
            if (!n) {
                // Already deleted (by the Delete key): let the layer drop it.
                ed.acceptDeletedItem(true);
                continue;
            }
            if (!isDeletable(*n)) {
                ed.rejectDeletedItem();
                continue;
            }
            if (!ed.acceptDeletedItem(true)) continue;
            logDebug("NodeEditor: node deleted id=" + std::to_string(nodeId));
            deleteNode(graph, nodeId);
        }
    }
    ed.endDelete();
}

void NodeEditor::handleRightClickLink(NodeGraph& graph) {
    canvas::EditorLayer& ed = *context_;
    const canvas::Id linkId = ed.getHoveredLink();
    if (linkId == 0 || !ImGui::IsMouseClicked(ImGuiMouseButton_Right)) return;
    if (!graph.findLink(linkId)) return;
    logDebug("NodeEditor: right-click link deletion id=" + std::to_string(linkId));
    const std::uint64_t dst = removeLinkAndRefresh(graph, linkId);
    if (dst != 0 && graph.findNode(dst) && invalidateFrom(graph, dst)) fireGraphChanged();
}

// ---------------------------------------------------------------------------
// After the canvas

void NodeEditor::keepNodesInView(NodeGraph& graph) {
    if (graph.nodes.empty()) return;
    canvas::EditorLayer& ed = *context_;
    Box box{0, 0, 0, 0};
    bool first = true;
    for (const GraphNode& n : graph.nodes) {
        const ImVec2 p = ed.getNodePosition(n.id);
        ImVec2 s = ed.getNodeSize(n.id);
        if (!(s.x > 0) || !(s.y > 0)) s = ImVec2(kFallbackNodeWidth, kFallbackNodeHeight);
        const Box b{p.x, p.y, p.x + s.x, p.y + s.y};
        if (first) {
            box = b;
            first = false;
        } else {
            box.minX = std::min(box.minX, b.minX);
            box.minY = std::min(box.minY, b.minY);
            box.maxX = std::max(box.maxX, b.maxX);
            box.maxY = std::max(box.maxY, b.maxY);
        }
    }
    float zoom = ed.getCurrentZoom();
    if (!(zoom > 0)) zoom = 1.0f;
    const ImVec2 hostPos = ImGui::GetWindowPos();
    const ImVec2 hostSize = ImGui::GetWindowSize();
    const ImVec2 extent(hostSize.x / zoom, hostSize.y / zoom);
    const ImVec2 centre =
        ed.screenToCanvas(ImVec2(hostPos.x + hostSize.x * 0.5f, hostPos.y + hostSize.y * 0.5f));
    if (viewLeftContent(box, centre, extent)) ed.navigateToContent();
}

void NodeEditor::pollSelection() {
    canvas::EditorLayer& ed = *context_;
    std::uint64_t selected = 0;
    if (ed.getSelectedObjectCount() > 0) {
        const std::vector<canvas::Id> nodes = ed.getSelectedNodes();
        if (!nodes.empty()) selected = nodes.front();
    }
    if (selected == selectedNodeId_) return;
    selectedNodeId_ = selected;
    selectionChanged_ = true;
    if (selected != 0) {
        logDebug("NodeEditor: selected node id=" + std::to_string(selected));
    } else {
        logDebug("NodeEditor: selection cleared");
    }
}

void NodeEditor::handleKeys(NodeGraph& graph) {
    if (selectedNodeId_ == 0) return;
    const ImGuiIO& io = ImGui::GetIO();
    // Keys reach the canvas only while no text field takes them and the
    // canvas is under the mouse or has the focus: a Delete typed into a
    // field must never delete a node (and its painted data) for good.
    const bool forCanvas = !io.WantTextInput && (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) ||
                                                 ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows));
    if (!forCanvas) return;

    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete))) {
        const std::uint64_t id = selectedNodeId_;
        const GraphNode* n = graph.findNode(id);
        if (n && isDeletable(*n)) {
            context_->clearSelection();
            deleteNode(graph, id);
            selectedNodeId_ = 0;
            selectionChanged_ = true;
            return;
        }
    }

    if (io.KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C))) {
        if (const GraphNode* n = graph.findNode(selectedNodeId_)) {
            clipboardType_ = n->typeId;
            clipboard_->params = n->params;
            clipboard_->stringParams = n->stringParams;
            clipboard_->curveParams = n->curveParams;
            clipboardValid_ = true;
            logDebug("NodeEditor: copied params from " + n->name + " (id=" + std::to_string(n->id) + ")");
        }
    }

    if (clipboardValid_ && io.KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_V))) {
        GraphNode* n = graph.findNode(selectedNodeId_);
        if (n && n->typeId == clipboardType_) {
            // File paths stay: a path pasted without its decoded image would
            // leave the node computing from the old image under a new name.
            n->params = clipboard_->params;
            n->curveParams = clipboard_->curveParams;
            const std::string name = n->name;
            const std::uint64_t id = n->id;
            if (invalidateFrom(graph, id)) fireGraphChanged();
            logDebug("NodeEditor: pasted params to " + name + " (id=" + std::to_string(id) + ")");
        }
    }
}

// ---------------------------------------------------------------------------
// From the palette

std::vector<NodeEditor::Box> NodeEditor::cardHeaders(const NodeGraph& graph) {
    const float height = cardHeaderHeight(context_->style().nodePadding.y);
    std::vector<Box> headers;
    headers.reserve(graph.nodes.size());
    for (const GraphNode& n : graph.nodes) {
        // A card not drawn yet has no size: it is as wide as any card.
        const float drawn = context_->getNodeSize(n.id).x;
        const float width = drawn > 0 ? drawn : newCardSize(n.typeId).x;
        headers.push_back(Box{n.pos.x, n.pos.y, n.pos.x + width, n.pos.y + height});
    }
    return headers;
}

glm::vec2 NodeEditor::newCardSize(int typeId) {
    std::size_t inputs = 0, outputs = 0;
    for (const PinDesc& p : nodePinDescs(typeId)) ++(p.kind == PinInput ? inputs : outputs);
    return estimatedCardSize(std::max(inputs, outputs), context_->style().nodePadding);
}

void NodeEditor::revealCard(glm::vec2 pos, glm::vec2 size) {
    context_->navigateToRect(ImVec2(pos.x, pos.y), ImVec2(pos.x + size.x, pos.y + size.y), kPlacementMargin);
}

void NodeEditor::placeNodeAtMouse(NodeGraph& graph, int typeId, const char* operation,
                                  bool centreWhenOutside) {
    if (!context_) return;
    context_->setCurrent();
    const ImVec2 screen = ImGui::GetMousePos();
    // A palette click happens with the mouse over the palette, outside the
    // canvas: a node placed there would be out of sight, so it goes into the
    // visible canvas instead.
    bool outside = false;
    if (centreWhenOutside && hostKnown_) {
        outside = !(screen.x >= hostPos_.x && screen.y >= hostPos_.y && screen.x < hostPos_.x + hostSize_.x &&
                    screen.y < hostPos_.y + hostSize_.y);
    }
    const ImVec2 mouseAt = context_->screenToCanvas(screen);
    glm::vec2 at(mouseAt.x, mouseAt.y);
    const glm::vec2 card = newCardSize(typeId);
    if (outside) {
        // Palette clicks all aim at the same view: each card arrives whole
        // in sight, cascading so that no card hides another's title and
        // "Preview" button.
        const ImVec2 a = context_->screenToCanvas(canvasPos_);
        const ImVec2 b = context_->screenToCanvas(ImVec2(canvasPos_.x + canvasSize_.x, canvasPos_.y + canvasSize_.y));
        at = cascadePlacement(cardHeaders(graph), Box{a.x, a.y, b.x, b.y}, card,
                              glm::vec2(kPlacementStep, cardHeaderHeight(context_->style().nodePadding.y)))
                 .pos;
    } else if (centreWhenOutside) {
        // Several clicks at one spot: each new node steps aside.
        at = freePlacement(cardHeaders(graph), at, card);
    }
    GraphNode* n = graph.createNode(typeId, at);
    nodeToSelect_ = n->id;
    // A card placed beyond the view, or dropped at its edge, comes into sight.
    revealCard(at, card);
    context_->clearCurrent();
    logDebug(std::string("NodeEditor: ") + operation + " type=" + nodeDisplayName(typeId));
}

bool NodeEditor::coversHeader(const std::vector<Box>& headers, glm::vec2 at, glm::vec2 card) {
    // Cards that only touch cover nothing of each other.
    return std::any_of(headers.begin(), headers.end(), [&](const Box& h) {
        return at.x < h.maxX && h.minX < at.x + card.x && at.y < h.maxY && h.minY < at.y + card.y;
    });
}

glm::vec2 NodeEditor::freePlacement(const std::vector<Box>& headers, glm::vec2 at, glm::vec2 card) {
    for (int i = 0; i < kMaxPlacementSteps; ++i) {
        if (!coversHeader(headers, at, card)) return at;
        at += glm::vec2(kPlacementStep, kPlacementStep);
    }
    // Still among cards: a step right of every header is free.
    float right = at.x;
    for (const Box& h : headers) right = std::max(right, h.maxX + kPlacementStep);
    return glm::vec2(right, at.y);
}

float NodeEditor::cardHeaderHeight(float topPadding) {
    const ImGuiStyle& st = ImGui::GetStyle();
    // The width spacer's line, the title, the button, each with its spacing.
    return topPadding + st.ItemSpacing.y + (ImGui::GetTextLineHeight() + st.ItemSpacing.y) +
           (ImGui::GetFrameHeight() + st.ItemSpacing.y);
}

glm::vec2 NodeEditor::estimatedCardSize(std::size_t pinRows, ImVec4 padding) {
    const ImGuiStyle& st = ImGui::GetStyle();
    // Header, pin rows, the status line after its spacing, bottom padding.
    const float height = cardHeaderHeight(padding.y) + kPinRowPitch * static_cast<float>(pinRows) +
                         st.ItemSpacing.y + kStatusLineHeight + padding.w;
    return glm::vec2(padding.x + kCardWidth + padding.z, height);
}

NodeEditor::Placement NodeEditor::cascadePlacement(const std::vector<Box>& headers, const Box& view,
                                                   glm::vec2 card, glm::vec2 step) {
    // The spots that keep the whole card inside the view, with a margin; a
    // view smaller than a card gets the card at its top left, title in sight.
    const glm::vec2 lo(view.minX + kPlacementMargin, view.minY + kPlacementMargin);
    const glm::vec2 hi = glm::max(lo, glm::vec2(view.maxX - kPlacementMargin, view.maxY - kPlacementMargin) - card);
    const glm::vec2 centre((view.minX + view.maxX) * 0.5f, (view.minY + view.maxY) * 0.5f);
    const glm::vec2 start = glm::clamp(centre - card * 0.5f, lo, hi);
    const auto free = [&](glm::vec2 p) { return !coversHeader(headers, p, card); };
    // Down and to the right; a card that would leave the view at the bottom
    // starts a new column at the top, right of the last card, and a column
    // that would leave it at the right starts again at the left edge.
    glm::vec2 p = start;
    for (int i = 0; i < kMaxPlacementSteps; ++i) {
        if (free(p)) return {p, true};
        glm::vec2 next = p + step;
        if (next.y > hi.y) next = glm::vec2(p.x + card.x + step.x, lo.y);
        if (next.x > hi.x) next.x = lo.x;
        p = next;
    }
    // The cascade found no room. The nearest free spot lies where the card
    // touches a header's edge (a step apart across), at the view's edges or
    // in line with the start; the view keeps a spot that it holds whole.
    std::vector<float> xs = {start.x, lo.x, hi.x}, ys = {start.y, lo.y, hi.y};
    for (const Box& h : headers) {
        xs.push_back(h.maxX + step.x);
        xs.push_back(h.minX - step.x - card.x);
        xs.push_back(h.minX);
        ys.push_back(h.maxY);
        ys.push_back(h.minY - card.y);
        ys.push_back(h.minY);
    }
    struct Spot {
        bool outside;
        float distance;
        glm::vec2 pos;
    };
    std::vector<Spot> spots;
    spots.reserve(2 * xs.size() * ys.size());
    const auto add = [&](bool outside, glm::vec2 q) {
        const glm::vec2 d = q - start;
        spots.push_back(Spot{outside, d.x * d.x + d.y * d.y, q});
    };
    for (float x : xs)
        for (float y : ys) {
            const glm::vec2 q(x, y), inView = glm::clamp(q, lo, hi);
            add(false, inView);
            if (q != inView) add(true, q);
        }
    // Spots in the view first, each set nearest first.
    std::sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) {
        return a.outside != b.outside ? b.outside : a.distance < b.distance;
    });
    for (const Spot& spot : spots)
        if (free(spot.pos)) return {spot.pos, !spot.outside};
    // Unreachable: the spot a step right of every header is free.
    float right = start.x;
    for (const Box& h : headers) right = std::max(right, h.maxX + step.x);
    return {glm::vec2(right, start.y), false};
}

void NodeEditor::createNodeAtMouse(NodeGraph& graph, int typeId) {
    placeNodeAtMouse(graph, typeId, "createNodeAtMouse", false);
}

void NodeEditor::createNodeAtCenter(NodeGraph& graph, int typeId) {
    placeNodeAtMouse(graph, typeId, "createNodeAtCenter", true);
}

// ---------------------------------------------------------------------------
// Tables

std::string NodeEditor::formatExecTime(float ms) {
    char buf[32];
    if (ms >= 1000.0f) {
        std::snprintf(buf, sizeof buf, "%.1fs", ms / 1000.0f);
    } else if (ms >= 1.0f) {
        std::snprintf(buf, sizeof buf, "%.0fms", ms);
    } else {
        std::snprintf(buf, sizeof buf, "0ms");
    }
    return buf;
}

ImU32 NodeEditor::statusColor(bool executing, bool cached) {
    if (executing) return IM_COL32(60, 140, 255, 255);
    if (cached) return IM_COL32(80, 220, 80, 255);
    return IM_COL32(220, 60, 60, 255);
}

int NodeEditor::categoryRank(int category) {
    switch (category) {
        case CategoryModifiers: return 0;
        case CategoryMask: return 1;
        case CategoryMerge: return 2;
        case CategoryExport: return 3;
        case CategorySources: return 4;
        default: return 5;
    }
}

void NodeEditor::sortForPopup(std::vector<NodeTypeDesc>& types) {
    std::stable_sort(types.begin(), types.end(), [](const NodeTypeDesc& a, const NodeTypeDesc& b) {
        const int ra = categoryRank(a.category), rb = categoryRank(b.category);
        if (ra != rb) return ra < rb;
        return a.name < b.name;  // bytewise; a prefix sorts first
    });
}

bool NodeEditor::viewLeftContent(const Box& box, ImVec2 c, ImVec2 extent) {
    return c.x < box.minX - extent.x - 2.0f || c.x > box.maxX + extent.x + 2.0f ||
           c.y < box.minY - extent.y - 2.0f || c.y > box.maxY + extent.y + 2.0f;
}

}  // namespace orvane
