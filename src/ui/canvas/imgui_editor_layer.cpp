/*
 * Runs a node-graph canvas inside an ImGui child window, with pan, zoom, selection, link dragging
 * and delete requests. Each frame begin() handles input against the nodes and links of the
 * previous frame, then switches the mouse and the draw list to canvas units. Between begin() and
 * end() the caller submits nodes with their pins, then links, and asks what the user wants to
 * create or delete. end() draws the overlays, turns the collected vertices and clip rectangles
 * into screen pixels, restores ImGui's state and keeps this frame's order for the next hit test.
 * Links must follow the nodes they join, because link() refuses pins whose node has not been
 * finished in the same frame.
 */
#include "ui/canvas/imgui_editor_layer.h"

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvane::canvas {
namespace {

// Pick distance of a link, in screen pixels beyond half its thickness.
constexpr float kLinkPickPixels = 4.0f;
// Straight pieces a link is cut into for hit testing; drawing does not use this number.
constexpr int kLinkSegments = 24;
// Margin around the content when the view is fitted to it, in screen pixels.
constexpr float kNavigateMargin = 40.0f;
// In canvas units. On screen the spacing is this times the zoom, so at zoom 0.5 the lines are 16
// pixels apart.
constexpr float kGridStep = 32.0f;

// Cubic Bezier by its four weights, which add up to 1 for every t. At t = 0.5 they are 0.125,
// 0.375, 0.375 and 0.125.
ImVec2 bezierPoint(const ImVec2 p[4], float t) {
    const float u = 1.0f - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return ImVec2(a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x,
                  a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y);
}

// Projects p onto the line through a and b and clamps the result to the segment. For p (5,3), a
// (0,0), b (4,0), t is 20/16, clamped to 1, so the distance is taken to b: about 3.16. A segment
// of zero length counts as the point a.
float distanceToSegment(ImVec2 p, ImVec2 a, ImVec2 b) {
    const ImVec2 ab = b - a;
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    float t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const ImVec2 q = a + ab * t;
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
}

// ImGui reports a missing mouse as -FLT_MAX. Such a position must be neither converted nor
// hit-tested, so callers check here first.
bool validPos(ImVec2 p) { return p.x > -256000.0f && p.y > -256000.0f; }

// Entries in nodes_ and pins_ outlive the frame that made them, so finding an id there does not
// mean it is on the canvas. Whether a node is present is decided by nodeOrder_ during the frame
// and by lastNodeOrder_ after it.
class ImGuiEditorLayer final : public EditorLayer {
public:
    explicit ImGuiEditorLayer(const Config& config) : config_(config) {}

    // The static pointer must not outlive the layer it points to.
    ~ImGuiEditorLayer() override {
        if (current_ == this) current_ = nullptr;
    }

    void setCurrent() override { current_ = this; }
    // Does nothing when another layer has become current in the meantime.
    void clearCurrent() override {
        if (current_ == this) current_ = nullptr;
    }
    Style& style() override { return style_; }

    void begin(const char* id, ImVec2 size) override;
    void end() override;

    // Creates the entry when the id is new, so a node can be placed before it is first drawn.
    void setNodePosition(Id node, ImVec2 pos) override { nodes_[node].pos = pos; }
    // An unknown node gives (0,0), which a caller cannot tell from a node placed at the origin.
    ImVec2 getNodePosition(Id node) override {
        auto it = nodes_.find(node);
        return it == nodes_.end() ? ImVec2(0, 0) : it->second.pos;
    }
    // The size is measured in endNode(), so it is zero until the node has been drawn once, and
    // during a frame it is the previous size until the node ends.
    ImVec2 getNodeSize(Id node) override {
        auto it = nodes_.find(node);
        return it == nodes_.end() ? ImVec2(0, 0) : it->second.size;
    }
    void beginNode(Id node) override;
    void endNode() override;
    ImDrawList* getNodeBackgroundDrawList(Id node) override;

    void beginPin(Id pin, PinKind kind) override;
    void endPin() override;
    // Must be called between beginPin(), which resets the pivot, and endPin(), which reads it.
    void pinPivotAlignment(ImVec2 alignment) override { pivotAlignment_ = alignment; }
    void pinPivotSize(ImVec2 size) override { pivotSize_ = size; }
    // Keeps the old value so that popStyleVar() can put it back. Pin values are read in endPin(),
    // so a push has to stay in force until then.
    void pushStyleVar(StyleVar var, float value) override {
        float& slot = styleSlot(var);
        styleStack_.push_back({var, slot});
        slot = value;
    }
    // Undoes pushes in reverse order: radius 2, pushed to 5 and then 8, goes back to 5 and then 2.
    // A count larger than the stack just empties it.
    void popStyleVar(int count) override {
        while (count-- > 0 && !styleStack_.empty()) {
            styleSlot(styleStack_.back().first) = styleStack_.back().second;
            styleStack_.pop_back();
        }
    }

    bool link(Id id, Id startPin, Id endPin, ImVec4 color, float thickness) override;

    // The colour and thickness are stored even when no link is being dragged. end() draws the drag
    // line after all these calls, so the last accept or reject of the frame that passes a colour
    // decides how it looks.
    bool beginCreate(ImVec4 color, float thickness) override {
        lineColor_ = color;
        lineThickness_ = thickness;
        return drag_ == Drag::Link;
    }
    // startPin is the pin where the drag began, whatever its kind, so a drag from an input to an
    // output reports the input first.
    bool queryNewLink(Id* startPin, Id* endPin) override {
        if (drag_ != Drag::Link || candidate_ != Candidate::Link) return false;
        if (startPin) *startPin = dragPin_;
        if (endPin) *endPin = candidatePin_;
        return true;
    }
    // Reports the pin from which a link was pulled onto empty canvas, where a new node could be
    // made.
    bool queryNewNode(Id* pin) override {
        if (drag_ != Drag::Link || candidate_ != Candidate::Node) return false;
        if (pin) *pin = dragPin_;
        return true;
    }
    // True only in the frame of the drop. While the button is still held the queries already
    // answer, so the caller can check the candidate and colour the line before anything is
    // created.
    bool acceptNewItem() override {
        return drag_ == Drag::Link && candidate_ != Candidate::None && released_;
    }
    bool acceptNewItem(ImVec4 color, float thickness) override {
        lineColor_ = color;
        lineThickness_ = thickness;
        return acceptNewItem();
    }
    // Nothing to undo: the candidate is worked out afresh in each frame of the drag, and end()
    // closes the drag after a drop.
    void rejectNewItem() override {}
    void rejectNewItem(ImVec4 color, float thickness) override {
        lineColor_ = color;
        lineThickness_ = thickness;
    }
    void endCreate() override {}

    // Starts both walks from the first item again. processInput() fills the lists during begin()
    // and end() empties them, so a request can be read only between those two calls.
    bool beginDelete() override {
        deleteLinkIndex_ = deleteNodeIndex_ = 0;
        currentItem_ = {};
        return !deleteLinks_.empty() || !deleteNodes_.empty();
    }
    // Moves on with each call and remembers the item, so acceptDeletedItem() or
    // rejectDeletedItem() must come before the next query.
    bool queryDeletedLink(Id* link) override {
        if (deleteLinkIndex_ >= deleteLinks_.size()) return false;
        currentItem_ = {true, deleteLinks_[deleteLinkIndex_++]};
        if (link) *link = currentItem_.id;
        return true;
    }
    bool queryDeletedNode(Id* node) override {
        if (deleteNodeIndex_ >= deleteNodes_.size()) return false;
        currentItem_ = {false, deleteNodes_[deleteNodeIndex_++]};
        if (node) *node = currentItem_.id;
        return true;
    }
    bool acceptDeletedItem(bool deleteDependencies) override;
    // The index has already passed the item, so forgetting it is enough; it stays selected if it
    // was.
    void rejectDeletedItem() override { currentItem_ = {}; }
    void endDelete() override {
        deleteLinks_.clear();
        deleteNodes_.clear();
        currentItem_ = {};
    }

    // Found in begin() from last frame's links. Zero while the mouse is over a node or pin, since
    // those cover links.
    Id getHoveredLink() override { return hoveredLink_; }
    // Without append the whole selection goes, links included. A node is never added twice.
    void selectNode(Id node, bool append) override {
        if (!append) selection_.clear();
        if (!isSelected(false, node)) selection_.push_back({false, node});
    }
    void clearSelection() override { selection_.clear(); }
    // Counts selected links as well as nodes, so it can be larger than the list from
    // getSelectedNodes().
    int getSelectedObjectCount() override { return static_cast<int>(selection_.size()); }
    std::vector<Id> getSelectedNodes() override {
        std::vector<Id> out;
        for (const auto& o : selection_)
            if (!o.link) out.push_back(o.id);
        return out;
    }
    float getCurrentZoom() override { return zoom_; }
    // Exact inverse of canvasToScreen(). With the host's centre at (400,300), viewCentre_
    // (100,100) and zoom 2, screen point (500,300) is canvas point (150,100).
    ImVec2 screenToCanvas(ImVec2 s) override {
        return (s - viewRect_.GetCenter()) / zoom_ + viewCentre_;
    }
    ImVec2 canvasToScreen(ImVec2 c) override {
        return (c - viewCentre_) * zoom_ + viewRect_.GetCenter();
    }
    void navigateToContent(float duration) override;
    void navigateToRect(ImVec2 min, ImVec2 max, float margin) override;
    // Gives the mouse back in screen pixels, for popups and other windows with their own draw
    // list. Vertices added to the canvas draw list meanwhile are still converted by end(). The
    // flags keep the mouse from being restored twice.
    void suspend() override {
        if (!inCanvas_ || suspended_) return;
        suspended_ = true;
        restoreMouse();
    }
    // Takes a fresh copy of the mouse before converting it, so this must not run while the mouse
    // is already in canvas units; the check on suspended_ ensures that.
    void resume() override {
        if (!inCanvas_ || !suspended_) return;
        suspended_ = false;
        mouseToCanvas();
    }

private:
    // One action at a time; processInput() starts a new one only from None.
    enum class Drag { None, Pan, Nodes, Select, Link };
    // What a drop at the present mouse position would make: a link to a pin, a new node, or
    // nothing.
    enum class Candidate { None, Link, Node };

    // In canvas units. The position stays until it is set or dragged, while size, channel and pins
    // are renewed each time the node is drawn. channel is the lowest of the node's three.
    struct NodeState {
        ImVec2 pos{0, 0};
        ImVec2 size{0, 0};
        int channel = 0;
        std::vector<Id> pins;
    };
    // Geometry in canvas units as of the pin's last endPin(). Links attach at anchor; radius
    // widens rect for picking; snap above zero gives the link its full handle length.
    struct PinState {
        Id node = 0;
        PinKind kind = PinKind::Input;
        ImRect rect;
        ImVec2 anchor;
        float radius = 0;
        float snap = 0;
    };
    struct LinkState {
        Id id = 0;
        ImVec2 p[4];
        float thickness = 1;
    };
    // The flag is part of the identity, because a link and a node may carry the same number.
    struct Object {
        bool link = false;
        Id id = 0;
    };

    // Whatever is not PinRadius lands on snapLinkToPinDir, so another StyleVar needs its own
    // branch here.
    float& styleSlot(StyleVar var) {
        return var == StyleVar::PinRadius ? style_.pinRadius : style_.snapLinkToPinDir;
    }
    bool isSelected(bool link, Id id) const {
        return std::any_of(selection_.begin(), selection_.end(),
                           [&](const Object& o) { return o.link == link && o.id == id; });
    }
    void deselect(bool link, Id id) {
        selection_.erase(std::remove_if(selection_.begin(), selection_.end(),
                                        [&](const Object& o) { return o.link == link && o.id == id; }),
                         selection_.end());
    }
    // An unknown node gives an empty rectangle at the origin, and that contains no point.
    ImRect nodeRect(Id id) const {
        auto it = nodes_.find(id);
        if (it == nodes_.end()) return ImRect();
        return ImRect(it->second.pos, it->second.pos + it->second.size);
    }
    Id nodeAt(ImVec2 c) const;
    Id pinAt(ImVec2 c, Id topNode) const;
    Id linkAt(ImVec2 c) const;
    void curveFor(const PinState& a, ImVec2 endPoint, const PinState* b, ImVec2 out[4]) const;
    void processInput();
    void drawBackground();
    void mouseToCanvas();
    void restoreMouse();

    static inline ImGuiEditorLayer* current_ = nullptr;

    Config config_;
    Style style_;
    std::vector<std::pair<StyleVar, float>> styleStack_;

    // View: the canvas point shown at the centre of the host rectangle, so a
    // resized host keeps its centre.
    bool viewInitialised_ = false;
    // In canvas units, while viewRect_ is in screen pixels; zoom_ is the number of pixels per
    // canvas unit.
    ImVec2 viewCentre_{0, 0};
    float zoom_ = 1.0f;
    ImRect viewRect_{ImVec2(0, 0), ImVec2(1, 1)};

    // Frame.
    bool inCanvas_ = false;
    bool suspended_ = false;
    // Set only between begin() and end().
    ImGuiWindow* window_ = nullptr;
    ImDrawList* drawList_ = nullptr;
    int vtxStart_ = 0;
    int idxStart_ = 0;
    int channelCount_ = 0;
    int nodeSlots_ = 0;
    // Counts every node begun, also those beyond nodeSlots_, so that the next frame can reserve
    // enough slots.
    int nodesThisFrame_ = 0;
    int lastNodeCount_ = 0;
    float savedFringe_ = 1.0f;
    bool hovered_ = false;
    bool focused_ = false;
    // The mouse in screen pixels, kept while ImGui's own copy holds canvas units. ImGui tracks
    // five buttons.
    struct SavedMouse {
        ImVec2 pos, prev, delta;
        ImVec2 clicked[5];
    } savedMouse_{};
    // begin() fills this by position, so the order of the members must match the list there.
    struct SavedLayout {
        ImVec2 cursor, prevLine, maxPos, idealMax, currLine, prevLineSize;
        float currBase = 0, prevBase = 0;
    } savedLayout_{};

    std::unordered_map<Id, NodeState> nodes_;
    std::unordered_map<Id, PinState> pins_;
    // Order of submission, lowest card first. The last* copies describe the latest finished frame
    // and serve hit testing, because this frame's nodes are not known yet when input is handled.
    std::vector<Id> nodeOrder_, lastNodeOrder_;
    std::vector<LinkState> links_, lastLinks_;
    Id currentNode_ = 0;
    bool mouseHidden_ = false;  // the current card lies below the card under the mouse
    ImVec2 hiddenMousePos_{0, 0};
    Id currentPin_ = 0;
    PinKind currentPinKind_ = PinKind::Input;
    ImVec2 pivotAlignment_{0.5f, 0.5f};
    ImVec2 pivotSize_{0, 0};

    // Interaction.
    std::vector<Object> selection_;
    // The selection a rectangle drag started with; the nodes inside the rectangle are added to it.
    std::vector<Object> selectionBase_;
    // Zero means nothing is hovered, so zero cannot serve as the id of a node, pin or link.
    Id hoveredNode_ = 0, hoveredPin_ = 0, hoveredLink_ = 0;
    Drag drag_ = Drag::None;
    bool dragMoved_ = false;
    Id pressedNode_ = 0;
    bool pressedCtrl_ = false;
    bool pendingNodeClick_ = false;
    ImVec2 selectStart_{0, 0};
    // Keeps its last value while ImGui has no valid mouse position.
    ImVec2 mouseCanvas_{0, 0};
    Id dragPin_ = 0;
    Candidate candidate_ = Candidate::None;
    Id candidatePin_ = 0;
    // True from the drop seen in processInput() until end() of the same frame.
    bool released_ = false;
    ImVec4 lineColor_{1, 1, 1, 1};
    float lineThickness_ = 1.0f;

    std::vector<Id> deleteLinks_, deleteNodes_;
    size_t deleteLinkIndex_ = 0, deleteNodeIndex_ = 0;
    Object currentItem_{};
};

void ImGuiEditorLayer::begin(const char* id, ImVec2 size) {
    // A size of zero or less means the space available: (0,200) in a 640 by 480 region gives 640
    // by 200. At least one pixel is kept, because BeginChild would read zero as a request for
    // automatic size.
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    if (size.x <= 0) size.x = avail.x;
    if (size.y <= 0) size.y = avail.y;
    size.x = std::max(size.x, 1.0f);
    size.y = std::max(size.y, 1.0f);
    // The wheel zooms and dragging pans or selects, so the window itself must neither scroll nor
    // move. end() has to follow, as it makes the matching EndChild call.
    ImGui::BeginChild(id, size, false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground);
    window_ = ImGui::GetCurrentWindow();
    drawList_ = window_->DrawList;
    viewRect_ = ImRect(window_->Pos, window_->Pos + window_->Size);
    if (!viewInitialised_) {
        // Canvas origin at the top-left corner of the first view.
        viewCentre_ = viewRect_.GetSize() * 0.5f;
        viewInitialised_ = true;
    }
    hovered_ = ImGui::IsWindowHovered();
    focused_ = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);

    // Both work in screen pixels, so they must run before the mouse is converted and before
    // vtxStart_ is taken. Otherwise end() would transform the grid a second time.
    drawBackground();
    processInput();

    // Enter canvas space.
    inCanvas_ = true;
    suspended_ = false;
    ImGuiWindow* w = window_;
    // Nodes move the layout cursor in canvas units. Without putting these values back in end(),
    // the child window would take canvas coordinates for its content size.
    savedLayout_ = {w->DC.CursorPos,    w->DC.CursorPosPrevLine, w->DC.CursorMaxPos,
                    w->DC.IdealMaxPos,  w->DC.CurrLineSize,      w->DC.PrevLineSize,
                    w->DC.CurrLineTextBaseOffset, w->DC.PrevLineTextBaseOffset};
    mouseToCanvas();
    // Everything drawn from here on is in canvas units: the vertices from
    // vtxStart_, and the commands whose indices start at or after idxStart_
    // (also an empty command that later takes canvas contents).
    vtxStart_ = drawList_->VtxBuffer.Size;
    idxStart_ = drawList_->IdxBuffer.Size;
    // Not intersected with the current clip rectangle, because that one is in screen pixels and
    // this one in canvas units.
    ImGui::PushClipRect(screenToCanvas(viewRect_.Min), screenToCanvas(viewRect_.Max), false);
    // The soft edge of a shape is scaled along with it in end(). Dividing by the zoom first keeps
    // its width on screen: at zoom 2 a fringe of 1 becomes 0.5 here and is 1 again after the
    // transform.
    savedFringe_ = drawList_->_FringeScale;
    drawList_->_FringeScale = savedFringe_ / zoom_;

    // Channels: 0 what came before, 1 links, three per node (body, user
    // background, contents), and one on top for the drag line and selection.
    nodeSlots_ = std::max(32, lastNodeCount_ + 32);
    channelCount_ = 2 + 3 * nodeSlots_ + 1;
    drawList_->ChannelsSplit(channelCount_);
    nodesThisFrame_ = 0;
    nodeOrder_.clear();
    links_.clear();
}

void ImGuiEditorLayer::drawBackground() {
    drawList_->AddRectFilled(viewRect_.Min, viewRect_.Max, style_.backgroundColor);
    const float step = kGridStep * zoom_;
    // Lines this dense would blur into a solid area and cost many vertices. With a step of 32 this
    // happens below zoom 0.1875.
    if (step < 6.0f) return;
    const ImVec2 origin = canvasToScreen(ImVec2(0, 0));
    // Offset of the first grid line from the left edge. fmod keeps the sign of its input: an
    // origin 50 pixels left of the edge with step 32 gives -18, and adding the step makes it 14.
    float x0 = std::fmod(origin.x - viewRect_.Min.x, step);
    if (x0 < 0) x0 += step;
    float y0 = std::fmod(origin.y - viewRect_.Min.y, step);
    if (y0 < 0) y0 += step;
    for (float x = viewRect_.Min.x + x0; x < viewRect_.Max.x; x += step)
        drawList_->AddLine(ImVec2(x, viewRect_.Min.y), ImVec2(x, viewRect_.Max.y), style_.gridColor);
    for (float y = viewRect_.Min.y + y0; y < viewRect_.Max.y; y += step)
        drawList_->AddLine(ImVec2(viewRect_.Min.x, y), ImVec2(viewRect_.Max.x, y), style_.gridColor);
}

// ImGui tests widgets against the mouse in its global IO, so that has to be in canvas units while
// nodes are submitted. A second call without restoreMouse() between would save canvas values as if
// they were screen ones.
void ImGuiEditorLayer::mouseToCanvas() {
    ImGuiIO& io = ImGui::GetIO();
    savedMouse_.pos = io.MousePos;
    savedMouse_.prev = io.MousePosPrev;
    savedMouse_.delta = io.MouseDelta;
    for (int i = 0; i < 5; ++i) savedMouse_.clicked[i] = io.MouseClickedPos[i];
    // A missing position is left as it is, so ImGui still recognises it as missing.
    if (validPos(io.MousePos)) io.MousePos = screenToCanvas(io.MousePos);
    if (validPos(io.MousePosPrev)) io.MousePosPrev = screenToCanvas(io.MousePosPrev);
    // A difference between two points needs only the scale, not the shift of the view.
    io.MouseDelta = io.MouseDelta / zoom_;
    for (int i = 0; i < 5; ++i)
        if (validPos(io.MouseClickedPos[i])) io.MouseClickedPos[i] = screenToCanvas(io.MouseClickedPos[i]);
}

// Puts back the saved copy instead of calculating backwards, so no rounding error builds up in the
// mouse position.
void ImGuiEditorLayer::restoreMouse() {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = savedMouse_.pos;
    io.MousePosPrev = savedMouse_.prev;
    io.MouseDelta = savedMouse_.delta;
    for (int i = 0; i < 5; ++i) io.MouseClickedPos[i] = savedMouse_.clicked[i];
}

// Walks from the last card drawn to the first, so the topmost card wins where several overlap.
Id ImGuiEditorLayer::nodeAt(ImVec2 c) const {
    for (auto it = lastNodeOrder_.rbegin(); it != lastNodeOrder_.rend(); ++it)
        if (nodeRect(*it).Contains(c)) return *it;
    return 0;
}

// With a node under the mouse only that node's pins count, so a pin on a covered card cannot be
// picked through the card above it.
Id ImGuiEditorLayer::pinAt(ImVec2 c, Id topNode) const {
    auto hit = [&](Id nodeId) -> Id {
        auto n = nodes_.find(nodeId);
        if (n == nodes_.end()) return 0;
        for (Id p : n->second.pins) {
            auto pin = pins_.find(p);
            if (pin == pins_.end()) continue;
            ImRect r = pin->second.rect;
            // Grows on all four sides: a 10 by 10 pin with radius 4 is picked in an area of 18 by
            // 18. Where areas overlap, the pin submitted first wins.
            r.Expand(pin->second.radius);
            if (r.Contains(c)) return p;
        }
        return 0;
    };
    if (topNode) return hit(topNode);
    // Outside every node: a pin's pick margin may still reach out.
    for (auto it = lastNodeOrder_.rbegin(); it != lastNodeOrder_.rend(); ++it)
        if (Id p = hit(*it)) return p;
    return 0;
}

Id ImGuiEditorLayer::linkAt(ImVec2 c) const {
    for (auto it = lastLinks_.rbegin(); it != lastLinks_.rend(); ++it) {
        // Thickness is already in canvas units, while the extra margin is in pixels and must be
        // divided by the zoom. Thickness 2 at zoom 0.5 gives 1 + 8 = 9 units, which is 4.5 pixels
        // on screen.
        const float tolerance = it->thickness * 0.5f + kLinkPickPixels / zoom_;
        ImVec2 prev = it->p[0];
        for (int i = 1; i <= kLinkSegments; ++i) {
            const ImVec2 q = bezierPoint(it->p, static_cast<float>(i) / kLinkSegments);
            if (distanceToSegment(c, prev, q) <= tolerance) return it->id;
            prev = q;
        }
    }
    return 0;
}

// Builds the four control points for both finished links and the drag line. Without a pin b the
// curve ends at endPoint; with one, endPoint is ignored.
void ImGuiEditorLayer::curveFor(const PinState& a, ImVec2 endPoint, const PinState* b,
                                ImVec2 out[4]) const {
    const ImVec2 p0 = a.anchor;
    const ImVec2 p3 = b ? b->anchor : endPoint;
    const float dx = p3.x - p0.x, dy = p3.y - p0.y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    const auto handle = [&](const PinState& pin) {
        // Half the distance, at least 20, but never more than linkStrength, which wins even when
        // it is below 20. With linkStrength 100 a link 300 long gets handles of 100, or 50 at a
        // pin without snap.
        const float strength = std::min(style_.linkStrength, std::max(20.0f, dist * 0.5f));
        return (pin.snap > 0 ? 1.0f : 0.5f) * strength;
    };
    // Links leave an output to the right and an input to the left.
    const float dirA = a.kind == PinKind::Output ? 1.0f : -1.0f;
    out[0] = p0;
    out[1] = ImVec2(p0.x + dirA * handle(a), p0.y);
    if (b) {
        const float dirB = b->kind == PinKind::Output ? 1.0f : -1.0f;
        out[2] = ImVec2(p3.x + dirB * handle(*b), p3.y);
    } else {
        // The free end bends as if it met a pin of the opposite kind, so the line keeps its shape
        // when it reaches one.
        out[2] = ImVec2(p3.x - dirA * handle(a), p3.y);
    }
    out[3] = p3;
}

// Runs before mouseToCanvas(), so the IO values here are in screen pixels, and deltas have to be
// divided by the zoom before they are applied to canvas positions.
void ImGuiEditorLayer::processInput() {
    ImGuiIO& io = ImGui::GetIO();
    const bool mouseValid = validPos(io.MousePos);
    mouseCanvas_ = mouseValid ? screenToCanvas(io.MousePos) : mouseCanvas_;
    released_ = false;

    hoveredNode_ = hoveredPin_ = hoveredLink_ = 0;
    if (hovered_ && mouseValid) {
        hoveredNode_ = nodeAt(mouseCanvas_);
        hoveredPin_ = pinAt(mouseCanvas_, hoveredNode_);
        if (!hoveredNode_ && !hoveredPin_) hoveredLink_ = linkAt(mouseCanvas_);
    }

    // Zoom about the mouse: the canvas point under it stays under it.
    if (hovered_ && mouseValid && io.MouseWheel != 0.0f && config_.enableSmoothZoom) {
        // Each wheel step multiplies the zoom, so steps in and out cancel: with a power of 1.1,
        // two steps give 1.21. At a limit the zoom does not change and the view stays put.
        const float factor = std::pow(config_.smoothZoomPower, io.MouseWheel);
        const float zoom = std::clamp(zoom_ * factor, config_.minZoom, config_.maxZoom);
        if (zoom != zoom_) {
            const ImVec2 anchor = mouseCanvas_;
            zoom_ = zoom;
            // screenToCanvas() solved for the centre. With the mouse 200 pixels right of the
            // middle over canvas x 100, zoom 2 puts the centre at x 0.
            viewCentre_ = anchor - (io.MousePos - viewRect_.GetCenter()) / zoom_;
        }
    }

    const int nav = config_.navigateButtonIndex;
    const int sel = config_.selectButtonIndex;
    const int dragButton = config_.dragButtonIndex;

    // Ongoing drags.
    switch (drag_) {
        case Drag::Pan:
            if (ImGui::IsMouseDown(nav)) {
                // The centre moves against the mouse, so the canvas follows the hand.
                viewCentre_ = viewCentre_ - io.MouseDelta / zoom_;
            } else {
                drag_ = Drag::None;
            }
            break;
        case Drag::Nodes:
            if (ImGui::IsMouseDown(dragButton)) {
                const ImVec2 d = io.MouseDelta / zoom_;
                if (d.x != 0 || d.y != 0) {
                    dragMoved_ = true;
                    for (const auto& o : selection_)
                        if (!o.link) nodes_[o.id].pos = nodes_[o.id].pos + d;
                }
            } else {
                // A click on one node of a larger selection, without a drag,
                // selects that node alone.
                if (!dragMoved_ && !pressedCtrl_ && pressedNode_) selectNode(pressedNode_, false);
                drag_ = Drag::None;
            }
            break;
        case Drag::Select: {
            // Built anew from selectionBase_ every frame, so a node is released when the rectangle
            // shrinks away from it. Touching a node is enough, and the corners are sorted so that
            // dragging works in any direction.
            const ImRect r(ImMin(selectStart_, mouseCanvas_), ImMax(selectStart_, mouseCanvas_));
            selection_ = selectionBase_;
            for (Id n : lastNodeOrder_)
                if (r.Overlaps(nodeRect(n)) && !isSelected(false, n)) selection_.push_back({false, n});
            if (!ImGui::IsMouseDown(sel)) drag_ = Drag::None;
            break;
        }
        case Drag::Link: {
            candidate_ = Candidate::None;
            candidatePin_ = 0;
            const Id overNode = mouseValid ? nodeAt(mouseCanvas_) : 0;
            const Id overPin = mouseValid ? pinAt(mouseCanvas_, overNode) : 0;
            // The pin the drag came from is no target, and neither is a node's body away from its
            // pins; both leave the candidate at None.
            if (overPin && overPin != dragPin_) {
                candidate_ = Candidate::Link;
                candidatePin_ = overPin;
            } else if (!overPin && !overNode && hovered_) {
                // Empty canvas; a drop outside the canvas cancels.
                candidate_ = Candidate::Node;
            }
            // The drop frame: queries still report the candidate and the
            // accept answers true; end() closes the action.
            if (!ImGui::IsMouseDown(dragButton)) released_ = true;
            break;
        }
        case Drag::None:
            break;
    }

    // Reached after the ongoing drag was handled. A link that is just being dropped still counts
    // as a drag until end(), so no new action can start in that frame.
    if (drag_ == Drag::None && hovered_ && mouseValid) {
        if (ImGui::IsMouseClicked(nav)) {
            drag_ = Drag::Pan;
        } else if (ImGui::IsMouseClicked(sel)) {
            if (hoveredPin_) {
                drag_ = Drag::Link;
                dragPin_ = hoveredPin_;
                candidate_ = Candidate::None;
                candidatePin_ = 0;
            } else if (hoveredNode_) {
                // Decided in end(): a widget inside the node may take the click.
                pendingNodeClick_ = true;
                pressedNode_ = hoveredNode_;
                pressedCtrl_ = io.KeyCtrl;
            } else if (hoveredLink_) {
                // Alt-click only files a delete request; the link stays until the caller accepts
                // it and stops drawing it.
                if (io.KeyAlt) {
                    deleteLinks_.assign(1, hoveredLink_);
                    deleteNodes_.clear();
                } else if (io.KeyCtrl) {
                    if (isSelected(true, hoveredLink_)) {
                        deselect(true, hoveredLink_);
                    } else {
                        selection_.push_back({true, hoveredLink_});
                    }
                } else {
                    selection_.assign(1, {true, hoveredLink_});
                }
            } else {
                // With Ctrl the rectangle adds to what was selected; without it the selection
                // starts empty, so a plain click on empty canvas clears it.
                selectionBase_ = io.KeyCtrl ? selection_ : std::vector<Object>{};
                if (!io.KeyCtrl) selection_.clear();
                selectStart_ = mouseCanvas_;
                drag_ = Drag::Select;
            }
        }
    }

    // Delete key on the selection, only while the canvas has the user's
    // attention and no text field takes the keys.
    if ((hovered_ || focused_) && !io.WantTextInput && !selection_.empty() &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete))) {
        // Replaces an Alt-click request from the same frame. The items stay selected until the
        // caller accepts them.
        deleteLinks_.clear();
        deleteNodes_.clear();
        for (const auto& o : selection_) (o.link ? deleteLinks_ : deleteNodes_).push_back(o.id);
    }
}

