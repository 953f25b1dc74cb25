#pragma once
// Greedy mesher of one tile of the block terrain. Reads the whole world's
// column arrays (so faces and occlusion at a tile's border see the
// neighbouring tiles) and writes one VoxelTileMesh: merged top faces, side
// faces between columns (whole blocks and partial snow caps), optional
// skirts below the tile's inner edges and per-corner ambient occlusion, with
// vertices shared inside the tile through a generation-stamped hash table.
// One builder per thread; it writes only its own members and the result.
#include "render/voxel_mesh.h"

#include <cstdint>
#include <vector>

namespace orvane {

// One exposed block face between neighbouring columns (occlusion pass).
struct SideFaceRun {
    int32_t position = 0;  // row z (x boundaries) or column x (z boundaries)
    int32_t level = 0;     // block level y: the face spans y … y + 1
    uint8_t facing = 0;    // 1: points to +x (+z); 0: to −x (−z)
    uint8_t ordinal = 0;   // of the taller column
    uint8_t aoByte = 0;    // a0 + 4·a1 + 16·a2 + 64·a3
};

// Level of an occlusion corner with side neighbours s1, s2 and diagonal d:
// 3 unoccluded … 0 fully occluded.
inline int cornerAO(bool s1, bool s2, bool d) {
    if (s1 && s2) return 0;
    return 3 - static_cast<int>(s1) - static_cast<int>(s2) - ((d && !s1 && !s2) ? 1 : 0);
}

class TileBuilder {
public:
    static constexpr uint32_t kCacheSlots = 1u << 18;  // 262,144

    TileBuilder(const int32_t* rounded, const int32_t* tops, const uint8_t* ordinals, int32_t width,
                int32_t height, bool ao);
    ~TileBuilder() = default;
    TileBuilder(const TileBuilder&) = delete;
    TileBuilder& operator=(const TileBuilder&) = delete;

    VoxelTileMesh buildTile(int32_t tileX, int32_t tileZ, int32_t tileSize, float halfW, float halfH,
                            float skirt);

    void buildTop(int x0, int x1, int z0, int z1, float halfW, float halfH);
    void buildSidesX(int x0, int x1, int z0, int z1, float halfW, float halfH);
    void buildSidesZ(int x0, int x1, int z0, int z1, float halfW, float halfH);
    void buildSkirt(int x0, int x1, int z0, int z1, float halfW, float halfH, float skirt);

    // x, z in blocks, y8 in eighths; returns the tile-local vertex number.
    uint32_t emitVertex(float x, float y8, float z, uint8_t ordinal, int ao);
    void emitQuad(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3);
    void emitQuadAO(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, int a0, int a1, int a2,
                    int a3);

    // Work in progress (tests look at a tile being built step by step).
    const std::vector<uint32_t>& vertexWords() const { return words_; }
    const std::vector<uint32_t>& indices() const { return indices_; }

private:
    struct Slot {
        uint64_t key = 0;
        uint32_t index = 0;
        uint32_t generation = 0;
    };

    bool solid(int x, int z, int y) const {
        return x >= 0 && z >= 0 && x < w_ && z < h_ && rounded_[cell(x, z)] > y;
    }
    size_t cell(int x, int z) const {
        return static_cast<size_t>(z) * static_cast<size_t>(w_) + static_cast<size_t>(x);
    }
    // The four corner levels of a side face on the boundary plane at block
    // level y, sampled in the outside column (x boundaries) or row (z).
    uint8_t sideAoX(int outside, int z, int y) const;
    uint8_t sideAoZ(int x, int outside, int y) const;
    // Emits a face on an x plane spanning rows za … zb and eighths lo … hi.
    void emitSideX(float plane, float za, float zb, int lo, int hi, bool east, uint8_t ordinal,
                   uint8_t aoByte, bool withAo);
    void emitSideZ(float plane, float xa, float xb, int lo, int hi, bool south, uint8_t ordinal,
                   uint8_t aoByte, bool withAo);
    void sortAndEmitRunsX(float plane, float halfH);
    void sortAndEmitRunsZ(float plane, float halfW);

    const int32_t* rounded_;
    const int32_t* tops_;
    const uint8_t* ordinals_;
    int32_t w_, h_;
    bool ao_;
    std::vector<Slot> cache_;
    uint32_t generation_ = 1;
    uint32_t cached_ = 0;  // occupied slots of the current tile
    std::vector<uint32_t> words_;
    std::vector<uint32_t> indices_;
    float yMin_ = 1e30f, yMax_ = -1e30f;
    std::vector<SideFaceRun> runs_;
    std::vector<uint8_t> merged_;
};

}  // namespace orvane
