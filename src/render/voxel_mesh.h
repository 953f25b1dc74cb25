#pragma once
// Block (voxel) terrain meshes: the 8-byte packed vertex both meshers write
// and the voxel vertex stage reads from a storage buffer, and the per-tile
// records in which the CPU mesher hands its meshes to the renderer.
//
// Vertex layout, two little-endian 32-bit words:
//   word0: bits 0-15 x (signed blocks), bits 16-31 z (signed blocks)
//   word1: bits 0-15 y (signed eighths of a block), bits 16-23 terrain
//          ordinal, bits 24-31 ambient-occlusion level a (0..3) as a·85.
// Coordinates keep their low 16 bits; nothing is clamped.
#include <cmath>
#include <cstdint>
#include <vector>

namespace orvane {

// Nearest integer, halves away from zero (both meshers round this way).
inline int32_t roundHalfAway(float v) { return static_cast<int32_t>(std::lround(v)); }

// Column heights are kept inside what a vertex can carry (y in eighths as a
// signed 16-bit value, a snow layer included); a NaN height counts as 0.
// Without this a stray huge height would ask for millions of side faces.
constexpr float kMinBlockHeight = -4096.0f;
constexpr float kMaxBlockHeight = 4094.0f;
inline float clampBlockHeight(float h) {
    if (!(h == h)) return 0.0f;
    return h < kMinBlockHeight ? kMinBlockHeight : (h > kMaxBlockHeight ? kMaxBlockHeight : h);
}

// Whole-block offset of the world grid along a side of n cells: cell i spans
// i − offset … i + 1 − offset. Taking ⌊n / 2⌋ rather than n / 2 keeps every
// face corner on a whole block for an odd side, so an odd world stays n
// blocks wide and each block lines up with its own texel. Both meshers, the
// tile boxes and the block shader's colour lookup use this same offset.
inline int32_t voxelGridOffset(int32_t n) { return n / 2; }

// Shift taking a coarser level's corners (stride s, reduced side of
// ceil(n / s) cells, x · s − shift) onto the level-0 grid of a side of n.
inline int32_t voxelLodShift(int32_t n, int32_t reduced, int32_t stride) {
    return voxelGridOffset(n) - stride * voxelGridOffset(reduced);
}

struct PackedVoxelVertex {
    uint32_t word0 = 0;
    uint32_t word1 = 0;

    static PackedVoxelVertex pack(int32_t x, int32_t y8, int32_t z, uint8_t ordinal, int ao) {
        PackedVoxelVertex v;
        v.word0 = (static_cast<uint32_t>(x) & 0xFFFFu) | ((static_cast<uint32_t>(z) & 0xFFFFu) << 16);
        v.word1 = (static_cast<uint32_t>(y8) & 0xFFFFu) | (static_cast<uint32_t>(ordinal) << 16) |
                  ((static_cast<uint32_t>(ao * 85) & 0xFFu) << 24);
        return v;
    }
    int32_t x() const { return static_cast<int16_t>(word0 & 0xFFFFu); }
    int32_t z() const { return static_cast<int16_t>(word0 >> 16); }
    int32_t y8() const { return static_cast<int16_t>(word1 & 0xFFFFu); }
    float y() const { return static_cast<float>(y8()) * 0.125f; }
    uint8_t ordinal() const { return static_cast<uint8_t>((word1 >> 16) & 0xFFu); }
    int ao() const { return static_cast<int>(word1 >> 24) / 85; }
    bool operator==(const PackedVoxelVertex&) const = default;
};
static_assert(sizeof(PackedVoxelVertex) == 8);

// The mesh of one tile of the world.
struct VoxelTileMesh {
    std::vector<uint32_t> vertexWords;  // word0, word1 of vertex 0, then vertex 1, ...
    std::vector<uint32_t> indices;      // triangle list of tile-local vertex numbers
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t tileX = 0, tileZ = 0;
    float aabbMin[3] = {0.0f, 1e30f, 0.0f};
    float aabbMax[3] = {0.0f, -1e30f, 0.0f};

    PackedVoxelVertex vertex(uint32_t i) const {
        return {vertexWords[2 * static_cast<size_t>(i)], vertexWords[2 * static_cast<size_t>(i) + 1]};
    }
};

// One level of detail of the whole world: one entry per tile in tile-index
// order (row of tiles by row, x fastest), empty tiles included.
struct VoxelMesh {
    std::vector<VoxelTileMesh> tiles;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
};

// One tile of a mesh built on the GPU: an index range of the shared index
// buffer and the box of the tile's geometry (x, z in world columns, y in
// blocks).
struct GpuVoxelTile {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    float boxMin[3] = {0.0f, 0.0f, 0.0f};
    float boxMax[3] = {0.0f, 0.0f, 0.0f};
};

// One level of a multi-level GPU mesh in the combined buffers. Index values
// count from the level's first vertex (vertexByteOffset / 8).
struct GpuVoxelLod {
    std::vector<GpuVoxelTile> tiles;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    int32_t vertexByteOffset = 0;
    int32_t indexByteOffset = 0;
};

constexpr int kVoxelTileSize = 128;
constexpr int kMaxVoxelLods = 4;

}  // namespace orvane