void ImGuiEditorLayer::beginNode(Id node) {
    NodeState& n = nodes_[node];
    currentNode_ = node;
    // Where another card lies above this one, the user sees that card: this
    // card's widgets must neither light up nor take a press there, so they
    // do not see the mouse at all. (ImGui hands a press to the first item
    // submitted under the mouse, which is the lowest card.)
    ImGuiIO& io = ImGui::GetIO();
    mouseHidden_ = hoveredNode_ != 0 && hoveredNode_ != node && validPos(io.MousePos);
    if (mouseHidden_) {
        hiddenMousePos_ = io.MousePos;
        // The position ImGui uses for no mouse at all, so hover tests fail for all of this card's
        // widgets. endNode() puts the real one back.
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }
    // Nodes beyond the reserved slots share the last one, where their layers may mix, for that
    // frame only; the counter goes on, so the next split is large enough.
    const int slot = std::min(nodesThisFrame_++, nodeSlots_ - 1);
    n.channel = 2 + 3 * slot;
    // endPin() fills the list again, so a pin that is no longer submitted drops out of picking.
    n.pins.clear();
    drawList_->ChannelsSetCurrent(n.channel + 2);
    // Lets widgets in different nodes use the same label without sharing an ImGui id.
    ImGui::PushID(reinterpret_cast<const void*>(static_cast<uintptr_t>(node)));
    ImGui::SetCursorScreenPos(n.pos + ImVec2(style_.nodePadding.x, style_.nodePadding.y));
    ImGui::BeginGroup();
}

