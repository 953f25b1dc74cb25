// Graph evaluation, case by case: fast paths, refusals, mask targets and
// their heights, the mask blend, terrain sources, consumers, unregistered
// types, the context-reset abort and the Mountain point stream.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "compute/executor.h"
#include "graph/log_lines.h"
#include "graph/node_graph.h"
#include "test_types.h"

namespace orvane::test {
namespace {

constexpr int W = 32;
constexpr int H = 16;

// Captures what a type-1 (Mountain) node sees of the point stream.
struct PointStreamSeen {
    unsigned buffer = 0;
    int peaks = -1, seeds = -1;
    uint64_t hash = 0;
};
PointStreamSeen g_seen;

class PointProbe : public INode {
public:
    std::string displayName() const override { return "Mountain"; }
    int typeId() const override { return ActionMountain; }
    int category() const override { return CategorySources; }
    std::vector<PinDesc> pins() const override { return {{PinOutput, PinHeight, "Out"}}; }
    std::vector<ParamDesc> paramDescs() const override { return {}; }
    ParamMap defaultParams() const override { return {}; }
    unsigned compute(ComputeContext& ctx, const NodeInputs&, unsigned out) override {
        g_seen = {ctx.pointBuffer, ctx.peakCount, ctx.seedCount, ctx.streamHash};
        return out;
    }
    // Like the real Mountain: the default key continued with the stream's hash.
    uint64_t hash(const ParamMap& p, const StringParamMap& s, const CurveMap& c, const InputHashMap& i,
                  uint64_t pointStreamHash) const override {
        return fnv1aU64(INode::hash(p, s, c, i, pointStreamHash), pointStreamHash);
    }
    int outputType() const override { return PinHeight; }
};

class GraphRun : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure()) return;
        static bool probeAdded = false;
        if (!probeAdded) {
            auto f = nodeTypeFactories();
            f.push_back([] { return std::make_unique<PointProbe>(); });
            setNodeTypeFactories(std::move(f));
            probeAdded = true;
        }
        installTestTypes();
        runCounts().clear();  // node ids start at 1 again in every test
        ASSERT_TRUE(ex.initialize(W, H));
        world = makeGrid(W, H, [](int i) { return 1000.0f + i; });
        ex.setHeightData(world);
    }
    void TearDown() override {
        if (gl_) ex.releaseGpuResources();
        GlTest::TearDown();
    }
    uint64_t add(int type, float p = 1.0f) {
        GraphNode* n = g.createNode(type, {0, 0});
        n->params["_tag"] = static_cast<float>(n->id);
        n->params["P"] = p;
        return n->id;
    }
    uint64_t pin(uint64_t node, const std::string& name) {
        GraphNode* n = g.findNode(node);
        for (auto* pins : {&n->inputs, &n->outputs})
            for (const GraphPin& p : *pins)
                if (p.name == name) return p.id;
        ADD_FAILURE() << "no pin " << name;
        return 0;
    }
    void link(uint64_t from, const std::string& out, uint64_t to, const std::string& in) {
        ASSERT_TRUE(g.canConnect(pin(from, out), pin(to, in))) << out << " -> " << in;
        g.createLink(pin(from, out), pin(to, in));
        g.refreshMergePins(*g.findNode(from));
        g.refreshMergePins(*g.findNode(to));
    }
    void run(uint64_t target) { ex.executeDagPartial(g, target, nullptr); }
    GraphNode& node(uint64_t id) { return *g.findNode(id); }
    const Grid& heightsOf(uint64_t id) { return *node(id).streamOutputs.heights; }
    int runs(uint64_t id) { return runCounts()[static_cast<int>(id)]; }
    Grid heightTex() { return readTextureR32F(ex.heightTexture_, W, H); }
    Grid maskTex() { return readTextureR32F(ex.maskTexture_, W, H); }
    static Grid filled(float v) { return Grid(static_cast<size_t>(W) * H, v); }

    Executor ex;
    NodeGraph g;
    Grid world;
};

