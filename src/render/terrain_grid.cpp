/*
 * Builds the terrain mesh in two passes: first the shared (u, v) vertices of the whole map, then
 * the indices, chunk by chunk. Writing a chunk's cells back to back lets one index range draw it,
 * and its box lets it be culled alone. Heights are not stored in the vertices.
 */
#include "render/terrain_grid.h"

#include <algorithm>

namespace orvane {

TerrainGridGeometry buildTerrainGrid(int columns, int rows, float terrainWidth, float terrainDepth,
                                     float minHeight, float maxHeight) {
    TerrainGridGeometry g;
    // A side below two vertices has no cells (and would divide by zero):
    // no grid, so the terrain pass draws nothing.
    if (columns < 2 || rows < 2) return g;
    const int W = columns, H = rows;
    const float du = static_cast<float>(W - 1), dv = static_cast<float>(H - 1);
    g.vertices.reserve(static_cast<size_t>(W) * static_cast<size_t>(H) * 2);
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            g.vertices.push_back(static_cast<float>(j) / du);
            g.vertices.push_back(static_cast<float>(i) / dv);
        }

    // Rounds the cell count W - 1 up to whole chunks: 33 vertices give 63 / 32 = 1 chunk, 34 give
    // 64 / 32 = 2, the second one cell wide.
    const int chunksX = (W + 30) / kTerrainChunkCells;
    const int chunksZ = (H + 30) / kTerrainChunkCells;
    g.indices.reserve(static_cast<size_t>(W - 1) * static_cast<size_t>(H - 1) * 6);
    g.chunks.reserve(static_cast<size_t>(chunksX) * static_cast<size_t>(chunksZ));
    for (int cz = 0; cz < chunksZ; ++cz)
        for (int cx = 0; cx < chunksX; ++cx) {
            const int x0 = kTerrainChunkCells * cx, x1 = std::min(x0 + kTerrainChunkCells, W - 1);
            const int z0 = kTerrainChunkCells * cz, z1 = std::min(z0 + kTerrainChunkCells, H - 1);
            TerrainChunk c;
            c.firstIndexOffset = static_cast<uint32_t>(g.indices.size() * sizeof(uint32_t));
            for (int z = z0; z < z1; ++z)
                for (int x = x0; x < x1; ++x) {
                    const uint32_t i0 = static_cast<uint32_t>(z * W + x), i1 = i0 + 1;
                    const uint32_t i2 = i0 + static_cast<uint32_t>(W), i3 = i2 + 1;
                    // Both triangles run counter-clockwise seen from above, with u along +x and v
                    // along +z.
                    g.indices.insert(g.indices.end(), {i0, i2, i1, i1, i2, i3});
                }
            c.indexCount = static_cast<int32_t>(g.indices.size() * sizeof(uint32_t) -
                                                c.firstIndexOffset) /
                           static_cast<int32_t>(sizeof(uint32_t));
            // Maps a vertex number to centred blocks: with W = 65 and width 64, x0 = 32 gives (0.5
            // - 0.5) * 64 = 0.
            c.aabbMin = {(static_cast<float>(x0) / du - 0.5f) * terrainWidth, minHeight,
                         (static_cast<float>(z0) / dv - 0.5f) * terrainDepth};
            c.aabbMax = {(static_cast<float>(x1) / du - 0.5f) * terrainWidth, maxHeight,
                         (static_cast<float>(z1) / dv - 0.5f) * terrainDepth};
            g.chunks.push_back(c);
        }
    return g;
}

}  // namespace orvane
