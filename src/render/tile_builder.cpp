/*
 * Turns a height map of columns into one packed, indexed mesh per tile. buildTile clamps the tile
 * to the map, then runs the top, side and optional skirt passes, which all append through
 * emitVertex and the quad helpers to the same word and index buffers. Heights come in two forms:
 * rounded_ counts whole blocks and drives block faces and occlusion, while tops_ counts eighths of
 * a block and sets the surface. A vertex cache is shared by the passes, and buildTile resets the
 * shared state at its end, so one builder can make many tiles in turn.
 */
#include "render/tile_builder.h"

#include <algorithm>
#include <tuple>

namespace orvane {
namespace {

// Past this many distinct vertices in one tile, new vertices are appended
// without being shared, so every probe still meets a free slot and ends.
constexpr uint32_t kCacheLimit = TileBuilder::kCacheSlots - TileBuilder::kCacheSlots / 8;

// Reads one of the four 2-bit levels in the byte, corner 0 in the lowest bits. Which corner a
// number means depends on the face: tops pack NW, NE, SW, SE, sides pack low and high pairs.
// Example: 239 >> 4 is 14, and 14 & 3 gives level 2 for corner 2.
int levelOf(uint8_t aoByte, int corner) { return (aoByte >> (2 * corner)) & 3; }

}  // namespace

// The three arrays are kept as pointers and read during each build, so they must outlive the
// builder. The cache is allocated once here and reused from tile to tile.
TileBuilder::TileBuilder(const int32_t* rounded, const int32_t* tops, const uint8_t* ordinals,
                         int32_t width, int32_t height, bool ao)
    : rounded_(rounded), tops_(tops), ordinals_(ordinals), w_(width), h_(height), ao_(ao),
      cache_(kCacheSlots) {}

// Returns the index of an identical vertex already in this tile, or appends a new one. Position,
// ordinal and occlusion level all take part in the match, so corners at the same place with
// different shading stay separate.
uint32_t TileBuilder::emitVertex(float x, float y8, float z, uint8_t ordinal, int ao) {
    // Positions are rounded to whole blocks in x and z and whole eighths in y. A skirt corner at
    // y8 = 37.6 is therefore stored as 38.
    const PackedVoxelVertex v =
        PackedVoxelVertex::pack(roundHalfAway(x), roundHalfAway(y8), roundHalfAway(z), ordinal, ao);
    const uint64_t key = (static_cast<uint64_t>(v.word1) << 32) | v.word0;
    // The shift keeps the top 18 bits of the product, so the first slot lies in 0 to 262143 and
    // the table must be at least that large. The wrap by mask below also needs kCacheSlots to be a
    // power of two.
    uint32_t slot = static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 46);
    // A slot counts as taken only when its generation is the current one, so entries left by
    // earlier tiles read as free. Collisions move on to the next slot.
    while (cache_[slot].generation == generation_) {
        if (cache_[slot].key == key) return cache_[slot].index;
        slot = (slot + 1) & (kCacheSlots - 1);
    }
    // Each vertex takes two words, so half the word count is the index of the one about to be
    // appended.
    const uint32_t index = static_cast<uint32_t>(words_.size() / 2);
    words_.push_back(v.word0);
    words_.push_back(v.word1);
    if (cached_ < kCacheLimit) {
        cache_[slot] = {key, index, generation_};
        ++cached_;
    }
    // Taken from the packed height rather than the argument, so the bounds match the rounded value
    // that is stored.
    const float y = static_cast<float>(v.y8()) * 0.125f;
    yMin_ = std::min(yMin_, y);
    yMax_ = std::max(yMax_, y);
    return index;
}

// Splits the quad along c0-c2. This serves quads whose four corners have the same level, where the
// choice of diagonal cannot change the shading.
void TileBuilder::emitQuad(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
    indices_.insert(indices_.end(), {c0, c1, c2, c0, c2, c3});
}

