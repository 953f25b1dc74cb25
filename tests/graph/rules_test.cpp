// Connection rules and Merge pin typing.
#include <gtest/gtest.h>

#include <functional>

#include "fake_nodes.h"
#include "graph/node_graph.h"

namespace orvane {
namespace {

// Builds small graphs from fake nodes for the tests below. The helpers pass node and pin ids
// around and look the objects up again at each use, so no test has to hold a node pointer while
// the graph grows.
class Rules : public ::testing::Test {
public:  // the case table's set-up functions build through these
    void SetUp() override { test::registerCatalogueFakes(); }

    uint64_t add(int type) { return g.createNode(type, {0, 0})->id; }
    // Searches inputs before outputs and matches the exact spelling: Cut has "In" while the mask
    // adjuster has "in". An unknown name records a failure and yields 0, so the test goes on but
    // is already marked as failed.
    uint64_t pin(uint64_t node, const char* name) {
        GraphNode* n = g.findNode(node);
        for (const GraphPin& p : n->inputs)
            if (p.name == name) return p.id;
        for (const GraphPin& p : n->outputs)
            if (p.name == name) return p.id;
        ADD_FAILURE() << "no pin " << name;
        return 0;
    }
    // The node editor's sequence: check, link, re-type both ends.
    void link(uint64_t from, const char* out, uint64_t to, const char* in) {
        const uint64_t a = pin(from, out), b = pin(to, in);
        // A failed ASSERT leaves this helper but not the calling test, so later expectations can
        // fail as a consequence of a refused link.
        ASSERT_TRUE(g.canConnect(a, b)) << out << " -> " << in;
        g.createLink(a, b);
        // Either end may be the Merge node. Refreshing the source matters when a Merge learns its
        // type from a downstream link, as when an unlinked Combine feeds a mask input.
        g.refreshMergePins(*g.findNode(from));
        g.refreshMergePins(*g.findNode(to));
    }
    // A Combine resolved to the given type through its "A" input.
    uint64_t resolvedCombine(int type) {
        // Linking through "A" leaves "B" and "Mask" free for the connection under test. PinMask
        // takes a layer source as feeder, and another type takes a mountain, which outputs Height.
        const uint64_t c = add(ActionCombine);
        link(add(type == PinMask ? ActionLayerSource : ActionMountain), "Out", c, "A");
        return c;
    }
    // The result of findPin is dereferenced unchecked, so the name must exist on the node.
    int pinType(uint64_t node, const char* name) { return g.findPin(pin(node, name))->dataType; }

