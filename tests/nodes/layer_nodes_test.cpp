// Layer source upload and layer export quantisation on the GPU, and both
// through the executor.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "graph/node_graph.h"
#include "node_gpu_fixture.h"
#include "nodes/layer_nodes.h"
#include "worldpainter/wp_types.h"

namespace orvane::test {
namespace {

// The state travels as shared_ptr<void>, yet it is still destroyed as a LayerSourceState, because
// make_shared fixed the deleter before the type was dropped.
std::shared_ptr<void> layerState(std::vector<float> values, bool loaded = true) {
    auto s = std::make_shared<LayerSourceState>();
    s->name = "Trees";
    s->values = std::move(values);
    s->loaded = loaded;
    return s;
}

class LayerTest : public NodeGpuTest {
protected:
    // Takes a pointer to the slot, so that a missing slot (null pointer) and a slot holding
    // nothing (empty shared_ptr) can be tested apart.
    std::vector<float> source(std::shared_ptr<void>* slot) {
        NodeInputs in = inputsFor({});
        in.stateSlot = slot;
        const unsigned out = dirtyOutput();
        EXPECT_EQ(node(ActionLayerSource)->compute(*ctx_, in, out), out);
        auto v = readTextureR32F(out, ctx_->width, ctx_->height);
        exec_->pool().release(out);
        return v;
    }
    // The mask needs one value per world cell. Its texture stays out of the pool until the result
    // has been read, so it cannot be the same texture as the output.
    std::vector<float> quantise(const std::vector<float>& mask, const ParamMap& params) {
        NodeInputs in = inputsFor(params);
        const unsigned maskTex = exec_->pool().acquire();
        exec_->uploadVecToTex(mask, maskTex, ctx_->width, ctx_->height);
        in.inputTextures["Mask"] = maskTex;
        const unsigned out = dirtyOutput();
        EXPECT_EQ(node(ActionLayerExport)->compute(*ctx_, in, out), out);
        auto v = readTextureR32F(out, ctx_->width, ctx_->height);
        exec_->pool().release(out);
        exec_->pool().release(maskTex);
        return v;
    }
};

TEST_F(LayerTest, SourceUploadsAFittingLoadedLayerInStrips) {
    // 2500 rows: strips of 1024, 1024 and 452.
    initWorld(3, 2500);
    std::vector<float> values(3 * 2500);
    // Three columns against a cycle of 7: row 0 starts with 0 and row 1024 with 3072 % 7 = 6, that
    // is 6/7. A strip placed at the wrong offset therefore cannot match.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 7) / 7.0f;
    std::shared_ptr<void> slot = layerState(values);
    EXPECT_EQ(source(&slot), values);

    const std::vector<float> zeros(3 * 2500, 0.0f);
    std::shared_ptr<void> wrongSize = layerState(std::vector<float>(3 * 2499, 1.0f));  // world was resized
    EXPECT_EQ(source(&wrongSize), zeros);
    std::shared_ptr<void> notLoaded = layerState(values, false);
    EXPECT_EQ(source(&notLoaded), zeros);
    std::shared_ptr<void> empty;
    EXPECT_EQ(source(&empty), zeros);  // standalone: nothing fetched
    EXPECT_EQ(source(nullptr), zeros);
}

TEST_F(LayerTest, ExportQuantisesToBitsOrTheLayersOwnLevels) {
    initWorld(8, 1);
    const std::vector<float> mask{0.5f, 0.49f, 1.5f, -1.0f, 0.4f, 0.43f, 1.3f, 0.97f};
    auto bit = quantise(mask, {{"_layerMaxValue", 1}, {"Threshold", 0.5f}});
    // The threshold itself counts as set: 0.5 gives 1 and 0.49 gives 0. Values outside 0 ... 1
    // need no special case here.
    EXPECT_EQ(bit, (std::vector<float>{1, 0, 1, 0, 0, 0, 1, 1}));
    bit = quantise(mask, {{"_layerMaxValue", 1}});  // threshold fallback 0.5
    EXPECT_EQ(bit[0], 1.0f);
    EXPECT_EQ(bit[1], 0.0f);
    for (const ParamMap& p : {ParamMap{{"_layerMaxValue", 15}}, ParamMap{}}) {  // no max value: 16 levels
        const auto nib = quantise(mask, p);
        // Levels are round(value * 15) / 15 after clamping: 0.49 * 15 = 7.35 gives 7, 0.43 * 15 =
        // 6.45 gives 6 and 0.97 * 15 = 14.55 gives 15.
        const float want[] = {8 / 15.0f, 7 / 15.0f, 1, 0, 6 / 15.0f, 6 / 15.0f, 1, 1};
        for (int i = 1; i < 8; ++i) EXPECT_NEAR(nib[i], want[i], 1e-6f) << i;
        // 7.5 levels: GLSL rounds a half either way.
        EXPECT_TRUE(std::fabs(nib[0] - want[0]) < 1e-6f || std::fabs(nib[0] - 7 / 15.0f) < 1e-6f) << nib[0];
    }
    // Any other graded layer keeps its own range: levels of 1 / maxValue.
    for (int maxValue : {7, 255}) {
        const auto q = quantise(mask, {{"_layerMaxValue", static_cast<float>(maxValue)}});
        // Starts at 1 because 0.5 lands on a half for both ranges (3.5 and 127.5), where the
        // rounding direction is left open.
        for (int i = 1; i < 8; ++i) {
            const float m = std::clamp(mask[i], 0.0f, 1.0f);
            EXPECT_NEAR(q[i], std::round(m * maxValue) / maxValue, 1e-6f) << maxValue << " " << i;
        }
    }

    // No "Mask": the output comes back untouched.
    NodeInputs in = inputsFor({});
    // Filled with 3, a value the quantiser cannot produce, so both a cleared and a quantised
    // output would be noticed.
    const unsigned out = dirtyOutput(3.0f);
    EXPECT_EQ(node(ActionLayerExport)->compute(*ctx_, in, out), out);
    for (float v : readTextureR32F(out, 8, 1)) EXPECT_EQ(v, 3.0f);
    exec_->pool().release(out);
}

TEST_F(LayerTest, GraphRunFromSourceToExport) {
    const int W = 16, H = 16;
    initWorld(W, H);
    NodeGraph graph;
    GraphNode* src = graph.createNode(ActionLayerSource, {0, 0});
    std::vector<float> values(W * H);
    // The world is 16 wide, so column x holds x / 15 in every row.
    for (int i = 0; i < W * H; ++i) values[i] = static_cast<float>(i % 16) / 15.0f;
    src->stateSlot = layerState(values);
    // The ids are copied now and the nodes looked up again after the run, so src is not used once
    // another node has been created.
    const uint64_t srcPin = src->outputs[0].id;
    const uint64_t srcId = src->id;
    GraphNode* exp = graph.createNode(ActionLayerExport, {1, 0});
    exp->params["_layerMaxValue"] = 1;
    // 0.6 is 9 / 15, so column 9 sits right on the threshold and must come out as 1, while columns
    // 0 to 8 give 0.
    exp->params["Threshold"] = 0.6f;
    const uint64_t expId = exp->id;
    graph.createLink(srcPin, exp->inputs[0].id);

    // Only the export node is named as the target; the source runs because the export depends on
    // it, and its mask is kept on its own node.
    exec_->executeDagPartial(graph, expId, {});
    ASSERT_TRUE(graph.findNode(srcId)->streamOutputs.mask);
    EXPECT_EQ(*graph.findNode(srcId)->streamOutputs.mask, values);
    const GraphNode* e = graph.findNode(expId);
    ASSERT_TRUE(e->streamOutputs.mask);
    const auto& q = *e->streamOutputs.mask;
    for (int i = 0; i < W * H; ++i) ASSERT_EQ(q[i], values[i] >= 0.6f ? 1.0f : 0.0f) << i;
}

}  // namespace
}  // namespace orvane::test
