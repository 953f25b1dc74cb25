/*
 * Builds the list of factories from which the node registry creates its nodes. Each entry is a
 * lambda without captures that makes a new object per call, so no node state is shared between
 * registrations. The finished list is handed over in one call, and no node is constructed here.
 */
#include "nodes/node_types.h"

#include <memory>
#include <vector>

#include "graph/node_registry.h"
#include "nodes/base_height_node.h"
#include "nodes/input_node.h"
#include "nodes/cut_node.h"
#include "nodes/noise_node.h"
#include "nodes/terracing_node.h"
#include "nodes/combine_node.h"
#include "nodes/slope_mask_node.h"
#include "nodes/height_mask_node.h"
#include "nodes/shadow_mask_node.h"
#include "nodes/adjust_mask_node.h"
#include "nodes/draw_mask_node.h"
#include "nodes/remap_node.h"
#include "nodes/thermal_erosion_node.h"
#include "nodes/particle_erosion_node.h"
#include "nodes/snow_node.h"
#include "nodes/heightmap_node.h"
#include "nodes/layer_nodes.h"
#include "nodes/terrain_node.h"

namespace orvane {

void installNodeTypes() {
    // One line per node class, in the registry's registration order.
    std::vector<NodeFactory> factories;
    // The order of these calls sets the registration order, which differs from the include order:
    // the Adjust and Draw masks come after the snow node.
    factories.push_back([] { return std::make_unique<BaseHeightNode>(); });
    factories.push_back([] { return std::make_unique<InputNode>(); });
    factories.push_back([] { return std::make_unique<CutNode>(); });
    factories.push_back([] { return std::make_unique<NoiseNode>(); });
    factories.push_back([] { return std::make_unique<TerracingNode>(); });
    factories.push_back([] { return std::make_unique<CombineNode>(); });
    factories.push_back([] { return std::make_unique<MaskSlopeNode>(); });
    factories.push_back([] { return std::make_unique<MaskHeightNode>(); });
    factories.push_back([] { return std::make_unique<MaskShadowNode>(); });
    factories.push_back([] { return std::make_unique<ThermalErosionNode>(); });
    factories.push_back([] { return std::make_unique<ParticleErosionNode>(); });
    factories.push_back([] { return std::make_unique<SnowNode>(); });
    factories.push_back([] { return std::make_unique<MaskAdjustNode>(); });
    factories.push_back([] { return std::make_unique<MaskDrawNode>(); });
    factories.push_back([] { return std::make_unique<ReMapNode>(); });
    factories.push_back([] { return std::make_unique<HeightmapNode>(); });
    // Both layer classes show the name "Layer"; their type id and category tell them apart.
    factories.push_back([] { return std::make_unique<LayerSourceNode>(); });
    factories.push_back([] { return std::make_unique<LayerExportNode>(); });
    factories.push_back([] { return std::make_unique<TerrainNode>(); });
    // Moves the list out, leaving the local vector with nothing to use afterwards. A new node
    // class needs its header included above and its factory pushed before this call.
    setNodeTypeFactories(std::move(factories));
}

}  // namespace orvane
