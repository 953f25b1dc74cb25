#pragma once
// Turning the downloaded tiles into the world's grids, and the placement
// rule every grid of the link shares: the smallest tile x and, separately,
// the smallest tile y among the world's tiles mark world cell (0, 0); the
// tile (tx, ty) covers the cells from ((tx - min x) * n, (ty - min y) * n);
// cells beyond the world's width or height are dropped. Grids are row-major
// (cell (x, z) at x + width * z), tile arrays too (row i, column j at
// j + i * n).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "worldpainter/wp_types.h"

namespace orvane {

struct WorldPlacement {
    int width = 0;
    int height = 0;
    int tileSize = 0;
    std::int32_t minTileX = 0;
    std::int32_t minTileY = 0;

    std::size_t cellCount() const {
        return width > 0 && height > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
    }
    std::size_t tileCells() const {
        return tileSize > 0 ? static_cast<std::size_t>(tileSize) * static_cast<std::size_t>(tileSize) : 0;
    }

    // Calls f(tileIndex, worldIndex) for every cell of the tile at (tx, ty)
    // that lands inside the world. Offsets are taken in 64 bits, so tile
    // coordinates from the server can neither overflow nor land a cell
    // outside the grid.
    template <typename F>
    void forEachCell(std::int32_t tx, std::int32_t ty, F&& f) const {
        std::int64_t ox = 0, oy = 0;
        if (!tileCellOrigin(tx, ty, minTileX, minTileY, tileSize, width, height, ox, oy)) return;
        const std::int64_t n = tileSize;
        const std::int64_t cols = std::min<std::int64_t>(n, width - ox);
        const std::int64_t rows = std::min<std::int64_t>(n, height - oy);
        for (std::int64_t i = 0; i < rows; ++i) {
            const std::size_t tileRow = static_cast<std::size_t>(i * n);
            const std::size_t worldRow = static_cast<std::size_t>((oy + i) * width + ox);
            for (std::int64_t j = 0; j < cols; ++j)
                f(tileRow + static_cast<std::size_t>(j), worldRow + static_cast<std::size_t>(j));
        }
    }
};

// The placement of the world's tiles: the smallest tile x and y among them
// (each on its own). With no tiles the minimum stays at the largest int.
WorldPlacement makeWorldPlacement(const std::vector<TileData>& worldTiles, int width, int height, int tileSize);
// The same over layer tiles (a layer fetch without world tiles).
WorldPlacement makeLayerPlacement(const std::vector<LayerTile>& tiles, int width, int height, int tileSize);

struct AssembledHeights {
    std::vector<float> heightmap;   // width * height, 0 where no tile landed
    int tilesAcross = 0;            // ceil(width / n)
    int tilesDown = 0;              // ceil(height / n)
    std::vector<std::uint8_t> presence;  // tilesAcross * tilesDown, 255 where a tile was received
};

// The heights of every world tile placed into one grid, a later tile
// overwriting an earlier one, and the tile presence map. A tile whose height
// array does not hold n * n values marks its presence but writes no height.
AssembledHeights assembleWorldHeights(const std::vector<TileData>& worldTiles, int width, int height,
                                      int tileSize);

// The terrain and frost arrays of the world tiles as byte tiles: every tile
// with a non-empty array adds (x, y, copy of the array) to that list.
void splitTerrainAndFrostTiles(const std::vector<TileData>& worldTiles, std::vector<LayerTile>& terrainTiles,
                               std::vector<LayerTile>& frostTiles);

// The snow mask: 1 where a placed frost byte is 1 ... 254, 0 elsewhere.
// Empty when there are no frost tiles or the heightmap is empty.
std::vector<std::uint8_t> buildSnowMask(const std::vector<LayerTile>& frostTiles, const WorldPlacement& placement,
                                        std::size_t heightmapSize);

// The world's terrain map: width * height bytes of 255 with every terrain
// tile placed over them; null when there are no terrain tiles or no world.
std::shared_ptr<std::vector<std::uint8_t>> placeTerrainTiles(const std::vector<LayerTile>& terrainTiles,
                                                             const WorldPlacement& placement);

// The world's frost map from the snow mask (1 where the mask is 1, else 0);
// null unless the mask holds exactly width * height cells.
std::shared_ptr<std::vector<std::uint8_t>> frostMapFromSnowMask(const std::vector<std::uint8_t>& snowMask,
                                                                const WorldPlacement& placement);

// Gives back the memory of every tile's height, terrain and frost arrays;
// the tile coordinates stay for the exports.
void releaseTileArrays(std::vector<TileData>& worldTiles);

}  // namespace orvane
