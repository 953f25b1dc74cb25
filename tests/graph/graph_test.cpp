// Node graph: ids, node creation, removal and the lookups.
#include <gtest/gtest.h>

#include "fake_nodes.h"
#include "graph/node_graph.h"

namespace orvane {
namespace {

// Drives a NodeGraph through creating, linking, looking up and removing nodes, and checks both the
// stored records and the exact log lines. The fixture registers the fake catalogue before each
// test, since createNode needs the types to exist, and gives each test a fresh graph whose ids
// start at 1. Tests mostly keep ids rather than record pointers and fetch pins through the graph
// when needed. The last test needs no graph and checks how a node record copies and resets its
// cached data.
class GraphTest : public ::testing::Test {
protected:
    void SetUp() override { test::registerCatalogueFakes(); }
    // The node must exist, since the lookup result is used unchecked; a pin index out of range
    // throws from at().
    uint64_t outPin(uint64_t node, int i = 0) { return g.findNode(node)->outputs.at(i).id; }
    uint64_t inPin(uint64_t node, int i = 0) { return g.findNode(node)->inputs.at(i).id; }
    NodeGraph g;
};

TEST_F(GraphTest, OneIdSequenceAcrossNodesPinsAndLinks) {
    GraphNode* input = g.createNode(ActionInput, {0, 0});  // 1, pin 2
    EXPECT_EQ(input->id, 1u);
    EXPECT_EQ(input->outputs[0].id, 2u);
    // Moving the counter shows that ids come from nextId and not from the number of nodes. Cut
    // then takes 10 for itself, 11 and 12 for its inputs and 13 for its output.
    g.nextId = 10;
    GraphNode* cut = g.createNode(ActionCut, {0, 0});
    EXPECT_EQ(cut->id, 10u);
    ASSERT_EQ(cut->inputs.size(), 2u);
    EXPECT_EQ(cut->inputs[0].name, "In");
    EXPECT_EQ(cut->inputs[0].id, 11u);
    EXPECT_EQ(cut->inputs[1].name, "Mask");
    EXPECT_EQ(cut->inputs[1].id, 12u);
    EXPECT_EQ(cut->outputs[0].name, "Out");
    EXPECT_EQ(cut->outputs[0].id, 13u);
    // Pin 2 is the Input node's output and pin 11 is Cut's "In"; the link draws 14 from the same
    // counter.
    EXPECT_EQ(g.createLink(2, 11)->id, 14u);
    EXPECT_EQ(g.nextId, 15u);
    // Removal never hands an id out again.
    g.removeNode(10);
    EXPECT_EQ(g.createNode(ActionCut, {0, 0})->id, 15u);

    g.clear();
    EXPECT_TRUE(g.nodes.empty());
    EXPECT_TRUE(g.links.empty());
    // Unlike removal, clear() restarts the sequence, so ids from before it can come up again.
    EXPECT_EQ(g.createNode(ActionMountain, {0, 0})->id, 1u);
}

TEST_F(GraphTest, CreateNodeFillsTheRecordAndLogs) {
    // LogLines notes the end of the log file when constructed, so it must exist before the call
    // whose output it reads.
    test::LogLines log;
    GraphNode* n = g.createNode(ActionReMap, {12.5f, -3.0f});
    EXPECT_EQ(n->name, "ReMap");
    EXPECT_EQ(n->typeId, ActionReMap);
    EXPECT_EQ(n->category, CategoryModifiers);
    EXPECT_EQ(n->color, categoryColor(CategoryModifiers));
    EXPECT_EQ(n->pos, glm::vec2(12.5f, -3.0f));
    // Both curve declarations seeded with (0,0),(1,1); none of them in
    // params. A declared value its type's defaults leave out ("Steps") gets
    // its declared default: the node runs with what its panel shows.
    EXPECT_EQ(n->params, (ParamMap{{"Gain", 1.0f}, {"Steps", 10.0f}}));
    ASSERT_EQ(n->curveParams.size(), 2u);
    for (const char* key : {"Curve", "Shape"})
        EXPECT_EQ(n->curveParams.at(key), (Curve{{0.0f, 0.0f}, {1.0f, 1.0f}})) << key;
    // A zero hash with cached false is the state of a node that holds no result yet, the same one
    // resetCache() restores.
    EXPECT_EQ(n->storedHash, 0u);
    EXPECT_FALSE(n->cached);
    // The position is printed with six decimals, so 12.5 appears as 12.500000.
    EXPECT_EQ(log.last(), "[DEBUG] NodeGraph: createNode type=ReMap id=1 pos=(12.500000,-3.000000)");
}

TEST_F(GraphTest, RemoveNodeTakesItsLinksAndLogs) {
    // Five links are made below. Three touch cut, two coming in and one going out, and must go
    // with it; the two into other must stay.
    const uint64_t src = g.createNode(ActionMountain, {0, 0})->id;
    const uint64_t cut = g.createNode(ActionCut, {0, 0})->id;
    const uint64_t mask = g.createNode(ActionLayerSource, {0, 0})->id;
    const uint64_t down = g.createNode(ActionNoise, {0, 0})->id;
    const uint64_t other = g.createNode(ActionNoise, {0, 0})->id;
    const uint64_t keep1 = g.createLink(outPin(src), inPin(other))->id;
    g.createLink(outPin(src), inPin(cut));
    g.createLink(outPin(mask), inPin(cut, 1));
    const uint64_t keep2 = g.createLink(outPin(mask), inPin(other, 1))->id;
    g.createLink(outPin(cut), inPin(down));

    test::LogLines log;
    g.removeNode(cut);
    EXPECT_EQ(g.findNode(cut), nullptr);
    ASSERT_EQ(g.links.size(), 2u);
    EXPECT_EQ(g.links[0].id, keep1);
    EXPECT_EQ(g.links[1].id, keep2);
    ASSERT_EQ(g.nodes.size(), 4u);
    // The nodes were src, cut, mask, down, other. With cut gone, index 2 is down, so the rest
    // close up in their old order.
    EXPECT_EQ(g.nodes[2].id, down);
    EXPECT_EQ(log.last(), "[DEBUG] NodeGraph: removeNode id=" + std::to_string(cut) + " name=Cut linksRemoved=3");

    // Unknown ids change nothing and log nothing.
    const auto before = log.lines().size();
    g.removeNode(9999);
    EXPECT_EQ(log.lines().size(), before);
    EXPECT_EQ(g.nodes.size(), 4u);
}

TEST_F(GraphTest, RemoveLinkLogsEvenForUnknownIds) {
    const uint64_t a = g.createNode(ActionMountain, {0, 0})->id;
    const uint64_t b = g.createNode(ActionCut, {0, 0})->id;
    const uint64_t link = g.createLink(outPin(a), inPin(b))->id;
    test::LogLines log;
    // An unknown link id is logged but changes nothing, whereas removeNode stays silent for an
    // unknown node.
    g.removeLink(4242);
    EXPECT_EQ(log.last(), "[DEBUG] NodeGraph: removeLink id=4242");
    EXPECT_EQ(g.links.size(), 1u);
    g.removeLink(link);
    EXPECT_EQ(log.last(), "[DEBUG] NodeGraph: removeLink id=" + std::to_string(link));
    EXPECT_TRUE(g.links.empty());
    EXPECT_FALSE(g.isPinLinked(inPin(b)));
}

// Checks that a link's ends, node ids, pin names and colour are all filled in from the two pin
// ids, in whichever order they are passed.
TEST_F(GraphTest, CreateLinkOrientsNamesColoursAndLogs) {
    const uint64_t a = g.createNode(ActionMountain, {0, 0})->id;
    const uint64_t m = g.createNode(ActionLayerSource, {0, 0})->id;
    const uint64_t b = g.createNode(ActionCut, {0, 0})->id;
    test::LogLines log;
    // Given input first: stored output -> input.
    GraphLink* l = g.createLink(inPin(b), outPin(a));
    EXPECT_EQ(l->startPin, outPin(a));
    EXPECT_EQ(l->endPin, inPin(b));
    EXPECT_EQ(l->srcNode, a);
    EXPECT_EQ(l->srcPin, "Out");
    EXPECT_EQ(l->dstNode, b);
    EXPECT_EQ(l->dstPin, "In");
    EXPECT_EQ(l->color, heightLinkColor());
    EXPECT_EQ(log.last(), "[DEBUG] NodeGraph: createLink id=" + std::to_string(l->id) + " src=" +
                              std::to_string(a) + ":Out -> dst=" + std::to_string(b) + ":In");
    // Layer's output and Cut's second input are both PinMask, so this link gets the mask colour
    // where the one above got the height colour.
    EXPECT_EQ(g.createLink(outPin(m), inPin(b, 1))->color, maskLinkColor());
    EXPECT_TRUE(g.isPinLinked(outPin(a)));
    EXPECT_TRUE(g.isPinLinked(inPin(b)));
    EXPECT_FALSE(g.isPinLinked(outPin(b)));
}

// Nodes, pins and links share one number sequence, so an id of one kind passed to another kind's
// lookup must find nothing. Here a is 1 with pins 2 to 4, and b is 5 with pins 6 to 8.
TEST_F(GraphTest, LookupsByPinAndId) {
    const uint64_t a = g.createNode(ActionCut, {0, 0})->id;
    const uint64_t b = g.createNode(ActionCut, {0, 0})->id;
    EXPECT_EQ(g.findNodeByPin(outPin(b))->id, b);
    EXPECT_EQ(g.findNodeByPin(inPin(a, 1))->id, a);
    EXPECT_EQ(g.findPin(inPin(a, 1))->name, "Mask");
    EXPECT_EQ(g.findNodeByPin(a), nullptr);  // a node id is not a pin id
    EXPECT_EQ(g.findPin(b), nullptr);
    // Ids start at 1, so 0 matches no node.
    EXPECT_EQ(g.findNode(0), nullptr);
    EXPECT_EQ(g.findNode(outPin(a)), nullptr);
    EXPECT_EQ(g.findLink(a), nullptr);
}

TEST(GraphNodeRecord, CopiesShareHeldDataAndResetClearsOnlyTheCache) {
    GraphNode n;
    n.id = 4;
    n.params["Height"] = 3.0f;
    n.pointStream = {1, 2, 3, 4};
    n.storedHash = 99;
    n.cached = true;
    n.stateSlot = std::make_shared<int>(5);
    n.streamOutputs.width = 2;
    n.streamOutputs.heights = std::make_shared<std::vector<float>>(4, 1.0f);
    n.streamOutputs.extraBytes["Terrain"] = std::make_shared<std::vector<uint8_t>>(4, 1);

    GraphNode copy = n;
    // Compares pointers, not values: copying a node shares the held data instead of duplicating
    // it.
    EXPECT_EQ(copy.stateSlot, n.stateSlot);
    EXPECT_EQ(copy.streamOutputs.heights, n.streamOutputs.heights);

    // Drops only n's own references; the data lives on as long as copy holds it.
    n.resetCache();
    EXPECT_EQ(n.storedHash, 0u);
    EXPECT_FALSE(n.cached);
    EXPECT_EQ(n.stateSlot, nullptr);
    EXPECT_EQ(n.streamOutputs.width, 0);
    EXPECT_EQ(n.streamOutputs.heights, nullptr);
    EXPECT_TRUE(n.streamOutputs.extraBytes.empty());
    // Parameters and the point stream are the node's own settings, not results, so the reset
    // leaves them alone.
    EXPECT_EQ(n.params.at("Height"), 3.0f);
    EXPECT_EQ(n.pointStream.size(), 4u);
    // The copy still sees its data.
    ASSERT_NE(copy.streamOutputs.heights, nullptr);
    EXPECT_EQ(copy.streamOutputs.heights->at(3), 1.0f);
    // The cast is not checked at run time, so it must name the type stored above, int.
    EXPECT_EQ(*std::static_pointer_cast<int>(copy.stateSlot), 5);
}

}  // namespace
}  // namespace orvane
