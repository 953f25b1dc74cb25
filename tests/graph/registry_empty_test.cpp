// The registry before the first executor initialisation: only the built-in
// "Input" row answers. Its own binary, since registration is process-wide
// and cannot be undone.
#include <gtest/gtest.h>

#include "fake_nodes.h"
#include "graph/node_graph.h"
#include "graph/node_registry.h"

namespace orvane {
namespace {

// Has to run ahead of the other test here, which fills the same process-wide registry. gtest keeps
// definition order within a suite unless shuffling is on, so keep this one first.
TEST(RegistryBeforeRegistration, OnlyTheBuiltInInputRowAnswers) {
    NodeRegistry& reg = NodeRegistry::instance();
    // Id 9 is in the list on purpose: the built-in row is not a registered object, so find() gives
    // null for it while the free functions below still answer.
    for (int id : {1, 2, 9, 200, 600}) EXPECT_EQ(reg.find(id), nullptr) << id;
    EXPECT_TRUE(reg.registeredTypes().empty());
    EXPECT_TRUE(reg.creatableTypes(true).empty());
    EXPECT_TRUE(reg.creatableTypes(false, PinMask).empty());

    EXPECT_EQ(nodeDisplayName(9), "Input");
    EXPECT_EQ(nodeCategory(9), CategorySources);
    // Four entries against the five descriptors below: "File" has no default value here, and
    // comparing whole maps would catch an extra key.
    const ParamMap defaults{{"Source", 0.0f}, {"Size X", 1024.0f}, {"Size Z", 1024.0f}, {"Height Scale", 1.0f}};
    EXPECT_EQ(nodeDefaultParams(9), defaults);
    auto pins = nodePinDescs(9);
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].kind, PinOutput);
    EXPECT_EQ(pins[0].dataType, PinHeight);
    EXPECT_EQ(pins[0].name, "Terrain");

    struct Row {
        const char* key;
        int kind;
        float def, lo, hi, step;
    };
    const Row rows[] = {{"Source", ParamChoice, 0, 0, 0, 0},
                        {"File", ParamFile, 0, 0, 0, 0},
                        {"Size X", ParamInt, 1024, 1, 16384, 1},
                        {"Size Z", ParamInt, 1024, 1, 16384, 1},
                        {"Height Scale", ParamFloat, 1, 0.001f, 2000, 0.1f}};
    auto descs = nodeParamDescs(9);
    // Stops the test on a count mismatch, because the loop and the descs[0] and descs[1] checks
    // index without bounds checks.
    ASSERT_EQ(descs.size(), std::size(rows));
    for (size_t i = 0; i < descs.size(); ++i) {
        SCOPED_TRACE(rows[i].key);
        EXPECT_EQ(descs[i].key, rows[i].key);
        EXPECT_EQ(descs[i].label, rows[i].key);
        EXPECT_EQ(descs[i].kind, rows[i].kind);
        EXPECT_FLOAT_EQ(descs[i].defaultValue, rows[i].def);
        EXPECT_FLOAT_EQ(descs[i].minValue, rows[i].lo);
        EXPECT_FLOAT_EQ(descs[i].maxValue, rows[i].hi);
        EXPECT_FLOAT_EQ(descs[i].step, rows[i].step);
        EXPECT_TRUE(descs[i].group.empty());
        EXPECT_TRUE(descs[i].optionSource.empty());
    }
    EXPECT_EQ(descs[0].options, (std::vector<std::string>{"WorldPainter", "Heightmap"}));
    EXPECT_EQ(descs[1].fileFilter, "png");

    // Id 7 has no row at all, so lookups fall back to a placeholder name and empty lists.
    EXPECT_EQ(nodeDisplayName(7), "Unknown");
    EXPECT_TRUE(nodePinDescs(7).empty());
    EXPECT_TRUE(nodeParamDescs(7).empty());
    EXPECT_TRUE(nodeDefaultParams(7).empty());
}

TEST(RegistryBeforeRegistration, StartUpInputNodeKeepsItsValuesAfterRegistration) {
    NodeGraph graph;
    // The first node in a fresh graph gets id 1, which the last check uses to find it again.
    GraphNode* input = graph.createNode(9, {200.0f, 100.0f});
    EXPECT_EQ(input->name, "Input");
    EXPECT_EQ(input->category, CategorySources);
    EXPECT_EQ(input->color, categoryColor(CategorySources));
    ASSERT_EQ(input->outputs.size(), 1u);
    EXPECT_EQ(input->outputs[0].name, "Terrain");
    EXPECT_FLOAT_EQ(input->params.at("Size X"), 1024.0f);

    // An id with no row still yields a node, filed under Modifiers with no pins or params.
    GraphNode* unknown = graph.createNode(7, {0.0f, 0.0f});
    EXPECT_EQ(unknown->name, "Unknown");
    EXPECT_EQ(unknown->category, CategoryModifiers);
    EXPECT_TRUE(unknown->inputs.empty() && unknown->outputs.empty() && unknown->params.empty());

    // From here on the fake registered for 9 takes over from the built-in row, so its defaults
    // shrink from four entries to one.
    test::registerCatalogueFakes();
    // Lookups now come from the registered object (the fake's own values).
    EXPECT_EQ(nodeDefaultParams(9), (ParamMap{{"Source", 0.0f}}));
    // Nothing is merged in from the built-in row: its five descriptors are gone too.
    EXPECT_TRUE(nodeParamDescs(9).empty());
    EXPECT_EQ(nodeDisplayName(7), "Unknown");
    EXPECT_TRUE(nodePinDescs(7).empty());
    // The node made before registration keeps what it got.
    EXPECT_FLOAT_EQ(graph.findNode(1)->params.at("Size X"), 1024.0f);
}

}  // namespace
}  // namespace orvane
