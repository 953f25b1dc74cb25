#pragma once
// The picture behind the terrain colour texture after a download: every
// cell a terrain tile covers takes the colour of its terrain type, custom
// terrains the colour the resolver picks for the cell's absolute block
// position and height. Cells no tile covers stay black.
#include <array>
#include <cstdint>
#include <vector>

#include "worldpainter/custom_terrain.h"
#include "worldpainter/world_assembly.h"
#include "worldpainter/wp_types.h"

namespace orvane {

// 256 colours by terrain ordinal, 0 (black) where no type has that ordinal;
// a later type with the same ordinal wins, ordinals outside 0..255 are ignored.
std::array<std::uint32_t, 256> terrainColorTable(const std::vector<TerrainTypeInfo>& types);

// width * height cells of R, G, B bytes, row-major. The resolver is used
// when it is given and holds a definition; a cell's height is the preview
// height when `previewHeights` holds that cell, else the heightmap's, else
// 64. Logs the "createTerrainColorTexture: ..." lines. Empty for no world.
std::vector<std::uint8_t> paintTerrainColorImage(const std::vector<TerrainTypeInfo>& types,
                                                 const std::vector<LayerTile>& terrainTiles,
                                                 const WorldPlacement& placement, MixedMaterialResolver* resolver,
                                                 const std::vector<float>* previewHeights,
                                                 const std::vector<float>& heightmap);

}  // namespace orvane