// Corners go around the quad, so a0 and a2 are opposite, as are a1 and a3. With a0 = 0 and the
// rest 3, 6 < 3 is false and the split runs c1-c3, leaving the dark corner in one triangle. Ties
// take that split too.
void TileBuilder::emitQuadAO(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, int a0, int a1,
                             int a2, int a3) {
    // The diagonal joins the brighter pair of opposite corners, which keeps
    // the darkening of an occluded corner from bleeding across the quad.
    if (a1 + a3 < a0 + a2)
        indices_.insert(indices_.end(), {c0, c1, c2, c0, c2, c3});
    else
        indices_.insert(indices_.end(), {c0, c1, c3, c1, c2, c3});
}

VoxelTileMesh TileBuilder::buildTile(int32_t tileX, int32_t tileZ, int32_t tileSize, float halfW,
                                     float halfH, float skirt) {
    // The product is formed in 64 bits so that a large tile number cannot overflow before it is
    // clamped to the map. With tileX = 3, tileSize = 64 and a width of 200, the tile covers cells
    // 192 to 199. A tile wholly past the edge gets x0 == x1, and every pass then emits nothing.
    const int64_t x0l = static_cast<int64_t>(tileX) * tileSize;
    const int64_t z0l = static_cast<int64_t>(tileZ) * tileSize;
    const int x0 = static_cast<int>(std::min<int64_t>(x0l, w_));
    const int z0 = static_cast<int>(std::min<int64_t>(z0l, h_));
    const int x1 = static_cast<int>(std::min<int64_t>(w_, x0l + tileSize));
    const int z1 = static_cast<int>(std::min<int64_t>(h_, z0l + tileSize));

    buildTop(x0, x1, z0, z1, halfW, halfH);
    buildSidesX(x0, x1, z0, z1, halfW, halfH);
    buildSidesZ(x0, x1, z0, z1, halfW, halfH);
    if (skirt > 0.0f) buildSkirt(x0, x1, z0, z1, halfW, halfH, skirt);

    VoxelTileMesh mesh;
    // The counts must be read before the buffers are moved into the mesh.
    mesh.vertexCount = static_cast<uint32_t>(words_.size() / 2);
    mesh.indexCount = static_cast<uint32_t>(indices_.size());
    mesh.vertexWords = std::move(words_);
    mesh.indices = std::move(indices_);
    mesh.tileX = tileX;
    mesh.tileZ = tileZ;
    mesh.aabbMin[0] = static_cast<float>(x0) - halfW;
    // Covers the emitted vertices, skirts included. A tile without vertices keeps the start
    // values, so its minimum lies above its maximum.
    mesh.aabbMin[1] = yMin_;
    mesh.aabbMin[2] = static_cast<float>(z0) - halfH;
    mesh.aabbMax[0] = static_cast<float>(x1) - halfW;
    mesh.aabbMax[1] = yMax_;
    mesh.aabbMax[2] = static_cast<float>(z1) - halfH;

    // Empty the cache in constant time; on the (distant) wrap of the
    // generation clear it for real so no stale slot can look current.
    if (++generation_ == 0) {
        std::fill(cache_.begin(), cache_.end(), Slot{});
        generation_ = 1;
    }
    cached_ = 0;
    // A moved-from vector has no guaranteed content, so both buffers are set to empty explicitly
    // before the next tile.
    words_ = {};
    indices_ = {};
    yMin_ = 1e30f;
    yMax_ = -1e30f;
    return mesh;
}

// ---------------------------------------------------------------------------
// Top faces