TEST_F(GraphRun, RepeatedRunTakesTheFastPath) {
    const uint64_t src = add(TSrc, 3);
    const uint64_t mod = add(TMod, 5);
    link(src, "Out", mod, "In");
    LogLines log;
    run(mod);
    EXPECT_EQ(runs(src), 1);
    EXPECT_EQ(runs(mod), 1);
    EXPECT_TRUE(ex.outputChanged_);
    EXPECT_EQ(log.count("executeDagPartial complete: target=Mod nodes_executed=2 pool_peak="), 1);
    EXPECT_EQ(log.count(" node_caches=2/2 (0MB)"), 1);
    const Grid first = heightTex();

    // Another node's output overwrites the height texture in between.
    const uint64_t other = add(TConst, 9);
    run(other);
    EXPECT_EQ(heightTex(), filled(9));

    ex.outputChanged_ = false;
    LogLines again;
    run(mod);
    EXPECT_EQ(runs(src), 1);
    EXPECT_EQ(runs(mod), 1);
    EXPECT_EQ(heightTex(), first);  // restored from the bundle
    EXPECT_TRUE(ex.outputChanged_);  // the target differs from the last run's
    EXPECT_EQ(again.count("Executor: executeDagPartial all hashes valid, restoring from streamOutputs"), 1);
    EXPECT_EQ(again.count("complete"), 0);

    ex.outputChanged_ = false;
    LogLines third;
    int progressCalls = 0;
    ex.executeDagPartial(g, mod, [&](int, int, const std::string&) { ++progressCalls; });
    EXPECT_FALSE(ex.outputChanged_);  // same key as the last final hash
    EXPECT_EQ(progressCalls, 0);
    EXPECT_EQ(third.count("complete"), 0);
    EXPECT_EQ(third.count("partial"), 0);
}

TEST_F(GraphRun, MissingTargetCycleOrNoContextChangeNothing) {
    const uint64_t a = add(TMod, 1);
    const uint64_t b = add(TMod, 2);
    const uint64_t src = add(TSrc, 1);
    link(src, "Out", a, "In");
    run(a);
    const uint64_t storedA = node(a).storedHash;
    const Grid before = heightTex();
    const uint64_t finalHash = ex.lastFinalHash_;
    ex.outputChanged_ = false;

    LogLines log;
    run(999999);
    EXPECT_EQ(log.last(), "[ERROR] Executor: executeDagPartial target node not found id=999999");

    // A cycle made without the connection rules.
    g.createLink(pin(a, "Out"), pin(b, "In"));
    g.createLink(pin(b, "Out"), pin(a, "Mask"));
    run(a);
    EXPECT_EQ(log.last(), "[ERROR] Executor: executeDagPartial topoSort failed (cycle)");

    EXPECT_EQ(runs(a), 1);
    EXPECT_EQ(runs(b), 0);
    EXPECT_EQ(node(a).storedHash, storedA);
    EXPECT_EQ(node(b).storedHash, 0u);
    EXPECT_EQ(heightTex(), before);
    EXPECT_EQ(ex.lastFinalHash_, finalHash);
    EXPECT_FALSE(ex.outputChanged_);

    // Without a compute context (failed or released initialisation) a run is refused.
    Executor cold;
    g.links.pop_back();
    cold.executeDagPartial(g, a, nullptr);
    EXPECT_EQ(log.count("[ERROR] Executor: executeDagPartial refused - no compute context"), 1);
    EXPECT_EQ(node(a).storedHash, storedA);
    EXPECT_EQ(runs(b), 0);
}

