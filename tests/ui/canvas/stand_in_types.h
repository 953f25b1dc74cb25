/*
 * Fills the shared NodeRegistry with a small fixed set of node types, so code that takes its types
 * from the registry has something to work on. StandInType answers the INode queries from values
 * given at construction, and registerStandInTypes() builds each instance from the pin constants.
 * It has to run before anything looks these types up.
 */
#pragma once
// Stand-ins for the terrain node types: the names, categories and pins the
// canvas needs, without any GPU work.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graph/inode.h"
#include "graph/node_registry.h"

namespace orvane::test {

class StandInType final : public INode {
public:
    // The one userType flag decides both Add menu visibility and deletability; "Input" is the type
    // below that passes false, so it is neither offered nor deletable.
    StandInType(int id, std::string name, int category, std::vector<PinDesc> pins, bool userType = true)
        : id_(id), name_(std::move(name)), category_(category), pins_(std::move(pins)), userType_(userType) {}
    std::string displayName() const override { return name_; }
    int typeId() const override { return id_; }
    int category() const override { return category_; }
    std::vector<PinDesc> pins() const override { return pins_; }
    std::vector<ParamDesc> paramDescs() const override { return {}; }
    // Each type carries a "Strength" value although paramDescs() is empty, so a node has a
    // parameter value with no description to go with it.
    ParamMap defaultParams() const override { return {{"Strength", 0.5f}}; }
    unsigned compute(ComputeContext&, const NodeInputs&, unsigned out) override { return out; }
    // The first output pin in list order decides the type: "Slope" skips its height input and
    // gives PinMask. A type without outputs, such as "Layer Export", falls through to PinHeight.
    int outputType() const override {
        for (const PinDesc& p : pins_)
            if (p.kind == PinOutput) return p.dataType;
        return PinHeight;
    }
    bool showInAddMenu() const override { return userType_; }
    bool isDeletable() const override { return userType_; }

private:
    int id_;
    std::string name_;
    int category_;
    std::vector<PinDesc> pins_;
    bool userType_;
};

// The pins are copied into each type's own vector. kMaskIn and kMaskOut share the label "Mask", so
// the label alone does not tell input from output.
inline const PinDesc kInH{PinInput, PinHeight, "In"};
inline const PinDesc kMaskIn{PinInput, PinMask, "Mask"};
inline const PinDesc kOutH{PinOutput, PinHeight, "Out"};
inline const PinDesc kTerrain{PinOutput, PinHeight, "Terrain"};
inline const PinDesc kMaskOut{PinOutput, PinMask, "Mask"};

inline void registerStandInTypes() {
    auto& r = NodeRegistry::instance();
    r.registerNode(std::make_unique<StandInType>(ActionInput, "Input", CategorySources,
                                                 std::vector<PinDesc>{kTerrain}, false));
    r.registerNode(std::make_unique<StandInType>(ActionMountain, "Mountain", CategorySources,
                                                 std::vector<PinDesc>{kTerrain}));
    r.registerNode(std::make_unique<StandInType>(ActionCut, "Cut", CategoryModifiers,
                                                 std::vector<PinDesc>{kInH, kMaskIn, kOutH}));
    r.registerNode(std::make_unique<StandInType>(ActionThermalErosion, "Thermal Erosion", CategoryModifiers,
                                                 std::vector<PinDesc>{kInH, kMaskIn, kOutH}));
    r.registerNode(std::make_unique<StandInType>(
        ActionCombine, "Combine", CategoryMerge,
        std::vector<PinDesc>{{PinInput, PinHeight, "A"}, {PinInput, PinHeight, "B"}, kMaskIn, kOutH}));
    r.registerNode(std::make_unique<StandInType>(ActionMaskSlope, "Slope", CategoryMask,
                                                 std::vector<PinDesc>{kInH, kMaskOut}));
    r.registerNode(std::make_unique<StandInType>(ActionMaskAdjust, "Adjust", CategoryMask,
                                                 std::vector<PinDesc>{{PinInput, PinMask, "in"}, kMaskOut}));
    r.registerNode(std::make_unique<StandInType>(ActionLayerExport, "Layer Export", CategoryExport,
                                                 std::vector<PinDesc>{kMaskIn}));
}

}  // namespace orvane::test
