// Mask nodes and ReMap evaluated through the executor's graph run: the pins
// link up, masks travel as masks, a ReMap result is blended with its "In"
// through its "Mask", and the Draw node's cache key decides when it re-runs.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graph/node_graph.h"
#include "node_gpu_fixture.h"
#include "ui/model/paint_mask_data.h"

namespace orvane::test {
namespace {

// Owns a graph with an Input node that reads world_. Tests add nodes, link them by pin name, run
// the executor up to one target and compare the stream stored on each node with direct(), which
// computes the same node without the graph.
class MaskGraphRunTest : public NodeGpuTest {
protected:
    // Uneven, unequal sides, so that swapped width and height or a wrong row stride cannot go
    // unnoticed.
    static constexpr int kW = 37, kH = 23;

    void SetUp() override {
        NodeGpuTest::SetUp();
        // A fatal failure in the base SetUp() returns from that function only, so it has to be
        // checked before the context is used here.
        if (HasFatalFailure()) return;
        initWorld(kW, kH);
        world_.resize(kW * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                world_[size_t(y) * kW + x] = 20.0f + 14.0f * std::sin(x * 0.3f) + 11.0f * std::cos(y * 0.45f);
        exec_->setHeightData(world_);
        GraphNode* input = graph_.createNode(ActionInput, {0, 0});
        input->params["Source"] = 0;
        inputId_ = input->id;
    }

    // Hands out ids rather than node pointers; tests look the node up again with findNode()
    // whenever they need it.
    uint64_t add(int type) { return graph_.createNode(type, {0, 0})->id; }
    // Names are matched exactly, including case: Adjust has "in" where ReMap has "In". Inputs are
    // searched first, so an input wins over an output of the same name.
    uint64_t pinOf(uint64_t node, const std::string& name) {
        GraphNode* n = graph_.findNode(node);
        for (const GraphPin& p : n->inputs)
            if (p.name == name) return p.id;
        for (const GraphPin& p : n->outputs)
            if (p.name == name) return p.id;
        ADD_FAILURE() << "no pin " << name;
        return 0;
    }
    // ASSERT leaves only this helper: after a refused link the calling test carries on, already
    // marked as failed and with the link absent.
    void link(uint64_t from, const std::string& out, uint64_t to, const std::string& in) {
        const uint64_t a = pinOf(from, out), b = pinOf(to, in);
        ASSERT_TRUE(graph_.canConnect(a, b)) << out << " -> " << in;
        graph_.createLink(a, b);
    }

    // One node's compute on the given input, outside any graph run.
    std::vector<float> direct(int type, const GraphNode& n, const char* pin, const std::vector<float>& input) {
        // An empty input means no texture and no entry in inputTextures, which is how the Draw
        // node is called.
        unsigned in = input.empty() ? 0 : makeTextureR32F(kW, kH, input);
        const unsigned out = dirtyOutput();
        // Starts from zeros instead of leftovers, so a node that writes nothing gives a zero mask.
        pool().zeroFill(out);
        NodeInputs inputs = inputsFor(n.params);
        // The curves and the canvas are passed as plain pointers into the node, which must stay
        // alive until compute() returns.
        inputs.curveParams = &n.curveParams;
        inputs.paintMaskData = n.paintMaskData.get();
        if (in) inputs.inputTextures[pin] = in;
        const unsigned result = node(type)->compute(*ctx_, inputs, out);
        auto v = readTextureR32F(result, kW, kH);
        exec_->pool().release(out);
        // This texture was made outside the pool, so it is deleted directly, whereas the output
        // goes back to the pool.
        if (in) glDeleteTextures(1, &in);
        return v;
    }
    TexturePool& pool() { return exec_->pool(); }

    static void expectNear(const std::vector<float>& a, const std::vector<float>& b, float tol, const char* what) {
        ASSERT_EQ(a.size(), b.size()) << what;
        for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], tol) << what << " " << i;
    }

