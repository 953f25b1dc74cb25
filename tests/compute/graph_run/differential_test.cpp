// Differential test of graph evaluation: random graphs, a seeded random walk
// of edits, and after every run each output compared with a cache-free CPU
// model and the exact set of re-run nodes compared with the expected dirty set.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "compute/executor.h"
#include "graph/node_graph.h"
#include "model.h"
#include "test_types.h"

namespace orvane::test {
namespace {

constexpr int W = 32;
constexpr int H = 24;

class GraphRunDifferential : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so this one has to
        // stop itself.
        if (HasFatalFailure()) return;
        installTestTypes();
    }
};

// The test's own record of what the executor should hold for one node. A default entry is invalid,
// so a node not seen before is expected to run.
struct CacheModel {
    bool valid = false;  // outputs held and not invalidated since
    std::string key;     // structural key at the last evaluation
};

// Owns the graph and applies one random edit per step, then runs and checks it. GraphModel is
// rebuilt from the current graph each time, while cache_ carries over between runs to predict
// reuse. The Executor is held by reference and must outlive the walk.
class Walk {
public:
    Walk(unsigned seed, Executor& ex) : rng_(seed), ex_(ex) {
        world_ = makeGrid(W, H, [](int i) { return static_cast<float>((i * 7) % 50); });
        ex_.setHeightData(world_);
        const int n = pick(8, 12);
        for (int i = 0; i < n; ++i) addNode();
        for (int i = 0; i < n * 3; ++i) addLink();
        pickTarget();
    }

    void step() {
        // The bounds are cumulative percentages, so an edit has 30 in 100 and a new link 20. With
        // three nodes or fewer, 70 to 74 falls through to pickTarget, so the graph is never
        // emptied.
        const int r = pick(0, 99);
        if (r < 30)
            editParam();
        else if (r < 50)
            addLink();
        else if (r < 62)
            removeLink();
        else if (r < 70)
            addNode();
        else if (r < 75 && g_.nodes.size() > 3)
            removeNode();
        else if (r < 92)
            pickTarget();
        // else: the same target again, nothing changed
        runAndCheck();
    }

    void runAndCheck() {
        GraphModel model(g_, W, H, world_);
        const std::set<uint64_t> up = model.upstream(target_);
        // The expected set is built before the run, from cache_ as the previous runs left it.
        // Either an invalidation or a changed key is enough to expect a re-run.
        std::set<int> expectRun;
        for (uint64_t id : up) {
            const CacheModel& c = cache_[id];
            if (!c.valid || c.key != model.key(id)) expectRun.insert(static_cast<int>(id));
        }
        // Counts are running totals, so a copy is taken to leave out earlier runs and seeds.
        const std::map<int, int> before = runCounts();

        ex_.executeDagPartial(g_, target_, nullptr);

        std::set<int> ran;
        for (const auto& [tag, count] : runCounts()) {
            // A tag missing from the copy counts from zero: 5 before and 6 after, or nothing
            // before and 1 after, both give a delta of 1.
            const int delta = count - (before.count(tag) ? before.at(tag) : 0);
            EXPECT_LE(delta, 1) << "node " << tag << " ran twice";
            if (delta > 0) ran.insert(tag);
        }
        // Set equality fails both on a stale node that was skipped and on a valid one that was run
        // needlessly.
        EXPECT_EQ(ran, expectRun) << "target " << target_;

        for (uint64_t id : up) {
            const GraphNode& n = *g_.findNode(id);
            SCOPED_TRACE("node " + std::to_string(id) + " " + n.name);
            const StreamBundle& s = n.streamOutputs;
            EXPECT_FALSE(n.executing);
            EXPECT_TRUE(n.cached);
            // The ASSERT checks guard the dereferences below; a failure leaves runAndCheck before
            // runs_ is counted.
            ASSERT_TRUE(s.heights);
            EXPECT_EQ(s.width, W);
            EXPECT_EQ(s.height, H);
            if (model.maskKind(n)) {
                ASSERT_TRUE(s.mask);
                EXPECT_EQ(*s.mask, model.value(id));
                EXPECT_EQ(*s.heights, model.bundleHeights(id));
            } else {
                EXPECT_EQ(s.mask, nullptr);
                EXPECT_EQ(*s.heights, model.value(id));
            }
            if (n.typeId == TStamp) {
                ASSERT_TRUE(s.extraFloats.count("Mask"));
                EXPECT_EQ(*s.extraFloats.at("Mask"), model.extraMask(id));
            }
            // Only nodes upstream of this target are recorded. The others keep their old entry, so
            // a pending invalidation still counts when a later target reaches them.
            cache_[id] = {true, model.key(id)};
        }

        const GraphNode& t = *g_.findNode(target_);
        if (model.maskKind(t)) {
            EXPECT_EQ(readTextureR32F(ex_.maskTexture_, W, H), model.value(target_));
            EXPECT_EQ(readTextureR32F(ex_.heightTexture_, W, H), model.maskTargetHeights(target_));
        } else {
            EXPECT_EQ(readTextureR32F(ex_.heightTexture_, W, H), model.value(target_));
        }

        // Every pool texture went back, once, and at most two stay idle.
        const TexturePool& pool = ex_.pool_;
        EXPECT_EQ(pool.idle.size(), pool.all.size());
        EXPECT_LE(pool.idle.size(), 2u);
        // Catches a double return that the size checks miss: idle {5, 5} with two textures in all
        // has matching sizes, but its set holds just one.
        EXPECT_EQ(std::set<unsigned>(pool.idle.begin(), pool.idle.end()).size(), pool.idle.size());
        ++runs_;
    }

