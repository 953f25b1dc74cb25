#pragma once
// Saving a heightmap as a greyscale PNG brush: resized to the requested size
// when that differs from the grid's, stretched so the lowest height is black
// and the highest full white, and written as 8- or 16-bit grey.
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// Bilinear resize of a row-major grid; target width * target height values
// (all 0 when the target height is below 1). The fractions are not clamped,
// so an enlargement continues the slope of the first two rows and columns
// slightly beyond the edge, and the last row and column are repeated.
std::vector<float> resampleBilinear(const std::vector<float>& src, int srcWidth, int srcHeight, int dstWidth,
                                    int dstHeight);

// The samples of the brush image: 1 byte per value (8-bit) or 2 bytes, high
// byte first (16-bit); value t = (v - min) / range clamped to 0..1, range 1
// when it is not above 0.0001, then t * 255 or t * 65535 truncated.
std::vector<std::uint8_t> brushSamples(const std::vector<float>& grid, bool sixteenBit);

// Steps of the brush export after the heights are known: resizes when the
// grid's size differs from the requested one, stretches, encodes with
// lodepng and logs "Brush exported successfully: WxH 16-bit" or "Brush export
// failed: " + the encoder's error text. False (and nothing written) also for
// a non-positive size or a grid that does not hold srcWidth * srcHeight
// values. `error` receives the failure text.
bool writeBrushPng(const std::string& path, const std::vector<float>& heights, int srcWidth, int srcHeight,
                   int width, int height, bool sixteenBit, std::string* error = nullptr);

}  // namespace orvane
