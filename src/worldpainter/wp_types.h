#pragma once
// Records exchanged with the server inside WorldPainter. Grids in the tile
// records are row-major: row r, column c at index r * n + c (n = tile size).
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// The map's dimension as the server reports it ("GET_DIMENSION_INFO").
struct DimensionInfo {
    std::int32_t minX = 0;
    std::int32_t minY = 0;
    std::int32_t maxX = 0;
    std::int32_t maxY = 0;
    std::int32_t width = 0;
    std::int32_t length = 0;
    std::int32_t minHeight = 0;
    std::int32_t maxHeight = 0;
    std::int32_t seaLevel = 0;  // "SeaLevel" on the wire
    std::int32_t shiftX = 0;
    std::int32_t shiftY = 0;
};

// Generator defaults ("GET_SCRIPT_INFO"); a key the server leaves out keeps
// the default below.
struct ScriptInfo {
    float peakHeight = 255.0f;
    float minHeight = 64.0f;
    float falloffRate = 0.01f;
    std::int32_t octaves = 6;
    float lacunarity = 2.0f;
    float persistence = 0.5f;
    float noiseScale = 100.0f;
    float noiseStrength = 0.3f;
    std::int32_t seed = 12345;
    float slopeAngle = 45.0f;
    float pathNoiseAmplitude = 10.0f;
    float pathNoiseScale = 50.0f;
    std::int32_t pathNoiseOctaves = 4;
};

// One terrain type of the map ("GET_TERRAINS").
struct TerrainTypeInfo {
    std::string name;
    std::string enumName;    // e.g. "DEEP_SNOW"
    std::int32_t ordinal = 0;  // the value terrain maps carry per cell
    std::uint32_t rgb = 0;   // 0xRRGGBB
};

// One colour of the "Annotations" layer ("GET_ANNOTATION_COLORS").
struct AnnotationColor {
    std::int32_t value = 0;  // the layer value standing for this colour
    std::string name;
    std::uint32_t rgb = 0;   // 0xRRGGBB
};

// One layer of the map ("GET_LAYERS").
struct LayerInfo {
    std::string name;
    std::int32_t maxValue = 0;  // 1: on/off layer; otherwise graded 0..maxValue
};

// One tile of the map scan.
struct TileData {
    std::int32_t x = 0;  // tile coordinates, may be negative
    std::int32_t y = 0;
    std::vector<float> heights;         // n * n, in blocks
    std::vector<std::uint8_t> terrain;  // n * n terrain ordinals
    std::vector<std::uint8_t> frost;    // n * n, 1 where the cell has frost
};

// One tile of a byte grid: a layer's values or terrain ordinals.
struct LayerTile {
    std::int32_t tileX = 0;
    std::int32_t tileY = 0;
    std::vector<std::uint8_t> cells;  // n * n
};

// A layer of the map fetched for one layer-source node, held in that node
// instance's state slot. Published only once filled; never changed after.
struct LayerSourceState {
    std::string name;              // the WorldPainter layer the values came from
    std::int32_t annotationValue = -1;  // the matched annotation value; -1 for a plain layer
    std::vector<float> values;     // world width * height, row-major, each 0..1
    bool loaded = false;           // values were filled
    // FNV-1a of `values`: the fetched values are the node's output with no
    // parameter changed, so this is part of its cache key and a fetch that
    // brings other values makes every node below it run again.
    std::uint64_t valuesKey = 0;
};

// The part of a layer source's cache key that its state slot holds: the
// loaded values' key, or 0 while nothing is loaded (the node outputs zeros).
inline std::uint64_t layerSourceStateKey(const LayerSourceState* state) {
    return state && state->loaded ? state->valuesKey : 0;
}

// One tile of a heightmap upload.
struct HeightTile {
    std::int32_t tileX = 0;
    std::int32_t tileY = 0;
    std::vector<float> heights;  // n * n, in blocks
};

// Where a tile lands in the assembled world. The world's cell (0, 0) is the
// corner of the tile (minTileX, minTileY); the tile (tileX, tileY) starts at
// cell ((tileX - minTileX) * n, (tileY - minTileY) * n). Tile coordinates
// come from the server, so the offsets are computed in 64 bits and the
// result is checked against both ends of the world: false when no cell of
// the tile lies inside the width x height world (the origin may still be
// partly outside on the far side; callers clip cells beyond the world).
inline bool tileCellOrigin(std::int32_t tileX, std::int32_t tileY, std::int32_t minTileX,
                           std::int32_t minTileY, int tileSize, int width, int height,
                           std::int64_t& originX, std::int64_t& originY) {
    if (tileSize <= 0 || width <= 0 || height <= 0) return false;
    const std::int64_t n = tileSize;
    originX = (static_cast<std::int64_t>(tileX) - minTileX) * n;
    originY = (static_cast<std::int64_t>(tileY) - minTileY) * n;
    return originX >= 0 && originY >= 0 && originX < width && originY < height;
}

}  // namespace orvane