void TileBuilder::buildTop(int x0, int x1, int z0, int z1, float halfW, float halfH) {
    const int tw = x1 - x0, th = z1 - z0;
    if (tw <= 0 || th <= 0) return;
    const size_t n = static_cast<size_t>(tw) * static_cast<size_t>(th);
    // Marks cells already covered by a quad. It is indexed within the tile, so merging stops at
    // the tile border, while the occlusion tests below do look at cells beyond it.
    std::vector<uint8_t> used(n, 0);
    std::vector<uint8_t> aoBytes(ao_ ? n : 0, 0);
    auto local = [&](int x, int z) {
        return static_cast<size_t>(z - z0) * static_cast<size_t>(tw) + static_cast<size_t>(x - x0);
    };
    if (ao_) {
        for (int z = z0; z < z1; ++z)
            for (int x = x0; x < x1; ++x) {
                // A column of t blocks fills levels 0 to t - 1, so level t is the layer just above
                // its surface, where neighbours can shade it. At the map edge x - 1 or z - 1
                // becomes -1, so solid must accept cells off the map.
                const int t = rounded_[cell(x, z)];
                const int nw = cornerAO(solid(x - 1, z, t), solid(x, z - 1, t), solid(x - 1, z - 1, t));
                const int ne = cornerAO(solid(x + 1, z, t), solid(x, z - 1, t), solid(x + 1, z - 1, t));
                const int sw = cornerAO(solid(x - 1, z, t), solid(x, z + 1, t), solid(x - 1, z + 1, t));
                const int se = cornerAO(solid(x + 1, z, t), solid(x, z + 1, t), solid(x + 1, z + 1, t));
                // Four levels of two bits fill the byte, which requires cornerAO to stay within 0
                // to 3. NW 3, NE 3, SW 2 and SE 3 give 3 + 12 + 32 + 192 = 239.
                aoBytes[local(x, z)] = static_cast<uint8_t>(nw | (ne << 2) | (sw << 4) | (se << 6));
            }
    }
    // Uses the exact top, not the rounded one: two columns of equal block height may still differ
    // by some eighths and must not share a flat quad.
    auto same = [&](int x, int z, int32_t t, uint8_t o, uint8_t b) {
        const size_t c = cell(x, z);
        return tops_[c] == t && ordinals_[c] == o && (!ao_ || aoBytes[local(x, z)] == b);
    };
    for (int z = z0; z < z1; ++z) {
        for (int x = x0; x < x1; ++x) {
            if (used[local(x, z)]) continue;
            const size_t c = cell(x, z);
            const int32_t t = tops_[c];
            const uint8_t o = ordinals_[c];
            const uint8_t b = ao_ ? aoBytes[local(x, z)] : 0;
            int runX = 1;
            while (x + runX < x1 && !used[local(x + runX, z)] && same(x + runX, z, t, o, b)) ++runX;
            int runZ = 1;
            // A new row is accepted only if all runX cells match and are free, which keeps the
            // covered area a rectangle.
            while (z + runZ < z1) {
                bool ok = true;
                for (int i = 0; i < runX && ok; ++i)
                    ok = !used[local(x + i, z + runZ)] && same(x + i, z + runZ, t, o, b);
                if (!ok) break;
                ++runZ;
            }
            for (int j = 0; j < runZ; ++j)
                for (int i = 0; i < runX; ++i) used[local(x + i, z + j)] = 1;

            const float fx0 = static_cast<float>(x) - halfW, fx1 = static_cast<float>(x + runX) - halfW;
            const float fz0 = static_cast<float>(z) - halfH, fz1 = static_cast<float>(z + runZ) - halfH;
            const float y8 = static_cast<float>(t);
            // Corners NW, SW, SE, NE: counter-clockwise seen from above.
            const int a0 = ao_ ? levelOf(b, 0) : 3;  // north-west
            // The byte is packed row by row but the corners go around the quad, hence the level
            // numbers 0, 2, 3, 1.
            const int a1 = ao_ ? levelOf(b, 2) : 3;  // south-west
            const int a2 = ao_ ? levelOf(b, 3) : 3;  // south-east
            const int a3 = ao_ ? levelOf(b, 1) : 3;  // north-east
            const uint32_t c0 = emitVertex(fx0, y8, fz0, o, a0);
            const uint32_t c1 = emitVertex(fx0, y8, fz1, o, a1);
            const uint32_t c2 = emitVertex(fx1, y8, fz1, o, a2);
            const uint32_t c3 = emitVertex(fx1, y8, fz0, o, a3);
            if (ao_)
                emitQuadAO(c0, c1, c2, c3, a0, a1, a2, a3);
            else
                emitQuad(c0, c1, c2, c3);
        }
    }
}

// ---------------------------------------------------------------------------
// Side faces

uint8_t TileBuilder::sideAoX(int o, int z, int y) const {
    const int a0 = cornerAO(solid(o, z, y - 1), solid(o, z - 1, y), solid(o, z - 1, y - 1));
    const int a1 = cornerAO(solid(o, z, y + 1), solid(o, z - 1, y), solid(o, z - 1, y + 1));
    const int a2 = cornerAO(solid(o, z, y - 1), solid(o, z + 1, y), solid(o, z + 1, y - 1));
    const int a3 = cornerAO(solid(o, z, y + 1), solid(o, z + 1, y), solid(o, z + 1, y + 1));
    return static_cast<uint8_t>(a0 | (a1 << 2) | (a2 << 4) | (a3 << 6));
}

