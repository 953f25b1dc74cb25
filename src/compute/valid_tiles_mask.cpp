/*
 * Keeps the world's tile layout and derives from it byte masks that mark the cells of absent
 * tiles. update stores a layout and drops the masks, and the two fallback getters rebuild them
 * through build on first request. The masks are handed out as shared pointers, so a caller still
 * holding one keeps the old data after a later update or clear.
 */
#include "compute/valid_tiles_mask.h"

#include <algorithm>

namespace orvane {

void ValidTilesMask::update(int w, int h, const std::vector<uint8_t>* map, int size, int tx, int ty) {
    const bool sameNumbers = w == width && h == height && size == tileSize && tx == tilesX && ty == tilesY;
    if (sameNumbers) {
        // The map is compared by content and only once the numbers match, so a changed map of
        // equal size still drops the masks.
        if (!map && !hasMap) return;
        if (map && hasMap && *map == tileMap) return;
    }
    width = w;
    height = h;
    tileSize = size;
    tilesX = tx;
    tilesY = ty;
    hasMap = map != nullptr;
    if (map)
        tileMap = *map;
    else
        tileMap.clear();
    terrainMask.reset();
    frostMask.reset();
}

std::shared_ptr<std::vector<uint8_t>> ValidTilesMask::build() const {
    if (width <= 0 || height <= 0) return nullptr;
    auto mask = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // Without a usable map, every cell counts as present and the mask stays all 0.
    if (!hasMap || tileSize <= 0 || tilesX <= 0 || tilesY <= 0 ||
        tileMap.size() != static_cast<size_t>(tilesX) * static_cast<size_t>(tilesY))
        return mask;
    for (int ty = 0; ty < tilesY; ++ty) {
        for (int tx = 0; tx < tilesX; ++tx) {
            if (tileMap[static_cast<size_t>(ty) * tilesX + tx] != 0) continue;
            // Tile origins in 64 bits: a tile map larger than the world must
            // not overflow before the clamp to the world's size.
            const int64_t x0 = static_cast<int64_t>(tx) * tileSize;
            const int64_t y0 = static_cast<int64_t>(ty) * tileSize;
            if (x0 >= width || y0 >= height) continue;
            // Border tiles are cut at the world's edge: with width 300 and tile size 128, tile 2
            // covers columns 256 to 299, and tile 3 would start at 384 and is skipped above.
            const int64_t x1 = std::min<int64_t>(width, x0 + tileSize);
            const int64_t y1 = std::min<int64_t>(height, y0 + tileSize);
            for (int64_t y = y0; y < y1; ++y)
                std::fill(mask->begin() + y * width + x0, mask->begin() + y * width + x1, uint8_t{255});
        }
    }
    return mask;
}

// Terrain and frost get separate buffers, so writing to one does not alter the other. A null
// result for an empty world is not remembered; the next call simply tries again.
std::shared_ptr<std::vector<uint8_t>> ValidTilesMask::terrainFallback() {
    if (!terrainMask) terrainMask = build();
    return terrainMask;
}

std::shared_ptr<std::vector<uint8_t>> ValidTilesMask::frostFallback() {
    if (!frostMask) frostMask = build();
    return frostMask;
}

void ValidTilesMask::clear() {
    terrainMask.reset();
    frostMask.reset();
    tileMap.clear();
    tileMap.shrink_to_fit();
    hasMap = false;
    width = 0;
    height = 0;
    tilesX = 0;
    tilesY = 0;
}

}  // namespace orvane
