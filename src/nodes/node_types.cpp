#include "nodes/node_types.h"

#include <memory>
#include <vector>

#include "graph/node_registry.h"
#include "nodes/base_height_node.h"
#include "nodes/input_node.h"

namespace orvane {

void installNodeTypes() {
    // One line per node class, in the registry's registration order.
    std::vector<NodeFactory> factories;
    factories.push_back([] { return std::make_unique<BaseHeightNode>(); });
    factories.push_back([] { return std::make_unique<InputNode>(); });
    setNodeTypeFactories(std::move(factories));
}

}  // namespace orvane
