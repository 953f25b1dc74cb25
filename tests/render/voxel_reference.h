#pragma once
// Brute-force reference for block meshes: every mesh quad is cut into unit
// faces (one cell of a top face, one row-and-eighth of a side face) carrying
// the quad's orientation, ordinal and the occlusion byte implied by its
// corners; the reference lists the unit faces the column model asks for,
// each with its own occlusion byte. Two meshes of the same terrain, however
// merged, give the same unit faces.
#include "render/tile_builder.h"
#include "render/voxel_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace orvane::test {

// kind 0 top (a = x, b = z, c = y8), 1 face on an x plane (a = plane x,
// b = z, c = eighth), 2 face on a z plane (a = x, b = plane z, c = eighth).
struct UnitFace {
    int kind = 0, a = 0, b = 0, c = 0;
    int facing = 0;  // +1 / −1 along the plane's axis (top: +1 up)
    int ordinal = 0;
    int aoByte = 0xFF;
    auto key() const { return std::tie(kind, a, b, c, facing, ordinal, aoByte); }
    bool operator<(const UnitFace& o) const { return key() < o.key(); }
    bool operator==(const UnitFace& o) const { return key() == o.key(); }
};

inline std::string describe(const UnitFace& f) {
    return "kind " + std::to_string(f.kind) + " (" + std::to_string(f.a) + "," + std::to_string(f.b) +
           "," + std::to_string(f.c) + ") facing " + std::to_string(f.facing) + " ord " +
           std::to_string(f.ordinal) + " ao " + std::to_string(f.aoByte);
}

struct Columns {
    int w = 0, h = 0;
    std::vector<int32_t> r, t;
    std::vector<uint8_t> o;
    bool solid(int x, int z, int y) const {
        return x >= 0 && z >= 0 && x < w && z < h && r[static_cast<size_t>(z) * w + x] > y;
    }
    int R(int x, int z) const { return r[static_cast<size_t>(z) * w + x]; }
    int T(int x, int z) const { return t[static_cast<size_t>(z) * w + x]; }
    int O(int x, int z) const { return o[static_cast<size_t>(z) * w + x]; }
};

