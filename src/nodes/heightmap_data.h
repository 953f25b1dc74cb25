#pragma once
// A decoded heightmap image, shared by the interface and one node instance.
// Filled once by HeightmapLoader::load and not changed afterwards.
#include <vector>

namespace orvane {

struct HeightmapData {
    std::vector<float> pixels;  // width * height values in [0, 1], first image row first
    int width = 0;
    int height = 0;
    int bitDepth = 8;  // 16 for a 16-bit image, else 8
};

}  // namespace orvane
