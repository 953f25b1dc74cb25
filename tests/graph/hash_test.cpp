// The default cache key. The golden values were worked out byte by byte with
// an independent FNV-1a script, not with this code.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_nodes.h"
#include "graph/inode.h"

namespace orvane {
namespace {

using test::FakeNode;
using test::FakeNodeSpec;

uint64_t keyOf(int typeId, const ParamMap& p, const StringParamMap& s = {}, const CurveMap& c = {},
               const InputHashMap& i = {}, uint64_t pointStream = 0) {
    FakeNode node(FakeNodeSpec{typeId, "T"});
    return node.hash(p, s, c, i, pointStream);
}

TEST(DefaultHash, MatchesIndependentGoldenValues) {
    // Type id alone: 8 bytes, least significant first, sign-extended.
    EXPECT_EQ(keyOf(600, {}), 0xc4576c3946b40f67ull);
    EXPECT_EQ(keyOf(-1, {}), 0x8cf51a8bfca3883dull);

    // Every section: byte-wise key order ("a" < "ab" < "b" < UTF-8 "é"),
    // -0.0's own bit pattern, an empty string value, curve points, input hashes.
    const ParamMap params{{"b", 2.5f}, {"\xc3\xa9", 7.0f}, {"a", 1.0f}, {"ab", -0.0f}};
    const StringParamMap strings{{"Path", "x.png"}, {"File", ""}};
    const CurveMap curves{{"C", Curve{{0.0f, 0.0f}, {1.0f, 1.0f}}}};
    const InputHashMap inputs{{"Mask", 5}, {"In", 0x1122334455667788ull}};
    EXPECT_EQ(keyOf(3, params, strings, curves, inputs), 0x106501b6b29f9f86ull);
    EXPECT_EQ(defaultNodeHash(3, params, strings, curves, inputs), 0x106501b6b29f9f86ull);
}

TEST(DefaultHash, IndependentOfInsertionOrderAndBuckets) {
    ParamMap forward, backward;
    backward.reserve(512);  // a different bucket layout, so a different iteration order
    for (int i = 0; i < 40; ++i) forward["key" + std::to_string(i)] = static_cast<float>(i) * 0.5f;
    for (int i = 39; i >= 0; --i) backward["key" + std::to_string(i)] = static_cast<float>(i) * 0.5f;
    InputHashMap inA{{"A", 1}, {"B", 2}, {"Mask", 3}}, inB{{"Mask", 3}, {"B", 2}, {"A", 1}};
    EXPECT_EQ(keyOf(200, forward, {}, {}, inA), keyOf(200, backward, {}, {}, inB));
}

TEST(DefaultHash, EveryValueChangeChangesTheKey) {
    const ParamMap base{{"Height", 100.0f}, {"Scale", 0.0f}};
    const uint64_t k = keyOf(3, base);

    ParamMap renamed{{"height", 100.0f}, {"Scale", 0.0f}};
    ParamMap flipped = base;
    uint32_t bits;
    std::memcpy(&bits, &flipped["Height"], 4);
    bits ^= 1u;  // lowest mantissa bit
    std::memcpy(&flipped["Height"], &bits, 4);
    ParamMap negZero{{"Height", 100.0f}, {"Scale", -0.0f}};

    EXPECT_NE(keyOf(3, renamed), k);
    EXPECT_NE(keyOf(3, flipped), k);
    EXPECT_NE(keyOf(3, negZero), k);
    EXPECT_NE(keyOf(4, base), k);
    EXPECT_NE(keyOf(3, base, {}, {}, {{"In", 1}}), keyOf(3, base, {}, {}, {{"In", 2}}));
    EXPECT_NE(keyOf(3, base, {}, {{"C", Curve{{0, 0}, {1, 1}}}}), keyOf(3, base, {}, {{"C", Curve{{0, 0}, {1, 0.5f}}}}));
    // An empty string value still contributes its key.
    EXPECT_NE(keyOf(3, base, {{"File", ""}}), k);
    // The point-stream hash is not part of the default.
    EXPECT_EQ(keyOf(3, base, {}, {}, {}, 12345), k);
}

TEST(DefaultHash, KeysAndValuesRunTogetherWithoutSeparators) {
    // Stored cache keys depend on this layout, so it must not grow separators.
    EXPECT_EQ(keyOf(13, {}, {{"ab", "c"}}), keyOf(13, {}, {{"a", "bc"}}));
}

TEST(DefaultExecute, WrapsComputeWithAnEmptyBundle) {
    FakeNode node(FakeNodeSpec{2, "Noise"});
    node.returnTexture = 77;
    ComputeContext ctx;
    NodeInputs inputs;
    NodeResult r = node.execute(ctx, inputs, 5);
    EXPECT_EQ(node.computeCalls, 1);
    EXPECT_EQ(r.texture, 77u);
    EXPECT_EQ(r.streams.width, 0);
    EXPECT_EQ(r.streams.height, 0);
    EXPECT_FALSE(r.streams.heights || r.streams.textures || r.streams.frost || r.streams.mask);
    EXPECT_TRUE(r.streams.extraFloats.empty());
    EXPECT_TRUE(r.streams.extraBytes.empty());
}

TEST(DispatchGrid, GroupCountCoversEveryTexel) {
    EXPECT_EQ(computeGroupCount(1), 1);
    EXPECT_EQ(computeGroupCount(16), 1);
    EXPECT_EQ(computeGroupCount(17), 2);
    EXPECT_EQ(computeGroupCount(1024), 64);
    EXPECT_EQ(computeGroupCount(1000), 63);
}

}  // namespace
}  // namespace orvane
