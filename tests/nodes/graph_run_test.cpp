// Mountain and Input nodes evaluated through the executor's graph run.
#include <cstring>
#include <memory>
#include <vector>

#include "graph/inode.h"
#include "graph/node_graph.h"
#include "mountain_reference.h"
#include "node_gpu_fixture.h"
#include "nodes/heightmap_data.h"
#include "ui/model/terrain_editor.h"

namespace orvane::test {
namespace {

// What the application's peak synchronisation does for one Mountain node:
// rasterise its editor into the node's point stream.
void syncPeaks(GraphNode& node, int W, int H) {
    // Clearing first makes a repeated call replace the stream instead of appending to it.
    node.pointStream.clear();
    std::vector<glm::ivec2> cells;
    std::vector<float> heights, slopes;
    // Looked up with find, because operator[] would add the key to the node's parameters. A
    // missing curve counts as 0.
    const auto it = node.params.find("Height Curve");
    node.terrainEditor->rasterize(W, H, cells, heights, slopes, 10.0f, 50.0f, 4,
                                  it == node.params.end() ? 0.0f : it->second);
    for (size_t i = 0; i < cells.size(); ++i) {
        // Four floats per cell, in the order x, y, height, slope. seedsOf copies them back as raw
        // bytes, so this order and the layout of Seed must change together.
        node.pointStream.insert(node.pointStream.end(),
                                {float(cells[i].x), float(cells[i].y), heights[i], slopes[i]});
    }
    // The two counts differ in kind: peaks placed in the editor, and cells that came out of the
    // rasteriser.
    node.peakCount = static_cast<int>(node.terrainEditor->peaks.size());
    node.seedCount = static_cast<int>(cells.size());
    // Taken last, over the bytes just written, so it describes the current stream. An empty stream
    // gets 0 instead of the hash's starting value.
    node.pointStreamHash =
        node.pointStream.empty()
            ? 0
            : fnv1a(kFnvOffsetBasis, node.pointStream.data(), node.pointStream.size() * sizeof(float));
}

// Twelve floats give three seeds. The raw copy needs Seed to be exactly four floats, and it is
// skipped for an empty stream, whose data pointer may be null.
std::vector<Seed> seedsOf(const GraphNode& node) {
    std::vector<Seed> s(node.pointStream.size() / 4);
    if (!s.empty()) std::memcpy(s.data(), node.pointStream.data(), s.size() * sizeof(Seed));
    return s;
}

class GraphRunTest : public NodeGpuTest {
protected:
    void SetUp() override {
        NodeGpuTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // tested here before the world is set up.
        if (HasFatalFailure()) return;
        initWorld(kW, kH);
    }
    // The editor is filled before syncPeaks, which reads the peaks and the ridge from it. The id
    // is returned so that tests can look the node up again after a run.
    uint64_t addMountain(std::vector<glm::vec2> peaks, bool ridge) {
        GraphNode* n = graph_.createNode(ActionMountain, {0, 0});
        n->terrainEditor = std::make_shared<TerrainEditor>();
        for (glm::vec2 p : peaks) n->terrainEditor->addPeak(p);
        // The ridge joins peaks 0 and 1, so both must exist.
        if (ridge && peaks.size() > 1) n->terrainEditor->addRidge(0, 1);
        syncPeaks(*n, kW, kH);
        return n->id;
    }
    // EXPECT is used with a manual return because ASSERT needs a void function. A missing node or
    // result gives an empty vector; otherwise the heights are copied, so a later run cannot change
    // what the test holds.
    std::vector<float> runFor(uint64_t id) {
        exec_->executeDagPartial(graph_, id, {});
        const GraphNode* n = graph_.findNode(id);
        EXPECT_TRUE(n && n->streamOutputs.heights);
        if (!n || !n->streamOutputs.heights) return {};
        EXPECT_EQ(n->streamOutputs.width, kW);
        EXPECT_EQ(n->streamOutputs.height, kH);
        return *n->streamOutputs.heights;
    }

