// Custom terrain definitions and the colour resolver: the flat scanners,
// the definition parser with its defaults and drop rules, the four modes,
// the blob noise, and definitions whose numbers could not be trusted.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "worldpainter/custom_terrain.h"
#include "wp_test_util.h"

namespace orvane {
namespace {

// The three colours differ from one another and from every fallback used below, so an expected
// colour points to one row and cannot come from a miss.
constexpr std::uint32_t A = 0x112233, B = 0x445566, C = 0x778899;

// The size test adds a comma once something follows the opening bracket. {{A, 3}} becomes
// [{"rgb":1122867,"occurrence":3}], as 0x112233 is 1122867; an empty list gives [].
std::string rowsJson(std::initializer_list<std::pair<std::uint32_t, int>> rows) {
    std::string s = "[";
    for (const auto& [rgb, occ] : rows) {
        if (s.size() > 1) s += ",";
        s += "{\"rgb\":" + std::to_string(rgb) + ",\"occurrence\":" + std::to_string(occ) + "}";
    }
    return s + "]";
}

// The extra text is pasted in unchecked right after the mode, so it must bring its own leading
// comma. Nothing is validated here, which lets the tests below plant malformed numbers on purpose.
// The customIndex is the ordinal plus 100, so a mix-up of the two shows.
std::string def(int ordinal, const char* mode, const std::string& rows, const std::string& extra = "") {
    return "{\"customIndex\":" + std::to_string(ordinal + 100) + ",\"ordinal\":" + std::to_string(ordinal) +
           ",\"mode\":\"" + mode + "\"" + extra + ",\"rows\":" + rows + "}";
}

// Takes the same road as real input, text to parser to init(), so the resolver tests also depend
// on the parser's defaults.
MixedMaterialResolver resolverOf(const std::string& text, std::int64_t seed = 0) {
    MixedMaterialResolver r;
    r.init(parseCustomTerrainDefs(text), seed);
    return r;
}

TEST(JsonScanners, ObjectsArraysAndScalars) {
    // Nested braces stay inside their outer object, text between objects is skipped, and an object
    // that never closes is left out.
    EXPECT_EQ(splitJsonObjects("x{a{b}c} , {d}{unclosed"), (std::vector<std::string>{"{a{b}c}", "{d}"}));
    EXPECT_EQ(findJsonArray("{\"rows\" : [[1],[2]], \"k\":[3]}", "rows"), "[[1],[2]]");
    // An array that is cut off counts as absent: both cases give an empty string, so callers need
    // no separate error path.
    EXPECT_EQ(findJsonArray("{\"rows\":[1,[2]", "rows"), "");
    EXPECT_EQ(findJsonArray("{\"other\":[1]}", "rows"), "");
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    // Blanks around the colon are skipped and a bare value ends at a space, a comma or a closing
    // bracket. A newline is not an end, hence "12\n". An unclosed string gives nothing, and the
    // key must match whole: "ab" does not answer for "a".
    const Case cases[] = {
        {"{\"a\": \"x y\"}", "a", "x y"},  {"{\"a\":\t12]", "a", "12"},   {"{\"a\":12\n,}", "a", "12\n"},
        {"{\"a\":\"open", "a", ""},        {"{\"ab\":1,\"a\":2}", "a", "2"}, {"{\"a\"   :  -3 }", "a", "-3"},
        {"{\"b\":1}", "a", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(findJsonScalar(c.text, c.key), c.value) << c.text;
}

TEST(CustomTerrainDefs, DefaultsDropRulesAndOverrides) {
    test::LogView log;
    // Six objects go in and three come out, those with ordinals 5, 7 and 8, so d[0], d[1] and d[2]
    // below stand for these.
    const std::string text = "[" + def(5, "SIMPLE", "[{\"rgb\":7}]") + "," +
                             "{\"ordinal\":3,\"mode\":\"SIMPLE\"}," +           // no customIndex
                             "{\"customIndex\":1,\"mode\":\"SIMPLE\"}," +        // no ordinal
                             def(6, "SWIRL", "[]") + "," +                     // unknown mode
                             def(7, "NOISE", "[]", ",\"colour\":\"-1\",\"seed\":\"abc\",\"repeat\":\"TRUE\"") + "," +
                             def(8, "LAYERED", "[]", ",\"colour\":255,\"seed\":-9,\"repeat\":true,\"layerXSlope\":0.5") +
                             "]";
    const std::vector<CustomTerrainDef> d = parseCustomTerrainDefs(text);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].customIndex, 105);
    EXPECT_EQ(d[0].mode, CustomTerrainDef::Simple);
    EXPECT_EQ(d[0].scale, 1.0f);
    ASSERT_EQ(d[0].rows.size(), 1u);
    // This row gave nothing but its colour, so weight 1 and chance 0 are the defaults.
    EXPECT_EQ(d[0].rows[0].rgb, 7u);
    EXPECT_EQ(d[0].rows[0].occurrence, 1);
    EXPECT_EQ(d[0].rows[0].chance, 0.0f);
    // The colour "-1" means no override, the seed "abc" falls back to 0 and "TRUE" is not true. An
    // unreadable seed therefore keeps its definition, unlike the malformed numbers in the next
    // test.
    EXPECT_FALSE(d[1].hasColourOverride);
    EXPECT_EQ(d[1].seed, 0);
    EXPECT_FALSE(d[1].repeat);
    EXPECT_TRUE(d[2].hasColourOverride);
    EXPECT_EQ(d[2].colour, 255u);
    EXPECT_EQ(d[2].seed, -9);
    EXPECT_TRUE(d[2].repeat);
    EXPECT_EQ(d[2].layerXSlope, 0.5);
    EXPECT_TRUE(log.has("Parsed 3 custom terrain definitions"));
    // Text without any definition is no error: the result is empty and the count is still logged.
    EXPECT_TRUE(parseCustomTerrainDefs("nothing here").empty());
    EXPECT_TRUE(log.has("Parsed 0 custom terrain definitions"));
}

TEST(CustomTerrainDefs, AMalformedNumberDropsItsDefinitionOnly) {
    test::LogView log;
    // The definitions are joined without brackets or commas, since the parser finds them by their
    // braces. Three are spoiled in different ways: a word as colour, a bare x as scale, and
    // 99999999999, which is more than the 4294967295 that 32 bits hold.
    const std::string text = def(1, "SIMPLE", "[{\"rgb\":\"red\"}]") + def(2, "SIMPLE", "[]", ",\"scale\":x") +
                             def(3, "SIMPLE", "[{\"rgb\":99999999999}]") + def(4, "SIMPLE", "[{\"rgb\":1}]");
    const std::vector<CustomTerrainDef> d = parseCustomTerrainDefs(text);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].ordinal, 4);
    EXPECT_EQ(log.count("dropped: malformed number"), 3u);
}

