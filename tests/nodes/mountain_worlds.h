#pragma once
// Point streams of the kind the mountain editor produces: peaks scattered
// over the world, some of them joined in pairs by ridges, rasterised by the
// editor model itself (four floats per point: x, y, height, slope).
#include <glm/vec2.hpp>

#include <random>
#include <vector>

#include "ui/model/terrain_editor.h"

namespace orvane::test {

inline std::vector<float> mountainWorldStream(int width, int height, int peaks, int ridges, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> x(0.0f, static_cast<float>(width)), y(0.0f, static_cast<float>(height)),
        h(150.0f, 900.0f), s(15.0f, 60.0f);
    TerrainEditor editor;
    for (int i = 0; i < peaks; ++i) {
        const int32_t id = editor.addPeak({x(rng), y(rng)});
        Peak* p = editor.findPeak(id);
        p->height = h(rng);
        p->slope = s(rng);
    }
    for (int r = 0; r < ridges && 2 * r + 1 < peaks; ++r) editor.addRidge(editor.peaks[2 * r].id, editor.peaks[2 * r + 1].id);
    std::vector<glm::ivec2> cells;
    std::vector<float> heights, slopes;
    editor.rasterize(width, height, cells, heights, slopes, 10.0f, 50.0f, 4, 0.2f);
    std::vector<float> stream;
    stream.reserve(cells.size() * 4);
    for (size_t i = 0; i < cells.size(); ++i)
        stream.insert(stream.end(), {static_cast<float>(cells[i].x), static_cast<float>(cells[i].y), heights[i], slopes[i]});
    return stream;
}

}  // namespace orvane::test
