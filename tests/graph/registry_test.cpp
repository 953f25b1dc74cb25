/*
 * Exercises the node registry and the catalogue helpers that read from it, using fake nodes in
 * place of real ones. The registry is reached through a shared instance(), so the tests that need
 * the catalogue register the fakes first, and a type added by one test can still be present in the
 * next. Replacement is checked by counting live objects, filtering by comparing listings with
 * hand-written id sets, and colours by a plain table that needs no registration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fake_nodes.h"
#include "graph/node_registry.h"

namespace orvane {
namespace {

using test::FakeNode;
using test::FakeNodeSpec;

// Counts its own live objects, so a test can see whether the registry destroyed the node it
// replaced. Constructor and destructor must stay paired on the counter, otherwise the checks for
// exactly one survivor lose their meaning.
class CountedNode : public FakeNode {
public:
    explicit CountedNode(FakeNodeSpec s) : FakeNode(std::move(s)) { ++alive; }
    ~CountedNode() override { --alive; }
    static inline int alive = 0;
};

TEST(Registry, ReRegistrationReplacesEveryObject) {
    test::registerCatalogueFakes();
    NodeRegistry& reg = NodeRegistry::instance();
    const size_t count = test::catalogueFakes().size();
    ASSERT_EQ(reg.registeredTypes().size(), count);
    INode* firstCut = reg.find(ActionCut);
    ASSERT_NE(firstCut, nullptr);

    test::registerCatalogueFakes();
    EXPECT_EQ(reg.registeredTypes().size(), count);
    EXPECT_NE(reg.find(ActionCut), nullptr);
    // A set drops duplicates, so equal sizes show that no id is listed twice after the second
    // registration.
    std::set<int> ids;
    for (int id : reg.registeredTypes()) ids.insert(id);
    EXPECT_EQ(ids.size(), count);

    // A replaced object is destroyed once the new one holds its place.
    reg.registerNode(std::make_unique<CountedNode>(FakeNodeSpec{9001, "Counted"}));
    EXPECT_EQ(CountedNode::alive, 1);
    INode* first = reg.find(9001);
    reg.registerNode(std::make_unique<CountedNode>(FakeNodeSpec{9001, "Counted again"}));
    // The new node is built before registerNode runs, so two objects exist for a moment; a count
    // of 1 afterwards means the old one is gone. That overlap also makes the address comparison
    // below sound, since the new object cannot reuse the old address. The old pointer is compared,
    // not dereferenced.
    EXPECT_EQ(CountedNode::alive, 1);
    EXPECT_NE(reg.find(9001), first);
    EXPECT_EQ(reg.find(9001)->displayName(), "Counted again");
    EXPECT_EQ(nodeDisplayName(ActionNoise), "Noise");
    EXPECT_EQ(nodeDefaultParams(ActionNoise), (ParamMap{{"Noise Type", 0.0f}, {"Scale", 2.0f}}));
}

TEST(Registry, CreatableTypesFilters) {
    test::registerCatalogueFakes();
    struct Case {
        const char* what;
        bool standalone;
        std::optional<int> dataType;
        std::set<int> expected;
    };
    // The sets ignore listing order. Standalone removes 400 and 500 from the first row, and the
    // mask rows lose 500 the same way.
    const Case cases[] = {
        {"connected, all", false, std::nullopt, {1, 3, 2, 200, 300, 304, 10, 400, 500}},
        {"standalone drops layer source and export", true, std::nullopt, {1, 3, 2, 200, 300, 304, 10}},
        {"mask inputs", false, PinMask, {3, 2, 200, 304, 500}},
        {"mask inputs, standalone", true, PinMask, {3, 2, 200, 304}},
        {"height inputs", false, PinHeight, {3, 2, 200, 300, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<int> got;
        for (const NodeTypeDesc& d : NodeRegistry::instance().creatableTypes(c.standalone, c.dataType)) {
            if (d.typeId > 1000) continue;  // test-only types of other cases
            // insert reports false for an id already seen, which catches duplicates that the set
            // comparison below would hide.
            EXPECT_TRUE(got.insert(d.typeId).second) << "listed twice: " << d.typeId;
            EXPECT_EQ(d.name, nodeDisplayName(d.typeId));
            EXPECT_EQ(d.category, nodeCategory(d.typeId));
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(Catalogue, CategoryColoursAndHeadings) {
    struct Row {
        int category;
        int r, g, b;
        const char* heading;
    };
    // Categories 7 and -1 have no entry of their own and must fall back to grey and "OTHER" on
    // both sides of the range.
    const Row rows[] = {{0, 76, 175, 80, "SOURCES"}, {1, 66, 133, 244, "MODIFIERS"}, {2, 255, 152, 0, "MERGE"},
                        {3, 200, 200, 200, "MASK"},  {4, 229, 57, 53, "EXPORT"},     {7, 128, 128, 128, "OTHER"},
                        {-1, 128, 128, 128, "OTHER"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.category);
        const glm::vec4 c = categoryColor(row.category);
        EXPECT_FLOAT_EQ(c.r, row.r / 255.0f);
        EXPECT_FLOAT_EQ(c.g, row.g / 255.0f);
        EXPECT_FLOAT_EQ(c.b, row.b / 255.0f);
        EXPECT_FLOAT_EQ(c.a, 1.0f);
        EXPECT_STREQ(categoryHeading(row.category), row.heading);
    }
}

}  // namespace
}  // namespace orvane
