#pragma once
// Cutting the world's grids into the server's transfer tiles for the
// uploads: one tile per received world tile, in the list's order, placed as
// in the world assembly. Cells of a tile outside the width x height world
// keep the fill value (0.0 for heights, 255 for byte grids).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "worldpainter/wp_types.h"

namespace orvane {

// A mask headed for a WorldPainter layer.
struct MaskExportRequest {
    std::string layerName;
    int maxValue = 15;        // 1: on/off layer; otherwise graded 0..maxValue
    float threshold = 0.5f;   // annotations: mask level above which a cell is annotated
    int annotationValue = 0;  // the colour's value on "Annotations"; 0: not an annotation export
};

// Each returns false (and leaves `out` empty) when the grid holds fewer than
// width * height cells or the world or tile size is not positive, so a short
// buffer is never read past its end.
bool cutHeightTiles(const std::vector<float>& heights, const std::vector<TileData>& worldTiles, int width,
                    int height, int tileSize, std::vector<HeightTile>& out);
// Terrain ordinals, 255 outside the world.
bool cutTerrainTiles(const std::vector<std::uint8_t>& terrain, const std::vector<TileData>& worldTiles, int width,
                     int height, int tileSize, std::vector<LayerTile>& out);
// The "Frost" layer: 255 stays 255 (no data), any other non-zero byte is 1.
bool cutFrostTiles(const std::vector<std::uint8_t>& frost, const std::vector<TileData>& worldTiles, int width,
                   int height, int tileSize, std::vector<LayerTile>& out);

// The layer value of one mask cell: the mask clamped to 0..1 (NaN as 0);
// an annotation export writes its value above the threshold and 255
// elsewhere; any other layer gets the integer nearest to mask * maxValue
// (halves away from zero, 0..layerLevels(maxValue)), so the node's
// quantised mask arrives as it is: an on/off layer 1 where the node set the
// cell, a graded layer its own level.
std::uint8_t quantizeMaskValue(float mask, const MaskExportRequest& request);
bool quantizeMaskTiles(const std::vector<float>& mask, const MaskExportRequest& request,
                       const std::vector<TileData>& worldTiles, int width, int height, int tileSize,
                       std::vector<LayerTile>& out);

// The request of a layer export node from its "Layer", "Threshold" and
// "Color" parameters (missing: 0, 0.5, 0); false when "Layer" does not index
// the layer list. On "Annotations" the colour index picks the annotation
// value; an index outside the colour list leaves it 0.
bool buildMaskExportRequest(std::optional<float> layerParam, std::optional<float> thresholdParam,
                            std::optional<float> colorParam, const std::vector<LayerInfo>& layers,
                            const std::vector<AnnotationColor>& colors, MaskExportRequest& out);

}  // namespace orvane
