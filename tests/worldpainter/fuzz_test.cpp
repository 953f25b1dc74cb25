// Seeded random input for the reply scanners and the scan decoder. Under
// AddressSanitizer any read or write out of bounds fails the test; the JSON
// scanner must find values the generator placed, and the other assertions
// check that what the client hands out is well formed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "wp_test_util.h"

namespace orvane::test {
namespace {

constexpr unsigned kSeed = 20261231u;
constexpr std::size_t kReadyBytes = 26;  // "WP_DIMENSION_SERVER_READY\n"

std::string randomJsonish(std::mt19937& rng, std::size_t tokens) {
    static const char* kTokens[] = {"{", "}", "[", "]", ",", ":", "\"", " ", "\t", "|", "-", "0", "7", "12",
                                    "99999999999", "1e40", "\"name\"", "\"maxValue\"", "\"value\"", "\"rgb\"",
                                    "\"ordinal\"", "\"enumName\"", "\"minX\"", "\"seed\"", "\"peakHeight\"",
                                    "\"SeaLevel\"", "\"x\"", "abc", "\r", "\x01", "\xff"};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kTokens / sizeof kTokens[0] - 1);
    std::string s;
    for (std::size_t i = 0; i < tokens; ++i) s += kTokens[pick(rng)];
    return s;
}

// Random text around one key whose value the generator placed itself: the
// scanner must return exactly that value (or nothing when the key is absent).
TEST(WpFuzz, FindJsonValueReturnsTheValuePlacedInRandomText) {
    std::mt19937 rng(kSeed);
    const char* keys[] = {"name", "maxValue", "value", "a"};
    int placed = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string key = keys[rng() % 4];
        const std::string pattern = "\"" + key + "\":";
        std::string prefix = randomJsonish(rng, rng() % 12);
        // The key must not occur earlier; a prefix that holds it is dropped.
        if (prefix.find(pattern) != std::string::npos) prefix.clear();
        const std::string suffix = randomJsonish(rng, rng() % 12);
        std::string blanks;
        for (std::size_t b = rng() % 3; b > 0; --b) blanks += (rng() % 2) ? ' ' : '\t';

        // A value without the characters that end it; quoted ones may hold
        // blanks, commas and braces.
        const bool quoted = rng() % 2;
        std::string value;
        for (std::size_t k = rng() % 6; k > 0; --k) {
            std::string piece = randomJsonish(rng, 1);
            std::erase(piece, '"');
            if (!quoted) std::erase_if(piece, [](char ch) { return ch == ',' || ch == '}' || ch == ' '; });
            value += piece;
        }
        if (!quoted) {
            // A leading blank or tab would be skipped, a leading quote would
            // make it a quoted value.
            while (!value.empty() && (value[0] == ' ' || value[0] == '\t')) value.erase(0, 1);
        }
        std::string json;
        if (quoted) {
            json = prefix + pattern + blanks + "\"" + value + "\"" + suffix;
        } else {
            // A blank after an empty value would be skipped like the blanks
            // before it.
            static const char* kEnds[] = {",", "}", "", " "};
            const char* end = kEnds[rng() % (value.empty() ? 3 : 4)];
            json = prefix + pattern + blanks + value + end + (*end ? suffix : "");
        }
        if (json.find(pattern) != prefix.size()) continue;  // the placed key spliced into an earlier one
        ++placed;
        EXPECT_EQ(findJsonValue(json, key), value) << json;
        EXPECT_EQ(findJsonValue(prefix, key), "") << prefix;
    }
    EXPECT_GT(placed, 15000);
}

TEST_F(WpFixture, QueriesSurviveRandomReplyContent) {
    std::mt19937 rng(kSeed + 1);
    client.setTimeouts(1000, 1000);
    ASSERT_TRUE(connect());
    const char* words[] = {"GET_DIMENSION_INFO", "GET_SCRIPT_INFO", "GET_TERRAINS", "GET_CUSTOM_TERRAIN_DEFS",
                           "GET_ANNOTATION_COLORS", "GET_LAYERS"};
    for (int i = 0; i < 600; ++i) {
        const char* word = words[rng() % 6];
        const std::string content = randomJsonish(rng, 1 + rng() % 60);
        server.setReplyOverride(word, (rng() % 8 ? "OK|" : "") + content + "\n");
        const std::string w = word;
        if (w == "GET_DIMENSION_INFO") {
            DimensionInfo d;
            client.getDimensionInfo(d);
        } else if (w == "GET_SCRIPT_INFO") {
            ScriptInfo s;
            client.getScriptInfo(s);
        } else if (w == "GET_TERRAINS") {
            std::vector<TerrainTypeInfo> t;
            client.getTerrains(t);
            for (const auto& x : t) EXPECT_FALSE(x.name.empty() || x.enumName.empty());
        } else if (w == "GET_CUSTOM_TERRAIN_DEFS") {
            std::string d;
            client.getCustomTerrainDefs(d);
        } else if (w == "GET_ANNOTATION_COLORS") {
            std::vector<AnnotationColor> a;
            client.getAnnotationColors(a);
            for (const auto& x : a) EXPECT_FALSE(x.name.empty());
        } else {
            std::vector<LayerInfo> l;
            client.getLayers(l);
            for (const auto& x : l) EXPECT_TRUE(isSafeLayerName(x.name));
        }
        ASSERT_TRUE(client.isConnected());
    }
}