TEST_F(GraphRun, MaskTargetsUploadTheirHeightSource) {
    const uint64_t src = add(TSrc, 2);
    const uint64_t mask = add(TMaskN, 1);
    const uint64_t inv = add(TInvert);
    link(src, "Out", mask, "In");
    link(mask, "Out", inv, "in");

    run(mask);
    const Grid srcHeights = heightsOf(src);
    const Grid m = *node(mask).streamOutputs.mask;
    EXPECT_EQ(maskTex(), m);
    EXPECT_EQ(heightTex(), srcHeights);
    EXPECT_EQ(node(mask).streamOutputs.heights, node(src).streamOutputs.heights);  // shared, not copied

    // A mask of a mask: the heights are still the terrain's, never mask values.
    run(inv);
    EXPECT_EQ(*node(inv).streamOutputs.mask, makeGrid(W, H, [&](int i) { return 1.0f - m[i]; }));
    EXPECT_EQ(heightTex(), srcHeights);
    EXPECT_EQ(heightsOf(inv), srcHeights);

    // Fast path for a valid mask target.
    LogLines log;
    run(mask);
    EXPECT_EQ(log.count("Executor: executeDagPartial mask fast path from streamOutputs"), 1);
    EXPECT_EQ(maskTex(), m);
    EXPECT_EQ(heightTex(), srcHeights);

    // Its height source lost its outputs: a full run in which only that
    // source runs again; the mask node's own outputs are a cache hit.
    node(src).streamOutputs.reset();
    const int maskRuns = runs(mask);
    LogLines full;
    run(mask);
    EXPECT_EQ(runs(mask), maskRuns);
    EXPECT_EQ(runs(src), 2);
    EXPECT_EQ(full.count("Executor: partial cache hit for MaskN"), 1);
    EXPECT_EQ(heightTex(), srcHeights);

    // A mask node with no links and no height output takes the world heights.
    const uint64_t lone = add(TConstMask, 2);
    run(lone);
    EXPECT_EQ(heightsOf(lone), world);
    EXPECT_EQ(heightTex(), world);
    EXPECT_EQ(maskTex(), filled(0.5f));

    // A mask node with a height output is its own height source: its
    // output serves as its heights too.
    const uint64_t dual = add(TDual, 3);
    run(dual);
    EXPECT_EQ(node(dual).streamOutputs.heights, node(dual).streamOutputs.mask);
    EXPECT_EQ(maskTex(), filled(0.75f));
    EXPECT_EQ(heightTex(), filled(0.75f));
}

