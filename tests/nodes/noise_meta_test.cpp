// Noise node declarations, hidden parameters and uniform values: no GL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "compute/texture_pool.h"
#include "nodes/noise_node.h"

namespace orvane {
namespace {

using Keys = std::vector<std::string>;

// The declared values are pinned here as literals, so renaming a key or moving a pin fails this
// test even when the node still works.
TEST(NoiseMeta, Declarations) {
    const NoiseNode n;
    EXPECT_EQ(n.displayName(), "Noise");
    EXPECT_EQ(n.typeId(), 2);
    EXPECT_EQ(n.category(), CategoryModifiers);
    EXPECT_EQ(n.outputType(), PinHeight);
    const auto pins = n.pins();
    // A wrong count stops the test here, because the loop below indexes both arrays by pin number.
    // Two pins are called "Mask", one input and one output, so kind is compared as well as name.
    ASSERT_EQ(pins.size(), 5u);
    const struct {
        int kind, type;
        const char* name;
    } wantPins[] = {{PinInput, PinHeight, "In"},
                    {PinInput, PinHeight, "Warp"},
                    {PinInput, PinMask, "Mask"},
                    {PinOutput, PinHeight, "Out"},
                    {PinOutput, PinMask, "Mask"}};
    for (size_t i = 0; i < pins.size(); ++i) {
        EXPECT_EQ(pins[i].kind, wantPins[i].kind) << i;
        EXPECT_EQ(pins[i].dataType, wantPins[i].type) << i;
        EXPECT_EQ(pins[i].name, wantPins[i].name) << i;
    }

    const auto descs = n.paramDescs();
    const Keys keys = {"Noise Type", "Seed", "Octaves", "Persistence", "Lacunarity", "Scale", "Offset", "Gain",
                       "Phasor Frequency", "Phasor Orientation", "Phasor Bandwidth", "Gabor Bandwidth",
                       "Gabor Orientation", "Gabor Frequency", "Gabor Impulses", "Gabor Anisotropy",
                       "Voronoi Subtype", "Jitter", "Slope Filter", "Filter Strength", "Height Min", "Height Max",
                       "Height Curve"};
    // The fixed indices below (0, 5, 14, 16, 18 to 20, 22) rely on this size and on the key order:
    // descs[5] is Scale, descs[18] is Slope Filter and descs[22] is the curve.
    ASSERT_EQ(descs.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(descs[i].key, keys[i]);
    EXPECT_EQ(descs[0].label, "Type");
    EXPECT_EQ(descs[0].options, (Keys{"Perlin", "Simplex", "Phasor", "Ridged", "Billow", "Gabor", "Voronoi"}));
    EXPECT_EQ(descs[16].options, (Keys{"F1", "F2", "F2-F1", "Cell", "Edge"}));
    EXPECT_EQ(descs[18].label, "Type");
    EXPECT_EQ(descs[18].group, "Slope Filter");
    EXPECT_EQ(descs[18].options, (Keys{"None", "1 / (1 + x)", "exp(-x^2)", "smoothstep(x)"}));
    EXPECT_EQ(descs[19].label, "Strength");
    EXPECT_EQ(descs[20].label, "Min Height");
    EXPECT_EQ(descs[22].kind, ParamCurve);
    EXPECT_EQ(descs[22].group, "Height Mapping");
    EXPECT_FLOAT_EQ(descs[5].defaultValue, 1000.0f);
    EXPECT_FLOAT_EQ(descs[5].maxValue, 20000.0f);
    EXPECT_EQ(descs[14].kind, ParamInt);
    EXPECT_FLOAT_EQ(descs[14].maxValue, 64.0f);

    // Every float key with its declared default, except Scale (500); the
    // curve is not part of the map.
    const ParamMap defaults = n.defaultParams();
    // 23 descriptors less the one curve leave 22 float entries.
    EXPECT_EQ(defaults.size(), 22u);
    EXPECT_EQ(defaults.count("Height Curve"), 0u);
    for (const ParamDesc& d : descs) {
        if (d.kind == ParamCurve) continue;
        ASSERT_EQ(defaults.count(d.key), 1u) << d.key;
        EXPECT_FLOAT_EQ(defaults.at(d.key), d.key == "Scale" ? 500.0f : d.defaultValue) << d.key;
    }
}

// The expected lists are compared as vectors, so the order of the hidden keys matters as well as
// the set: Ridged, Phasor, Gabor, Voronoi, then Filter Strength.
TEST(NoiseMeta, HiddenParametersFollowTypeAndFilter) {
    const NoiseNode n;
    const Keys ridged = {"Offset", "Gain"};
    const Keys phasor = {"Phasor Frequency", "Phasor Orientation", "Phasor Bandwidth"};
    const Keys gabor = {"Gabor Bandwidth", "Gabor Orientation", "Gabor Frequency", "Gabor Impulses",
                        "Gabor Anisotropy"};
    const Keys voronoi = {"Voronoi Subtype", "Jitter"};
    auto join = [](std::initializer_list<Keys> parts) {
        Keys all;
        for (const Keys& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        ParamMap params;
        Keys want;
    };
    // Values are truncated before they choose: 2.7 acts as type 2 and shows the Phasor keys, and a
    // filter of 0.9 acts as None and hides Filter Strength. An empty map gives the list for a type
    // without keys of its own and no filter.
    const Case cases[] = {
        {{}, join({ridged, phasor, gabor, voronoi, {"Filter Strength"}})},
        {{{"Noise Type", 3}, {"Slope Filter", 0}}, join({phasor, gabor, voronoi, {"Filter Strength"}})},
        {{{"Noise Type", 2.7f}, {"Slope Filter", 1}}, join({ridged, gabor, voronoi})},
        {{{"Noise Type", 5}, {"Slope Filter", 0.9f}}, join({ridged, phasor, voronoi, {"Filter Strength"}})},
        {{{"Noise Type", 6}, {"Slope Filter", 3}}, join({ridged, phasor, gabor})},
        {{{"Noise Type", 1}, {"Slope Filter", 2}}, join({ridged, phasor, gabor, voronoi})},
    };
    for (const Case& c : cases) EXPECT_EQ(n.hiddenParams(c.params), c.want);
}

TEST(NoiseMeta, UniformValuesFallbacksAndClamps) {
    struct Radius {
        float bandwidth;
        int phasor, gabor;
    };
    // The two radii move in opposite directions: a larger bandwidth needs fewer Phasor cells but
    // more Gabor cells. Both stay within 1 to 8, and zero, negative and NaN bandwidths end at 8
    // for Phasor and 1 for Gabor.
    for (const Radius& r : {Radius{1, 3, 3}, Radius{10, 1, 8}, Radius{0.1f, 8, 1}, Radius{0, 8, 1},
                            Radius{-4, 8, 1}, Radius{1e30f, 1, 8}, Radius{std::nanf(""), 8, 1}}) {
        EXPECT_EQ(phasorRadiusFor(r.bandwidth), r.phasor) << r.bandwidth;
        EXPECT_EQ(gaborRadiusFor(r.bandwidth), r.gabor) << r.bandwidth;
    }

    // No keys at all: the compute fallbacks (Scale 1000, not 500).
    const NoiseUniforms none = NoiseUniforms::fromParams(nullptr);
    EXPECT_FLOAT_EQ(none.scale, 1000.0f);
    // The strength is stored already multiplied by the scale, so 500 here is 0.5 times the
    // fallback scale of 1000.
    EXPECT_FLOAT_EQ(none.filterStrength, 500.0f);
    EXPECT_EQ(none.seed, 12345u);
    EXPECT_EQ(none.octaves, 8);
    EXPECT_EQ(none.gaborImpulses, 16);
    EXPECT_EQ(none.phasorRadius, 3);

    // One map covers several conversions: counts are clamped at either end (40 octaves to 16, 0
    // impulses to 1) and selectors are truncated, so 4.9 becomes 4 and not 5.
    const ParamMap p{{"Scale", 200},         {"Filter Strength", 1.5f}, {"Seed", -1},
                     {"Octaves", 40},        {"Gabor Impulses", 0},     {"Noise Type", 4.9f},
                     {"Voronoi Subtype", 2.2f}, {"Phasor Bandwidth", 0.5f}};
    const NoiseUniforms u = NoiseUniforms::fromParams(&p);
    EXPECT_FLOAT_EQ(u.filterStrength, 300.0f);  // times the scale in use
    EXPECT_EQ(u.seed, 0xFFFFFFFFu);             // truncated, then as unsigned
    EXPECT_EQ(u.octaves, 16);
    EXPECT_EQ(u.gaborImpulses, 1);
    EXPECT_EQ(u.noiseType, 4);
    EXPECT_EQ(u.voronoiSubtype, 2);
    EXPECT_EQ(u.phasorRadius, 5);  // ceil(4.24)

    // Floats beyond int and NaN convert without undefined behaviour; a
    // scale below 1 becomes 1.
    const ParamMap hostile{{"Seed", 1e20f}, {"Noise Type", std::nanf("")}, {"Slope Filter", -1e20f},
                           {"Scale", 0}};
    const NoiseUniforms h = NoiseUniforms::fromParams(&hostile);
    // Out-of-range floats saturate: 1e20 becomes INT32_MAX and, for the filter below, -1e20
    // becomes INT32_MIN. NaN becomes 0.
    EXPECT_EQ(h.seed, static_cast<unsigned>(INT32_MAX));
    EXPECT_EQ(h.noiseType, 0);
    EXPECT_EQ(h.slopeFilter, INT32_MIN);
    EXPECT_FLOAT_EQ(h.scale, 1.0f);
    const ParamMap nanScale{{"Scale", std::nanf("")}};
    // NaN takes the fallback of 1000 and not the lower bound of 1, which is what a scale of 0
    // gets.
    EXPECT_FLOAT_EQ(NoiseUniforms::fromParams(&nanScale).scale, 1000.0f);
}

TEST(NoiseMeta, StateAndMaskOutput) {
    // Declared before the slot and the state so that it outlives them: the state keeps a raw
    // pointer to it and files its texture there when destroyed.
    TexturePool pool;  // release() only files the id; no GL involved
    const NoiseNode n;
    NodeInputs inputs;
    TextureOutputs out;
    n.extraOutputs(inputs, out);  // no slot
    EXPECT_TRUE(out.empty());
    std::shared_ptr<void> slot;
    inputs.stateSlot = &slot;
    n.extraOutputs(inputs, out);  // empty slot
    EXPECT_TRUE(out.empty());

    auto state = std::make_shared<NoiseNodeState>();
    state->pool = &pool;
    // The pointer is converted to NoiseTextures before its type is erased to void. Code that reads
    // the slot casts back to NoiseTextures, and a void pointer may only be cast back to the type
    // it came from.
    slot = std::shared_ptr<NoiseTextures>(state);
    n.extraOutputs(inputs, out);  // no texture yet
    EXPECT_TRUE(out.empty());
    state->maskTexture = 42;
    n.extraOutputs(inputs, out);
    ASSERT_EQ(out.count("Mask"), 1u);
    EXPECT_EQ(out.at("Mask"), 42u);

    // The last owner gives the texture back to its pool.
    state.reset();
    // The slot still shares ownership at this point, so nothing may have been filed yet.
    EXPECT_TRUE(pool.idle.empty());
    slot.reset();
    EXPECT_EQ(pool.idle, (std::vector<unsigned>{42}));
    // 42 is a made-up id and no GL context exists, so it is removed before the pool is destroyed.
    pool.idle.clear();
}

}  // namespace
}  // namespace orvane
