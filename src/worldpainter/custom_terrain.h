#pragma once
// WorldPainter's custom terrains are mixed materials: one terrain ordinal
// stands for several block colours picked by position and height. The server
// sends their definitions as a JSON-like text; parseCustomTerrainDefs reads
// it with flat scanners, and the MixedMaterialResolver answers the colour of
// an ordinal at a block position and height in one of four modes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {

// One weighted entry of a definition.
struct CustomTerrainRow {
    std::uint32_t rgb = 0;  // 0xRRGGBB
    int occurrence = 1;     // weight
    float scale = 1.0f;     // noise scale of the row (BLOBS)
    float chance = 0.0f;    // noise threshold of the row (BLOBS)
};

// 3-D gradient noise over a permutation shuffled by a 48-bit linear
// congruential generator; entry i of the table holds P[i] in its low byte
// and P[(i + 1) mod 256] in its high byte.
class BlobNoise {
public:
    BlobNoise() { initPermutation(0); }
    explicit BlobNoise(std::int64_t seed) { initPermutation(seed); }
    void initPermutation(std::int64_t seed);
    // Improved Perlin noise, scaled; 0 for a coordinate that is not finite.
    float noise3(double x, double y, double z) const;
    const std::array<std::uint16_t, 256>& table() const { return table_; }

private:
    std::uint8_t p(int i) const { return static_cast<std::uint8_t>(table_[static_cast<std::size_t>(i & 255)] & 0xFF); }
    std::array<std::uint16_t, 256> table_{};
};

struct CustomTerrainDef {
    enum Mode : int { Simple = 0, Noise = 1, Blobs = 2, Layered = 3 };

    int customIndex = -1;  // the server's number of the custom terrain (only logged)
    int ordinal = -1;      // the terrain ordinal it colours
    int mode = Simple;
    float scale = 1.0f;
    bool hasColourOverride = false;
    std::uint32_t colour = 0;
    std::vector<CustomTerrainRow> rows;
    std::int64_t seed = 0;
    bool repeat = false;
    double layerXSlope = 0.0;
    double layerYSlope = 0.0;
    int patternHeight = 0;  // for LAYERED set by the resolver
    // Derived by MixedMaterialResolver::init.
    std::vector<CustomTerrainRow> sortedRows;  // BLOBS
    std::vector<BlobNoise> noiseGens;          // BLOBS
    std::vector<std::uint32_t> palette;        // NOISE, LAYERED
};

// Flat text scanners; none of them understands strings or escapes.
// Every top-level brace-balanced object, in order; an object the text ends
// inside is dropped.
std::vector<std::string> splitJsonObjects(const std::string& text);
// The value after the first occurrence of the quoted key; empty when absent.
std::string findJsonScalar(const std::string& text, const std::string& key);
// The bracket-balanced array after the first occurrence of the quoted key,
// brackets included; empty when absent or not closed.
std::string findJsonArray(const std::string& text, const std::string& key);

// Definitions without "customIndex" or "ordinal", or with an unknown
// "mode", are dropped; so is one holding a number that does not convert
// (logged), so a malformed reply never ends the program.
std::vector<CustomTerrainDef> parseCustomTerrainDefs(const std::string& text);

class MixedMaterialResolver {
public:
    // Palettes (NOISE, LAYERED) and blob rows come from the server's weights:
    // a definition that would need more is not registered and its ordinal
    // takes the caller's fallback colour.
    static constexpr std::int64_t kMaxPaletteEntries = 65536;
    static constexpr std::size_t kMaxBlobRows = 256;

    void init(std::vector<CustomTerrainDef> definitions, std::int64_t seed);
    // The colour of `ordinal` at absolute block (x, z) and height; the
    // fallback when no definition maps the ordinal. Main thread only.
    std::uint32_t resolveColor(int ordinal, float x, float z, float height, std::uint32_t fallback);
    std::uint32_t resolveBlobs(const CustomTerrainDef& def, float x, float z, float height);
    void logSummary() const;

    bool hasDefinitions() const { return !defs_.empty(); }
    const std::vector<CustomTerrainDef>& definitions() const { return defs_; }
    // 64-bit: a large world resolves hundreds of millions of cells per texture.
    std::int64_t total() const { return total_; }
    std::int64_t hits() const { return hits_; }
    std::int64_t misses() const { return misses_; }
    std::int64_t overrides() const { return overrides_; }

private:
    std::unordered_map<int, std::size_t> byOrdinal_;
    std::vector<CustomTerrainDef> defs_;
    std::int64_t total_ = 0, hits_ = 0, misses_ = 0, overrides_ = 0;
    bool hitLogged_ = false, missLogged_ = false;
};

}  // namespace orvane
