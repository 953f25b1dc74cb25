#pragma once
// The pure steps of supplying the layer nodes: which layer and annotation
// colour a node's parameters choose, whether its held layer values are
// still those, and the values of a downloaded layer on the world's grid.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "worldpainter/wp_types.h"

namespace orvane {

// A list index held in a float parameter, truncated toward zero; 0 when the
// parameter is missing. NaN gives -1 and values beyond the int range
// saturate, so the result is always safe to compare against a list size.
int paramIndex(std::optional<float> value);

// The layer a node's "Layer" parameter chooses; null when the index is not
// inside the list.
const LayerInfo* chosenLayer(std::optional<float> layerParam, const std::vector<LayerInfo>& layers);

// The annotation value a layer-source node matches: on the "Annotations"
// layer the value of the colour its "Color" parameter chooses, -1 when that
// index is outside the colour list; -1 for any other layer.
int chosenAnnotationValue(const LayerInfo& layer, std::optional<float> colorParam,
                          const std::vector<AnnotationColor>& colors);

// True when `state` is loaded and holds this layer with this annotation
// value, so no new download is needed.
bool layerStateIsCurrent(const LayerSourceState* state, const std::string& layerName, int annotationValue);

// The highest value a layer of this maxValue stores in its byte: maxValue
// itself up to 255; a maxValue below 1 (no layer says so) counts as 15.
int layerLevels(int maxValue);

// The values of a downloaded layer over the world: width * height values,
// 0 where no layer tile landed; each cell byte b becomes 1 when it equals the
// low 8 bits of annotationValue (annotationValue >= 0), else 1 when b != 0
// on an on/off layer (maxValue 1), else b / layerLevels(maxValue), so a
// graded layer keeps its own range. The origin is that of the
// world tiles, or of the layer tiles when there are no world tiles.
std::shared_ptr<LayerSourceState> buildLayerSourceState(const std::string& layerName, int annotationValue,
                                                        int maxValue, const std::vector<LayerTile>& layerTiles,
                                                        const std::vector<TileData>& worldTiles, int width,
                                                        int height, int tileSize);

}  // namespace orvane
