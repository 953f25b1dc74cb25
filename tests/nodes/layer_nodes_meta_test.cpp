// The layer nodes' declarations and their shared hidden-parameter rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nodes/layer_nodes.h"

namespace orvane {
namespace {

TEST(LayerNodes, ColourIsShownOnlyForAnnotations) {
    const LayerSourceNode source;
    const LayerExportNode exporter;
    const std::vector<std::string> colour{"Color"}, none;
    struct Case {
        ParamMap params;
        std::vector<std::string> want;
    };
    // The test is "equal to zero", with no truncation: -0.0 equals zero and hides the colour, 0.25
    // does not. NaN compares unequal to zero, so it shows the colour as well.
    const Case cases[] = {
        {{}, colour},
        {{{"_isAnnotations", 0.0f}}, colour},
        {{{"_isAnnotations", -0.0f}}, colour},
        {{{"_isAnnotations", 1.0f}}, none},
        {{{"_isAnnotations", 0.25f}}, none},
        {{{"_isAnnotations", std::nanf("")}}, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(source.hiddenParams(c.params), c.want);
        EXPECT_EQ(exporter.hiddenParams(c.params), c.want);
    }
}

TEST(LayerNodes, Declarations) {
    const LayerSourceNode source;
    const LayerExportNode exporter;
    EXPECT_EQ(source.displayName(), "Layer");
    EXPECT_EQ(exporter.displayName(), "Layer");
    EXPECT_EQ(source.category(), CategorySources);
    EXPECT_EQ(exporter.category(), CategoryExport);
    EXPECT_EQ(source.outputType(), PinMask);
    EXPECT_EQ(exporter.outputType(), PinMask);

    const auto sp = source.pins();
    // Stops the test here if the count is wrong, since sp[0] would then read past the end.
    ASSERT_EQ(sp.size(), 1u);
    EXPECT_EQ(sp[0].kind, PinOutput);
    EXPECT_EQ(sp[0].dataType, PinMask);
    EXPECT_EQ(sp[0].name, "Mask");
    const auto ep = exporter.pins();
    ASSERT_EQ(ep.size(), 1u);
    EXPECT_EQ(ep[0].kind, PinInput);
    EXPECT_EQ(ep[0].dataType, PinMask);

    const auto sd = source.paramDescs();
    ASSERT_EQ(sd.size(), 2u);
    // The descriptions are checked by position, so their order is fixed too: the layer list first,
    // then the annotation colours.
    EXPECT_EQ(sd[0].optionSource, "wp_layers");
    EXPECT_EQ(sd[1].optionSource, "wp_annotation_colors");
    const auto ed = exporter.paramDescs();
    ASSERT_EQ(ed.size(), 3u);
    EXPECT_EQ(ed[2].key, "Threshold");
    EXPECT_FLOAT_EQ(ed[2].defaultValue, 0.5f);
    // Whole maps are compared, so an extra default fails as well. Internal keys such as
    // "_layerMaxValue" and "_isAnnotations" must therefore stay out of the defaults.
    EXPECT_EQ(source.defaultParams(), (ParamMap{{"Layer", 0}, {"Color", 0}}));
    EXPECT_EQ(exporter.defaultParams(), (ParamMap{{"Layer", 0}, {"Color", 0}, {"Threshold", 0.5f}}));
}

}  // namespace
}  // namespace orvane