// Expected unit faces of the whole grid; mesh x = column − halfW with
// halfW = w/2 (use even sizes so every corner is an integer).
inline std::vector<UnitFace> referenceFaces(const Columns& c, bool ao) {
    const int hw = c.w / 2, hh = c.h / 2;
    auto corner = [](bool s1, bool s2, bool d) { return cornerAO(s1, s2, d); };
    std::vector<UnitFace> out;
    for (int z = 0; z < c.h; ++z)
        for (int x = 0; x < c.w; ++x) {
            int b = 0xFF;
            if (ao) {
                const int t = c.R(x, z);
                const int nw = corner(c.solid(x - 1, z, t), c.solid(x, z - 1, t), c.solid(x - 1, z - 1, t));
                const int ne = corner(c.solid(x + 1, z, t), c.solid(x, z - 1, t), c.solid(x + 1, z - 1, t));
                const int sw = corner(c.solid(x - 1, z, t), c.solid(x, z + 1, t), c.solid(x - 1, z + 1, t));
                const int se = corner(c.solid(x + 1, z, t), c.solid(x, z + 1, t), c.solid(x + 1, z + 1, t));
                b = nw | ne << 2 | sw << 4 | se << 6;
            }
            out.push_back({0, x - hw, z - hh, c.T(x, z), 1, c.O(x, z), b});
        }
    auto sideX = [&](int o, int z, int y) {
        if (!ao) return 0xFF;
        const int a0 = corner(c.solid(o, z, y - 1), c.solid(o, z - 1, y), c.solid(o, z - 1, y - 1));
        const int a1 = corner(c.solid(o, z, y + 1), c.solid(o, z - 1, y), c.solid(o, z - 1, y + 1));
        const int a2 = corner(c.solid(o, z, y - 1), c.solid(o, z + 1, y), c.solid(o, z + 1, y - 1));
        const int a3 = corner(c.solid(o, z, y + 1), c.solid(o, z + 1, y), c.solid(o, z + 1, y + 1));
        return a0 | a1 << 2 | a2 << 4 | a3 << 6;
    };
    auto sideZ = [&](int x, int o, int y) {
        if (!ao) return 0xFF;
        const int a0 = corner(c.solid(x, o, y - 1), c.solid(x - 1, o, y), c.solid(x - 1, o, y - 1));
        const int a1 = corner(c.solid(x, o, y + 1), c.solid(x - 1, o, y), c.solid(x - 1, o, y + 1));
        const int a2 = corner(c.solid(x, o, y - 1), c.solid(x + 1, o, y), c.solid(x + 1, o, y - 1));
        const int a3 = corner(c.solid(x, o, y + 1), c.solid(x + 1, o, y), c.solid(x + 1, o, y + 1));
        return a0 | a1 << 2 | a2 << 4 | a3 << 6;
    };
    for (int z = 0; z < c.h; ++z)
        for (int x = 0; x + 1 < c.w; ++x) {
            const int L = c.R(x, z), R = c.R(x + 1, z), top = std::max(L, R);
            const bool east = L > R;
            for (int y = std::min(L, R); y < top; ++y)
                for (int e = 8 * y; e < 8 * y + 8; ++e)
                    out.push_back({1, x + 1 - hw, z - hh, e, east ? 1 : -1,
                                   east ? c.O(x, z) : c.O(x + 1, z), sideX(east ? x + 1 : x, z, y)});
            const int capW = std::max(c.T(x, z), 8 * top), capE = std::max(c.T(x + 1, z), 8 * top);
            if (capW != capE) {
                const bool ce = capW > capE;
                for (int e = std::min(capW, capE); e < std::max(capW, capE); ++e)
                    out.push_back({1, x + 1 - hw, z - hh, e, ce ? 1 : -1,
                                   ce ? c.O(x, z) : c.O(x + 1, z), sideX(ce ? x + 1 : x, z, top)});
            }
        }
    for (int z = 0; z + 1 < c.h; ++z)
        for (int x = 0; x < c.w; ++x) {
            const int N = c.R(x, z), S = c.R(x, z + 1), top = std::max(N, S);
            const bool south = N > S;
            for (int y = std::min(N, S); y < top; ++y)
                for (int e = 8 * y; e < 8 * y + 8; ++e)
                    out.push_back({2, x - hw, z + 1 - hh, e, south ? 1 : -1,
                                   south ? c.O(x, z) : c.O(x, z + 1), sideZ(x, south ? z + 1 : z, y)});
            const int capN = std::max(c.T(x, z), 8 * top), capS = std::max(c.T(x, z + 1), 8 * top);
            if (capN != capS) {
                const bool cs = capN > capS;
                for (int e = std::min(capN, capS); e < std::max(capN, capS); ++e)
                    out.push_back({2, x - hw, z + 1 - hh, e, cs ? 1 : -1,
                                   cs ? c.O(x, z) : c.O(x, z + 1), sideZ(x, cs ? z + 1 : z, top)});
            }
        }
    std::sort(out.begin(), out.end());
    return out;
}

struct QuadCheck {
    int quads = 0;
    int badQuads = 0;       // not an axis-aligned rectangle of two triangles
    int badDiagonals = 0;   // split through the darker pair of corners
    std::string firstProblem;
};