TEST(Resolver, NoiseLayeredSimpleAndOverride) {
    test::LogView log;
    MixedMaterialResolver r = resolverOf(def(1, "NOISE", rowsJson({{A, 3}, {B, 1}})) +
                                         def(2, "LAYERED", rowsJson({{A, 2}, {B, 1}})) +
                                         def(3, "LAYERED", rowsJson({{A, 2}, {B, 1}}), ",\"repeat\":true") +
                                         def(4, "LAYERED", rowsJson({{A, 0}, {B, 0}})) +
                                         def(5, "SIMPLE", rowsJson({{C, 1}, {A, 1}})) + def(6, "SIMPLE", "[]") +
                                         def(7, "SIMPLE", rowsJson({{A, 1}}), ",\"colour\":\"null\"") +
                                         def(8, "NOISE", rowsJson({{A, 1}}), ",\"colour\":4660"));
    const std::vector<CustomTerrainDef>& d = r.definitions();
    // Each row fills as many palette slots as its weight, in row order: 3 and 1 give four slots.
    EXPECT_EQ(d[0].palette, (std::vector<std::uint32_t>{A, A, A, B}));
    // Layers are stacked from the last row up, so B with weight 1 takes slot 0 and A takes slots 1
    // and 2. The pattern height is the sum of the weights, 2 + 1 = 3.
    EXPECT_EQ(d[1].palette, (std::vector<std::uint32_t>{B, A, A}));
    EXPECT_EQ(d[1].patternHeight, 3);
    struct Case {
        int ordinal;
        float height;
        std::uint32_t expect;
    };
    // Without repeat the rounded height is clamped to the palette: -5 takes slot 0 and 99 takes
    // slot 2. With repeat it wraps modulo 3, so 3 lands on slot 0 and -1 on slot 2. The colour
    // "null" is no override, while 4660 replaces the row's own colour.
    const Case cases[] = {
        {1, 0.0f, A},               // hash 0 picks the first entry
        {2, -5.0f, B}, {2, 1.4f, A}, {2, 99.0f, A}, {2, 0.5f, A},  // 0.5 rounds away from zero
        {3, 3.0f, B},  {3, -1.0f, A}, {3, 2.0f, A},
        {4, 10.0f, 0},              // all weights 0: black
        {5, 0.0f, C},  {6, 0.0f, 0xABCDEF},  // no rows: the fallback
        {7, 0.0f, A},  {8, 0.0f, 4660},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.resolveColor(c.ordinal, 0.0f, 0.0f, c.height, 0xABCDEF), c.expect)
            << c.ordinal << " h=" << c.height;
    EXPECT_EQ(r.overrides(), 1);
    // Ordinal 6 has no rows and returns the fallback, yet it is registered and so does not count
    // as a miss.
    EXPECT_EQ(r.misses(), 0);
    EXPECT_TRUE(log.has("resolveColor HIT: ordinal=1 mode=1 hasColourOverride=no rows=2 sortedRows=0 noiseGens=0"));
    // The number in brackets is the zero-based position in the list, not the ordinal. The colour
    // is logged in hex: 4660 is 0x1234.
    EXPECT_TRUE(log.has("  CustomTerrain[7]: idx=108 ordinal=8 mode=1 rows=1 colourOverride=yes scale=1 colour=0x1234"));
}