// Measures the group begun in beginNode() and only then paints the body, since the size depends on
// the contents. The channels put the body below contents that were drawn earlier.
void ImGuiEditorLayer::endNode() {
    ImGui::EndGroup();
    ImGui::PopID();
    if (mouseHidden_) {
        ImGui::GetIO().MousePos = hiddenMousePos_;
        mouseHidden_ = false;
    }
    NodeState& n = nodes_[currentNode_];
    const ImVec2 contentMax = ImGui::GetItemRectMax();
    // Padding z and w are the right and bottom sides. A node at (100,50) with padding 8 all round
    // and contents of 60 by 20 ends at (176,86), so its size is 76 by 36.
    const ImVec2 outerMax = contentMax + ImVec2(style_.nodePadding.z, style_.nodePadding.w);
    n.size = outerMax - n.pos;
    const ImRect outer(n.pos, outerMax);

    drawList_->ChannelsSetCurrent(n.channel);
    drawList_->AddRectFilled(outer.Min, outer.Max, style_.nodeBgColor, style_.nodeRounding);
    drawList_->ChannelsSetCurrent(n.channel + 2);
    drawList_->AddRect(outer.Min, outer.Max, style_.nodeBorderColor, style_.nodeRounding, 0,
                       style_.nodeBorderWidth);
    const bool selected = isSelected(false, currentNode_);
    if (selected || hoveredNode_ == currentNode_) {
        const float w = selected ? style_.selectedNodeBorderWidth : style_.hoveredNodeBorderWidth;
        // A stroke is centred on its rectangle, so growing that by half the width keeps the
        // highlight outside the node's edge.
        const ImRect r(outer.Min - ImVec2(w * 0.5f, w * 0.5f), outer.Max + ImVec2(w * 0.5f, w * 0.5f));
        drawList_->AddRect(r.Min, r.Max,
                           selected ? style_.selectedNodeBorderColor : style_.hoveredNodeBorderColor,
                           style_.nodeRounding + w * 0.5f, 0, w);
    }
    // Makes the whole node the last item, so ImGui's item rectangle calls after endNode() include
    // the padding.
    ImGui::SetLastItemData(0, ImGuiItemFlags_None, ImGuiItemStatusFlags_None, outer);
    // From here on link() accepts this node's pins.
    nodeOrder_.push_back(currentNode_);
    currentNode_ = 0;
}

