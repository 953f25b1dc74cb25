/*
 * Cuts world-sized grids back into per-tile arrays and turns a layer mask into the bytes a layer
 * stores. The public cut functions differ only in the two callables they hand to cutTiles: one
 * sizes and prefills a tile's cells, the other converts a grid value into a cell. For a mask,
 * buildMaskExportRequest comes first, because quantizeMaskTiles applies the request it fills to
 * the cells through quantizeMaskValue. No state is kept between calls.
 */
#include "worldpainter/export_tiles.h"

#include <algorithm>
#include <cmath>

#include "worldpainter/layer_data.h"
#include "worldpainter/world_assembly.h"

namespace orvane {
namespace {

// One tile per world tile, cells from `fill`, then `set(tileCell, worldIndex)`
// for every cell inside the world.
template <typename Tile, typename Grid, typename Fill, typename Set>
bool cutTiles(const Grid& grid, const std::vector<TileData>& worldTiles, int width, int height, int tileSize,
              std::vector<Tile>& out, Fill fill, Set set) {
    out.clear();
    const WorldPlacement p = makeWorldPlacement(worldTiles, width, height, tileSize);
    // Tested before `out` is sized, so a refusal leaves the list cleared above. An empty tile list
    // with a valid grid is no refusal: it gives true and no tiles.
    if (p.cellCount() == 0 || p.tileCells() == 0 || grid.size() < p.cellCount()) return false;
    out.resize(worldTiles.size());
    for (std::size_t k = 0; k < worldTiles.size(); ++k) {
        Tile& t = out[k];
        t.tileX = worldTiles[k].x;
        t.tileY = worldTiles[k].y;
        // `fill` returns a reference to the tile's own vector, so the writes below land in `out`
        // directly.
        auto& cells = fill(t, p.tileCells());
        p.forEachCell(t.tileX, t.tileY, [&](std::size_t ti, std::size_t wi) { set(cells[ti], grid[wi]); });
    }
    return true;
}

// Without the trailing return type the lambda would return a copy, which cutTiles could not bind
// to its reference.
auto byteFill = [](LayerTile& t, std::size_t n) -> std::vector<std::uint8_t>& {
    t.cells.assign(n, 255);
    return t.cells;
};

}  // namespace

bool cutHeightTiles(const std::vector<float>& heights, const std::vector<TileData>& worldTiles, int width,
                    int height, int tileSize, std::vector<HeightTile>& out) {
    return cutTiles(
        heights, worldTiles, width, height, tileSize, out,
        [](HeightTile& t, std::size_t n) -> std::vector<float>& {
            t.heights.assign(n, 0.0f);
            return t.heights;
        },
        [](float& cell, float v) { cell = v; });
}

bool cutTerrainTiles(const std::vector<std::uint8_t>& terrain, const std::vector<TileData>& worldTiles, int width,
                     int height, int tileSize, std::vector<LayerTile>& out) {
    return cutTiles(terrain, worldTiles, width, height, tileSize, out, byteFill,
                    [](std::uint8_t& cell, std::uint8_t v) { cell = v; });
}

bool cutFrostTiles(const std::vector<std::uint8_t>& frost, const std::vector<TileData>& worldTiles, int width,
                   int height, int tileSize, std::vector<LayerTile>& out) {
    // 255 is tested first because it is also non-zero and would otherwise become 1: 0 gives 0, 7
    // gives 1, 255 stays 255.
    return cutTiles(frost, worldTiles, width, height, tileSize, out, byteFill, [](std::uint8_t& cell, std::uint8_t v) {
        cell = v == 255 ? 255 : (v != 0 ? 1 : 0);
    });
}

std::uint8_t quantizeMaskValue(float mask, const MaskExportRequest& r) {
    // NaN is replaced before the clamp: its comparisons are all false, so std::clamp would hand it
    // on to the rounding below.
    const float v = std::isnan(mask) ? 0.0f : std::clamp(mask, 0.0f, 1.0f);
    // The comparison is strict: with threshold 0.5 a mask of exactly 0.5 gives 255.
    if (r.annotationValue > 0) return v > r.threshold ? static_cast<std::uint8_t>(r.annotationValue & 0xFF) : 255;
    // The mask is the Layer export node's own result, already quantised to
    // the layer's levels (an on/off layer's threshold applied there): it
    // goes out as the preview shows it, with no second comparison.
    const int levels = layerLevels(r.maxValue);
    // Rounding absorbs the float error of the division in buildLayerSourceState, which uses the
    // same layerLevels: byte 7 of 15 is held as about 0.4667 and comes back as 7. A mask of 0.5
    // gives 7.5, so 8.
    const long q = std::lround(v * static_cast<float>(levels));
    return static_cast<std::uint8_t>(std::clamp<long>(q, 0, levels));
}

bool quantizeMaskTiles(const std::vector<float>& mask, const MaskExportRequest& request,
                       const std::vector<TileData>& worldTiles, int width, int height, int tileSize,
                       std::vector<LayerTile>& out) {
    return cutTiles(mask, worldTiles, width, height, tileSize, out, byteFill,
                    [&](std::uint8_t& cell, float v) { cell = quantizeMaskValue(v, request); });
}

bool buildMaskExportRequest(std::optional<float> layerParam, std::optional<float> thresholdParam,
                            std::optional<float> colorParam, const std::vector<LayerInfo>& layers,
                            const std::vector<AnnotationColor>& colors, MaskExportRequest& out) {
    const LayerInfo* layer = chosenLayer(layerParam, layers);
    if (!layer) return false;
    // Reset only once a layer is found, so a false return leaves the caller's request as it was.
    out = MaskExportRequest{};
    out.layerName = layer->name;
    out.maxValue = layer->maxValue;
    out.threshold = thresholdParam.value_or(0.5f);
    out.annotationValue = 0;
    if (layer->name == "Annotations") {
        const int i = paramIndex(colorParam);
        // The sign test must precede the cast, since a negative index such as the -1 for NaN would
        // turn into a huge unsigned number.
        if (i >= 0 && static_cast<std::size_t>(i) < colors.size())
            out.annotationValue = colors[static_cast<std::size_t>(i)].value;
    }
    return true;
}

}  // namespace orvane