TEST(Resolver, LaterDefinitionOfAnOrdinalWinsAndMissesTakeTheFallback) {
    test::LogView log;
    MixedMaterialResolver r = resolverOf(def(4, "SIMPLE", rowsJson({{A, 1}})) + def(4, "SIMPLE", rowsJson({{B, 1}})));
    EXPECT_EQ(r.resolveColor(4, 0, 0, 0, 0), B);
    EXPECT_EQ(r.resolveColor(0, 0, 0, 0, 0x10), 0x10u);  // ordinal 0 misses without a log line
    EXPECT_FALSE(log.has("resolveColor MISS"));
    EXPECT_EQ(r.resolveColor(9, 0, 0, 0, 0xFF), 0xFFu);
    EXPECT_EQ(r.resolveColor(10, 0, 0, 0, 0xFF), 0xFFu);
    // Ordinal 4 was defined twice but is listed once among the registered ordinals.
    EXPECT_EQ(log.count("resolveColor MISS: ordinal=9 fallback=0xff (registered ordinals: 4)"), 1u);
    r.logSummary();
    // Four calls were made: ordinal 4 hit, and 0, 9 and 10 missed. The silent miss of ordinal 0 is
    // counted too.
    EXPECT_TRUE(log.has("Resolver summary: total=4 hits=1 misses=3 overrides=0"));
    // A resolver that never saw init() must still answer with the fallback.
    MixedMaterialResolver empty;
    EXPECT_FALSE(empty.hasDefinitions());
    EXPECT_EQ(empty.resolveColor(3, 0, 0, 0, 0x42), 0x42u);
}

TEST(Resolver, BlobsPickTheRarestPassingRowOverTheBackground) {
    // One row: no generators, always that row.
    MixedMaterialResolver single = resolverOf(def(1, "BLOBS", rowsJson({{A, 5}})));
    EXPECT_TRUE(single.definitions()[0].noiseGens.empty());
    for (float x : {0.0f, 13.0f, -700.5f}) EXPECT_EQ(single.resolveColor(1, x, 3.0f, 64.0f, 0), A);

    // Rows sorted by weight (stable), one generator per row but the last;
    // a chance of -2 always passes, +2 never does.
    const std::string rows = "[{\"rgb\":" + std::to_string(A) + ",\"occurrence\":9},{\"rgb\":" + std::to_string(B) +
                             ",\"occurrence\":1,\"chance\":2},{\"rgb\":" + std::to_string(C) +
                             ",\"occurrence\":1,\"chance\":-2}]";
    MixedMaterialResolver r = resolverOf(def(1, "BLOBS", rows), 77);
    const CustomTerrainDef& d = r.definitions()[0];
    ASSERT_EQ(d.sortedRows.size(), 3u);
    // B and C both weigh 1 and keep their input order; A weighs 9 and goes last, where it serves
    // as the background without a generator.
    EXPECT_EQ(d.sortedRows[0].rgb, B);
    EXPECT_EQ(d.sortedRows[1].rgb, C);
    EXPECT_EQ(d.sortedRows[2].rgb, A);
    ASSERT_EQ(d.noiseGens.size(), 2u);
    // The generator of sorted row i is seeded with the resolver's seed plus 1 plus i, so 77 gives
    // 78 and 79. Changing this rule would move the blobs of existing seeds.
    EXPECT_EQ(d.noiseGens[0].table(), BlobNoise(78).table());
    EXPECT_EQ(d.noiseGens[1].table(), BlobNoise(79).table());
    // B is tried first but its chance of 2 never passes; C passes before the background A is
    // reached.
    for (float x : {0.0f, 5.5f, -123.0f}) EXPECT_EQ(r.resolveColor(1, x, 2.0f, 70.0f, 0), C);
}