// The node's own background channel exists only once the node has ended in this frame. Before that
// the drawing goes to the top channel, and outside the canvas to the window's list.
ImDrawList* ImGuiEditorLayer::getNodeBackgroundDrawList(Id node) {
    if (!inCanvas_) return ImGui::GetWindowDrawList();
    auto it = nodes_.find(node);
    const bool drawn = it != nodes_.end() &&
                       std::find(nodeOrder_.begin(), nodeOrder_.end(), node) != nodeOrder_.end();
    drawList_->ChannelsSetCurrent(drawn ? it->second.channel + 1 : channelCount_ - 1);
    return drawList_;
}

void ImGuiEditorLayer::beginPin(Id pin, PinKind kind) {
    currentPin_ = pin;
    currentPinKind_ = kind;
    // A pivot set for an earlier pin must not carry over to this one.
    pivotAlignment_ = ImVec2(0.5f, 0.5f);
    pivotSize_ = ImVec2(0, 0);
    ImGui::BeginGroup();
}

void ImGuiEditorLayer::endPin() {
    ImGui::EndGroup();
    PinState p;
    p.node = currentNode_;
    p.kind = currentPinKind_;
    p.rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // The pivot rectangle is placed so that its aligned point lies on the same aligned point of
    // the pin. A pin from (10,10) to (30,20) with alignment (1,0.5) and size (8,8) gives (22,11)
    // to (30,19). An output then attaches at (30,15), an input at (22,15); with the default size
    // zero both use the pivot itself.
    const ImVec2 pivot = p.rect.Min + p.rect.GetSize() * pivotAlignment_;
    const ImRect pivotRect(pivot - pivotSize_ * pivotAlignment_,
                           pivot + pivotSize_ * (ImVec2(1, 1) - pivotAlignment_));
    p.anchor = ImVec2(p.kind == PinKind::Output ? pivotRect.Max.x : pivotRect.Min.x,
                      pivotRect.GetCenter().y);
    p.radius = style_.pinRadius;
    p.snap = style_.snapLinkToPinDir;
    pins_[currentPin_] = p;
    // A pin submitted outside a node is stored, but it is in no node's list and pinAt() will not
    // find it.
    if (currentNode_) nodes_[currentNode_].pins.push_back(currentPin_);
    currentPin_ = 0;
}

