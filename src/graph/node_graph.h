#pragma once
// The editable terrain graph: node instances, their pins and the links
// between pins, with the connection rules, Merge pin typing, topological
// order and downstream invalidation.
//
// Nodes are stored by value: a pointer from createNode or findNode stays
// valid only until the next node is created or removed, a link pointer until
// the next link is created or removed. Keep ids.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "graph/node_catalogue.h"
#include "graph/node_records.h"

namespace orvane {

class TerrainEditor;
struct PaintMaskData;
struct HeightmapData;

struct GraphPin {
    uint64_t id = 0;
    int kind = PinInput;
    int dataType = PinHeight;  // a Merge node's pins follow its links
    std::string name;
};

struct GraphLink {
    uint64_t id = 0;
    uint64_t startPin = 0;  // the output pin
    uint64_t endPin = 0;    // the input pin
    glm::vec4 color{0.0f};
    uint64_t srcNode = 0;  // owner of startPin
    std::string srcPin;    // name of startPin
    uint64_t dstNode = 0;  // owner of endPin
    std::string dstPin;    // name of endPin
};

struct GraphNode {
    uint64_t id = 0;
    std::string name;
    int typeId = 0;
    int category = 0;
    glm::vec2 pos{0.0f};
    glm::vec4 color{0.0f};
    std::vector<GraphPin> inputs;
    std::vector<GraphPin> outputs;
    ParamMap params;
    StringParamMap stringParams;
    CurveMap curveParams;
    std::shared_ptr<HeightmapData> heightmapData;
    std::shared_ptr<PaintMaskData> paintMaskData;
    std::shared_ptr<TerrainEditor> terrainEditor;
    // Cache key of the last evaluation; 0 = must be evaluated.
    uint64_t storedHash = 0;
    std::vector<float> pointStream;  // Mountain seed records, four floats each
    int peakCount = 0;
    int seedCount = 0;
    uint64_t pointStreamHash = 0;  // FNV-1a of pointStream's bytes, 0 when empty
    bool cached = false;
    bool executing = false;
    float lastExecMs = 0.0f;
    std::shared_ptr<void> stateSlot;  // per-instance GPU (or layer) state
    StreamBundle streamOutputs;

    // Stored hash 0, not cached, outputs and state slot emptied. Parameters,
    // pins, editor data and the point stream stay.
    void resetCache();
};

class NodeGraph {
public:
    std::vector<GraphNode> nodes;  // creation order
    std::vector<GraphLink> links;  // creation order
    uint64_t nextId = 1;           // one counter for nodes, pins and links

    // ---- Nodes, pins, links ----
    GraphNode* createNode(int typeId, glm::vec2 pos);
    // Replaces the node's pins with fresh ones from its type's declarations.
    void addPins(GraphNode& node);
    void removeNode(uint64_t id);
    void removeLink(uint64_t id);
    void clear();

    GraphNode* findNode(uint64_t id);
    const GraphNode* findNode(uint64_t id) const;
    GraphLink* findLink(uint64_t id);
    const GraphLink* findLink(uint64_t id) const;
    GraphNode* findNodeByPin(uint64_t pinId);
    const GraphNode* findNodeByPin(uint64_t pinId) const;
    GraphPin* findPin(uint64_t pinId);
    const GraphPin* findPin(uint64_t pinId) const;
    bool isPinLinked(uint64_t pinId) const;

    // ---- Connection rules ----
    // Whether the two pins (either order) may be linked; each refusal is
    // logged at DEBUG as "NodeGraph: canConnect rejected - <reason>".
    bool canConnect(uint64_t pinA, uint64_t pinB) const;
    // Makes the link output -> input without any check.
    GraphLink* createLink(uint64_t pinA, uint64_t pinB);
    // The data type a Merge node resolved to through its oldest qualifying
    // link; nothing when no link decides.
    std::optional<int> mergeDataType(const GraphNode& node) const;
    // Re-types a Merge node's pins and recolours its links.
    void refreshMergePins(GraphNode& node);
    // Whether a link from outputPin to inputPin would close a cycle.
    bool wouldCreateCycle(uint64_t outputPin, uint64_t inputPin) const;

    // ---- Order and invalidation ----
    // Kahn's order of node indices (positions in nodes); false on a cycle
    // (order then holds only the nodes outside it).
    bool topoSort(std::vector<int>& order) const;
    // Resets the cache of the node and everything downstream of it.
    void invalidateDownstream(uint64_t id);
    int64_t cachedNodeCount() const;
    uint64_t cacheBytes() const;

private:
    uint64_t takeId() { return nextId++; }
};

// Names of the Mask-typed input declarations of a Merge node's type; empty
// for other nodes and for types without a registered object.
std::set<std::string> staticMaskPins(const GraphNode& node);

}  // namespace orvane