// The same test for a face on a z plane: o is the open row in front, and west and east take the
// place of north and south.
uint8_t TileBuilder::sideAoZ(int x, int o, int y) const {
    const int a0 = cornerAO(solid(x, o, y - 1), solid(x - 1, o, y), solid(x - 1, o, y - 1));
    const int a1 = cornerAO(solid(x, o, y + 1), solid(x - 1, o, y), solid(x - 1, o, y + 1));
    const int a2 = cornerAO(solid(x, o, y - 1), solid(x + 1, o, y), solid(x + 1, o, y - 1));
    const int a3 = cornerAO(solid(x, o, y + 1), solid(x + 1, o, y), solid(x + 1, o, y + 1));
    return static_cast<uint8_t>(a0 | (a1 << 2) | (a2 << 4) | (a3 << 6));
}

// Emits one vertical quad on a plane of constant x, from za to zb and from lo to hi in eighths.
// The two corner orders mirror each other so that the front always faces the open side, +x when
// east is set and -x otherwise.
void TileBuilder::emitSideX(float plane, float za, float zb, int lo, int hi, bool east,
                            uint8_t ordinal, uint8_t aoByte, bool withAo) {
    // Levels a0 low-north, a1 high-north, a2 low-south, a3 high-south.
    const int a0 = withAo ? levelOf(aoByte, 0) : 3, a1 = withAo ? levelOf(aoByte, 1) : 3;
    const int a2 = withAo ? levelOf(aoByte, 2) : 3, a3 = withAo ? levelOf(aoByte, 3) : 3;
    const float flo = static_cast<float>(lo), fhi = static_cast<float>(hi);
    struct Corner {
        float y, z;
        int a;
    };
    Corner c[4];
    if (east) {
        c[0] = {flo, za, a0}; c[1] = {fhi, za, a1}; c[2] = {fhi, zb, a3}; c[3] = {flo, zb, a2};
    } else {
        c[0] = {flo, zb, a2}; c[1] = {fhi, zb, a3}; c[2] = {fhi, za, a1}; c[3] = {flo, za, a0};
    }
    uint32_t v[4];
    // Filling v from the back affects only the order in the vertex buffer; the winding comes from
    // the order of c.
    for (int i = 3; i >= 0; --i) v[i] = emitVertex(plane, c[i].y, c[i].z, ordinal, c[i].a);
    if (withAo)
        emitQuadAO(v[0], v[1], v[2], v[3], c[0].a, c[1].a, c[2].a, c[3].a);
    else
        emitQuad(v[0], v[1], v[2], v[3]);
}

// Counterpart of emitSideX for a plane of constant z, facing +z when south is set and -z
// otherwise.
void TileBuilder::emitSideZ(float plane, float xa, float xb, int lo, int hi, bool south,
                            uint8_t ordinal, uint8_t aoByte, bool withAo) {
    // Levels a0 low-west, a1 high-west, a2 low-east, a3 high-east.
    const int a0 = withAo ? levelOf(aoByte, 0) : 3, a1 = withAo ? levelOf(aoByte, 1) : 3;
    const int a2 = withAo ? levelOf(aoByte, 2) : 3, a3 = withAo ? levelOf(aoByte, 3) : 3;
    const float flo = static_cast<float>(lo), fhi = static_cast<float>(hi);
    struct Corner {
        float x, y;
        int a;
    };
    Corner c[4];
    if (south) {
        c[0] = {xb, flo, a2}; c[1] = {xb, fhi, a3}; c[2] = {xa, fhi, a1}; c[3] = {xa, flo, a0};
    } else {
        c[0] = {xa, flo, a0}; c[1] = {xa, fhi, a1}; c[2] = {xb, fhi, a3}; c[3] = {xb, flo, a2};
    }
    uint32_t v[4];
    for (int i = 3; i >= 0; --i) v[i] = emitVertex(c[i].x, c[i].y, plane, ordinal, c[i].a);
    if (withAo)
        emitQuadAO(v[0], v[1], v[2], v[3], c[0].a, c[1].a, c[2].a, c[3].a);
    else
        emitQuad(v[0], v[1], v[2], v[3]);
}