// Returns false without drawing when a pin is unknown or its node has not ended in this frame.
bool ImGuiEditorLayer::link(Id id, Id startPin, Id endPin, ImVec4 color, float thickness) {
    if (!inCanvas_) return false;
    auto a = pins_.find(startPin);
    auto b = pins_.find(endPin);
    if (a == pins_.end() || b == pins_.end()) return false;
    // Only pins of nodes drawn this frame.
    const auto drawn = [&](Id node) {
        return std::find(nodeOrder_.begin(), nodeOrder_.end(), node) != nodeOrder_.end();
    };
    if (!drawn(a->second.node) || !drawn(b->second.node)) return false;
    LinkState l;
    l.id = id;
    l.thickness = thickness;
    curveFor(a->second, ImVec2(), &b->second, l.p);
    // One channel below all nodes, so links pass under cards although they are submitted after
    // them.
    drawList_->ChannelsSetCurrent(1);
    if (isSelected(true, id)) {
        // The highlight is a wider line under the link itself: thickness 2 becomes 5.5 and shows
        // 1.75 on each side.
        drawList_->AddBezierCubic(l.p[0], l.p[1], l.p[2], l.p[3], style_.selectedLinkColor,
                                  thickness + 3.5f);
    } else if (hoveredLink_ == id) {
        drawList_->AddBezierCubic(l.p[0], l.p[1], l.p[2], l.p[3], style_.hoveredLinkColor,
                                  thickness + 2.5f);
    }
    drawList_->AddBezierCubic(l.p[0], l.p[1], l.p[2], l.p[3], ImGui::ColorConvertFloat4ToU32(color),
                              thickness);
    // Kept for next frame's linkAt(), and for end(), which drops a selected link that was not
    // submitted.
    links_.push_back(l);
    return true;
}

