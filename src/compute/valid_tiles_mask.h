#pragma once
// Stand-in terrain and frost byte maps for nodes whose input carries none:
// 255 on every cell of a tile that the world lacks, 0 elsewhere. Built once
// per world size and tile map and shared by every node run.
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane {

class ValidTilesMask {
public:
    // Stores the layout and drops the cached masks, unless nothing changed
    // (same numbers and the same map, or no map before and now).
    void update(int width, int height, const std::vector<uint8_t>* tileMap, int tileSize, int tilesX, int tilesY);
    std::shared_ptr<std::vector<uint8_t>> terrainFallback();
    std::shared_ptr<std::vector<uint8_t>> frostFallback();
    // Back to no world: masks and map dropped, size 0 (tile size kept).
    void clear();

    int width = 0;
    int height = 0;
    int tileSize = 128;
    int tilesX = 0;
    int tilesY = 0;
    std::vector<uint8_t> tileMap;
    bool hasMap = false;
    std::shared_ptr<std::vector<uint8_t>> terrainMask;
    std::shared_ptr<std::vector<uint8_t>> frostMask;

private:
    std::shared_ptr<std::vector<uint8_t>> build() const;
};

}  // namespace orvane