namespace {

// Position is compared last, so faces that may merge end up side by side in rising position. That
// lets the merge loops look only at the next entry.
bool runLess(const SideFaceRun& a, const SideFaceRun& b) {
    return std::tie(a.level, a.facing, a.ordinal, a.aoByte, a.position) <
           std::tie(b.level, b.facing, b.ordinal, b.aoByte, b.position);
}

// Tests whether next extends a run that already has n faces. Starting at position 4, the face at 5
// joins with n = 1, but one at 7 fails with n = 2 and starts its own run.
bool runJoins(const SideFaceRun& start, const SideFaceRun& next, int n) {
    return next.position == start.position + n && next.level == start.level &&
           next.facing == start.facing && next.ordinal == start.ordinal &&
           next.aoByte == start.aoByte;
}

}  // namespace

// Merges the collected one-block faces of a single plane along z and emits one quad per run. Faces
// are not merged vertically, so each quad is one block high. The caller must have filled runs_ for
// this plane alone, since the plane is not part of the sort key.
void TileBuilder::sortAndEmitRunsX(float plane, float halfH) {
    std::sort(runs_.begin(), runs_.end(), runLess);
    merged_.assign(runs_.size(), 0);
    for (size_t i = 0; i < runs_.size(); ++i) {
        if (merged_[i]) continue;
        const SideFaceRun& r = runs_[i];
        int n = 1;
        while (i + static_cast<size_t>(n) < runs_.size() && runJoins(r, runs_[i + n], n)) {
            merged_[i + n] = 1;
            ++n;
        }
        merged_[i] = 1;
        // Levels are whole blocks and emitSideX takes eighths: level 5 spans 40 to 48.
        emitSideX(plane, static_cast<float>(r.position) - halfH,
                  static_cast<float>(r.position + n) - halfH, 8 * r.level, 8 * r.level + 8,
                  r.facing == 1, r.ordinal, r.aoByte, true);
    }
}

// Works as sortAndEmitRunsX does, with positions along x and a facing of 1 meaning south.
void TileBuilder::sortAndEmitRunsZ(float plane, float halfW) {
    std::sort(runs_.begin(), runs_.end(), runLess);
    merged_.assign(runs_.size(), 0);
    for (size_t i = 0; i < runs_.size(); ++i) {
        if (merged_[i]) continue;
        const SideFaceRun& r = runs_[i];
        int n = 1;
        while (i + static_cast<size_t>(n) < runs_.size() && runJoins(r, runs_[i + n], n)) {
            merged_[i + n] = 1;
            ++n;
        }
        merged_[i] = 1;
        emitSideZ(plane, static_cast<float>(r.position) - halfW,
                  static_cast<float>(r.position + n) - halfW, 8 * r.level, 8 * r.level + 8,
                  r.facing == 1, r.ordinal, r.aoByte, true);
    }
}