// Works on the item last reported by a query. Returns false when there is none, or when it was
// already accepted or rejected.
bool ImGuiEditorLayer::acceptDeletedItem(bool deleteDependencies) {
    if (currentItem_.id == 0) return false;
    // A deleted node's links go with it in the graph; they are simply not
    // drawn again, so nothing more is needed for deleteDependencies.
    (void)deleteDependencies;
    deselect(currentItem_.link, currentItem_.id);
    if (!currentItem_.link) {
        lastNodeOrder_.erase(std::remove(lastNodeOrder_.begin(), lastNodeOrder_.end(), currentItem_.id),
                             lastNodeOrder_.end());
        // Otherwise releasing the button would select the deleted node again.
        if (pressedNode_ == currentItem_.id) pressedNode_ = 0;
    }
    currentItem_ = {};
    return true;
}

// Uses the nodes of the last finished frame and does nothing when there were none. The view jumps
// at once, whatever the duration.
void ImGuiEditorLayer::navigateToContent(float /*duration*/) {
    bool any = false;
    ImRect box;
    for (Id id : lastNodeOrder_) {
        const ImRect r = nodeRect(id);
        // The first node replaces the empty box, which would otherwise pull the origin into the
        // content.
        if (!any) {
            box = r;
            any = true;
        } else {
            box.Add(r);
        }
    }
    if (!any) return;
    const ImVec2 view = viewRect_.GetSize() - ImVec2(2 * kNavigateMargin, 2 * kNavigateMargin);
    const ImVec2 content = ImMax(box.GetSize(), ImVec2(1, 1));
    // The tighter axis decides. A view of 800 by 600 leaves 720 by 520 inside the margins; content
    // of 1440 by 520 gives 0.5 and 1, so 0.5 is used. The lower bounds of 1 avoid division by zero
    // and negative zoom. The clamp below needs minZoom to be no greater than its upper limit.
    float zoom = std::min(std::max(view.x, 1.0f) / content.x, std::max(view.y, 1.0f) / content.y);
    // Never magnify a small graph beyond its natural size.
    zoom = std::clamp(zoom, config_.minZoom, std::min(1.0f, config_.maxZoom));
    zoom_ = zoom;
    viewCentre_ = box.GetCenter();
}