    NodeGraph graph_;
    std::vector<float> world_;
    uint64_t inputId_ = 0;
};

TEST_F(MaskGraphRunTest, SlopeIntoAdjustYieldsTheChainedMask) {
    const uint64_t slope = add(ActionMaskSlope), adjust = add(ActionMaskAdjust);
    link(inputId_, "Terrain", slope, "Terrain");
    link(slope, "Mask", adjust, "in");
    GraphNode* s = graph_.findNode(slope);
    s->params["Min Angle"] = 5;
    s->params["Max Angle"] = 70;
    s->params["Blur Radius"] = 1;
    GraphNode* a = graph_.findNode(adjust);
    a->params["Amplify"] = 1.5f;
    a->params["Invert"] = 1;
    a->curveParams["Curve"] = {{0.0f, 0.1f}, {0.6f, 0.5f}, {1.0f, 1.0f}};

    // Running up to Adjust pulls in Slope and the Input node through the links.
    exec_->executeDagPartial(graph_, adjust, {});
    const GraphNode* sn = graph_.findNode(slope);
    const GraphNode* an = graph_.findNode(adjust);
    ASSERT_TRUE(sn->streamOutputs.mask && an->streamOutputs.mask);
    // Repeats the chain by hand: Slope on the world first, then Adjust on that result, so a wrong
    // link or a mask altered on the way between the nodes shows up.
    const auto slopeMask = direct(ActionMaskSlope, *sn, "Terrain", world_);
    expectNear(*sn->streamOutputs.mask, slopeMask, 1e-6f, "slope");
    expectNear(*an->streamOutputs.mask, direct(ActionMaskAdjust, *an, "in", slopeMask), 1e-6f, "adjust");
    // The texture the executor keeps as its mask must hold the target's result, not Slope's; no
    // tolerance is needed for a plain readback.
    EXPECT_EQ(readTextureR32F(exec_->maskTexture(), kW, kH), *an->streamOutputs.mask);
}

TEST_F(MaskGraphRunTest, ReMapIsBlendedWithItsInputThroughItsMask) {
    const uint64_t remap = add(ActionReMap), band = add(ActionMaskHeight);
    link(inputId_, "Terrain", remap, "In");
    link(inputId_, "Terrain", band, "Terrain");
    link(band, "Mask", remap, "Mask");
    GraphNode* b = graph_.findNode(band);
    // The world spans at most -5 ... 45 (20 plus or minus 14 + 11), so this band has cells on both
    // sides of each edge.
    b->params["Min"] = 15;
    b->params["Max"] = 30;
    GraphNode* r = graph_.findNode(remap);
    r->params["Out Min"] = 100;
    r->params["Out Max"] = 300;

    exec_->executeDagPartial(graph_, remap, {});
    const GraphNode* rn = graph_.findNode(remap);
    ASSERT_TRUE(rn->streamOutputs.heights);
    const auto [lo, hi] = std::minmax_element(world_.begin(), world_.end());
    const auto& got = *rn->streamOutputs.heights;
    int inside = 0;
    for (size_t i = 0; i < world_.size(); ++i) {
        const float h = world_[i];
        // ReMap stretches the input's own range onto the output range: the lowest cell becomes
        // 100, the highest 300 and one halfway between them 200.
        const float remapped = 100.0f + 200.0f * (h - *lo) / (*hi - *lo);
        const bool inBand = h >= 15.0f && h <= 30.0f;
        inside += inBand;
        // The band mask is either 1 or 0 here, with both edges included, so the blend gives the
        // remapped height inside and the untouched input outside.
        ASSERT_NEAR(got[i], inBand ? remapped : h, 2e-3f) << i;
    }
    // Guards the loop above: of the 851 cells more than 20 must lie in the band and more than 20
    // outside it, or one side of the blend would hardly be tested.
    EXPECT_GT(inside, 20);
    EXPECT_LT(inside, int(world_.size()) - 20);
}

TEST_F(MaskGraphRunTest, DrawReRunsForStrokesButNotForBrushChanges) {
    const uint64_t draw = add(ActionMaskDraw);
    GraphNode* d = graph_.findNode(draw);
    // One canvas cell covers 8 world cells and the remainder is dropped: 37 / 8 = 4 and 23 / 8 =
    // 2.
    auto canvas = resizedPaintMask(nullptr, paintMaskSide(kW), paintMaskSide(kH));  // 4 x 2
    ASSERT_EQ(canvas->width, 4);
    ASSERT_EQ(canvas->height, 2);
    canvas->values = {0, 1, 0.5f, 0, 0.25f, 0, 1, 0.75f};
    // The node and the test share this canvas, so later writes through canvas reach the node
    // without its key changing.
    d->paintMaskData = canvas;

    auto runMask = [&] {
        exec_->executeDagPartial(graph_, draw, {});
        const GraphNode* n = graph_.findNode(draw);
        // EXPECT rather than ASSERT, because the lambda returns a value; a missing mask becomes an
        // empty vector and fails in the comparisons that follow.
        EXPECT_TRUE(n->streamOutputs.mask);
        return n->streamOutputs.mask ? *n->streamOutputs.mask : std::vector<float>{};
    };
    const auto first = runMask();
    expectNear(first, direct(ActionMaskDraw, *graph_.findNode(draw), "", {}), 1e-6f, "draw");
    const uint64_t key = graph_.findNode(draw)->storedHash;

    // Painting changes the canvas at once; the node's key only when the
    // stroke ends. A brush change alone keeps the cached mask.
    canvas->values.assign(8, 1.0f);
    d = graph_.findNode(draw);
    d->params["_brushSize"] = 12;
    d->params["_brushValue"] = 0.9f;
    d->params["_brushType"] = 1;
    // The canvas is all ones by now, so getting the first mask back proves that the cached result
    // was used.
    EXPECT_EQ(runMask(), first);
    EXPECT_EQ(graph_.findNode(draw)->storedHash, key);

    // Stands for the end of a stroke: the version is part of the key, so the node runs again and
    // reads the new canvas.
    graph_.findNode(draw)->params["_paintVersion"] += 1;
    for (float v : runMask()) ASSERT_NEAR(v, 1.0f, 1e-6f);
    EXPECT_NE(graph_.findNode(draw)->storedHash, key);

    // A Draw node without a canvas gives zeros.
    const uint64_t bare = add(ActionMaskDraw);
    exec_->executeDagPartial(graph_, bare, {});
    ASSERT_TRUE(graph_.findNode(bare)->streamOutputs.mask);
    for (float v : *graph_.findNode(bare)->streamOutputs.mask) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace orvane::test
