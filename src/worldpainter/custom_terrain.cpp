/*
 * Turns the server's custom terrain text into definitions and answers which colour such a terrain
 * has at a given position. parseCustomTerrainDefs() cuts the text into objects with small string
 * scanners and keeps the well-formed ones. MixedMaterialResolver::init() must run next: it
 * prepares each usable definition for its mode, as a weighted palette, a layer stack or sorted
 * rows with noise generators, and indexes it by ordinal. resolveColor() then looks up the ordinal
 * and picks a colour by mode, handing blobs to resolveBlobs(), which samples BlobNoise. Lookups
 * update counters that logSummary() prints.
 */
#include "worldpainter/custom_terrain.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "app/core/logger.h"

namespace orvane {
namespace {

// Constants of a 48-bit linear congruential generator, the one java.util.Random uses. The shuffle
// in initPermutation() depends on them, so another value gives other blob shapes for the same
// seed.
constexpr std::uint64_t kLcgMultiplier = 0x5DEECE66DULL;
constexpr std::uint64_t kLcgMask = (1ULL << 48) - 1;

// Numbers in log lines: the stream's default format.
template <typename T>
std::string num(T v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string hex(std::uint32_t v) {
    std::ostringstream s;
    s << std::hex << v;
    return s.str();
}

// Unsigned 32-bit decimal; beyond 32 bits (or negative) is out of range.
std::uint32_t toU32(const std::string& s) {
    // Read as a signed 64-bit number so that -1 is seen as negative and rejected; an unsigned
    // parse would wrap it. The exceptions of stoll and the one below all derive from
    // std::logic_error, which parseCustomTerrainDefs() catches.
    const long long v = std::stoll(s);
    if (v < 0 || v > 0xFFFFFFFFLL) throw std::out_of_range("u32");
    return static_cast<std::uint32_t>(v);
}

// Float to int32 toward zero, saturating (NaN gives 0): coordinates and
// heights come from the server and may lie outside the int range.
std::int32_t truncToI32(float v) {
    if (std::isnan(v)) return 0;
    // 2147483520 is the largest float below 2^31; the next one, 2147483648, no longer fits, and
    // casting it would be undefined behaviour.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// Matches exact upper-case names. The -1 for anything else, including the empty text of a missing
// key, makes the parser skip the definition.
int modeFromText(const std::string& t) {
    if (t == "SIMPLE") return CustomTerrainDef::Simple;
    if (t == "NOISE") return CustomTerrainDef::Noise;
    if (t == "BLOBS") return CustomTerrainDef::Blobs;
    if (t == "LAYERED") return CustomTerrainDef::Layered;
    return -1;
}

// Smooth step with fade(0) = 0, fade(0.5) = 0.5 and fade(1) = 1. Its slope is 0 at both ends, so
// neighbouring noise cells join without a visible crease.
float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
float lerp(float t, float a, float b) { return a + t * (b - a); }

// The low four bits of the hash choose a signed sum of two of the three offsets: 0 gives x + y, 5
// gives -x + z, 12 gives y + x.
float grad(int hash, float x, float y, float z) {
    const int h = hash & 15;
    const float u = h < 8 ? x : y;
    const float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

// floor(d) mod 256 for any finite d, exact.
int wrap256(double floored) {
    // The remainder is taken while still a double, because a large coordinate would not fit an
    // int. fmod keeps the sign, so -1 becomes -1 + 256 = 255 and the pattern continues across
    // zero.
    double m = std::fmod(floored, 256.0);
    if (m < 0) m += 256.0;
    return static_cast<int>(m) & 255;
}

// Shared by all resolvers in the process, so the detailed blob trace is written once per run, not
// once per resolver.
std::atomic<bool> gBlobsLogged{false};

}  // namespace

// ---------------------------------------------------------------- BlobNoise

void BlobNoise::initPermutation(std::int64_t seed) {
    // The seed is scrambled with the multiplier and cut to 48 bits before the first draw; the
    // upper 31 bits of each new state form the random number.
    std::uint64_t state = (static_cast<std::uint64_t>(seed) ^ kLcgMultiplier) & kLcgMask;
    auto next31 = [&]() -> std::int64_t {
        state = (state * kLcgMultiplier + 11) & kLcgMask;
        return static_cast<std::int64_t>(state >> 17);
    };
    // Returns a number from 0 to bound - 1, each equally likely. For a power of two it takes the
    // top bits of the draw: with bound 256, the upper 8 of 31.
    auto below = [&](std::int64_t bound) -> int {
        if ((bound & -bound) == bound) return static_cast<int>((bound * next31()) >> 31);
        for (;;) {
            const std::int64_t r = next31();
            const std::int64_t v = r % bound;
            // Rejects draws from the incomplete last group, which would favour small results. With
            // bound 255 the last full group ends at 2147483519, so the 128 draws above that are
            // repeated.
            if (r - v + (bound - 1) <= 0x7FFFFFFFLL) return static_cast<int>(v);
        }
    };
    std::array<std::uint8_t, 256> perm{};
    for (int i = 0; i < 256; ++i) perm[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // Fisher-Yates shuffle from the top slot down: slot 255 swaps with one of 0..255, slot 254
    // with one of 0..254, and so on. The last round has a single choice but still draws.
    for (int c = 0; c < 256; ++c) {
        const int j = below(256 - c);
        std::swap(perm[static_cast<std::size_t>(255 - c)], perm[static_cast<std::size_t>(j)]);
    }
    // Each entry packs two neighbouring permutation values, the value at i in the low byte and its
    // successor in the high byte; entry 255 wraps round to the value at 0.
    for (int i = 0; i < 256; ++i)
        table_[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(
            perm[static_cast<std::size_t>(i)] | (perm[static_cast<std::size_t>((i + 1) & 255)] << 8));
}

float BlobNoise::noise3(double x, double y, double z) const {
    // A row scale of 0 makes the caller divide by zero; the infinite or NaN coordinate ends here
    // as a noise of 0 and does not reach the cell arithmetic.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return 0.0f;
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int X = wrap256(fx), Y = wrap256(fy), Z = wrap256(fz);
    // The offset within the cell is formed in double and narrowed afterwards; narrowing x first
    // would lose the fraction at large coordinates.
    const float u = static_cast<float>(x - fx), v = static_cast<float>(y - fy), w = static_cast<float>(z - fz);
    const int A = p(X) + Y, AA = p(A) + Z, AB = p(A + 1) + Z;
    const int B = p(X + 1) + Y, BA = p(B) + Z, BB = p(B + 1) + Z;
    const float fu = fade(u), fv = fade(v), fw = fade(w);
    // Blends the gradients of the cell's eight corners along x, then y, then z. An offset such as
    // u - 1 is measured from the far corner. At whole-number coordinates the offsets and weights
    // are 0, and so is the noise.
    const float r = lerp(fw,
                         lerp(fv, lerp(fu, grad(p(AA), u, v, w), grad(p(BA), u - 1, v, w)),
                              lerp(fu, grad(p(AB), u, v - 1, w), grad(p(BB), u - 1, v - 1, w))),
                         lerp(fv, lerp(fu, grad(p(AA + 1), u, v, w - 1), grad(p(BA + 1), u - 1, v, w - 1)),
                              lerp(fu, grad(p(AB + 1), u, v - 1, w - 1), grad(p(BB + 1), u - 1, v - 1, w - 1))));
    // Row chances are compared with this scaled value, so changing the factor changes which blob
    // rows pass.
    return static_cast<float>(static_cast<double>(r) * 0.4824607142760952);
}

// ---------------------------------------------------------------- scanners

std::vector<std::string> splitJsonObjects(const std::string& text) {
    // Nested objects stay inside their parent: [{"a":{}},{"b":1}] gives {"a":{}} and {"b":1}.
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = text.find('{', pos);
        if (open == std::string::npos) break;
        int depth = 0;
        std::size_t i = open;
        for (; i < text.size(); ++i) {
            if (text[i] == '{') ++depth;
            else if (text[i] == '}' && --depth == 0) break;
        }
        // An object whose closing brace is absent ends the scan; the complete ones before it are
        // kept.
        if (i >= text.size()) break;
        out.push_back(text.substr(open, i - open + 1));
        pos = i + 1;
    }
    return out;
}

std::string findJsonScalar(const std::string& text, const std::string& key) {
    // The quotes are part of the search, so "scale" does not match inside a longer key. The first
    // match wins at whatever depth: a definition's own "scale" has to stand before its rows, which
    // use the same key. A missing key gives the empty string, which callers treat as absent.
    const std::size_t k = text.find("\"" + key + "\"");
    if (k == std::string::npos) return {};
    std::size_t pos = text.find(':', k + key.size() + 2);
    if (pos == std::string::npos) return {};
    ++pos;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos >= text.size()) return {};
    if (text[pos] == '"') {
        const std::size_t close = text.find('"', pos + 1);
        if (close == std::string::npos) return {};
        return text.substr(pos + 1, close - pos - 1);
    }
    const std::size_t end = text.find_first_of(",}] \t", pos);
    return text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

std::string findJsonArray(const std::string& text, const std::string& key) {
    const std::size_t k = text.find("\"" + key + "\"");
    if (k == std::string::npos) return {};
    const std::size_t colon = text.find(':', k + key.size() + 2);
    if (colon == std::string::npos) return {};
    const std::size_t open = text.find('[', colon + 1);
    if (open == std::string::npos) return {};
    // Counts brackets so that inner arrays stay whole. The result includes the outer brackets; an
    // array that is not closed gives the empty string, the same as a missing key.
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '[') ++depth;
        else if (text[i] == ']' && --depth == 0) return text.substr(open, i - open + 1);
    }
    return {};
}

std::vector<CustomTerrainDef> parseCustomTerrainDefs(const std::string& text) {
    std::vector<CustomTerrainDef> defs;
    const std::vector<std::string> objects = splitJsonObjects(text);
    for (std::size_t oi = 0; oi < objects.size(); ++oi) {
        const std::string& obj = objects[oi];
        CustomTerrainDef d;
        try {
            const std::string ci = findJsonScalar(obj, "customIndex");
            // Without a custom index, an ordinal and a known mode a definition is skipped without
            // a log line. The other fields are optional and keep their initial values when absent.
            if (ci.empty()) continue;
            d.customIndex = std::stoi(ci);
            const std::string ord = findJsonScalar(obj, "ordinal");
            if (ord.empty()) continue;
            d.ordinal = std::stoi(ord);
            const int mode = modeFromText(findJsonScalar(obj, "mode"));
            if (mode < 0) continue;
            d.mode = mode;
            if (std::string v = findJsonScalar(obj, "scale"); !v.empty()) d.scale = std::stof(v);
            // The texts -1 and null both mean that no override is set. They are filtered out first
            // because toU32() would throw on either and cost the whole definition.
            if (std::string v = findJsonScalar(obj, "colour"); !v.empty() && v != "-1" && v != "null") {
                d.colour = toU32(v);
                d.hasColourOverride = true;
            }
            if (std::string v = findJsonScalar(obj, "seed"); !v.empty()) {
                // A malformed seed gets its own handler: it falls back to 0 and the definition
                // survives, unlike with the other numbers.
                try {
                    d.seed = std::stoll(v);
                } catch (const std::logic_error&) {
                    d.seed = 0;
                }
            }
            d.repeat = findJsonScalar(obj, "repeat") == "true";
            if (std::string v = findJsonScalar(obj, "layerXSlope"); !v.empty()) d.layerXSlope = std::stod(v);
            if (std::string v = findJsonScalar(obj, "layerYSlope"); !v.empty()) d.layerYSlope = std::stod(v);
            if (std::string v = findJsonScalar(obj, "patternHeight"); !v.empty()) d.patternHeight = std::stoi(v);
            const std::string rows = findJsonArray(obj, "rows");
            if (!rows.empty()) {
                for (const std::string& ro : splitJsonObjects(rows)) {
                    CustomTerrainRow r;
                    if (std::string v = findJsonScalar(ro, "rgb"); !v.empty()) r.rgb = toU32(v);
                    if (std::string v = findJsonScalar(ro, "occurrence"); !v.empty()) r.occurrence = std::stoi(v);
                    if (std::string v = findJsonScalar(ro, "scale"); !v.empty()) r.scale = std::stof(v);
                    if (std::string v = findJsonScalar(ro, "chance"); !v.empty()) r.chance = std::stof(v);
                    d.rows.push_back(r);
                }
            }
        } catch (const std::logic_error&) {
            // The text comes from the server: one bad number costs its
            // definition, not the program.
            logError("Custom terrain definition " + std::to_string(oi) + " dropped: malformed number");
            continue;
        }
        defs.push_back(std::move(d));
    }
    logInfo("Parsed " + std::to_string(defs.size()) + " custom terrain definitions");
    return defs;
}

// ---------------------------------------------------------------- resolver

void MixedMaterialResolver::init(std::vector<CustomTerrainDef> definitions, std::int64_t seed) {
    byOrdinal_.clear();
    defs_ = std::move(definitions);
    logInfo("MixedMaterialResolver::init \xE2\x80\x94 " + std::to_string(defs_.size()) + " defs, seed=" +
            std::to_string(seed));
    for (std::size_t i = 0; i < defs_.size(); ++i) {
        CustomTerrainDef& d = defs_[i];
        std::string line = "  CustomTerrain[" + std::to_string(i) + "]: idx=" + std::to_string(d.customIndex) +
                           " ordinal=" + std::to_string(d.ordinal) + " mode=" + std::to_string(d.mode) +
                           " rows=" + std::to_string(d.rows.size()) +
                           " colourOverride=" + (d.hasColourOverride ? "yes" : "no") + " scale=" + num(d.scale);
        if (d.hasColourOverride) line += " colour=0x" + hex(d.colour);
        logInfo(line);

        // Rows with a weight of 0 or less add nothing to a palette.
        std::int64_t entries = 0;
        // Summed in 64 bits, since several large occurrences could overflow an int before the
        // limit below is tested.
        for (const CustomTerrainRow& r : d.rows) entries += std::max(0, r.occurrence);
        bool usable = true;
        // Checked before any palette is allocated, because the occurrences come from the server's
        // text and one huge weight would otherwise demand that much memory. Simple and blob
        // definitions build no palette and are exempt.
        if ((d.mode == CustomTerrainDef::Noise || d.mode == CustomTerrainDef::Layered) && entries > kMaxPaletteEntries) {
            logError("MixedMaterialResolver: custom terrain " + std::to_string(i) + " not used: " +
                     std::to_string(entries) + " palette entries exceed " + std::to_string(kMaxPaletteEntries));
            usable = false;
        }
        if (d.mode == CustomTerrainDef::Blobs && d.rows.size() > kMaxBlobRows) {
            logError("MixedMaterialResolver: custom terrain " + std::to_string(i) + " not used: " +
                     std::to_string(d.rows.size()) + " rows exceed " + std::to_string(kMaxBlobRows));
            usable = false;
        }
        // A rejected definition stays in defs_ but gets no ordinal entry, so it is not found by
        // resolveColor().
        if (!usable) continue;
        // Stores an index into defs_. When two usable definitions share an ordinal, the later one
        // wins; negative ordinals are not registered.
        if (d.ordinal >= 0) byOrdinal_[d.ordinal] = i;

        switch (d.mode) {
            case CustomTerrainDef::Noise:
                // Each colour is repeated by its weight: occurrences 3 and 1 give A A A B, so an
                // even pick returns A three times out of four.
                d.palette.clear();
                d.palette.reserve(static_cast<std::size_t>(entries));
                for (const CustomTerrainRow& r : d.rows)
                    for (int k = 0; k < r.occurrence; ++k) d.palette.push_back(r.rgb);
                break;
            case CustomTerrainDef::Blobs: {
                d.sortedRows = d.rows;
                // Ascending by occurrence, so the most common row ends up last and becomes the
                // background in resolveBlobs(). The stable sort keeps rows of equal weight in
                // their given order, which makes the result repeatable.
                std::stable_sort(d.sortedRows.begin(), d.sortedRows.end(),
                                 [](const CustomTerrainRow& a, const CustomTerrainRow& b) {
                                     return a.occurrence < b.occurrence;
                                 });
                d.noiseGens.clear();
                // One generator fewer than rows, as the background row needs no noise. Generator k
                // gets seed + k + 1 and belongs to sorted row k; the sum is unsigned because
                // signed overflow would be undefined.
                if (d.rows.size() >= 2)
                    for (std::size_t k = 0; k + 1 < d.rows.size(); ++k)
                        d.noiseGens.emplace_back(
                            static_cast<std::int64_t>(static_cast<std::uint64_t>(seed) + k + 1));
                break;
            }
            case CustomTerrainDef::Layered: {
                // The parsed height is replaced by the sum of the weights, so the repeat period
                // equals the palette size.
                d.patternHeight = static_cast<int>(entries);
                d.palette.assign(static_cast<std::size_t>(entries), 0);
                // Filled from the top down, so the first row is the uppermost layer: A twice and B
                // once gives B A A, with B at index 0.
                std::int64_t slot = entries - 1;
                for (const CustomTerrainRow& r : d.rows)
                    for (int k = 0; k < r.occurrence; ++k) d.palette[static_cast<std::size_t>(slot--)] = r.rgb;
                break;
            }
            default:
                break;
        }
    }
}

std::uint32_t MixedMaterialResolver::resolveColor(int ordinal, float x, float z, float height,
                                                  std::uint32_t fallback) {
    ++total_;
    const auto it = byOrdinal_.find(ordinal);
    if (it == byOrdinal_.end()) {
        ++misses_;
        // A miss on ordinal 0 is counted but not logged, so it does not use up the single detailed
        // miss line.
        if (!missLogged_ && ordinal != 0) {
            missLogged_ = true;
            // Built by appending: GCC 12 warns falsely (-Wrestrict) on the
            // chained operator+ form of this line in optimised builds.
            std::string line = "resolveColor MISS: ordinal=";
            line += std::to_string(ordinal);
            line += " fallback=0x";
            line += hex(fallback);
            line += " (registered ordinals:";
            for (const auto& kv : byOrdinal_) {
                line += ' ';
                line += std::to_string(kv.first);
            }
            logInfo(line + ")");
        }
        return fallback;
    }
    ++hits_;
    CustomTerrainDef& d = defs_[it->second];
    if (!hitLogged_) {
        hitLogged_ = true;
        logInfo("resolveColor HIT: ordinal=" + std::to_string(ordinal) + " mode=" + std::to_string(d.mode) +
                " hasColourOverride=" + (d.hasColourOverride ? "yes" : "no") + " rows=" +
                std::to_string(d.rows.size()) + " sortedRows=" + std::to_string(d.sortedRows.size()) +
                " noiseGens=" + std::to_string(d.noiseGens.size()));
    }
    // An override comes before the mode, so neither rows nor noise matter for such a definition.
    if (d.hasColourOverride) {
        ++overrides_;
        return d.colour;
    }
    if (d.mode == CustomTerrainDef::Noise && !d.palette.empty()) {
        // Coordinates are cut to whole numbers, so a position keeps its colour between calls; 0.5
        // and -0.5 both become 0. The conversion to unsigned lets the hash multiplications wrap
        // without undefined behaviour.
        const auto ix = static_cast<std::uint32_t>(truncToI32(x));
        const auto iz = static_cast<std::uint32_t>(truncToI32(z));
        const auto ih = static_cast<std::uint32_t>(truncToI32(height));
        std::uint32_t h = (ih * 83492791u) ^ (ix * 73856093u) ^ (iz * 19349663u);
        h ^= h >> 16;
        h *= 0x45d9f3bu;
        h ^= h >> 16;
        h *= 0x45d9f3bu;
        h ^= h >> 16;
        return d.palette[h % d.palette.size()];
    }
    // A noise definition reaches this line when no row has a positive weight; it then acts like a
    // simple one and shows its first row.
    if (d.mode == CustomTerrainDef::Simple || d.mode == CustomTerrainDef::Noise)
        return d.rows.empty() ? fallback : d.rows.front().rgb;
    if (d.mode == CustomTerrainDef::Blobs) return resolveBlobs(d, x, z, height);
    // LAYERED
    if (d.palette.empty()) return 0;
    if (d.repeat) {
        double g = static_cast<double>(height);
        // A zero slope is skipped rather than multiplied, since 0 times an infinite coordinate
        // would turn the sum into NaN.
        if (d.layerXSlope != 0.0) g += d.layerXSlope * static_cast<double>(x);
        if (d.layerYSlope != 0.0) g += static_cast<double>(z) * d.layerYSlope;
        const double m = std::round(g);
        const int P = d.patternHeight;
        if (P < 1 || !std::isfinite(m)) return d.palette[0];
        // fmod keeps the sign, so heights below zero are shifted up by one period: with palette B
        // A A, height 4 gives index 1 and height -1 gives index 2.
        double r = std::fmod(m, static_cast<double>(P));
        if (r < 0) r += P;
        const auto k = std::min(static_cast<std::size_t>(r), d.palette.size() - 1);
        return d.palette[k];
    }
    // Without repeat the slopes play no part: heights below 0 take the bottom entry and heights
    // above the stack take the top one. NaN is replaced first because clamp would let it through
    // to the cast.
    double k = std::round(static_cast<double>(height));
    if (std::isnan(k)) k = 0;
    k = std::clamp(k, 0.0, static_cast<double>(d.palette.size() - 1));
    return d.palette[static_cast<std::size_t>(k)];
}

std::uint32_t MixedMaterialResolver::resolveBlobs(const CustomTerrainDef& d, float x, float z, float height) {
    if (d.sortedRows.empty()) return 0;
    std::uint32_t result = d.sortedRows.back().rgb;
    const std::uint32_t background = result;
    // Divided as float and widened afterwards; doing the division in double would shift the
    // samples slightly. Height serves as the third noise axis, after x and z.
    const double xx = static_cast<double>(x / 4.099f);
    const double yy = static_cast<double>(z / 4.099f);
    const double zz = static_cast<double>(height / 4.099f);
    const bool logThis = !gBlobsLogged.exchange(true);
    // Collected during the loop and logged after the sorted rows, so the trace reads in order.
    std::vector<std::string> genLines;
    // Runs from common to rare rows, and a later pass overwrites an earlier one. With three rows,
    // generator 1 is tried before 0; if both pass, row 0, the rarest, gives the colour. If none
    // passes, the background stays.
    for (std::size_t n = d.noiseGens.size(); n-- > 0;) {
        const CustomTerrainRow& row = d.sortedRows[n];
        const float s = row.scale * d.scale;
        const float u = d.noiseGens[n].noise3(xx / s, yy / s, zz / s);
        // A higher chance value makes a row rarer, since the noise has to reach it.
        const bool pass = u >= row.chance;
        if (pass) result = row.rgb;
        if (logThis)
            genLines.push_back("  gen[" + std::to_string(n) + "]: rowScale=" + num(s) + " noise=" + num(u) +
                               " chance=" + num(row.chance) + " pass=" + (pass ? "YES" : "no"));
    }
    if (logThis) {
        logInfo("BLOBS resolve at (" + num(x) + ", " + num(z) + ", h=" + num(height) + "): xx=" + num(xx) +
                " yy=" + num(yy) + " zz=" + num(zz) + " default=0x" + hex(background));
        for (std::size_t i = 0; i < d.sortedRows.size(); ++i) {
            const CustomTerrainRow& r = d.sortedRows[i];
            logInfo("  sortedRow[" + std::to_string(i) + "]: rgb=0x" + hex(r.rgb) + " occ=" +
                    std::to_string(r.occurrence) + " scale=" + num(r.scale) + " chance=" + num(r.chance));
        }
        for (const std::string& l : genLines) logInfo(l);
        logInfo("  final color=0x" + hex(result));
    }
    return result;
}

void MixedMaterialResolver::logSummary() const {
    // Total is hits plus misses; overrides are a part of the hits.
    logInfo("Resolver summary: total=" + std::to_string(total_) + " hits=" + std::to_string(hits_) +
            " misses=" + std::to_string(misses_) + " overrides=" + std::to_string(overrides_));
}

}  // namespace orvane