// Cuts the quads of an index list (six indices a quad) into unit faces.
// vertexAt(i) gives the packed vertex of index value i.
template <class VertexAt>
void unitFaces(const std::vector<uint32_t>& indices, VertexAt vertexAt, std::vector<UnitFace>& out,
               QuadCheck& check) {
    for (size_t q = 0; q + 5 < indices.size(); q += 6) {
        ++check.quads;
        std::array<PackedVoxelVertex, 6> v;
        for (int i = 0; i < 6; ++i) v[i] = vertexAt(indices[q + i]);
        auto fail = [&](const std::string& why) {
            ++check.badQuads;
            if (check.firstProblem.empty()) check.firstProblem = why + " at quad " + std::to_string(q / 6);
        };
        // Corners as integer points (x, y8, z·1); y8 kept in eighths.
        auto P = [](const PackedVoxelVertex& p) { return std::array<std::int64_t, 3>{p.x(), p.y8(), p.z()}; };
        auto normal = [&](int i) {
            const auto a = P(v[i]), b = P(v[i + 1]), c = P(v[i + 2]);
            const std::array<std::int64_t, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const std::array<std::int64_t, 3> w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            return std::array<std::int64_t, 3>{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                       u[0] * w[1] - u[1] * w[0]};
        };
        const auto n0 = normal(0), n1 = normal(3);
        int axis = -1;
        for (int k = 0; k < 3; ++k)
            if (n0[k] != 0) axis = axis == -1 ? k : 3;
        if (axis < 0 || axis > 2) { fail("not axis aligned"); continue; }
        if ((n0[axis] > 0) != (n1[axis] > 0) || n1[(axis + 1) % 3] != 0 || n1[(axis + 2) % 3] != 0) {
            fail("triangles disagree");
            continue;
        }
        std::int64_t lo[3] = {std::int64_t{1} << 40, std::int64_t{1} << 40, std::int64_t{1} << 40}, hi[3] = {-(std::int64_t{1} << 40), -(std::int64_t{1} << 40), -(std::int64_t{1} << 40)};
        std::set<uint64_t> distinct;
        for (int i = 0; i < 6; ++i) {
            const auto p = P(v[i]);
            distinct.insert((static_cast<uint64_t>(v[i].word1) << 32) | v[i].word0);
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        }
        // Twice the area of both triangles must equal twice the rectangle's
        // (in the plane's units), so they cover it without overlap.
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        const std::int64_t rect = (hi[u] - lo[u]) * (hi[w] - lo[w]);
        if (std::abs(n0[axis]) + std::abs(n1[axis]) != 2 * rect || rect == 0 || distinct.size() != 4) {
            fail("not a rectangle");
            continue;
        }
        const int facing = n0[axis] > 0 ? 1 : -1;
        const int ordinal = v[0].ordinal();
        // Corner level by position.
        auto levelAt = [&](int axisA, std::int64_t a, int axisB, std::int64_t b) {
            for (int i = 0; i < 6; ++i) {
                const auto p = P(v[i]);
                if (p[axisA] == a && p[axisB] == b) return v[i].ao();
            }
            return -1;
        };
        // The shared edge of the two triangles.
        std::vector<int> shared;
        for (int i = 0; i < 3; ++i)
            for (int j = 3; j < 6; ++j)
                if (v[i] == v[j]) shared.push_back(i);
        if (shared.size() != 2) { fail("no shared diagonal"); continue; }
        const int dSum = v[shared[0]].ao() + v[shared[1]].ao();
        int total = 0;
        std::set<uint64_t> seen;
        for (int i = 0; i < 6; ++i)
            if (seen.insert((static_cast<uint64_t>(v[i].word1) << 32) | v[i].word0).second) total += v[i].ao();
        if (dSum < total - dSum) ++check.badDiagonals;

        if (axis == 1) {  // top: x, z in blocks, y8 fixed
            const int b = levelAt(0, lo[0], 2, lo[2]) | levelAt(0, hi[0], 2, lo[2]) << 2 |
                          levelAt(0, lo[0], 2, hi[2]) << 4 | levelAt(0, hi[0], 2, hi[2]) << 6;
            for (std::int64_t z = lo[2]; z < hi[2]; ++z)
                for (std::int64_t x = lo[0]; x < hi[0]; ++x)
                    out.push_back({0, static_cast<int>(x), static_cast<int>(z), static_cast<int>(lo[1]),
                                   facing, ordinal, b});
        } else if (axis == 0) {  // x plane: z rows, eighths
            const int b = levelAt(1, lo[1], 2, lo[2]) | levelAt(1, hi[1], 2, lo[2]) << 2 |
                          levelAt(1, lo[1], 2, hi[2]) << 4 | levelAt(1, hi[1], 2, hi[2]) << 6;
            for (std::int64_t z = lo[2]; z < hi[2]; ++z)
                for (std::int64_t e = lo[1]; e < hi[1]; ++e)
                    out.push_back({1, static_cast<int>(lo[0]), static_cast<int>(z), static_cast<int>(e),
                                   facing, ordinal, b});
        } else {  // z plane: x columns, eighths
            const int b = levelAt(1, lo[1], 0, lo[0]) | levelAt(1, hi[1], 0, lo[0]) << 2 |
                          levelAt(1, lo[1], 0, hi[0]) << 4 | levelAt(1, hi[1], 0, hi[0]) << 6;
            for (std::int64_t x = lo[0]; x < hi[0]; ++x)
                for (std::int64_t e = lo[1]; e < hi[1]; ++e)
                    out.push_back({2, static_cast<int>(x), static_cast<int>(lo[2]), static_cast<int>(e),
                                   facing, ordinal, b});
        }
    }
}

// Compares two sorted lists and reports the first differences.
inline void expectSameFaces(const std::vector<UnitFace>& got, const std::vector<UnitFace>& want,
                            const std::string& what) {
    if (got == want) return;
    std::vector<UnitFace> missing, extra;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
    std::string text = what + ": " + std::to_string(got.size()) + " unit faces, want " +
                       std::to_string(want.size()) + "; " + std::to_string(missing.size()) +
                       " missing, " + std::to_string(extra.size()) + " extra.";
    for (size_t i = 0; i < std::min<size_t>(missing.size(), 5); ++i) text += "\n  missing " + describe(missing[i]);
    for (size_t i = 0; i < std::min<size_t>(extra.size(), 5); ++i) text += "\n  extra " + describe(extra[i]);
    ADD_FAILURE() << text;
}

}  // namespace orvane::test
