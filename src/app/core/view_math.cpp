/*
 * Stateless calculations for drawing a frame. The two public hashes share one byte-wise feed, each
 * passing the running value on, so the order of the calls is part of the result. The rest turn
 * heights, window coordinates and elapsed time into values ready to draw with.
 */
#include "app/core/view_math.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace orvane {

namespace {

constexpr std::uint64_t kOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kPrime = 0x100000001b3ull;

std::uint64_t feed(std::uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= kPrime;
    }
    return h;
}

// Hashes the bit pattern, not the value: 0.0 and -0.0 compare equal but hash differently.
std::uint64_t feedFloat(std::uint64_t h, float v) { return feed(h, &v, sizeof v); }
std::uint64_t feedBool(std::uint64_t h, bool b) {
    unsigned char c = b ? 1 : 0;
    return feed(h, &c, 1);
}

int roundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

std::optional<HeightRange> computeHeightRange(const float* heights, std::size_t count) {
    if (!heights || count == 0) return std::nullopt;
    float mn = FLT_MAX, mx = -FLT_MAX;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = heights[i];
        // Two separate tests, not an else: the first number has to replace both start values.
        if (v < mn) mn = v;  // comparisons with NaN are false
        if (v > mx) mx = v;
    }
    // Only NaNs: there is no range, and the start values would hand the
    // renderer an inverted one.
    if (mn > mx) return std::nullopt;
    HeightRange r;
    r.min = mn;
    r.max = mx;
    // A span of 400 pads by 40; a span of 50 would give 5, so the floor of 10 applies and flat
    // terrain still gets a box with volume.
    const float pad = std::max((mx - mn) * 0.1f, 10.0f);
    r.paddedMin = mn - pad;
    r.paddedMax = mx + pad;
    return r;
}

std::uint64_t pointStreamHash(const float* data, std::size_t count) {
    if (!data || count == 0) return 0;
    return feed(kOffset, data, count * sizeof(float));
}

std::uint64_t computeRenderStateHash(const RenderStateInputs& in) {
    std::uint64_t h = kOffset;
    h = feedFloat(h, in.lightAzimuth);
    h = feedFloat(h, in.lightElevation);
    for (float v : in.light) h = feedFloat(h, v);
    h = feedBool(h, in.sky);
    h = feedBool(h, in.fogWindow);
    for (float v : in.fog) h = feedFloat(h, v);
    for (float v : in.quality) h = feedFloat(h, v);
    h = feedFloat(h, in.fieldOfView);
    for (bool b : in.flags) h = feedBool(h, b);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            h = feedFloat(h, in.view[c][r]);
            h = feedFloat(h, in.projection[c][r]);
        }
    return h;
}

PixelRect scaleViewportRect(float x, float y, float width, float height, int windowWidth,
                            int framebufferWidth, int framebufferHeight) {
    // The horizontal ratio scales both axes.
    const double s = windowWidth < 1 ? 1.0 : static_cast<double>(framebufferWidth) / windowWidth;
    PixelRect r;
    r.x = roundHalfAway(x * s);
    r.width = roundHalfAway(width * s);
    r.height = roundHalfAway(height * s);
    // The rectangle's bottom edge, measured from the framebuffer's bottom: y 100, height 200,
    // scale 2 and framebuffer height 1000 give 1000 - 600 = 400.
    r.y = framebufferHeight - roundHalfAway((static_cast<double>(y) + height) * s);
    return r;
}

int overlayDotCount(double seconds) {
    // Written negated so that NaN also yields one dot.
    if (!(seconds > 0.0)) return 1;
    const double k = std::floor(seconds * 2.0);
    // Reduced before the cast, so a long wait cannot overflow int. 1.2 s gives k = 2 and three
    // dots; 1.5 s gives k = 3 and one again.
    return static_cast<int>(std::fmod(k, 3.0)) + 1;
}

}  // namespace orvane