void TileBuilder::buildSidesX(int x0, int x1, int z0, int z1, float halfW, float halfH) {
    // A tile owns the planes east of its columns, including the one on its east border, and leaves
    // its west border to the tile before it, so neighbours do not double a plane. The w_ - 2 limit
    // keeps x + 1 inside the map; its outer rim gets no side faces.
    const int last = std::min(w_ - 2, x1 - 1);
    for (int x = x0; x <= last; ++x) {
        const float plane = static_cast<float>(x + 1) - halfW;
        // Adds the strip above the whole blocks where the exact tops differ. Both tops are raised
        // to at least 8 * capY, where the block faces end. With tops 45 and 26 and rounded heights
        // 5 and 3, blocks cover 24 to 40 and the cap covers 40 to 45.
        auto cap = [&](int z) {
            const size_t w = cell(x, z), e = cell(x + 1, z);
            const int32_t capY = std::max(rounded_[w], rounded_[e]);
            const int32_t capW = std::max(tops_[w], 8 * capY), capE = std::max(tops_[e], 8 * capY);
            if (capW == capE) return;
            const bool east = capW > capE;
            const int outside = east ? x + 1 : x;
            // The face belongs to the higher column and takes its ordinal, while occlusion is
            // sampled in the lower one, at outside.
            const uint8_t ord = east ? ordinals_[w] : ordinals_[e];
            emitSideX(plane, static_cast<float>(z) - halfH, static_cast<float>(z + 1) - halfH,
                      std::min(capW, capE), std::max(capW, capE), east, ord,
                      ao_ ? sideAoX(outside, z, capY) : 0, ao_);
        };
        // Without occlusion all levels of a step look alike, so one quad per cell spans the full
        // difference: heights 5 and 3 give a single quad from 24 to 40.
        if (!ao_) {
            for (int z = z0; z < z1; ++z) {
                const size_t w = cell(x, z), e = cell(x + 1, z);
                const int32_t L = rounded_[w], R = rounded_[e];
                if (L != R) {
                    const bool east = L > R;
                    emitSideX(plane, static_cast<float>(z) - halfH, static_cast<float>(z + 1) - halfH,
                              8 * std::min(L, R), 8 * std::max(L, R), east,
                              east ? ordinals_[w] : ordinals_[e], 0, false);
                }
                cap(z);
            }
            continue;
        }
        runs_.clear();
        for (int z = z0; z < z1; ++z) {
            const size_t w = cell(x, z), e = cell(x + 1, z);
            const int32_t L = rounded_[w], R = rounded_[e];
            if (L == R) continue;
            const bool east = L > R;
            const int outside = east ? x + 1 : x;
            const uint8_t ord = east ? ordinals_[w] : ordinals_[e];
            // With occlusion each level needs its own corner values, so a step from 3 to 5 is
            // stored as two faces, levels 3 and 4. The upper bound is left out because block y
            // ends at y + 1.
            for (int32_t y = std::min(L, R); y < std::max(L, R); ++y)
                runs_.push_back({z, y, static_cast<uint8_t>(east ? 1 : 0), ord, sideAoX(outside, z, y)});
        }
        sortAndEmitRunsX(plane, halfH);
        for (int z = z0; z < z1; ++z) cap(z);
    }
}

// The z counterpart of buildSidesX: it handles the planes south of each row, including the tile's
// south border, and skips the map's outer rim.
void TileBuilder::buildSidesZ(int x0, int x1, int z0, int z1, float halfW, float halfH) {
    const int last = std::min(h_ - 2, z1 - 1);
    for (int z = z0; z <= last; ++z) {
        const float plane = static_cast<float>(z + 1) - halfH;
        // Same clamping as the cap in buildSidesX, so equal tops, or tops that both end at or
        // below the block faces, produce no strip.
        auto cap = [&](int x) {
            const size_t n = cell(x, z), s = cell(x, z + 1);
            const int32_t capY = std::max(rounded_[n], rounded_[s]);
            const int32_t capN = std::max(tops_[n], 8 * capY), capS = std::max(tops_[s], 8 * capY);
            if (capN == capS) return;
            const bool south = capN > capS;
            const int outside = south ? z + 1 : z;
            const uint8_t ord = south ? ordinals_[n] : ordinals_[s];
            emitSideZ(plane, static_cast<float>(x) - halfW, static_cast<float>(x + 1) - halfW,
                      std::min(capN, capS), std::max(capN, capS), south, ord,
                      ao_ ? sideAoZ(x, outside, capY) : 0, ao_);
        };
        if (!ao_) {
            for (int x = x0; x < x1; ++x) {
                const size_t n = cell(x, z), s = cell(x, z + 1);
                const int32_t N = rounded_[n], S = rounded_[s];
                if (N != S) {
                    const bool south = N > S;
                    emitSideZ(plane, static_cast<float>(x) - halfW, static_cast<float>(x + 1) - halfW,
                              8 * std::min(N, S), 8 * std::max(N, S), south,
                              south ? ordinals_[n] : ordinals_[s], 0, false);
                }
                cap(x);
            }
            continue;
        }
        // runs_ is shared with the x pass and reused for each plane, so it must be emptied before
        // collecting.
        runs_.clear();
        for (int x = x0; x < x1; ++x) {
            const size_t n = cell(x, z), s = cell(x, z + 1);
            const int32_t N = rounded_[n], S = rounded_[s];
            if (N == S) continue;
            const bool south = N > S;
            const int outside = south ? z + 1 : z;
            const uint8_t ord = south ? ordinals_[n] : ordinals_[s];
            for (int32_t y = std::min(N, S); y < std::max(N, S); ++y)
                runs_.push_back({x, y, static_cast<uint8_t>(south ? 1 : 0), ord, sideAoZ(x, outside, y)});
        }
        sortAndEmitRunsZ(plane, halfW);
        for (int x = x0; x < x1; ++x) cap(x);
    }
}

