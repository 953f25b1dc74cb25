/*
 * Node types come in as factories, become objects when registerNodeTypes runs, and are then looked
 * up by type id. The factory list and the registry are separate process-wide statics, so
 * installing factories changes no lookup until registerNodeTypes is called. The free metadata
 * functions ask the registered object first and fall back to fixed data for ActionInput, which
 * lets that type be used before registration. Nothing here takes a lock, so registration must not
 * overlap with lookups on another thread.
 */
#include "graph/node_registry.h"

#include <utility>

namespace orvane {

NodeRegistry& NodeRegistry::instance() {
    static NodeRegistry registry;
    return registry;
}

void NodeRegistry::registerNode(std::unique_ptr<INode> node) {
    if (!node) return;
    const int id = node->typeId();
    // For a new id, nodes_[id] first inserts a null pointer, which the exchange fills at once. No
    // null entry stays in the map, and creatableTypes relies on that when it dereferences without
    // a check.
    std::unique_ptr<INode> old = std::exchange(nodes_[id], std::move(node));
    // old is destroyed here, after the new object took its place.
}

INode* NodeRegistry::find(int typeId) const {
    auto it = nodes_.find(typeId);
    return it == nodes_.end() ? nullptr : it->second.get();
}

std::vector<int> NodeRegistry::registeredTypes() const {
    std::vector<int> ids;
    ids.reserve(nodes_.size());
    for (const auto& [id, node] : nodes_) ids.push_back(id);
    return ids;
}

std::vector<NodeTypeDesc> NodeRegistry::creatableTypes(bool standalone, std::optional<int> dataType) const {
    std::vector<NodeTypeDesc> out;
    // The map is unordered, so a caller that needs a stable listing has to sort the result.
    for (const auto& [key, node] : nodes_) {
        if (!node->showInAddMenu()) continue;
        const int t = node->typeId();
        const int c = node->category();
        if (standalone && (t == ActionLayerSource || c == CategoryExport)) continue;
        if (dataType) {
            bool hasInput = false;
            // Output pins do not count: a type that only produces the requested data type is left
            // out.
            for (const PinDesc& pin : node->pins())
                if (pin.kind == PinInput && pin.dataType == *dataType) hasInput = true;
            if (!hasInput) continue;
        }
        out.push_back({t, node->displayName(), c});
    }
    return out;
}

namespace {

std::vector<NodeFactory>& factoryList() {
    static std::vector<NodeFactory> list;
    return list;
}

// The one built-in row: the "Input" node the interface creates at start-up,
// before the first executor initialisation fills the registry.
bool isBuiltIn(int typeId) { return typeId == ActionInput; }

// The keys and values must agree with builtInInputParams. "File" has no entry because this map
// holds only numbers.
ParamMap builtInInputDefaults() {
    return {{"Source", 0.0f}, {"Size X", 1024.0f}, {"Size Z", 1024.0f}, {"Height Scale", 1.0f}};
}

std::vector<ParamDesc> builtInInputParams() {
    std::vector<ParamDesc> d(5);
    d[0].key = d[0].label = "Source";
    d[0].kind = ParamChoice;
    d[0].options = {"WorldPainter", "Heightmap"};
    d[1].key = d[1].label = "File";
    d[1].kind = ParamFile;
    d[1].fileFilter = "png";
    d[2].key = d[2].label = "Size X";
    d[2].kind = ParamInt;
    d[2].defaultValue = 1024.0f;
    d[2].minValue = 1.0f;
    d[2].maxValue = 16384.0f;
    d[2].step = 1.0f;
    // Copies the finished "Size X" row, kind and 1 to 16384 range included, so it must come after
    // every d[2] assignment; only key and label then differ.
    d[3] = d[2];
    d[3].key = d[3].label = "Size Z";
    d[4].key = d[4].label = "Height Scale";
    d[4].kind = ParamFloat;
    d[4].defaultValue = 1.0f;
    d[4].minValue = 0.001f;
    d[4].maxValue = 2000.0f;
    d[4].step = 0.1f;
    return d;
}

}  // namespace

void setNodeTypeFactories(std::vector<NodeFactory> factories) { factoryList() = std::move(factories); }

const std::vector<NodeFactory>& nodeTypeFactories() { return factoryList(); }

void registerNodeTypes() {
    NodeRegistry& registry = NodeRegistry::instance();
    // Empty factories are skipped here, and a null product is dropped by registerNode. If two
    // factories yield the same type id, the later one wins.
    for (const NodeFactory& make : factoryList())
        if (make) registry.registerNode(make());
}

std::string nodeDisplayName(int typeId) {
    if (const INode* node = NodeRegistry::instance().find(typeId)) return node->displayName();
    return isBuiltIn(typeId) ? "Input" : "Unknown";
}

ParamMap nodeDefaultParams(int typeId) {
    if (const INode* node = NodeRegistry::instance().find(typeId)) return node->defaultParams();
    return isBuiltIn(typeId) ? builtInInputDefaults() : ParamMap{};
}

std::vector<ParamDesc> nodeParamDescs(int typeId) {
    if (const INode* node = NodeRegistry::instance().find(typeId)) return node->paramDescs();
    return isBuiltIn(typeId) ? builtInInputParams() : std::vector<ParamDesc>{};
}

std::vector<PinDesc> nodePinDescs(int typeId) {
    if (const INode* node = NodeRegistry::instance().find(typeId)) return node->pins();
    if (isBuiltIn(typeId)) return {PinDesc{PinOutput, PinHeight, "Terrain"}};
    return {};
}

int nodeCategory(int typeId) {
    if (const INode* node = NodeRegistry::instance().find(typeId)) return node->category();
    return isBuiltIn(typeId) ? CategorySources : CategoryModifiers;
}

}  // namespace orvane
