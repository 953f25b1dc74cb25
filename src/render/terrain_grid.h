#pragma once
// The smooth-terrain grid: (u, v) vertices over the map, cut into culling
// chunks of 32 × 32 cells. Pure CPU; the renderer uploads the result.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace orvane {

struct TerrainChunk {
    uint32_t firstIndexOffset = 0;  // byte offset of the first index
    int32_t indexCount = 0;         // 6 per cell
    glm::vec3 aabbMin{0.0f};        // (x, minimum height, z)
    glm::vec3 aabbMax{0.0f};        // (x, maximum height, z)
};

struct TerrainGridGeometry {
    std::vector<float> vertices;  // (u, v) pairs, row by row
    std::vector<uint32_t> indices;
    std::vector<TerrainChunk> chunks;
};

inline constexpr int kTerrainChunkCells = 32;

// Grid of `columns` × `rows` vertices over a map of terrainWidth ×
// terrainDepth blocks centred on the origin; chunk boxes span minHeight …
// maxHeight. Empty when a side has fewer than 2 vertices.
TerrainGridGeometry buildTerrainGrid(int columns, int rows, float terrainWidth, float terrainDepth,
                                     float minHeight, float maxHeight);

}  // namespace orvane