    int runs() const { return runs_; }

private:
    // Both bounds are inclusive, hence the size() - 1 at the callers.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // Half of the time the node with the largest upstream set, so that runs
    // reach deep into the graph.
    void pickTarget() {
        target_ = g_.nodes[pick(0, static_cast<int>(g_.nodes.size()) - 1)].id;
        if (pick(0, 1) == 0) return;
        GraphModel model(g_, W, H, world_);
        size_t best = 0;
        for (const GraphNode& n : g_.nodes)
            if (model.upstream(n.id).size() > best) {
                best = model.upstream(n.id).size();
                target_ = n.id;
            }
    }

    // Marks the downstream nodes in cache_ and in the graph together, so prediction and executor
    // start from the same state. Call it after the edit, since the model reads the links as they
    // are now.
    void invalidate(uint64_t id) {
        GraphModel model(g_, W, H, world_);
        for (uint64_t d : model.downstream(id)) cache_[d].valid = false;
        g_.invalidateDownstream(id);
    }

    void addNode() {
        // Repeated entries are weights: TMod gets three draws in nine, TMix two and the others one
        // each.
        static const int types[] = {TSrc, TMod, TMod, TMix, TMix, TMaskN, TStamp, TInvert, TMod};
        GraphNode* n = g_.createNode(types[pick(0, 8)], {0, 0});
        // Run counts are keyed by this tag, so it must equal the id for comparison with the
        // expected set. A float holds whole numbers exactly up to 16777216.
        n->params["_tag"] = static_cast<float>(n->id);
        n->params["P"] = static_cast<float>(pick(0, 9));
    }

    void editParam() {
        GraphNode& n = g_.nodes[pick(0, static_cast<int>(g_.nodes.size()) - 1)];
        // The draw can repeat the old value. If the invalidation is then skipped too, the edit
        // changes nothing and should cause no re-run.
        n.params["P"] = static_cast<float>(pick(0, 9));
        // The interface invalidates after an edit; without it the cache key
        // alone must notice.
        if (pick(0, 9) < 7) invalidate(n.id);
    }

    void addLink() {
        std::vector<std::pair<uint64_t, uint64_t>> outs, ins;
        for (const GraphNode& n : g_.nodes) {
            for (const GraphPin& p : n.outputs) outs.push_back({n.id, p.id});
            for (const GraphPin& p : n.inputs) ins.push_back({n.id, p.id});
        }
        // Random pairs are drawn until one is accepted. After 200 rejections the graph stays as it
        // was, and the step still runs and checks it.
        for (int attempt = 0; attempt < 200; ++attempt) {
            auto [srcNode, o] = outs[pick(0, static_cast<int>(outs.size()) - 1)];
            auto [dstNode, i] = ins[pick(0, static_cast<int>(ins.size()) - 1)];
            const GraphNode& src = *g_.findNode(srcNode);
            const GraphNode& dst = *g_.findNode(dstNode);
            // Keep the Merge nodes height-typed: the model has no mask merges.
            if (dst.typeId == TMix && g_.findPin(i)->name != "Mask" && g_.findPin(o)->dataType == PinMask) continue;
            if (src.typeId == TMix && g_.findPin(i)->dataType == PinMask) continue;
            if (!g_.canConnect(o, i)) continue;
            g_.createLink(o, i);
            // Pins are refreshed on both ends before invalidate, so the model built there sees the
            // finished graph.
            g_.refreshMergePins(*g_.findNode(srcNode));
            g_.refreshMergePins(*g_.findNode(dstNode));
            invalidate(dstNode);
            return;
        }
    }

    void removeLink() {
        if (g_.links.empty()) return;
        // Copied by value, because the link's ends are still needed after it is removed from
        // g_.links.
        const GraphLink l = g_.links[pick(0, static_cast<int>(g_.links.size()) - 1)];
        g_.removeLink(l.id);
        g_.refreshMergePins(*g_.findNode(l.srcNode));
        g_.refreshMergePins(*g_.findNode(l.dstNode));
        invalidate(l.dstNode);
    }

    void removeNode() {
        const GraphNode& n = g_.nodes[pick(0, static_cast<int>(g_.nodes.size()) - 1)];
        // The id is saved first, as the reference n can't be relied on once the node is removed.
        const uint64_t id = n.id;
        cache_.erase(id);
        g_.removeNode(id);  // the lost inputs change the keys downstream
        // runAndCheck dereferences the target node, so target_ must always name one still in the
        // graph.
        if (target_ == id) pickTarget();
    }

    std::mt19937 rng_;
    Executor& ex_;
    NodeGraph g_;
    Grid world_;
    uint64_t target_ = 0;
    std::map<uint64_t, CacheModel> cache_;
    int runs_ = 0;
};

// Each seed gets a new Executor and Walk, so its first run starts with no recorded results and
// expects every node upstream of the target to run.
TEST_F(GraphRunDifferential, RandomEditWalksMatchTheModel) {
    for (unsigned seed : {1u, 7u, 42u, 1234u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Executor ex;
        ASSERT_TRUE(ex.initialize(W, H));
        Walk walk(seed, ex);
        walk.runAndCheck();
        // An ASSERT inside runAndCheck returns only from there, so the loop has to look for the
        // failure itself.
        for (int i = 0; i < 120 && !HasFatalFailure(); ++i) walk.step();
        // One initial run plus 120 steps; a run cut short by an ASSERT is not counted.
        EXPECT_EQ(walk.runs(), 121);
        ex.releaseGpuResources();
    }
}

}  // namespace
}  // namespace orvane::test
