// The Terrain node through the executor: heights pass through, materials
// are painted into the terrain map by the "Mask" input.
#include <memory>
#include <vector>

#include "graph/node_graph.h"
#include "node_gpu_fixture.h"
#include "nodes/heightmap_data.h"
#include "nodes/terrain_node.h"
#include "worldpainter/wp_types.h"

namespace orvane::test {
namespace {

// Runs the Terrain node through the executor on a small CPU-built graph and checks the heights and
// material bytes it streams back. The helpers place source nodes that already hold their data and
// return output pin ids, which a test links to the Terrain node's inputs. Ids are taken before the
// run, and the node is looked up again by id afterwards to read its outputs.
class TerrainNodeTest : public NodeGpuTest {
protected:
    static constexpr int kW = 24, kH = 16;
    void SetUp() override {
        NodeGpuTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it is checked
        // here before the world is set up.
        if (HasFatalFailure()) return;
        initWorld(kW, kH);
    }
    uint64_t addInput(std::vector<float> heights) {
        GraphNode* in = graph_.createNode(ActionInput, {0, 0});
        in->params["Source"] = 1;
        in->params["Height Scale"] = 1;
        auto img = std::make_shared<HeightmapData>();
        img->width = kW;
        img->height = kH;
        img->pixels = std::move(heights);
        in->heightmapData = img;
        return in->outputs[0].id;
    }
    uint64_t addMask(const std::vector<float>& values) {
        GraphNode* src = graph_.createNode(ActionLayerSource, {0, 1});
        auto s = std::make_shared<LayerSourceState>();
        s->values = values;
        // The values are put straight into the node's state and marked as loaded, so the test
        // needs no file.
        s->loaded = true;
        src->stateSlot = s;
        return src->outputs[0].id;
    }
    GraphNode* addTerrain(const ParamMap& params) {
        GraphNode* t = graph_.createNode(ActionTerrain, {1, 0});
        for (const auto& [k, v] : params) t->params[k] = v;
        return t;
    }
    NodeGraph graph_;
};

TEST_F(TerrainNodeTest, HeightsPassAndMaterialsFollowTheMask) {
    std::vector<float> heights(kW * kH), mask(kW * kH);
    for (int i = 0; i < kW * kH; ++i) {
        heights[i] = 0.001f * i;
        // The mask rises from 0 to 1 across each row: column 11 gives 11/23 = 0.478 and column 12
        // gives 0.522, so no cell lands exactly on the 0.5 border.
        mask[i] = static_cast<float>(i % kW) / (kW - 1);
    }
    auto world = std::make_shared<std::vector<uint8_t>>(kW * kH, 2);
    (*world)[5] = 255;
    exec_->setWorldTerrain(world);

    const uint64_t inPin = addInput(heights);
    const uint64_t maskPin = addMask(mask);
    GraphNode* t = addTerrain({{"MaterialCount", 2}, {"Mat0_Min", 0}, {"Mat0_Max", 0.5f}, {"Mat0_Terrain", 7},
                               {"Mat1_Max", 1}, {"Mat1_Terrain", 11}});
    const uint64_t id = t->id;
    const uint64_t tIn = t->inputs[0].id, tMask = t->inputs[1].id;
    graph_.createLink(inPin, tIn);
    graph_.createLink(maskPin, tMask);

    exec_->executeDagPartial(graph_, id, {});
    const GraphNode* n = graph_.findNode(id);
    ASSERT_TRUE(n->streamOutputs.heights && n->streamOutputs.textures);
    const auto& h = *n->streamOutputs.heights;
    for (int i = 0; i < kW * kH; ++i) ASSERT_NEAR(h[i], heights[i], 1e-6f) << i;  // the mask blend mixes In with itself
    const auto& tex = *n->streamOutputs.textures;
    for (int i = 0; i < kW * kH; ++i) {
        // Cell 5 has mask 5/23 = 0.217 and would be painted 7, but its 255 in the world map must
        // survive.
        const uint8_t want = i == 5 ? 255 : (mask[i] < 0.5f ? 7 : 11);
        ASSERT_EQ(tex[i], want) << i;
    }
}

TEST_F(TerrainNodeTest, WithoutInputTheFallbackMapIsPaintedOverZeroHeights) {
    GraphNode* t = addTerrain({{"Mat0_Terrain", 4}});
    const uint64_t id = t->id;
    exec_->executeDagPartial(graph_, id, {});
    const GraphNode* n = graph_.findNode(id);
    ASSERT_TRUE(n->streamOutputs.heights && n->streamOutputs.textures);
    for (float v : *n->streamOutputs.heights) ASSERT_EQ(v, 0.0f);
    for (uint8_t b : *n->streamOutputs.textures) ASSERT_EQ(b, 4);  // no valid-tile map: every cell is valid
}

}  // namespace
}  // namespace orvane::test