// ---------------------------------------------------------------------------
// Skirts: vertical faces hanging below the tile's inner edges, which hide
// the cracks between tiles drawn at different levels of detail.

void TileBuilder::buildSkirt(int x0, int x1, int z0, int z1, float halfW, float halfH, float skirt) {
    if (x1 <= x0 || z1 <= z0) return;
    // Converts the depth from blocks to the eighths used for y: a skirt of 2 hangs 16 units down.
    const float d = skirt * 8.0f;
    auto quad = [&](const float (&p)[4][3], uint8_t ord) {
        uint32_t v[4];
        // Level 3 leaves the skirt unshaded. Its upper corners can therefore reuse a top vertex
        // only where that vertex also has level 3 and the same ordinal.
        for (int i = 3; i >= 0; --i) v[i] = emitVertex(p[i][0], p[i][1], p[i][2], ord, 3);
        emitQuad(v[0], v[1], v[2], v[3]);
    };
    // Walks cells first … end − 1 of a row or column, one face per run of
    // equal top and ordinal.
    auto runs = [&](int first, int end, auto cellAt, auto face) {
        // Half-open runs [a, b) also give the face its extent: b is the far edge of the last cell.
        // Setting a to b moves past the whole run.
        int a = first;
        while (a < end) {
            const size_t c = cellAt(a);
            int b = a + 1;
            while (b < end && tops_[cellAt(b)] == tops_[c] && ordinals_[cellAt(b)] == ordinals_[c]) ++b;
            face(a, b, static_cast<float>(tops_[c]), ordinals_[c]);
            a = b;
        }
    };
    if (z0 > 0) {
        const float pz = static_cast<float>(z0) - halfH;
        runs(x0, x1, [&](int x) { return cell(x, z0); }, [&](int a, int b, float t, uint8_t o) {
            const float xa = static_cast<float>(a) - halfW, xb = static_cast<float>(b) - halfW;
            const float p[4][3] = {{xa, t, pz}, {xb, t, pz}, {xb, t - d, pz}, {xa, t - d, pz}};
            quad(p, o);
        });
    }
    if (z1 < h_) {
        const float pz = static_cast<float>(z1) - halfH;
        // The border plane is at z1, but the cells behind it are in row z1 - 1, the last row of
        // this tile.
        runs(x0, x1, [&](int x) { return cell(x, z1 - 1); }, [&](int a, int b, float t, uint8_t o) {
            const float xa = static_cast<float>(a) - halfW, xb = static_cast<float>(b) - halfW;
            const float p[4][3] = {{xb, t, pz}, {xa, t, pz}, {xa, t - d, pz}, {xb, t - d, pz}};
            quad(p, o);
        });
    }
    if (x0 > 0) {
        const float px = static_cast<float>(x0) - halfW;
        runs(z0, z1, [&](int z) { return cell(x0, z); }, [&](int a, int b, float t, uint8_t o) {
            const float za = static_cast<float>(a) - halfH, zb = static_cast<float>(b) - halfH;
            // Starts at zb where the east skirt starts at za, which reverses the winding and turns
            // the face to -x.
            const float p[4][3] = {{px, t, zb}, {px, t, za}, {px, t - d, za}, {px, t - d, zb}};
            quad(p, o);
        });
    }
    if (x1 < w_) {
        const float px = static_cast<float>(x1) - halfW;
        runs(z0, z1, [&](int z) { return cell(x1 - 1, z); }, [&](int a, int b, float t, uint8_t o) {
            const float za = static_cast<float>(a) - halfH, zb = static_cast<float>(b) - halfH;
            const float p[4][3] = {{px, t, za}, {px, t, zb}, {px, t - d, zb}, {px, t - d, za}};
            quad(p, o);
        });
    }
}

}  // namespace orvane
