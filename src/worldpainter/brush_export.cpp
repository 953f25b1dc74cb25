#include "worldpainter/brush_export.h"

#include <algorithm>
#include <cmath>

#include <lodepng.h>

#include "app/core/logger.h"
#include "platform/stored_file.h"

namespace orvane {

std::vector<float> resampleBilinear(const std::vector<float>& src, int srcWidth, int srcHeight, int dstWidth,
                                    int dstHeight) {
    std::vector<float> out;
    if (dstWidth < 1 || dstHeight < 1) return out;
    out.assign(static_cast<std::size_t>(dstWidth) * static_cast<std::size_t>(dstHeight), 0.0f);
    if (srcWidth < 1 || srcHeight < 1 ||
        src.size() < static_cast<std::size_t>(srcWidth) * static_cast<std::size_t>(srcHeight))
        return out;
    auto axis = [](int i, int srcN, int dstN, int& a0, int& a1, float& f) {
        const float s = (static_cast<float>(i) + 0.5f) * static_cast<float>(srcN) / static_cast<float>(dstN) - 0.5f;
        a0 = std::clamp(static_cast<int>(s), 0, srcN - 1);
        a1 = std::clamp(a0 + 1, 0, srcN - 1);
        f = s - static_cast<float>(a0);
    };
    const auto at = [&](int y, int x) {
        return src[static_cast<std::size_t>(y) * static_cast<std::size_t>(srcWidth) + static_cast<std::size_t>(x)];
    };
    for (int j = 0; j < dstHeight; ++j) {
        int y0, y1;
        float fy;
        axis(j, srcHeight, dstHeight, y0, y1, fy);
        for (int i = 0; i < dstWidth; ++i) {
            int x0, x1;
            float fx;
            axis(i, srcWidth, dstWidth, x0, x1, fx);
            const float top = (1.0f - fx) * at(y0, x0) + fx * at(y0, x1);
            const float bottom = (1.0f - fx) * at(y1, x0) + fx * at(y1, x1);
            out[static_cast<std::size_t>(j) * static_cast<std::size_t>(dstWidth) + static_cast<std::size_t>(i)] =
                top * (1.0f - fy) + bottom * fy;
        }
    }
    return out;
}

std::vector<std::uint8_t> brushSamples(const std::vector<float>& grid, bool sixteenBit) {
    std::vector<std::uint8_t> out;
    if (grid.empty()) return out;
    const auto [lo, hi] = std::minmax_element(grid.begin(), grid.end());
    const float mn = *lo;
    float range = *hi - mn;
    if (!(range > 0.0001f)) range = 1.0f;
    out.reserve(grid.size() * (sixteenBit ? 2 : 1));
    for (float v : grid) {
        float t = (v - mn) / range;
        // NaN (a NaN height) becomes black rather than an undefined sample.
        t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
        if (sixteenBit) {
            const auto s = static_cast<std::uint16_t>(t * 65535.0f);
            out.push_back(static_cast<std::uint8_t>(s >> 8));
            out.push_back(static_cast<std::uint8_t>(s & 0xFF));
        } else {
            out.push_back(static_cast<std::uint8_t>(t * 255.0f));
        }
    }
    return out;
}

bool writeBrushPng(const std::string& path, const std::vector<float>& heights, int srcWidth, int srcHeight,
                   int width, int height, bool sixteenBit, std::string* error) {
    auto failWith = [&](const std::string& text) {
        logError("Brush export failed: " + text);
        if (error) *error = text;
        return false;
    };
    // The sizes are typed by the user: a brush of 100000 x 100000 would ask
    // for 40 GB of samples and end the tool, so each side is kept to what a
    // texture can hold on any GL 4.3 driver.
    constexpr int kMaxBrushSide = 16384;
    if (width < 1 || height < 1 || width > kMaxBrushSide || height > kMaxBrushSide)
        return failWith("invalid brush size");
    if (srcWidth < 1 || srcHeight < 1 ||
        heights.size() != static_cast<std::size_t>(srcWidth) * static_cast<std::size_t>(srcHeight))
        return failWith("heightmap does not match its size");
    const bool resize = srcWidth != width || srcHeight != height;
    const std::vector<float> resized =
        resize ? resampleBilinear(heights, srcWidth, srcHeight, width, height) : std::vector<float>();
    const std::vector<std::uint8_t> samples = brushSamples(resize ? resized : heights, sixteenBit);
    // The file keeps the chosen depth: left to itself the encoder would
    // shrink an image of few grey levels to 1, 2 or 4 bits.
    lodepng::State state;
    const unsigned depth = sixteenBit ? 16u : 8u;
    state.info_raw.colortype = LCT_GREY;
    state.info_raw.bitdepth = depth;
    state.info_png.color.colortype = LCT_GREY;
    state.info_png.color.bitdepth = depth;
    state.encoder.auto_convert = 0;
    std::vector<unsigned char> png;
    const unsigned code =
        lodepng::encode(png, samples, static_cast<unsigned>(width), static_cast<unsigned>(height), state);
    if (code != 0) return failWith(lodepng_error_text(code));
    // Written as the stored files are: through the platform's UTF-8 path
    // rule, complete or not at all, never through a link in its place.
    std::string why;
    if (!platform::replaceFile(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), why))
        return failWith(why);
    logInfo("Brush exported successfully: " + std::to_string(width) + "x" + std::to_string(height) + " " +
            (sixteenBit ? "16-bit" : "8-bit"));
    return true;
}

}  // namespace orvane
