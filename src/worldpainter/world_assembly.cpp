/*
 * Places per-tile arrays onto world-sized grids and derives the height, tile presence, snow,
 * terrain and frost maps. placementOf takes the smallest tile coordinates as the origin, and the
 * builders that walk tiles get their pairs of tile and world indices from that placement's
 * forEachCell. frostMapFromSnowMask works on a finished snow mask instead. releaseTileArrays has
 * to come after the last reader of the tile arrays, because it empties them.
 */
#include "worldpainter/world_assembly.h"

#include <climits>

namespace orvane {
namespace {

// The getters let one template serve both tile types, whose coordinates are named differently.
template <typename Tile, typename GetX, typename GetY>
WorldPlacement placementOf(const std::vector<Tile>& tiles, int width, int height, int tileSize, GetX gx, GetY gy) {
    WorldPlacement p;
    p.width = width;
    p.height = height;
    p.tileSize = tileSize;
    // Starting at the largest value lets the first tile set the origin, negative coordinates
    // included: tiles at x 3, -2 and 0 give -2. An empty list leaves INT32_MAX in both fields.
    p.minTileX = INT32_MAX;
    p.minTileY = INT32_MAX;
    for (const Tile& t : tiles) {
        p.minTileX = std::min(p.minTileX, gx(t));
        p.minTileY = std::min(p.minTileY, gy(t));
    }
    return p;
}

}  // namespace

WorldPlacement makeWorldPlacement(const std::vector<TileData>& worldTiles, int width, int height, int tileSize) {
    return placementOf(
        worldTiles, width, height, tileSize, [](const TileData& t) { return t.x; },
        [](const TileData& t) { return t.y; });
}

WorldPlacement makeLayerPlacement(const std::vector<LayerTile>& tiles, int width, int height, int tileSize) {
    return placementOf(
        tiles, width, height, tileSize, [](const LayerTile& t) { return t.tileX; },
        [](const LayerTile& t) { return t.tileY; });
}

AssembledHeights assembleWorldHeights(const std::vector<TileData>& worldTiles, int width, int height,
                                      int tileSize) {
    AssembledHeights out;
    const WorldPlacement p = makeWorldPlacement(worldTiles, width, height, tileSize);
    out.heightmap.assign(p.cellCount(), 0.0f);
    // The heightmap is already sized here, while the presence grid stays empty on this return. The
    // tileSize test must come before the divisions below.
    if (p.cellCount() == 0 || tileSize <= 0) return out;
    const std::int64_t n = tileSize;
    // Rounds up so that a partly filled last tile counts: width 300 with size 128 gives 427 / 128
    // = 3. The 64-bit n keeps the sum from overflowing int.
    out.tilesAcross = static_cast<int>((width + n - 1) / n);
    out.tilesDown = static_cast<int>((height + n - 1) / n);
    out.presence.assign(static_cast<std::size_t>(out.tilesAcross) * static_cast<std::size_t>(out.tilesDown), 0);
    const std::size_t cells = p.tileCells();
    for (const TileData& t : worldTiles) {
        // Widened before subtracting, since the distance between two int coordinates may not fit
        // an int.
        const std::int64_t dx = static_cast<std::int64_t>(t.x) - p.minTileX;
        const std::int64_t dz = static_cast<std::int64_t>(t.y) - p.minTileY;
        // Presence holds one byte per tile, row by row: with 3 tiles across, tile (1, 2) is entry
        // 7. It is set before the heights are checked, so a tile with a wrong-sized array still
        // counts as present while its cells stay 0.
        if (dx >= 0 && dx < out.tilesAcross && dz >= 0 && dz < out.tilesDown)
            out.presence[static_cast<std::size_t>(dx + out.tilesAcross * dz)] = 255;
        // A short array would be read past its end.
        if (t.heights.size() != cells) continue;
        p.forEachCell(t.x, t.y, [&](std::size_t ti, std::size_t wi) { out.heightmap[wi] = t.heights[ti]; });
    }
    return out;
}

void splitTerrainAndFrostTiles(const std::vector<TileData>& worldTiles, std::vector<LayerTile>& terrainTiles,
                               std::vector<LayerTile>& frostTiles) {
    terrainTiles.clear();
    frostTiles.clear();
    for (const TileData& t : worldTiles) {
        // The arrays are copied, so both lists stay valid after releaseTileArrays. A tile without
        // one of the arrays gets no entry in that list, so the two lists may differ in length.
        if (!t.terrain.empty()) terrainTiles.push_back(LayerTile{t.x, t.y, t.terrain});
        if (!t.frost.empty()) frostTiles.push_back(LayerTile{t.x, t.y, t.frost});
    }
}

std::vector<std::uint8_t> buildSnowMask(const std::vector<LayerTile>& frostTiles, const WorldPlacement& placement,
                                        std::size_t heightmapSize) {
    std::vector<std::uint8_t> mask;
    // No frost tiles gives an empty mask, not one full of zeros; for a world with cells,
    // frostMapFromSnowMask then returns null. heightmapSize is only tested for zero and does not
    // size the mask.
    if (frostTiles.empty() || heightmapSize == 0) return mask;
    mask.assign(placement.cellCount(), 0);
    const std::size_t cells = placement.tileCells();
    for (const LayerTile& t : frostTiles) {
        if (t.cells.size() != cells) continue;
        placement.forEachCell(t.tileX, t.tileY, [&](std::size_t ti, std::size_t wi) {
            const std::uint8_t b = t.cells[ti];
            // Both 0 and 255 mean no snow here; 1 to 254 count as snow.
            mask[wi] = (b >= 1 && b <= 254) ? 1 : 0;
        });
    }
    return mask;
}

std::shared_ptr<std::vector<std::uint8_t>> placeTerrainTiles(const std::vector<LayerTile>& terrainTiles,
                                                             const WorldPlacement& placement) {
    if (terrainTiles.empty() || placement.cellCount() == 0) return nullptr;
    // 255 marks cells that no accepted tile covers, the same byte cutTerrainTiles leaves outside
    // the world.
    auto map = std::make_shared<std::vector<std::uint8_t>>(placement.cellCount(), std::uint8_t{255});
    const std::size_t cells = placement.tileCells();
    for (const LayerTile& t : terrainTiles) {
        if (t.cells.size() != cells) continue;
        placement.forEachCell(t.tileX, t.tileY, [&](std::size_t ti, std::size_t wi) { (*map)[wi] = t.cells[ti]; });
    }
    return map;
}

std::shared_ptr<std::vector<std::uint8_t>> frostMapFromSnowMask(const std::vector<std::uint8_t>& snowMask,
                                                                const WorldPlacement& placement) {
    // The cell count is tested for zero as well, because an empty mask would otherwise match an
    // empty world and give an empty map instead of null.
    if (placement.cellCount() == 0 || snowMask.size() != placement.cellCount()) return nullptr;
    auto map = std::make_shared<std::vector<std::uint8_t>>(snowMask.size(), std::uint8_t{0});
    for (std::size_t i = 0; i < snowMask.size(); ++i) (*map)[i] = snowMask[i] == 1 ? 1 : 0;
    return map;
}

void releaseTileArrays(std::vector<TileData>& worldTiles) {
    for (TileData& t : worldTiles) {
        // Swapping with a temporary frees the memory, which clear() would keep as capacity. The
        // tile entries and their coordinates remain, so makeWorldPlacement and the tile cutting
        // still work, but assembleWorldHeights would find no heights to place.
        std::vector<float>().swap(t.heights);
        std::vector<std::uint8_t>().swap(t.terrain);
        std::vector<std::uint8_t>().swap(t.frost);
    }
}

}  // namespace orvane
