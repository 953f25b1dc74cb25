/*
 * Holds the editable node graph: it creates and removes nodes and links, decides which pins may be
 * joined, and orders nodes for running. Links refer to nodes and pins by id, so every lookup is a
 * linear scan over the stored nodes or links. Merge nodes have no fixed data type; it is read from
 * their links by mergeDataType and written into pins and link colours by refreshMergePins.
 * canConnect applies the rules and createLink does not, so callers check first. Changes to a node
 * reach cached results through invalidateDownstream.
 */
#include "graph/node_graph.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "app/core/logger.h"
#include "graph/node_registry.h"

namespace orvane {

namespace {

std::string formatFloat(float v) {
    // 64 bytes hold any float under "%f": the largest has 39 digits before the point, and sign,
    // point, six decimals and terminator bring it to 48.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
    return buf;
}

}  // namespace

// Drops results and per-instance state together, so the next run cannot continue from old state;
// parameters, pins and position stay.
void GraphNode::resetCache() {
    storedHash = 0;
    cached = false;
    streamOutputs.reset();
    stateSlot.reset();
}

// The returned pointer refers to the element stored in nodes, so it should not be kept across
// later changes to the graph.
GraphNode* NodeGraph::createNode(int typeId, glm::vec2 pos) {
    GraphNode node;
    node.id = takeId();
    node.name = nodeDisplayName(typeId);
    node.typeId = typeId;
    node.category = nodeCategory(typeId);
    node.color = categoryColor(node.category);
    node.pos = pos;
    node.params = nodeDefaultParams(typeId);
    // Every declared value gets its key: a node runs with what its panel
    // shows, not with a reader's fallback for a missing key.
    for (const ParamDesc& desc : nodeParamDescs(typeId)) {
        // A curve starts as the straight line from (0, 0) to (1, 1). try_emplace keeps a value
        // already set by nodeDefaultParams, and a file parameter gets no entry here.
        if (desc.kind == ParamCurve)
            node.curveParams[desc.key] = Curve{{0.0f, 0.0f}, {1.0f, 1.0f}};
        else if (desc.kind != ParamFile)
            node.params.try_emplace(desc.key, desc.defaultValue);
    }
    addPins(node);
    nodes.push_back(std::move(node));
    GraphNode& added = nodes.back();
    logDebug("NodeGraph: createNode type=" + added.name + " id=" + std::to_string(added.id) + " pos=(" +
             formatFloat(pos.x) + "," + formatFloat(pos.y) + ")");
    return &added;
}

// Each call hands out fresh pin ids. Links store pin ids, so calling this on a node that is
// already linked would leave its links pointing at pins that no longer exist.
void NodeGraph::addPins(GraphNode& node) {
    node.inputs.clear();
    node.outputs.clear();
    for (const PinDesc& desc : nodePinDescs(node.typeId)) {
        GraphPin pin{takeId(), desc.kind, desc.dataType, desc.name};
        if (desc.kind != PinInput)
            node.outputs.push_back(std::move(pin));
        else
            node.inputs.push_back(std::move(pin));
    }
}

void NodeGraph::removeNode(uint64_t id) {
    const GraphNode* node = findNode(id);
    if (!node) return;
    // Copied because the node is erased before the log line at the end uses its name.
    const std::string name = node->name;

    // Collected before the links go, since only the links tell who the neighbours are. A neighbour
    // joined by two links appears twice, which merely repeats the same refresh.
    std::vector<uint64_t> mergeNeighbours;
    for (const GraphLink& link : links) {
        uint64_t other = 0;
        if (link.srcNode == id)
            other = link.dstNode;
        else if (link.dstNode == id)
            other = link.srcNode;
        else
            continue;
        const GraphNode* n = findNode(other);
        if (n && n->category == CategoryMerge) mergeNeighbours.push_back(other);
    }

    const auto before = links.size();
    std::erase_if(links, [id](const GraphLink& l) { return l.srcNode == id || l.dstNode == id; });
    const auto removed = before - links.size();
    std::erase_if(nodes, [id](const GraphNode& n) { return n.id == id; });

    // Runs after both erasures so that mergeDataType no longer sees the removed links; a merge
    // node left without typed links falls back to height.
    for (uint64_t other : mergeNeighbours)
        if (GraphNode* n = findNode(other)) refreshMergePins(*n);

    logDebug("NodeGraph: removeNode id=" + std::to_string(id) + " name=" + name +
             " linksRemoved=" + std::to_string(removed));
}

void NodeGraph::removeLink(uint64_t id) {
    logDebug("NodeGraph: removeLink id=" + std::to_string(id));
    std::erase_if(links, [id](const GraphLink& l) { return l.id == id; });
}

// Ids restart at 1, so ids kept from before the call may later name different objects. 0 stays
// free to mean "none".
void NodeGraph::clear() {
    nodes.clear();
    links.clear();
    nextId = 1;
}

// Reuses the const search; the cast only takes off the const added on this line, as this overload
// runs on a non-const graph. The other non-const finders do the same.
GraphNode* NodeGraph::findNode(uint64_t id) {
    return const_cast<GraphNode*>(static_cast<const NodeGraph*>(this)->findNode(id));
}

const GraphNode* NodeGraph::findNode(uint64_t id) const {
    if (id == 0) return nullptr;
    for (const GraphNode& n : nodes)
        if (n.id == id) return &n;
    return nullptr;
}

GraphLink* NodeGraph::findLink(uint64_t id) {
    return const_cast<GraphLink*>(static_cast<const NodeGraph*>(this)->findLink(id));
}

const GraphLink* NodeGraph::findLink(uint64_t id) const {
    for (const GraphLink& l : links)
        if (l.id == id) return &l;
    return nullptr;
}

GraphNode* NodeGraph::findNodeByPin(uint64_t pinId) {
    return const_cast<GraphNode*>(static_cast<const NodeGraph*>(this)->findNodeByPin(pinId));
}

// Visits nodes and pins in the same order as findPin, so for a given id both succeed or both
// return null.
const GraphNode* NodeGraph::findNodeByPin(uint64_t pinId) const {
    for (const GraphNode& n : nodes) {
        for (const GraphPin& p : n.inputs)
            if (p.id == pinId) return &n;
        for (const GraphPin& p : n.outputs)
            if (p.id == pinId) return &n;
    }
    return nullptr;
}

GraphPin* NodeGraph::findPin(uint64_t pinId) {
    return const_cast<GraphPin*>(static_cast<const NodeGraph*>(this)->findPin(pinId));
}

const GraphPin* NodeGraph::findPin(uint64_t pinId) const {
    for (const GraphNode& n : nodes) {
        for (const GraphPin& p : n.inputs)
            if (p.id == pinId) return &p;
        for (const GraphPin& p : n.outputs)
            if (p.id == pinId) return &p;
    }
    return nullptr;
}

bool NodeGraph::isPinLinked(uint64_t pinId) const {
    return std::any_of(links.begin(), links.end(),
                       [pinId](const GraphLink& l) { return l.startPin == pinId || l.endPin == pinId; });
}

// ---- Connection rules ----

std::set<std::string> staticMaskPins(const GraphNode& node) {
    std::set<std::string> names;
    if (node.category != CategoryMerge) return names;
    const INode* type = NodeRegistry::instance().find(node.typeId);
    if (!type) return names;
    for (const PinDesc& pin : type->pins())
        if (pin.kind == PinInput && pin.dataType == PinMask) names.insert(pin.name);
    return names;
}

namespace {

// Logs the reason and returns false, so each rule in canConnect can end in a single return.
bool reject(const char* reason) {
    logDebug(std::string("NodeGraph: canConnect rejected - ") + reason);
    return false;
}

}  // namespace

// Accepts the pins in either order. The type check depends on which ends are merge nodes, and a
// merge node without a settled type accepts both kinds. The occupied-input and cycle checks apply
// to every combination.
bool NodeGraph::canConnect(uint64_t pinA, uint64_t pinB) const {
    const GraphPin* a = findPin(pinA);
    const GraphPin* b = findPin(pinB);
    if (!a || !b) return reject("pin not found");
    // Compares "is an input" rather than the kinds themselves, because any value other than
    // PinInput counts as an output.
    if ((a->kind == PinInput) == (b->kind == PinInput)) return reject("same pin kind");
    const GraphPin* o = a;
    const GraphPin* i = b;
    if (a->kind == PinInput) std::swap(o, i);

    const GraphNode* src = findNodeByPin(o->id);
    const GraphNode* dst = findNodeByPin(i->id);
    if (!src || !dst) return reject("node not found for pin");
    if (src->id == dst->id) return reject("self-connection");

    const bool srcMerge = src->category == CategoryMerge;
    const bool dstMerge = dst->category == CategoryMerge;
    // A declared mask input keeps its type whatever the rest of the merge node carries, so it is
    // tested against PinMask and not against the merge type.
    const bool staticMask = dstMerge && staticMaskPins(*dst).count(i->name) > 0;
    if (srcMerge && !dstMerge) {
        const auto t = mergeDataType(*src);
        if (t && *t != i->dataType) return reject("merge output type mismatch");
    } else if (srcMerge && staticMask) {
        const auto t = mergeDataType(*src);
        if (t && *t != PinMask) return reject("merge output -> static mask pin type mismatch");
    } else if (srcMerge) {
        // Two merge nodes conflict only when both are settled: height against mask is refused,
        // while an unsettled side can take the other's type.
        const auto s = mergeDataType(*src);
        const auto d = mergeDataType(*dst);
        if (s && d && *s != *d) return reject("merge-to-merge type conflict");
    } else if (!dstMerge) {
        if (o->dataType != i->dataType) return reject("data type mismatch");
    } else if (staticMask) {
        if (o->dataType != PinMask) return reject("static mask pin requires Mask");
    } else {
        const auto d = mergeDataType(*dst);
        if (d && *d != o->dataType) return reject("merge input type locked");
    }

    // An input takes one link at most; an output may feed many, so only the input end is tested.
    const uint64_t inId = i->id;
    if (std::any_of(links.begin(), links.end(),
                    [inId](const GraphLink& l) { return l.startPin == inId || l.endPin == inId; }))
        return reject("input pin already connected");
    if (wouldCreateCycle(o->id, i->id)) return reject("would create cycle");
    return true;
}

// Appends the link without checking any rule and leaves merge pin types as they are. The ends are
// swapped when needed so that startPin is the output, which the src and dst fields and every graph
// walk rely on. An unknown pin still gives a link, with that end's node and name left at their
// defaults.
GraphLink* NodeGraph::createLink(uint64_t pinA, uint64_t pinB) {
    uint64_t start = pinA;
    uint64_t end = pinB;
    const GraphPin* a = findPin(pinA);
    const GraphPin* b = findPin(pinB);
    if (a && b && a->kind == PinInput) std::swap(start, end);

    GraphLink link;
    link.id = takeId();
    link.startPin = start;
    link.endPin = end;
    const GraphPin* startPin = findPin(start);
    link.color = linkColor(startPin ? startPin->dataType : PinHeight);
    // A node found by pin id means findPin found the pin too, so startPin is not null inside this
    // branch.
    if (const GraphNode* n = findNodeByPin(start)) {
        link.srcNode = n->id;
        link.srcPin = startPin->name;
    }
    if (const GraphNode* n = findNodeByPin(end)) {
        link.dstNode = n->id;
        link.dstPin = findPin(end)->name;
    }
    links.push_back(std::move(link));
    GraphLink& added = links.back();
    logDebug("NodeGraph: createLink id=" + std::to_string(added.id) + " src=" + std::to_string(added.srcNode) + ":" +
             added.srcPin + " -> dst=" + std::to_string(added.dstNode) + ":" + added.dstPin);
    return &added;
}

// The first deciding link in stored order settles the type, taken from the pin at the far end and
// not from this node's own pins, which may be out of date. Links into declared mask inputs say
// nothing about the type and are passed over. No value means the node is still open to either
// type.
std::optional<int> NodeGraph::mergeDataType(const GraphNode& node) const {
    const std::set<std::string> statics = staticMaskPins(node);
    for (const GraphLink& link : links) {
        if (link.dstNode == node.id) {
            if (statics.count(link.dstPin)) continue;
            if (const GraphPin* up = findPin(link.startPin)) return up->dataType;
        }
        if (link.srcNode == node.id) {
            if (const GraphPin* down = findPin(link.endPin)) return down->dataType;
        }
    }
    return std::nullopt;
}

void NodeGraph::refreshMergePins(GraphNode& node) {
    if (node.category != CategoryMerge) return;
    // With a mask linked to an ordinary input, t is PinMask, so the other ordinary inputs and the
    // output turn to mask as well; with nothing linked they return to height.
    const int t = mergeDataType(node).value_or(PinHeight);
    const std::set<std::string> statics = staticMaskPins(node);
    for (GraphPin& pin : node.inputs) pin.dataType = statics.count(pin.name) ? PinMask : t;
    for (GraphPin& pin : node.outputs) pin.dataType = t;
    for (GraphLink& link : links) {
        // Outgoing links take the merged type's colour; incoming ones depend on whether they end
        // in a declared mask input.
        if (link.srcNode == node.id && link.dstNode != node.id) link.color = linkColor(t);
        if (link.dstNode == node.id) link.color = statics.count(link.dstPin) ? maskLinkColor() : linkColor(t);
    }
}

// Searches forward from the input's node; if it reaches the output's node, the new link would
// close a loop. With A -> B -> C, linking C back to A starts at A, passes B, finds C and returns
// true. The start node is not itself compared with the target, which is why canConnect rejects
// self-connections beforehand.
bool NodeGraph::wouldCreateCycle(uint64_t outputPin, uint64_t inputPin) const {
    const GraphNode* src = findNodeByPin(outputPin);
    const GraphNode* dst = findNodeByPin(inputPin);
    if (!src || !dst) return false;
    const uint64_t target = src->id;
    std::deque<uint64_t> queue{dst->id};
    std::unordered_set<uint64_t> visited{dst->id};
    while (!queue.empty()) {
        const uint64_t id = queue.front();
        queue.pop_front();
        for (const GraphLink& link : links) {
            if (link.srcNode != id) continue;
            if (link.dstNode == target) return true;
            if (visited.insert(link.dstNode).second) queue.push_back(link.dstNode);
        }
    }
    return false;
}

// ---- Order and invalidation ----

bool NodeGraph::topoSort(std::vector<int>& order) const {
    order.clear();
    const int n = static_cast<int>(nodes.size());
    std::unordered_map<uint64_t, int> index;
    index.reserve(nodes.size());
    for (int k = 0; k < n; ++k) index.emplace(nodes[k].id, k);

    std::vector<std::vector<int>> successors(n);
    std::vector<int> inDegree(n, 0);
    for (const GraphLink& link : links) {
        auto s = index.find(link.srcNode);
        auto d = index.find(link.dstNode);
        // A link with an unknown end is ignored; counting it would leave its target waiting for a
        // node that never comes.
        if (s == index.end() || d == index.end()) continue;
        // Two links between the same pair add two successor entries and two to the in-degree, so
        // the counts still reach 0 together.
        successors[s->second].push_back(d->second);
        ++inDegree[d->second];
    }

    std::deque<int> queue;
    for (int k = 0; k < n; ++k)
        if (inDegree[k] == 0) queue.push_back(k);
    while (!queue.empty()) {
        const int k = queue.front();
        queue.pop_front();
        order.push_back(k);
        for (int next : successors[k])
            if (--inDegree[next] == 0) queue.push_back(next);
    }
    // Nodes on a cycle, or behind one, never reach in-degree 0. The result is then false and order
    // holds only the part that could be sorted.
    return static_cast<int>(order.size()) == n;
}

// Resets the node itself as well as everything reachable from it. The visited set handles a node
// reached by several paths once and ends the walk even if the links form a loop. An unknown id
// does nothing.
void NodeGraph::invalidateDownstream(uint64_t id) {
    if (!findNode(id)) return;
    std::deque<uint64_t> queue{id};
    std::unordered_set<uint64_t> visited{id};
    while (!queue.empty()) {
        const uint64_t current = queue.front();
        queue.pop_front();
        for (const GraphLink& link : links)
            if (link.srcNode == current && visited.insert(link.dstNode).second) queue.push_back(link.dstNode);
    }
    for (GraphNode& node : nodes)
        if (visited.count(node.id)) node.resetCache();
}

int64_t NodeGraph::cachedNodeCount() const {
    int64_t count = 0;
    for (const GraphNode& node : nodes) {
        const StreamBundle& s = node.streamOutputs;
        // Heights count only with a positive width, a mask only when it has elements; a node with
        // both still counts once.
        if ((s.heights && s.width > 0) || (s.mask && !s.mask->empty())) ++count;
    }
    return count;
}

// Adds up capacity, the memory reserved, which can exceed the size in use. Buffers are not matched
// against each other, so one held in two places would be counted twice.
uint64_t NodeGraph::cacheBytes() const {
    uint64_t bytes = 0;
    auto floats = [&bytes](const FloatBuffer& v) {
        if (v) bytes += v->capacity() * sizeof(float);
    };
    auto chars = [&bytes](const ByteBuffer& v) {
        if (v) bytes += v->capacity();
    };
    for (const GraphNode& node : nodes) {
        const StreamBundle& s = node.streamOutputs;
        floats(s.heights);
        chars(s.textures);
        chars(s.frost);
        floats(s.mask);
        for (const auto& [name, v] : s.extraFloats) floats(v);
        for (const auto& [name, v] : s.extraBytes) chars(v);
    }
    return bytes;
}

}  // namespace orvane
