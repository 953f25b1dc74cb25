/*
 * Turns float node parameters into list choices and downloaded layer bytes into a float grid over
 * the world. paramIndex supplies the index that chosenLayer and chosenAnnotationValue test against
 * their lists. buildLayerSourceState stores the layer name and annotation value beside the grid,
 * and layerStateIsCurrent compares a later choice with them.
 */
#include "worldpainter/layer_data.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/core/fnv1a.h"
#include "worldpainter/world_assembly.h"

namespace orvane {

int paramIndex(std::optional<float> value) {
    if (!value) return 0;
    const float v = *value;
    // Converting NaN or an out-of-range float to int is undefined, so these cases return before
    // the cast. Truncation makes 2.9 index 2 and -0.5 index 0.
    if (std::isnan(v)) return -1;
    if (v >= 2147483520.0f) return INT_MAX;  // the largest float below 2^31
    if (v <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(v);
}

const LayerInfo* chosenLayer(std::optional<float> layerParam, const std::vector<LayerInfo>& layers) {
    const int i = paramIndex(layerParam);
    if (i < 0 || static_cast<std::size_t>(i) >= layers.size()) return nullptr;
    return &layers[static_cast<std::size_t>(i)];
}

int chosenAnnotationValue(const LayerInfo& layer, std::optional<float> colorParam,
                          const std::vector<AnnotationColor>& colors) {
    if (layer.name != "Annotations") return -1;
    const int i = paramIndex(colorParam);
    if (i < 0 || static_cast<std::size_t>(i) >= colors.size()) return -1;
    return colors[static_cast<std::size_t>(i)].value;
}

int layerLevels(int maxValue) {
    if (maxValue < 1) return 15;
    return std::min(maxValue, 255);
}

bool layerStateIsCurrent(const LayerSourceState* state, const std::string& layerName, int annotationValue) {
    // The name alone is not enough: two choices on "Annotations" share it but differ in the colour
    // value they match.
    return state && state->loaded && state->name == layerName && state->annotationValue == annotationValue;
}

std::shared_ptr<LayerSourceState> buildLayerSourceState(const std::string& layerName, int annotationValue,
                                                        int maxValue, const std::vector<LayerTile>& layerTiles,
                                                        const std::vector<TileData>& worldTiles, int width,
                                                        int height, int tileSize) {
    auto state = std::make_shared<LayerSourceState>();
    state->name = layerName;
    state->annotationValue = annotationValue;
    const WorldPlacement p = worldTiles.empty() ? makeLayerPlacement(layerTiles, width, height, tileSize)
                                                : makeWorldPlacement(worldTiles, width, height, tileSize);
    state->values.assign(p.cellCount(), 0.0f);
    const std::size_t cells = p.tileCells();
    // For a negative annotationValue this byte is meaningless, and the sign test in the loop keeps
    // it from being used.
    const auto match = static_cast<std::uint8_t>(annotationValue & 0xFF);
    const float levels = static_cast<float>(layerLevels(maxValue));
    for (const LayerTile& t : layerTiles) {
        // A tile of another size is skipped whole, and its cells keep the 0 assigned above.
        if (t.cells.size() != cells) continue;
        p.forEachCell(t.tileX, t.tileY, [&](std::size_t ti, std::size_t wi) {
            const std::uint8_t b = t.cells[ti];
            float v;
            if (annotationValue >= 0) v = b == match ? 1.0f : 0.0f;
            else if (maxValue == 1) v = b != 0 ? 1.0f : 0.0f;
            else v = static_cast<float>(b) / levels;
            state->values[wi] = v;
        });
    }
    // The key covers only the bytes of the values, so equal grids get equal keys whatever their
    // layer name.
    state->valuesKey = fnv1a(kFnvOffsetBasis, state->values.data(), state->values.size() * sizeof(float));
    state->loaded = true;
    return state;
}

}  // namespace orvane
