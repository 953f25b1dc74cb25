#pragma once
// Reads an image file (PNG in practice; anything stb_image decodes) into a
// single-channel float heightmap with values from 0 to 1. 8-bit images are
// smoothed to hide their 256-level steps.
#include "nodes/heightmap_data.h"

#include <string>

namespace orvane {

class HeightmapLoader {
public:
    // Largest accepted image side: the texture size every OpenGL 4.3 driver
    // supports, since the nodes upload the image into one texture.
    static constexpr int kMaxDimension = 16384;

    // True when the image was decoded; `out` is replaced only then. Every
    // failure is logged at ERROR with the path; no exception leaves it.
    static bool load(const std::string& path, HeightmapData& out);
    // 3 x 3 binomial blur (1 2 1 / 2 4 2 / 1 2 1) / 16 with clamped edges.
    static void smoothValues(HeightmapData& data, int width, int height);
};

}  // namespace orvane
