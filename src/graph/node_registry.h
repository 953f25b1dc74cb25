#pragma once
// The process-wide map from node type id to the one INode object of that
// type, and the metadata lookups that answer for a type id whether or not
// its object is registered yet.
//
// Registry objects are replaced at every executor initialisation: keep type
// ids, never an INode*.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "graph/inode.h"
#include "graph/node_catalogue.h"

namespace orvane {

// One entry of the palette listing.
struct NodeTypeDesc {
    int typeId = 0;
    std::string name;
    int category = 0;
};

class NodeRegistry {
public:
    static NodeRegistry& instance();

    // Stores the object under its typeId; an object already stored there is
    // destroyed after the new one took its place.
    void registerNode(std::unique_ptr<INode> node);
    // Plain lookup; null when the type has no object.
    INode* find(int typeId) const;
    // Every registered type id, in the map's own order.
    std::vector<int> registeredTypes() const;
    // Types the user may add: showInAddMenu, minus the layer-source type and
    // the export category when standalone, and, with a data type, only types
    // having an input pin of that type.
    std::vector<NodeTypeDesc> creatableTypes(bool standalone, std::optional<int> dataType = std::nullopt) const;

private:
    NodeRegistry() = default;
    std::unordered_map<int, std::unique_ptr<INode>> nodes_;
};

// Makes one fresh object of a node class.
using NodeFactory = std::function<std::unique_ptr<INode>()>;

// The node classes that registerNodeTypes creates, in registration order.
// The node library owns the list and installs it (the graph library cannot
// see the node classes); until it is installed registerNodeTypes registers
// nothing.
void setNodeTypeFactories(std::vector<NodeFactory> factories);
const std::vector<NodeFactory>& nodeTypeFactories();

// Creates and registers one fresh object per installed node class, replacing
// the objects of an earlier call. Called by every executor initialisation.
void registerNodeTypes();

// Metadata lookups: from the registered object when there is one, else from
// the built-in row (the "Input" type only), else "Unknown" / empty.
std::string nodeDisplayName(int typeId);
ParamMap nodeDefaultParams(int typeId);
std::vector<ParamDesc> nodeParamDescs(int typeId);
std::vector<PinDesc> nodePinDescs(int typeId);
// The category a new node of the type gets: the object's, else the built-in
// row's (Sources for "Input"), else Modifiers.
int nodeCategory(int typeId);

}  // namespace orvane
