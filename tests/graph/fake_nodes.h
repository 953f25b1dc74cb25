/*
 * Supplies graph tests with nodes whose answers come from plain data. catalogueFakes() lists the
 * specs, and registerCatalogueFakes() wraps each in a factory, installs the factories and then
 * calls registerNodeTypes(). Every node a factory makes owns its own copy of the spec, so nodes
 * share no state. Tests address pins by position, so the pin order in the catalogue is part of
 * what they rely on.
 */
#pragma once
// Test-only node types that stand in for the real classes: the graph core
// reaches types only through INode, so a fake with the same id, category and
// pins exercises exactly the same code paths.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graph/log_lines.h"
#include "graph/inode.h"
#include "graph/node_registry.h"

namespace orvane::test {

struct FakeNodeSpec {
    // The defaulted arguments let a catalogue row stop early: Cut ends after its parameter
    // defaults, so it has no descriptors, outputs PinHeight and shows in the add menu.
    FakeNodeSpec(int id, std::string n, int cat = CategoryModifiers, std::vector<PinDesc> p = {}, ParamMap d = {},
                 std::vector<ParamDesc> pd = {}, int outType = PinHeight, bool addMenu = true)
        : typeId(id), name(std::move(n)), category(cat), pins(std::move(p)), defaults(std::move(d)),
          descs(std::move(pd)), outputType(outType), inAddMenu(addMenu) {}
    int typeId = 0;
    std::string name;
    int category = CategoryModifiers;
    std::vector<PinDesc> pins;
    ParamMap defaults;
    std::vector<ParamDesc> descs;
    int outputType = PinHeight;
    bool inAddMenu = true;
};

class FakeNode : public INode {
public:
    explicit FakeNode(FakeNodeSpec spec) : spec_(std::move(spec)) {}
    std::string displayName() const override { return spec_.name; }
    int typeId() const override { return spec_.typeId; }
    int category() const override { return spec_.category; }
    std::vector<PinDesc> pins() const override { return spec_.pins; }
    std::vector<ParamDesc> paramDescs() const override { return spec_.descs; }
    ParamMap defaultParams() const override { return spec_.defaults; }
    // Ignores the context and inputs and does no work beyond counting the call. With returnTexture
    // 77 and outputTex 5 it returns 77; with returnTexture 0 it returns 5.
    unsigned compute(ComputeContext&, const NodeInputs&, unsigned outputTex) override {
        ++computeCalls;
        return returnTexture ? returnTexture : outputTex;
    }
    int outputType() const override { return spec_.outputType; }
    bool showInAddMenu() const override { return spec_.inAddMenu; }
    // Derived from the type id, not from a spec field: a fake is deletable unless its id is
    // ActionInput.
    bool isDeletable() const override { return spec_.typeId != ActionInput; }

    int computeCalls = 0;
    unsigned returnTexture = 0;

private:
    FakeNodeSpec spec_;
};

inline PinDesc in(const char* name, int type = PinHeight) { return {PinInput, type, name}; }
inline PinDesc out(const char* name, int type = PinHeight) { return {PinOutput, type, name}; }

// Sets no default value; the points a new node starts with come from createNode.
inline ParamDesc curveDesc(const char* key) {
    ParamDesc d;
    d.key = d.label = key;
    d.kind = ParamCurve;
    return d;
}
// The default here is separate from the spec's defaults map, and the two may differ in which keys
// they hold.
inline ParamDesc floatDesc(const char* key, float def) {
    ParamDesc d;
    d.key = d.label = key;
    d.kind = ParamFloat;
    d.defaultValue = def;
    return d;
}

// The catalogue shapes the graph tests need, under the real type ids.
inline std::vector<FakeNodeSpec> catalogueFakes() {
    // ReMap declares Steps with default 10 but leaves it out of its defaults map;
    // CreateNodeFillsTheRecordAndLogs needs that gap. Mask rows name PinMask twice, once on the
    // pin and once as the output type, since neither is derived from the other.
    return {
        {ActionMountain, "Mountain", CategorySources, {out("Out")}, {{"Scale", 1.0f}}, {floatDesc("Scale", 1.0f)}},
        {ActionInput, "Input", CategorySources, {out("Terrain")}, {{"Source", 0.0f}}, {}, PinHeight, false},
        {ActionCut, "Cut", CategoryModifiers, {in("In"), in("Mask", PinMask), out("Out")}, {{"Height", 100.0f}}},
        {ActionNoise, "Noise", CategoryModifiers, {in("In"), in("Mask", PinMask), out("Out")},
         {{"Noise Type", 0.0f}, {"Scale", 2.0f}}},
        {ActionCombine, "Combine", CategoryMerge, {in("A"), in("B"), in("Mask", PinMask), out("Out")},
         {{"Mode", 0.0f}}},
        {ActionMaskSlope, "Slope", CategoryMask, {in("In"), out("Out", PinMask)}, {}, {}, PinMask},
        {ActionMaskAdjust, "Adjust", CategoryMask, {in("in", PinMask), out("Out", PinMask)}, {}, {}, PinMask},
        {ActionReMap, "ReMap", CategoryModifiers, {in("In"), out("Out")}, {{"Gain", 1.0f}},
         {curveDesc("Curve"), floatDesc("Gain", 1.0f), curveDesc("Shape"), floatDesc("Steps", 10.0f)}},
        {ActionLayerSource, "Layer", CategorySources, {out("Out", PinMask)}, {}, {}, PinMask},
        {ActionLayerExport, "Layer", CategoryExport, {in("In", PinMask)}, {}, {}, PinMask},
    };
}

inline void registerCatalogueFakes() {
    std::vector<NodeFactory> factories;
    for (const FakeNodeSpec& spec : catalogueFakes())
        factories.push_back([spec] { return std::make_unique<FakeNode>(spec); });
    setNodeTypeFactories(std::move(factories));
    registerNodeTypes();
}

}  // namespace orvane::test