// One valid record of an n = 8 tile.
std::string record8(std::mt19937& rng) {
    std::string s;
    for (int i = 0; i < 8 + 5 * 64 + 8; ++i) s += static_cast<char>(rng() & 0xFF);
    return s;
}

std::string randomScanReply(std::mt19937& rng) {
    static const char* kWidths[] = {"16", "0", "-1", "16384", "16385", "2147483647", "x", "", "8 "};
    static const char* kSizes[] = {"8", "8", "8", "0", "-8", "12", "4096", "4097", "2147483647", "abc"};
    static const char* kCounts[] = {"0", "1", "2", "3", "-1", "2147483647", "q"};
    const int tiles = static_cast<int>(rng() % 4);
    std::string header = std::string("OK_BINARY|") + kWidths[rng() % 9] + "|" + kWidths[rng() % 9] + "|" +
                         kSizes[rng() % 10] + "|";
    header += (rng() % 3) ? std::to_string(tiles) : kCounts[rng() % 7];
    if (rng() % 2) header += "|1";
    if (rng() % 16 == 0) header = "OK_BIN";  // wrong kind
    std::string body;
    for (int i = 0; i < tiles; ++i) body += record8(rng);
    body += beU32(rng() % 4 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rng()));
    // Mutations: flipped bytes, a cut, extra bytes.
    const int flips = static_cast<int>(rng() % 4);
    for (int f = 0; f < flips && !body.empty(); ++f) body[rng() % body.size()] ^= static_cast<char>(1u << (rng() % 8));
    if (rng() % 3 == 0 && !body.empty()) body.resize(rng() % body.size());
    if (rng() % 5 == 0) body += record8(rng);
    return header + "\n" + body;
}

TEST_F(WpFixture, ScanDecoderSurvivesRandomStreams) {
    std::mt19937 rng(kSeed + 2);
    client.setTimeouts(500, 500);
    int succeeded = 0;
    for (int i = 0; i < 800; ++i) {
        const std::string reply = randomScanReply(rng);
        server.setReplyOverride("GET_OV_DATA", reply);
        // The stream ends where the reply ends, so a short stream fails at once.
        server.setCloseAfterBytes(kReadyBytes + reply.size());
        client.close();
        ASSERT_TRUE(connect()) << i;
        int w = 0, h = 0, n = 0;
        bool frost = false;
        const bool ok = client.scanMapData(w, h, n, frost, [&](TileData&& t, int index, int count) {
            const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
            EXPECT_EQ(t.heights.size(), cells);
            EXPECT_EQ(t.terrain.size(), cells);
            EXPECT_EQ(t.frost.size(), cells);
            for (std::uint8_t f : t.frost) EXPECT_LE(f, 1);
            EXPECT_LT(index, count);
            return true;
        });
        if (ok) {
            ++succeeded;
            EXPECT_GT(w, 0);
            EXPECT_GT(h, 0);
        }
    }
    EXPECT_GT(succeeded, 0);  // the generator does produce valid streams
}

TEST_F(WpFixture, LayerDecoderSurvivesRandomStreams) {
    std::mt19937 rng(kSeed + 3);
    client.setTimeouts(500, 500);
    for (int i = 0; i < 400; ++i) {
        const int tiles = static_cast<int>(rng() % 4);
        std::string reply = "OK_BINARY|" + std::string(rng() % 4 ? std::to_string(tiles) : "-3") + "|" +
                            std::to_string(rng() % 16) + "\n";
        for (int t = 0; t < tiles; ++t)
            for (int b = 0; b < 8 + 64; ++b) reply += static_cast<char>(rng() & 0xFF);
        reply += beU32(0xFFFFFFFFu);
        if (rng() % 3 == 0) reply.resize(reply.size() - 1 - rng() % std::min<std::size_t>(40, reply.size() - 1));
        server.setReplyOverride("GET_LAYER_BINARY", reply);
        server.setCloseAfterBytes(kReadyBytes + reply.size());
        client.close();
        ASSERT_TRUE(connect()) << i;
        int maxValue = 0;
        std::vector<LayerTile> out;
        client.getLayerBinary("Frost", maxValue, out, 8, {});
        for (const LayerTile& t : out) EXPECT_EQ(t.cells.size(), 64u);
    }
}

}  // namespace
}  // namespace orvane::test