    static constexpr int kW = 64, kH = 64;
    NodeGraph graph_;
};

TEST_F(GraphRunTest, MountainFromEditorPeaksYieldsTheConeEnvelope) {
    const uint64_t id = addMountain({{16.5f, 40.5f}, {48.5f, 20.5f}}, true);
    GraphNode* n = graph_.findNode(id);
    // More cells than the two peaks, so the comparison covers more than two lone seeds.
    ASSERT_GT(n->seedCount, 2);
    // Set after syncPeaks, which reads only "Height Curve": the offset reaches the result through
    // the node's parameters, not through the stream.
    n->params["Height Offset"] = -100.0f;
    const auto heights = runFor(id);
    expectNear(heights, referenceMountain(kW, kH, seedsOf(*n), 0.0f, -100.0f), kW, "mountain run");
    EXPECT_EQ(readTextureR32F(exec_->heightTexture(), kW, kH), heights);

    // Moving a peak changes the stream and so the cache key: the node runs
    // again and follows the peaks.
    const uint64_t before = n->storedHash;
    // Moving the peak changes only the editor. Until syncPeaks runs, the node still holds the old
    // stream and the old hash.
    n->terrainEditor->movePeak(0, {30.5f, 30.5f});
    syncPeaks(*n, kW, kH);
    const auto moved = runFor(id);
    EXPECT_NE(graph_.findNode(id)->storedHash, before);
    expectNear(moved, referenceMountain(kW, kH, seedsOf(*graph_.findNode(id)), 0.0f, -100.0f), kW, "moved");
}

TEST_F(GraphRunTest, MountainWithoutPeaksDoesNotDrawAnotherNodesStream) {
    // The node with a peak has to run first, otherwise there would be no foreign stream for the
    // empty node to pick up.
    const uint64_t withPeaks = addMountain({{32.5f, 32.5f}}, false);
    const uint64_t empty = addMountain({}, false);  // every peak deleted
    const auto first = runFor(withPeaks);
    // Proves that the first run drew real terrain, so the flat result expected next is not just
    // what any run gives here.
    ASSERT_GT(*std::max_element(first.begin(), first.end()), 300.0f);
    // The first node's stream is still in the executor and its context.
    for (float v : runFor(empty)) ASSERT_NEAR(v, BaseHeightNode::kNoTerrain, 0.01f);

    // The same when the executor was handed the first node's stream before
    // the run, as the peak synchronisation does.
    GraphNode* e = graph_.findNode(empty);
    // The node has already run once. Its stored result is dropped so that the next run evaluates
    // it with the foreign stream in place.
    e->resetCache();
    const GraphNode* p = graph_.findNode(withPeaks);
    std::vector<uint8_t> bytes(p->pointStream.size() * sizeof(float));
    std::memcpy(bytes.data(), p->pointStream.data(), bytes.size());
    // The bytes and both counts belong to the other node, while the empty node keeps a stream and
    // counts of its own, all zero.
    exec_->setPointStream(bytes, p->peakCount, p->seedCount);
    for (float v : runFor(empty)) ASSERT_NEAR(v, BaseHeightNode::kNoTerrain, 0.01f);
}

TEST_F(GraphRunTest, InputCarriesTheWorldOrItsImage) {
    GraphNode* input = graph_.createNode(ActionInput, {0, 0});
    const uint64_t id = input->id;
    std::vector<float> world(kW * kH);
    // Whole numbers from -20 to 127, which a float holds exactly, so the carried world can be
    // compared with EXPECT_EQ.
    for (size_t i = 0; i < world.size(); ++i) world[i] = float(i % 50) * 3.0f - 20.0f;
    exec_->setHeightData(world);

    input->params["Source"] = 0;
    EXPECT_EQ(runFor(id), world);
    const GraphNode* n = graph_.findNode(id);
    ASSERT_TRUE(n->streamOutputs.textures);  // the valid-tile fallback: no world maps here
    EXPECT_EQ(n->streamOutputs.textures->size(), world.size());
    ASSERT_TRUE(n->streamOutputs.frost);

    auto image = std::make_shared<HeightmapData>();
    image->width = kW;
    image->height = kH;
    image->bitDepth = 16;
    image->pixels.resize(kW * kH);
    // A ramp of i / 4096, exact in float. With a scale of 256 pixel 8 becomes a height of 0.5.
    for (size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = float(i) / float(kW * kH);
    GraphNode* in = graph_.findNode(id);
    in->heightmapData = image;
    in->params["Source"] = 1;
    in->params["Height Scale"] = 256;
    // The node already holds the result of its run with Source 0, so that is invalidated before
    // the image is evaluated.
    graph_.invalidateDownstream(id);
    const auto heights = runFor(id);
    ASSERT_EQ(heights.size(), image->pixels.size());
    for (size_t i = 0; i < heights.size(); ++i) ASSERT_FLOAT_EQ(heights[i], image->pixels[i] * 256.0f) << i;
}

}  // namespace
}  // namespace orvane::test
