/*
 * Paints an RGB byte image of the world from its terrain tiles. terrainColorTable first gives the
 * ordinals their plain colours; paintTerrainColorImage looks up the covered cells there and, with
 * an active resolver, hands that colour to resolveColor as the fallback. As resolveColor is meant
 * for the main thread only, painting with a resolver belongs there too.
 */
#include "worldpainter/terrain_color_image.h"

#include <algorithm>
#include <string>

#include "app/core/logger.h"

namespace orvane {

std::array<std::uint32_t, 256> terrainColorTable(const std::vector<TerrainTypeInfo>& types) {
    std::array<std::uint32_t, 256> table{};
    for (const TerrainTypeInfo& t : types)
        if (t.ordinal >= 0 && t.ordinal <= 255) table[static_cast<std::size_t>(t.ordinal)] = t.rgb;
    return table;
}

std::vector<std::uint8_t> paintTerrainColorImage(const std::vector<TerrainTypeInfo>& types,
                                                 const std::vector<LayerTile>& terrainTiles,
                                                 const WorldPlacement& placement, MixedMaterialResolver* resolver,
                                                 const std::vector<float>* previewHeights,
                                                 const std::vector<float>& heightmap) {
    std::vector<std::uint8_t> image;
    if (placement.width <= 0 || placement.height <= 0) return image;
    const std::array<std::uint32_t, 256> table = terrainColorTable(types);
    const bool useResolver = resolver && resolver->hasDefinitions();
    logInfo(std::string("createTerrainColorTexture: hasResolver=") + (useResolver ? "true" : "false") +
            " terrainTypes=" + std::to_string(types.size()) + " terrainTiles=" + std::to_string(terrainTiles.size()));
    if (!terrainTiles.empty()) {
        const LayerTile& first = terrainTiles.front();
        std::string line = "  First terrain tile (" + std::to_string(first.tileX) + "," +
                           std::to_string(first.tileY) + ") first 20 ordinals:";
        // This log comes before the size check below, so a tile that will be skipped is still
        // listed; the min keeps the loop inside a shorter array.
        for (std::size_t i = 0; i < std::min<std::size_t>(20, first.cells.size()); ++i)
            line += " " + std::to_string(first.cells[i]);
        logInfo(line);
    }

    image.assign(placement.cellCount() * 3, 0);
    const std::size_t cells = placement.tileCells();
    const std::int64_t n = placement.tileSize;
    for (const LayerTile& t : terrainTiles) {
        if (t.cells.size() != cells) continue;
        // Absolute block coordinates of the tile's corner, formed in 64 bits: tile -3 of size 128
        // starts at -384. They do not depend on the placement's origin, so a terrain pattern stays
        // put when the smallest tile changes.
        const std::int64_t bx = n * t.tileX, bz = n * t.tileY;
        placement.forEachCell(t.tileX, t.tileY, [&](std::size_t ti, std::size_t wi) {
            const std::uint8_t ordinal = t.cells[ti];
            std::uint32_t colour = table[ordinal];
            if (useResolver) {
                float h = 64.0f;
                // The choice is made per cell, so a preview shorter than the world falls back to
                // the heightmap only for the cells it lacks.
                if (previewHeights && wi < previewHeights->size()) h = (*previewHeights)[wi];
                else if (wi < heightmap.size()) h = heightmap[wi];
                // Tile cells run row by row, so the remainder is the column and the quotient the
                // row: with size 128, cell 300 is column 44 of row 2.
                const std::int64_t j = static_cast<std::int64_t>(ti % static_cast<std::size_t>(n));
                const std::int64_t i = static_cast<std::int64_t>(ti / static_cast<std::size_t>(n));
                colour = resolver->resolveColor(ordinal, static_cast<float>(bx + j), static_cast<float>(bz + i), h,
                                                colour);
            }
            // Three bytes per cell, red first: 0x336699 is stored as 51, 102, 153.
            image[wi * 3 + 0] = static_cast<std::uint8_t>((colour >> 16) & 255);
            image[wi * 3 + 1] = static_cast<std::uint8_t>((colour >> 8) & 255);
            image[wi * 3 + 2] = static_cast<std::uint8_t>(colour & 255);
        });
    }
    return image;
}

}  // namespace orvane
