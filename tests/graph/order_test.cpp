// Topological order, downstream invalidation and the cache counters.
#include <gtest/gtest.h>

#include <set>

#include "fake_nodes.h"
#include "graph/node_graph.h"

namespace orvane {
namespace {

class Order : public ::testing::Test {
protected:
    void SetUp() override { test::registerCatalogueFakes(); }
    uint64_t add() { return g.createNode(ActionCut, {0, 0})->id; }
    void link(uint64_t from, uint64_t to, int input = 0) {
        g.createLink(g.findNode(from)->outputs[0].id, g.findNode(to)->inputs.at(input).id);
    }
    std::vector<uint64_t> orderIds(bool expectComplete = true) {
        std::vector<int> order;
        EXPECT_EQ(g.topoSort(order), expectComplete);
        std::vector<uint64_t> ids;
        for (int i : order) ids.push_back(g.nodes.at(i).id);
        return ids;
    }
    // Gives a node a cached result, as an evaluation would.
    void fill(uint64_t id) {
        GraphNode* n = g.findNode(id);
        n->storedHash = 1000 + id;
        n->cached = true;
        n->stateSlot = std::make_shared<int>(1);
        n->streamOutputs.width = n->streamOutputs.height = 2;
        n->streamOutputs.heights = std::make_shared<std::vector<float>>(4);
    }
    std::set<uint64_t> resetNodes() {
        std::set<uint64_t> out;
        for (const GraphNode& n : g.nodes)
            if (n.storedHash == 0 && !n.cached && !n.stateSlot && !n.streamOutputs.heights) out.insert(n.id);
        return out;
    }
    NodeGraph g;
};

TEST_F(Order, KahnOrderWithIndexOrderTieBreaks) {
    EXPECT_TRUE(orderIds().empty());

    const uint64_t a = add(), b = add(), c = add();
    EXPECT_EQ(orderIds(), (std::vector<uint64_t>{a, b, c}));  // unlinked: creation order
    link(c, b);
    link(b, a);
    EXPECT_EQ(orderIds(), (std::vector<uint64_t>{c, b, a}));

    // Two sources feeding one node: index order, whichever link came first.
    g.clear();
    const uint64_t s1 = add(), s2 = add(), t = add();
    link(s2, t, 1);
    link(s1, t, 0);
    EXPECT_EQ(orderIds(), (std::vector<uint64_t>{s1, s2, t}));

    // Diamond: top, then its successors in link order, then the join.
    g.clear();
    const uint64_t join = add(), top = add(), left = add(), right = add();
    link(top, right);
    link(top, left);
    link(left, join, 0);
    link(right, join, 1);
    EXPECT_EQ(orderIds(), (std::vector<uint64_t>{top, right, left, join}));
}

TEST_F(Order, CycleGivesPartialOrderAndFalse) {
    const uint64_t src = add(), x = add(), y = add(), after = add(), free = add();
    link(src, x, 1);
    link(x, y);
    link(y, x);  // made without canConnect, as createLink trusts its caller
    link(y, after);
    EXPECT_EQ(orderIds(false), (std::vector<uint64_t>{src, free}));
}

TEST_F(Order, DanglingLinksAndDuplicatePairs) {
    const uint64_t a = add(), b = add();
    link(a, b, 0);
    link(a, b, 1);  // the same pair twice counts twice
    GraphLink stray;
    stray.srcNode = 777;
    stray.dstNode = a;
    g.links.push_back(stray);
    EXPECT_EQ(orderIds(), (std::vector<uint64_t>{a, b}));
}

TEST_F(Order, InvalidationResetsExactlyTheDownstreamSet) {
    // a -> b -> c, b -> d -> e, c -> e (two branches meeting), f unrelated, u upstream of b only.
    const uint64_t a = add(), b = add(), c = add(), d = add(), e = add(), f = add();
    link(a, b);
    link(b, c);
    link(b, d);
    link(d, e, 0);
    link(c, e, 1);
    for (const GraphNode& n : std::vector<GraphNode>(g.nodes)) fill(n.id);
    const auto paramsBefore = g.findNode(b)->params;

    g.invalidateDownstream(b);
    EXPECT_EQ(resetNodes(), (std::set<uint64_t>{b, c, d, e}));
    EXPECT_EQ(g.findNode(a)->storedHash, 1000 + a);
    EXPECT_TRUE(g.findNode(a)->cached);
    EXPECT_NE(g.findNode(a)->stateSlot, nullptr);
    EXPECT_NE(g.findNode(f)->streamOutputs.heights, nullptr);
    EXPECT_EQ(g.findNode(b)->params, paramsBefore);
    EXPECT_EQ(g.links.size(), 5u);

    for (const GraphNode& n : std::vector<GraphNode>(g.nodes)) fill(n.id);
    g.invalidateDownstream(f);  // no links: itself only
    EXPECT_EQ(resetNodes(), (std::set<uint64_t>{f}));
    fill(f);
    g.invalidateDownstream(424242);  // not in the graph
    EXPECT_TRUE(resetNodes().empty());
}

TEST_F(Order, CacheCounters) {
    const uint64_t a = add(), b = add(), m = add(), empty = add();
    auto& sa = g.findNode(a)->streamOutputs;
    sa.width = 1024;
    sa.height = 1024;
    sa.heights = std::make_shared<std::vector<float>>(1024 * 1024);
    g.findNode(b)->streamOutputs = sa;  // one vector shared by two bundles counts twice
    EXPECT_EQ(g.cachedNodeCount(), 2);
    EXPECT_EQ(g.cacheBytes(), 8388608u);

    // A mask-only bundle counts; heights with width 0 do not.
    g.findNode(m)->streamOutputs.mask = std::make_shared<std::vector<float>>(10);
    g.findNode(empty)->streamOutputs.heights = std::make_shared<std::vector<float>>(5);
    EXPECT_EQ(g.cachedNodeCount(), 3);

    auto& se = g.findNode(empty)->streamOutputs;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    bytes->reserve(100);
    se.textures = bytes;
    se.frost = bytes;  // held twice in one bundle: counted twice
    se.extraBytes["X"] = std::make_shared<std::vector<uint8_t>>(7);
    se.extraFloats["Sediment"] = std::make_shared<std::vector<float>>(3);
    EXPECT_EQ(g.cacheBytes(), 8388608u + 40u + 20u + 2 * bytes->capacity() + 7u + 12u);
}

TEST(StreamBundleRecord, ResetEmptiesEverything) {
    StreamBundle s;
    s.width = 3;
    s.height = 3;
    s.extraBytes["Terrain"] = std::make_shared<std::vector<uint8_t>>(9);
    s.extraFloats["Mask"] = std::make_shared<std::vector<float>>(9);
    s.reset();
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
    EXPECT_TRUE(s.extraBytes.empty());
    EXPECT_TRUE(s.extraFloats.empty());
    EXPECT_FALSE(s.heights || s.mask || s.textures || s.frost);
}

}  // namespace
}  // namespace orvane