    NodeGraph g;
};

// One row of the rule table: a graph to build, the two pins to try and the expected outcome.
struct RuleCase {
    const char* what;
    // Returns the two pin ids in the order they are handed to canConnect. Some rows put the input
    // first on purpose, because the verdict must not depend on which end is given first.
    std::function<std::pair<uint64_t, uint64_t>(Rules&)> setUp;
    const char* refusal;  // nullptr: accepted
};

// Runs canConnect against one small graph per row and compares both the verdict and the logged
// reason. The reason matters because a pair can be refused for more than one cause, and the text
// shows which rule answered.
TEST_F(Rules, TableOfEveryRule) {
    const RuleCase cases[] = {
        {"missing pin", [](Rules& t) { return std::pair{uint64_t{9999}, t.pin(t.add(ActionCut), "In")}; },
         "pin not found"},
        {"two inputs", [](Rules& t) { return std::pair{t.pin(t.add(ActionCut), "In"), t.pin(t.add(ActionCut), "In")}; },
         "same pin kind"},
        {"two outputs",
         [](Rules& t) { return std::pair{t.pin(t.add(ActionCut), "Out"), t.pin(t.add(ActionMountain), "Out")}; },
         "same pin kind"},
        {"self link, matching types",
         [](Rules& t) {
             // One node supplies both pins. Out and In are both Height, so a type mismatch cannot
             // be what refuses the link.
             const uint64_t c = t.add(ActionCut);
             return std::pair{t.pin(c, "Out"), t.pin(c, "In")};
         },
         "self-connection"},
        {"height into mask",
         [](Rules& t) { return std::pair{t.pin(t.add(ActionMountain), "Out"), t.pin(t.add(ActionCut), "Mask")}; },
         "data type mismatch"},
        {"mask into height, input pin given first",
         [](Rules& t) { return std::pair{t.pin(t.add(ActionCut), "In"), t.pin(t.add(ActionLayerSource), "Out")}; },
         "data type mismatch"},
        {"height into height",
         [](Rules& t) { return std::pair{t.pin(t.add(ActionMountain), "Out"), t.pin(t.add(ActionCut), "In")}; },
         nullptr},
        {"unresolved merge out into mask input: its own pin type is not consulted",
         [](Rules& t) { return std::pair{t.pin(t.add(ActionCombine), "Out"), t.pin(t.add(ActionMaskAdjust), "in")}; },
         nullptr},
        {"height merge into mask input",
         [](Rules& t) { return std::pair{t.pin(t.resolvedCombine(PinHeight), "Out"), t.pin(t.add(ActionMaskAdjust), "in")}; },
         "merge output type mismatch"},
        {"mask merge into height input",
         [](Rules& t) { return std::pair{t.pin(t.resolvedCombine(PinMask), "Out"), t.pin(t.add(ActionCut), "In")}; },
         "merge output type mismatch"},
        {"mask merge into mask input",
         [](Rules& t) { return std::pair{t.pin(t.resolvedCombine(PinMask), "Out"), t.pin(t.add(ActionMaskAdjust), "in")}; },
         nullptr},
        {"height merge into merge's static mask",
         [](Rules& t) { return std::pair{t.pin(t.resolvedCombine(PinHeight), "Out"), t.pin(t.add(ActionCombine), "Mask")}; },
         "merge output -> static mask pin type mismatch"},
        {"mask merge into merge's static mask",
         [](Rules& t) { return std::pair{t.pin(t.resolvedCombine(PinMask), "Out"), t.pin(t.add(ActionCombine), "Mask")}; },
         nullptr},
        {"unresolved merge into merge's static mask",
         [](Rules& t) { return std::pair{t.pin(t.add(ActionCombine), "Out"), t.pin(t.resolvedCombine(PinHeight), "Mask")}; },
         nullptr},
        {"height merge into mask merge",
         [](Rules& t) { return std::pair{t.pin(t.resolvedCombine(PinHeight), "Out"), t.pin(t.resolvedCombine(PinMask), "B")}; },
         "merge-to-merge type conflict"},
        {"two unlinked merges",
         [](Rules& t) { return std::pair{t.pin(t.add(ActionCombine), "Out"), t.pin(t.add(ActionCombine), "A")}; },
         nullptr},
        {"unlinked merges, input pin given first",
         [](Rules& t) { return std::pair{t.pin(t.add(ActionCombine), "B"), t.pin(t.add(ActionCombine), "Out")}; },
         nullptr},
        {"height merge into unresolved merge",
         [](Rules& t) { return std::pair{t.pin(t.resolvedCombine(PinHeight), "Out"), t.pin(t.add(ActionCombine), "B")}; },
         nullptr},
        {"height into merge's static mask",
         [](Rules& t) { return std::pair{t.pin(t.add(ActionMountain), "Out"), t.pin(t.add(ActionCombine), "Mask")}; },
         "static mask pin requires Mask"},
        {"mask into merge's static mask",
         [](Rules& t) { return std::pair{t.pin(t.add(ActionLayerSource), "Out"), t.pin(t.add(ActionCombine), "Mask")}; },
         nullptr},
        {"mask into height merge",
         [](Rules& t) { return std::pair{t.pin(t.add(ActionLayerSource), "Out"), t.pin(t.resolvedCombine(PinHeight), "B")}; },
         "merge input type locked"},
        {"mask into fresh merge",
         [](Rules& t) { return std::pair{t.pin(t.add(ActionLayerSource), "Out"), t.pin(t.add(ActionCombine), "A")}; },
         nullptr},
        {"second link into one input",
         [](Rules& t) {
             // The node id is kept so that the second mountain aims at the input that is already
             // taken. Types and direction are fine, which leaves occupancy as the reason for
             // refusal.
             const uint64_t c = t.add(ActionCut);
             t.link(t.add(ActionMountain), "Out", c, "In");
             return std::pair{t.pin(t.add(ActionMountain), "Out"), t.pin(c, "In")};
         },
         "input pin already connected"},
        {"second link out of one output",
         [](Rules& t) {
             // Fan-out is allowed: the limit of one link applies to inputs, so the same output may
             // feed a second Cut.
             const uint64_t m = t.add(ActionMountain);
             t.link(m, "Out", t.add(ActionCut), "In");
             return std::pair{t.pin(m, "Out"), t.pin(t.add(ActionCut), "In")};
         },
         nullptr},
        {"closing a chain into a cycle",
         [](Rules& t) {
             // With a -> b -> c in place, c -> a would close the loop. The "In" of a is still
             // free, so the occupied-input rule does not get in the way.
             const uint64_t a = t.add(ActionCut), b = t.add(ActionCut), c = t.add(ActionCut);
             t.link(a, "Out", b, "In");
             t.link(b, "Out", c, "In");
             return std::pair{t.pin(c, "Out"), t.pin(a, "In")};
         },
         "would create cycle"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows share the fixture's graph, so it is emptied before the next one is built.
        g.clear();
        auto [a, b] = c.setUp(*this);
        // Counted after the set-up, which may add links itself. An unchanged count shows that
        // canConnect only asks and does not link.
        const size_t linksBefore = g.links.size();
        // Opened after the set-up, because link() calls canConnect too and its output is not part
        // of the row.
        test::LogLines log;
        const bool ok = g.canConnect(a, b);
        EXPECT_EQ(g.links.size(), linksBefore);
        if (!c.refusal) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_FALSE(ok);
            // Exactly one line means that the check stops at the first rule broken. An accepted
            // pair must log nothing.
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.last(), std::string("[DEBUG] NodeGraph: canConnect rejected - ") + c.refusal);
        }
    }
}

// Follows the type of a Merge node as links arrive: from an input, past a link that must not
// count, and from downstream.
TEST_F(Rules, MergeTypingFollowsTheOldestLink) {
    // Height first: A, B and Out become Height, "Mask" stays Mask.
    const uint64_t c = add(ActionCombine);
    link(add(ActionMountain), "Out", c, "A");
    // mergeDataType works the type out from the links, while pinType reads what refreshMergePins
    // stored on the pins. Both are checked because the second goes stale without a refresh.
    EXPECT_EQ(g.mergeDataType(*g.findNode(c)), PinHeight);
    EXPECT_EQ(pinType(c, "A"), PinHeight);
    EXPECT_EQ(pinType(c, "B"), PinHeight);
    EXPECT_EQ(pinType(c, "Out"), PinHeight);
    EXPECT_EQ(pinType(c, "Mask"), PinMask);
    EXPECT_FALSE(g.canConnect(pin(add(ActionLayerSource), "Out"), pin(c, "B")));

    // Mask first, after a link into the static "Mask" pin, which does not type the node.
    const uint64_t m = add(ActionCombine);
    link(add(ActionLayerSource), "Out", m, "Mask");
    // An empty result means unresolved, which is different from Height even though unresolved pins
    // are shown as Height after a refresh.
    EXPECT_FALSE(g.mergeDataType(*g.findNode(m)).has_value());
    // back() is the link just created, so this has to be read before another link is added.
    EXPECT_EQ(g.links.back().color, maskLinkColor());
    link(add(ActionLayerSource), "Out", m, "A");
    EXPECT_EQ(g.mergeDataType(*g.findNode(m)), PinMask);
    EXPECT_EQ(pinType(m, "B"), PinMask);
    EXPECT_EQ(pinType(m, "Out"), PinMask);
    // The resolved type now governs the output: a mask input accepts it and a height input refuses
    // it.
    EXPECT_TRUE(g.canConnect(pin(m, "Out"), pin(add(ActionMaskAdjust), "in")));
    EXPECT_FALSE(g.canConnect(pin(m, "Out"), pin(add(ActionCut), "In")));

    // A downstream link types an otherwise unlinked Merge node.
    const uint64_t d = add(ActionCombine);
    // Here the Merge is the source end, so its type comes from the refresh of the "from" node in
    // link().
    link(d, "Out", add(ActionMaskAdjust), "in");
    EXPECT_EQ(g.mergeDataType(*g.findNode(d)), PinMask);
    EXPECT_EQ(pinType(d, "A"), PinMask);
    // The link carries the mask colour although the Combine had no type of its own when the
    // connection was checked.
    EXPECT_EQ(g.links.back().color, maskLinkColor());
}

// Covers what happens to pin types when links vanish, and who has to trigger the re-typing in each
// case.
TEST_F(Rules, RetypingAfterRemoval) {
    const uint64_t src = add(ActionLayerSource);
    const uint64_t c = add(ActionCombine);
    link(src, "Out", c, "A");
    // Taken before the next link is made, since back() would then name a different one.
    const uint64_t viaLink = g.links.back().id;
    link(c, "Out", add(ActionMaskAdjust), "in");
    ASSERT_EQ(pinType(c, "A"), PinMask);

    // removeLink alone leaves the pins; the editor re-types, and the
    // remaining downstream link keeps the node Mask.
    g.removeLink(viaLink);
    EXPECT_EQ(pinType(c, "A"), PinMask);
    g.refreshMergePins(*g.findNode(c));
    EXPECT_EQ(pinType(c, "A"), PinMask);

    // removeNode re-types its Merge neighbours itself.
    const uint64_t c2 = add(ActionCombine);
    const uint64_t s2 = add(ActionLayerSource);
    link(s2, "Out", c2, "B");
    ASSERT_EQ(pinType(c2, "Out"), PinMask);
    // No refresh follows this call. B, A and Out must already have returned to Height when
    // removeNode comes back, while "Mask" keeps its fixed type.
    g.removeNode(s2);
    EXPECT_EQ(pinType(c2, "A"), PinHeight);
    EXPECT_EQ(pinType(c2, "B"), PinHeight);
    EXPECT_EQ(pinType(c2, "Out"), PinHeight);
    EXPECT_EQ(pinType(c2, "Mask"), PinMask);

    // Removing a link and re-typing falls back to Height.
    const uint64_t c3 = add(ActionCombine);
    link(add(ActionLayerSource), "Out", c3, "A");
    // With its sole link gone the node has nothing to take a type from, and the refresh puts the
    // pins back to Height.
    g.removeLink(g.links.back().id);
    g.refreshMergePins(*g.findNode(c3));
    EXPECT_EQ(pinType(c3, "A"), PinHeight);
    EXPECT_EQ(pinType(c3, "Out"), PinHeight);
}

// Static mask pins need both the Merge category and a registered node object that names them. The
// last case has the category without the object and must give an empty set.
TEST_F(Rules, StaticMaskPinsOnlyForMergeNodes) {
    EXPECT_EQ(staticMaskPins(*g.findNode(add(ActionCombine))), (std::set<std::string>{"Mask"}));
    EXPECT_TRUE(staticMaskPins(*g.findNode(add(ActionCut))).empty());
    GraphNode orphan;
    orphan.category = CategoryMerge;
    orphan.typeId = 4711;  // no registered object
    EXPECT_TRUE(staticMaskPins(orphan).empty());
}

// Asks about reachability alone. Pin types and occupied inputs play no part here, which is why a
// Height output may be tried against a "Mask" pin.
TEST_F(Rules, CycleSearchFollowsLinks) {
    const uint64_t a = add(ActionCut), b = add(ActionCut), c = add(ActionCut), d = add(ActionCut);
    link(a, "Out", b, "In");
    link(b, "Out", c, "In");
    EXPECT_TRUE(g.wouldCreateCycle(pin(c, "Out"), pin(a, "In")));
    // The search goes by node, not by pin: a already leads to b, so entering a through any input
    // closes the loop.
    EXPECT_TRUE(g.wouldCreateCycle(pin(b, "Out"), pin(a, "Mask")));
    EXPECT_FALSE(g.wouldCreateCycle(pin(c, "Out"), pin(d, "In")));
    // The new link runs in the same direction as a -> b -> c, so it adds a second path from a to c
    // and no way back.
    EXPECT_FALSE(g.wouldCreateCycle(pin(a, "Out"), pin(c, "Mask")));  // a diamond, not a cycle
    // An unknown pin id counts as no cycle; reporting the missing pin is left to canConnect.
    EXPECT_FALSE(g.wouldCreateCycle(9999, pin(a, "In")));
}

}  // namespace
}  // namespace orvane