// The 187 is the top eight bits of the 31-bit draw: 1569741360 divided by 2^23 is 187.1.
TEST(BlobNoiseTest, PermutationFollowsTheSeedAndNoiseIsSmooth) {
    // With seed 0 the generator's first 31-bit draw is 1569741360, so the
    // first swap puts 187 at the last entry, which no later swap touches.
    EXPECT_EQ(BlobNoise(0).table()[255] & 0xFF, 187);
    const BlobNoise a(12345), b(12345), c(12346);
    EXPECT_EQ(a.table(), b.table());
    EXPECT_NE(a.table(), c.table());
    // Every entry holds a permutation value and its successor's.
    std::vector<int> seen(256, 0);
    for (int i = 0; i < 256; ++i) {
        // The low byte is the permutation value and the high byte repeats the next entry's; & 255
        // makes entry 255 pair with entry 0.
        const std::uint16_t e = a.table()[static_cast<std::size_t>(i)];
        ++seen[e & 0xFF];
        EXPECT_EQ(e >> 8, a.table()[static_cast<std::size_t>((i + 1) & 255)] & 0xFF);
    }
    // One sighting of each value from 0 to 255 proves that the low bytes form a permutation.
    EXPECT_EQ(seen, std::vector<int>(256, 1));
    // Zero on the lattice, bounded and continuous between.
    EXPECT_EQ(a.noise3(3, -5, 700), 0.0f);
    float prev = a.noise3(0.1, 0.2, 0.3);
    bool varies = false;
    for (int i = 1; i < 2000; ++i) {
        // The walk takes x from 0.1 to about 20.1 and y to about 6.2, so it crosses many cell
        // borders, where a wrong fade would show as a jump.
        const float v = a.noise3(0.1 + i * 0.01, 0.2 + i * 0.003, 0.3);
        EXPECT_LE(std::fabs(v), 1.0f);
        EXPECT_LT(std::fabs(v - prev), 0.05f);
        varies |= v != prev;
        prev = v;
    }
    // Noise that is constant would pass the two bounds above, so some change is required as well.
    EXPECT_TRUE(varies);
    // Equal results also rule out NaN, which never equals itself.
    EXPECT_EQ(a.noise3(1e300, 0, 0), a.noise3(1e300, 0, 0));
    EXPECT_EQ(a.noise3(std::numeric_limits<double>::infinity(), 0, 0), 0.0f);
}

TEST(Resolver, UntrustedWeightsAndCoordinatesStaySafe) {
    test::LogView log;
    // A palette of billions of entries is not built; negative weights add
    // nothing (a palette slot below 0 would be written otherwise).
    MixedMaterialResolver r = resolverOf(def(1, "NOISE", rowsJson({{A, 2000000000}, {B, 2000000000}})) +
                                         def(2, "LAYERED", rowsJson({{A, -5}, {B, 2}})) +
                                         def(3, "NOISE", rowsJson({{A, 1}, {B, 1}})));
    EXPECT_EQ(r.resolveColor(1, 0, 0, 0, 0x99), 0x99u);
    EXPECT_TRUE(log.has("palette entries exceed"));
    EXPECT_EQ(r.definitions()[1].palette, (std::vector<std::uint32_t>{B, B}));
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // 3e38 is finite but close to the largest float, far outside the integer types, so the slot
    // must be settled before any conversion to an integer.
    for (float v : {inf, -inf, nan, 3e38f, -3e38f}) {
        // Both slots of this palette hold B, so any slot inside it gives B, whatever the
        // coordinate.
        EXPECT_EQ(r.resolveColor(2, v, v, v, 0), B);
        const std::uint32_t c = r.resolveColor(3, v, v, v, 0);
        EXPECT_TRUE(c == A || c == B);
    }
    MixedMaterialResolver rep =
        resolverOf(def(1, "LAYERED", rowsJson({{A, 1}, {B, 2}}), ",\"repeat\":true,\"layerXSlope\":1e300"));
    // A slope of 1e300 times 3e38 is more than a double can hold, so finite input can turn
    // infinite too. Which row wins is left open; it must be one of the two.
    for (float v : {inf, nan, 3e38f, -3e38f}) {
        const std::uint32_t c = rep.resolveColor(1, v, 0.0f, v, 0);
        EXPECT_TRUE(c == A || c == B);
    }
    // Zero scale: the noise input is not finite.
    MixedMaterialResolver blobs = resolverOf(def(1, "BLOBS", rowsJson({{A, 1}, {B, 2}}), ",\"scale\":0"));
    const std::uint32_t c = blobs.resolveColor(1, 10, 10, 10, 0);
    EXPECT_TRUE(c == A || c == B);
}

}  // namespace
}  // namespace orvane