// Keeps the zoom and moves the view only as far as needed; a rectangle already inside the margins
// moves nothing.
void ImGuiEditorLayer::navigateToRect(ImVec2 min, ImVec2 max, float margin) {
    // Before the first frame the view is not known yet.
    if (!viewInitialised_) return;
    // Screen pixels the rectangle [a, b] moves by to lie in [lo, hi]; when it
    // cannot, its start goes to lo.
    const auto shift = [](float a, float b, float lo, float hi) {
        // With limits 40 and 760, a span from 700 to 900 moves by -140 and ends at 760. A span
        // from 0 to 1000 does not fit and moves by 40, so its start is visible.
        float d = 0.0f;
        if (b > hi) d = hi - b;
        if (a + d < lo) d = lo - a;
        return d;
    };
    const ImVec2 a = canvasToScreen(min), b = canvasToScreen(max);
    const ImVec2 d(shift(a.x, b.x, viewRect_.Min.x + margin, viewRect_.Max.x - margin),
                   shift(a.y, b.y, viewRect_.Min.y + margin, viewRect_.Max.y - margin));
    // Content that must move right on screen needs the view centre to move left, hence the minus
    // sign.
    viewCentre_ = viewCentre_ - d / zoom_;
}

void ImGuiEditorLayer::end() {
    if (!inCanvas_) return;
    // A caller that left the canvas suspended is brought back first, so the cleanup below starts
    // from one known state.
    if (suspended_) resume();

    // The drag line and the selection rectangle go on top.
    drawList_->ChannelsSetCurrent(channelCount_ - 1);
    if (drag_ == Drag::Link) {
        auto a = pins_.find(dragPin_);
        if (a != pins_.end()) {
            // Over a valid target the line jumps to that pin's anchor; otherwise it ends at the
            // mouse.
            const PinState* b = nullptr;
            if (candidate_ == Candidate::Link) {
                auto it = pins_.find(candidatePin_);
                if (it != pins_.end()) b = &it->second;
            }
            ImVec2 p[4];
            curveFor(a->second, mouseCanvas_, b, p);
            drawList_->AddBezierCubic(p[0], p[1], p[2], p[3], ImGui::ColorConvertFloat4ToU32(lineColor_),
                                      lineThickness_);
        }
    }
    if (drag_ == Drag::Select) {
        const ImVec2 a = ImMin(selectStart_, mouseCanvas_), b = ImMax(selectStart_, mouseCanvas_);
        drawList_->AddRectFilled(a, b, style_.selectionRectColor);
        // One screen pixel wide at every zoom, since the transform below multiplies it back.
        drawList_->AddRect(a, b, style_.selectionRectBorderColor, 0, 0, 1.0f / zoom_);
    }
    // Must come before the loops below, which need the commands of all channels joined in
    // CmdBuffer with their final index offsets.
    drawList_->ChannelsMerge();

    // Canvas to screen: every vertex and clip rectangle made since begin().
    const ImVec2 centre = viewRect_.GetCenter();
    // The same formula as canvasToScreen(), using the view as it stands now.
    for (int i = vtxStart_; i < drawList_->VtxBuffer.Size; ++i) {
        ImDrawVert& v = drawList_->VtxBuffer[i];
        v.pos = (v.pos - viewCentre_) * zoom_ + centre;
    }
    for (ImDrawCmd& cmd : drawList_->CmdBuffer) {
        // Earlier commands hold the grid and the window's own drawing, whose clip rectangles are
        // already in pixels.
        if (static_cast<int>(cmd.IdxOffset) < idxStart_) continue;
        ImVec4& r = cmd.ClipRect;
        const ImVec2 mn = (ImVec2(r.x, r.y) - viewCentre_) * zoom_ + centre;
        const ImVec2 mx = (ImVec2(r.z, r.w) - viewCentre_) * zoom_ + centre;
        r = ImVec4(mn.x, mn.y, mx.x, mx.y);
    }
    drawList_->_FringeScale = savedFringe_;
    // Only after the loop: popping makes a screen-space clip rectangle current again, and the loop
    // must not convert that one.
    ImGui::PopClipRect();

    // Did a widget inside the node take the click?
    if (pendingNodeClick_) {
        pendingNodeClick_ = false;
        // All widgets have been submitted by now, so an active item means that the press belongs
        // to one of them and the node is neither selected nor dragged.
        if (!ImGui::IsAnyItemActive() && nodes_.count(pressedNode_)) {
            if (pressedCtrl_) {
                // Ctrl toggles the node. If that removed it from the selection, no drag starts
                // below.
                if (isSelected(false, pressedNode_)) {
                    deselect(false, pressedNode_);
                } else {
                    selection_.push_back({false, pressedNode_});
                }
            } else if (!isSelected(false, pressedNode_)) {
                // A node already in the selection leaves it as it is, so the whole group can be
                // dragged. If no drag follows, processInput() reduces the selection to this node
                // on release.
                selectNode(pressedNode_, false);
            }
            if (isSelected(false, pressedNode_)) {
                drag_ = Drag::Nodes;
                dragMoved_ = false;
            }
        }
    }

    restoreMouse();
    ImGuiWindow* w = window_;
    w->DC.CursorPos = savedLayout_.cursor;
    w->DC.CursorPosPrevLine = savedLayout_.prevLine;
    w->DC.CursorMaxPos = savedLayout_.maxPos;
    w->DC.IdealMaxPos = savedLayout_.idealMax;
    w->DC.CurrLineSize = savedLayout_.currLine;
    w->DC.PrevLineSize = savedLayout_.prevLineSize;
    w->DC.CurrLineTextBaseOffset = savedLayout_.currBase;
    w->DC.PrevLineTextBaseOffset = savedLayout_.prevBase;

    // The queries had to see the drop during the whole frame, so the drag is closed only here.
    if (released_) {
        drag_ = Drag::None;
        dragPin_ = 0;
        candidate_ = Candidate::None;
        candidatePin_ = 0;
        released_ = false;
    }
    // Objects that were not drawn this frame are gone.
    selection_.erase(std::remove_if(selection_.begin(), selection_.end(),
                                    [&](const Object& o) {
                                        // A link counts as present only if link() returned true
                                        // for it in this frame, so a link whose node was not drawn
                                        // loses its selection too.
                                        if (o.link)
                                            return std::none_of(links_.begin(), links_.end(),
                                                                [&](const LinkState& l) { return l.id == o.id; });
                                        return std::find(nodeOrder_.begin(), nodeOrder_.end(), o.id) ==
                                               nodeOrder_.end();
                                    }),
                     selection_.end());
    if (drag_ == Drag::Link) {
        // The pin's node went away during the drag.
        auto pin = pins_.find(dragPin_);
        if (pin == pins_.end() ||
            std::find(nodeOrder_.begin(), nodeOrder_.end(), pin->second.node) == nodeOrder_.end()) {
            drag_ = Drag::None;
            dragPin_ = 0;
            candidate_ = Candidate::None;
        }
    }
    // Requests last one frame, whether or not the caller asked for them.
    deleteLinks_.clear();
    deleteNodes_.clear();
    // From here the frame just drawn is what the next begin() tests the mouse against.
    lastNodeOrder_ = nodeOrder_;
    lastLinks_ = links_;
    lastNodeCount_ = nodesThisFrame_;
    inCanvas_ = false;
    ImGui::EndChild();
    window_ = nullptr;
}

}  // namespace

// The caller owns the layer, which works on its own copy of config, so later changes to the
// argument do not reach it. It does not become current until setCurrent() is called.
std::unique_ptr<EditorLayer> createEditor(const Config& config) {
    return std::make_unique<ImGuiEditorLayer>(config);
}

}  // namespace orvane::canvas