TEST_F(GraphRun, ModifierBlendsThroughItsMask) {
    struct Case {
        const char* what;
        bool withMask;
        float maskQuarter;  // ConstMask P: mask = P / 4
        float expected;
    };
    // Const 8 into Mod (P 4): unblended 8 * 3 + 4 = 28.
    const Case cases[] = {{"In only", false, 0, 28},
                          {"mask 0", true, 0, 8},
                          {"mask 1", true, 4, 28},
                          {"mask 0.25", true, 1, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.clear();
        const uint64_t src = add(TConst, 8);
        const uint64_t mod = add(TMod, 4);
        link(src, "Out", mod, "In");
        if (c.withMask) link(add(TConstMask, c.maskQuarter), "Out", mod, "Mask");
        run(mod);
        EXPECT_EQ(heightsOf(mod), filled(c.expected));
        EXPECT_EQ(heightTex(), filled(c.expected));
    }

    // Only "Mask" linked: no blend, and the node that lacks its "In" leaves
    // a cleared texture, not what the pool's last user wrote there.
    g.clear();
    const uint64_t big = add(TConst, 500);
    run(big);
    const uint64_t mod = add(TMod, 4);
    link(add(TConstMask, 4), "Out", mod, "Mask");
    run(mod);
    EXPECT_EQ(heightsOf(mod), filled(0));
}

TEST_F(GraphRun, TerrainSourceOrderAndFallbacks) {
    // A 256 x 128 world of two tiles, the second one missing.
    ex.releaseGpuResources();
    ASSERT_TRUE(ex.initialize(256, 128));
    ex.setValidTiles({1, 0}, 2, 1);

    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*>> links;  // (terrain-source P, pin)
        int expected;                                     // -1: the fallback
    };
    const Case cases[] = {{"none", {}, -1},
                          {"A", {{3, "A"}}, 3},
                          {"Terrain before A", {{3, "A"}, {5, "Terrain"}}, 5},
                          {"In before Terrain and A", {{3, "A"}, {5, "Terrain"}, {7, "In"}}, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.clear();
        const uint64_t tri = add(TTri);
        for (auto [p, pinName] : c.links) link(add(TTerrain, static_cast<float>(p)), "Out", tri, pinName);
        ex.executeDagPartial(g, tri, nullptr);
        const StreamBundle& s = node(tri).streamOutputs;
        ASSERT_TRUE(s.textures && s.frost);
        ASSERT_EQ(s.textures->size(), 256u * 128u);
        for (int y = 0; y < 128; y += 37)
            for (int x = 0; x < 256; x += 51) {
                const size_t i = static_cast<size_t>(y) * 256 + x;
                if (c.expected < 0) {
                    const int fallback = x < 128 ? 0 : 255;
                    EXPECT_EQ((*s.textures)[i], fallback) << x << "," << y;
                    EXPECT_EQ((*s.frost)[i], fallback) << x << "," << y;
                } else {
                    EXPECT_EQ((*s.textures)[i], c.expected);
                    EXPECT_EQ((*s.frost)[i], 1);
                }
            }
    }
}

TEST_F(GraphRun, TwoLinksFromOneOutputAreTwoConsumers) {
    const uint64_t src = add(TSrc, 4);
    const uint64_t mix = add(TMix, 1);
    const uint64_t later = add(TMod, 2);
    const uint64_t top = add(TMix, 0);
    link(src, "Out", mix, "A");
    link(src, "Out", mix, "B");
    link(src, "Out", later, "In");  // runs after mix
    link(mix, "Out", top, "A");
    link(later, "Out", top, "B");
    run(top);
    const Grid s = heightsOf(src);
    EXPECT_EQ(heightsOf(mix), makeGrid(W, H, [&](int i) { return mod997(s[i] + 2 * s[i] + 1); }));
    EXPECT_EQ(heightsOf(later), makeGrid(W, H, [&](int i) { return mod997(s[i] * 3 + 2); }));
}

TEST_F(GraphRun, UnregisteredTypesYieldZerosAndCountAsVisited) {
    const uint64_t src = add(TSrc, 1);
    const uint64_t ghost = add(TMod, 1);
    const uint64_t mod = add(TMod, 0);
    link(src, "Out", ghost, "In");
    link(ghost, "Out", mod, "In");
    node(ghost).typeId = 4242;  // no registered object
    const auto before = node(ghost).streamOutputs.heights;
    LogLines log;
    run(mod);
    EXPECT_EQ(runs(ghost), 0);
    EXPECT_TRUE(node(ghost).cached);
    EXPECT_EQ(node(ghost).streamOutputs.heights, before);  // left as it was
    EXPECT_EQ(heightsOf(mod), filled(0));                   // zeros * 3 + 0
    EXPECT_EQ(log.count("nodes_executed=3"), 1);

    // A lone target with no upstream counts its one position.
    g.clear();
    const uint64_t lone = add(TConst, 6);
    LogLines one;
    run(lone);
    EXPECT_EQ(one.count("executeDagPartial complete: target=Const nodes_executed=1"), 1);
}

TEST_F(GraphRun, MaskKindCacheHitNeedsItsMask) {
    const uint64_t src = add(TSrc, 1);
    const uint64_t mask = add(TMaskN, 0);
    const uint64_t mod = add(TMod, 1);
    link(src, "Out", mod, "In");
    link(mask, "Out", mod, "Mask");
    link(src, "Out", mask, "In");
    run(mod);
    ASSERT_EQ(runs(mask), 1);
    // The mask vector is gone but the key still matches: execute again.
    node(mask).streamOutputs.mask = std::make_shared<const std::vector<float>>();
    node(mod).storedHash = 0;
    run(mod);
    EXPECT_EQ(runs(mask), 2);
    EXPECT_EQ(runs(src), 1);
}

TEST_F(GraphRun, ProgressBeforeEachExecutionAndAfterEveryNode) {
    const uint64_t src = add(TSrc, 1);
    const uint64_t mod = add(TMod, 1);
    link(src, "Out", mod, "In");
    run(src);  // src is then a cache hit
    std::vector<std::tuple<int, int, std::string>> calls;
    ex.executeDagPartial(g, mod, [&](int a, int b, const std::string& s) { calls.emplace_back(a, b, s); });
    const std::vector<std::tuple<int, int, std::string>> expected{{1, 2, ""}, {1, 2, "Mod"}, {2, 2, ""}};
    EXPECT_EQ(calls, expected);
    EXPECT_FALSE(node(src).executing || node(mod).executing);
}

TEST_F(GraphRun, ContextResetAbortsAndInvalidatesEverything) {
    const uint64_t src = add(TSrc, 1);
    const uint64_t mod = add(TMod, 1);
    const uint64_t top = add(TMod, 2);
    const uint64_t outside = add(TConst, 1);
    link(src, "Out", mod, "In");
    link(mod, "Out", top, "In");
    run(outside);
    node(outside).stateSlot = std::make_shared<int>(1);

    int calls = 0;
    ex.setResetStatusSource([&] { return ++calls == 2 ? 0x8253u : 0u; });  // reported at the second node
    LogLines log;
    std::vector<int> progress;
    // The caller learns the run did not reach its target.
    EXPECT_FALSE(ex.executeDagPartial(g, top, [&](int a, int, const std::string&) { progress.push_back(a); }));
    EXPECT_EQ(log.count("[ERROR] Executor: executeDagPartial aborted at node 'Mod' (id=" + std::to_string(mod) +
                        ") due to GPU context reset; rebuilding GPU resources and invalidating all caches"),
              1);
    EXPECT_EQ(log.count("complete"), 0);
    EXPECT_EQ(runs(top), 0);
    EXPECT_EQ(progress, (std::vector<int>{0, 1, 1}));  // nothing after the abort
    for (const GraphNode& n : g.nodes) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(n.storedHash, 0u);
        EXPECT_FALSE(n.cached || n.executing);
        EXPECT_EQ(n.streamOutputs.heights, nullptr);
        EXPECT_EQ(n.stateSlot, nullptr);
    }
    ASSERT_TRUE(ex.hasComputeContext());
    // Nothing of the dead context was handed to the new pool.
    EXPECT_EQ(ex.pool_.all.size(), 0u);
    EXPECT_EQ(ex.pool_.idle.size(), 0u);

    // The rebuilt executor evaluates everything again, correctly.
    ex.setHeightData(world);
    EXPECT_TRUE(ex.executeDagPartial(g, top, nullptr));
    EXPECT_EQ(runs(src), 2);
    EXPECT_EQ(runs(top), 1);
    const Grid s = heightsOf(src);
    EXPECT_EQ(heightTex(), makeGrid(W, H, [&](int i) { return mod997(mod997(s[i] * 3 + 1) * 3 + 2); }));
}

TEST_F(GraphRun, MountainGetsItsOwnPointStream) {
    GraphNode* m = g.createNode(ActionMountain, {0, 0});
    const uint64_t id = m->id;
    m->pointStream = {1, 2, 3, 4, 5, 6, 7, 8};
    m->peakCount = 1;
    m->seedCount = 2;
    m->pointStreamHash = 0xabcdef;
    run(id);
    EXPECT_NE(g_seen.buffer, 0u);
    EXPECT_EQ(g_seen.peaks, 1);
    EXPECT_EQ(g_seen.seeds, 2);
    EXPECT_EQ(g_seen.hash, 0xabcdefu);

    // The key follows the node's own stream hash.
    const uint64_t key = node(id).storedHash;
    node(id).pointStreamHash = 0x123;
    g_seen = {};
    run(id);
    EXPECT_NE(node(id).storedHash, key);
    EXPECT_EQ(g_seen.hash, 0x123u);
}

TEST(GraphRunHelpers, FormatHashHex) {
    EXPECT_EQ(Executor::formatHashHex(0), "0x0000000000000000");
    EXPECT_EQ(Executor::formatHashHex(0xABCDEF0123456789ull), "0xabcdef0123456789");
}

}  // namespace
}  // namespace orvane::test
