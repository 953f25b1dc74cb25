/*
 * Registers configurable fake node types in the shared NodeRegistry so that interface code can be
 * tested against known parameters. registerFakeNodes() builds the parameter descriptions with
 * desc() and hands them to FakeNode, which derives its default values from them and computes
 * nothing. It has to run before a test looks up one of these types.
 */
#pragma once
// Node types registered by the interface tests: one declaration of every
// parameter kind, a Heightmap-like type and a layer source.
#include <memory>
#include <string>
#include <vector>

#include "graph/inode.h"
#include "graph/node_registry.h"

namespace orvane::test {

inline constexpr int kFakeParamsType = 9001;
inline constexpr int kFakeCurveType = 9002;

class FakeNode : public INode {
public:
    FakeNode(int type, std::string name, int category, std::vector<ParamDesc> descs)
        : type_(type), name_(std::move(name)), category_(category), descs_(std::move(descs)) {}
    std::string displayName() const override { return name_; }
    int typeId() const override { return type_; }
    int category() const override { return category_; }
    // The pins are the same for every instance, whatever its category, so even the "Layer" source
    // has a height input and "Layer Export" a height output.
    std::vector<PinDesc> pins() const override {
        return {{PinInput, PinHeight, "In"}, {PinOutput, PinHeight, "Out"}};
    }
    std::vector<ParamDesc> paramDescs() const override { return descs_; }
    // Defaults come straight from the descriptions, so the two cannot disagree. If two
    // descriptions shared a key, the later one would win.
    ParamMap defaultParams() const override {
        ParamMap m;
        for (const ParamDesc& d : descs_) m[d.key] = d.defaultValue;
        return m;
    }
    // Hands back the output it was given without drawing into it.
    unsigned compute(ComputeContext&, const NodeInputs&, unsigned out) override { return out; }
    int outputType() const override { return PinHeight; }
    // "Secret" is hidden while "Flag" is ticked.
    std::vector<std::string> hiddenParams(const ParamMap& p) const override {
        // A map without "Flag" counts as unticked, so "Secret" stays visible; any nonzero value
        // hides it.
        auto it = p.find("Flag");
        if (it != p.end() && it->second != 0.0f) return {"Secret"};
        return {};
    }

private:
    int type_;
    std::string name_;
    int category_;
    std::vector<ParamDesc> descs_;
};

// The key doubles as the label. Arguments left out stay 0, so choice, curve and file parameters
// carry no range.
inline ParamDesc desc(const std::string& key, int kind, float def = 0, float mn = 0, float mx = 0, float step = 0) {
    ParamDesc d;
    d.key = d.label = key;
    d.kind = kind;
    d.defaultValue = def;
    d.minValue = mn;
    d.maxValue = mx;
    d.step = step;
    return d;
}

inline void registerFakeNodes() {
    std::vector<ParamDesc> all;
    all.push_back(desc("Count", ParamInt, 5, 0, 10, 1));
    all.push_back(desc("Strength", ParamFloat, 0.5f, 0, 1, 0.01f));
    // Minimum and maximum are both 0 here, unlike the other float parameters, which have a real
    // range.
    all.push_back(desc("Free", ParamFloat, 2, 0, 0, 0.1f));
    // "Mode" lists its options inline, while the next three choices leave the list empty and name
    // a source for it.
    ParamDesc mode = desc("Mode", ParamChoice, 1);
    mode.options = {"Alpha", "Beta", "Gamma"};
    all.push_back(mode);
    ParamDesc layer = desc("Layer", ParamChoice, 0);
    layer.optionSource = "wp_layers";
    all.push_back(layer);
    ParamDesc terrain = desc("Terrain Type", ParamChoice, 0);
    terrain.optionSource = "wp_terrains";
    all.push_back(terrain);
    ParamDesc color = desc("Color", ParamChoice, 0);
    color.optionSource = "wp_annotation_colors";
    all.push_back(color);
    all.push_back(desc("Flag", ParamBool, 0));
    // hiddenParams() looks for these exact keys, so renaming "Flag" or "Secret" here means
    // changing it there too. "Flag" defaults to 0, so "Secret" starts out visible.
    all.push_back(desc("Secret", ParamFloat, 7, 0, 10, 1));
    ParamDesc later = desc("Later", ParamFloat, 3, 0, 10, 1);
    // The one parameter here that is given a group.
    later.group = "Advanced";
    all.push_back(later);

    NodeRegistry& r = NodeRegistry::instance();
    // The list is passed by copy, so the node owns its descriptions and nothing refers to this
    // local after the function returns.
    r.registerNode(std::make_unique<FakeNode>(kFakeParamsType, "Fake Params", CategoryModifiers, all));
    r.registerNode(std::make_unique<FakeNode>(kFakeCurveType, "Fake Curve", CategoryMask,
                                              std::vector<ParamDesc>{desc("Curve", ParamCurve)}));
    ParamDesc file = desc("File", ParamFile);
    file.fileFilter = "png";
    r.registerNode(std::make_unique<FakeNode>(
        ActionHeightmap, "Heightmap", CategoryModifiers,
        std::vector<ParamDesc>{file, desc("Size X", ParamInt, 256, 1, 512, 1), desc("Size Y", ParamInt, 256, 1, 512, 1)}));
    r.registerNode(std::make_unique<FakeNode>(ActionLayerSource, "Layer", CategorySources,
                                              std::vector<ParamDesc>{desc("Opacity", ParamFloat, 1, 0, 1, 0.01f)}));
    r.registerNode(std::make_unique<FakeNode>(ActionLayerExport, "Layer Export", CategoryExport,
                                              std::vector<ParamDesc>{desc("Threshold", ParamFloat, 0.5f, 0, 1, 0.01f)}));
}

}  // namespace orvane::test
