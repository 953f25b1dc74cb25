/*
 * Produces a fixed landscape and the maps that go with it, all on the CPU and without random
 * state, so repeated runs give the same scene. mountainHeights() comes first; the shadow,
 * occlusion and colour functions each take its result and can run in any order. All maps share one
 * layout, kMap × kMap values row by row, and the helper at() repeats the border for positions
 * outside it.
 */
#pragma once
// The synthetic scene the look tests render: a few Gaussian peaks with
// ridged detail on a 512 x 512 map, with a CPU shadow map, a simple
// occlusion map and a grass / rock / snow colour image.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orvane::test::look {

// Side of every map here; the functions expect h to hold exactly kMap * kMap values.
constexpr int kMap = 512;

// Hashes a lattice point to a value from 0 to 1. The arithmetic is unsigned because it is meant to
// wrap, and 24 bits are kept because a float holds them exactly.
inline float hash2(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

inline float valueNoise(float x, float y) {
    // floor() rather than a plain cast, which would round negative positions towards zero and give
    // a negative fraction.
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(xi), fy = y - static_cast<float>(yi);
    // Smoothstep weights are flat at both ends, so the slope has no visible breaks at lattice
    // lines.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = hash2(xi, yi), b = hash2(xi + 1, yi), c = hash2(xi, yi + 1), d = hash2(xi + 1, yi + 1);
    return glm::mix(glm::mix(a, b, sx), glm::mix(c, d, sx), sy);
}

// A few Gaussian peaks with ridged detail on top.
inline std::vector<float> mountainHeights() {
    struct Peak {
        float x, z, height, radius;
    };
    const Peak peaks[] = {{200, 230, 170, 70}, {320, 280, 130, 55}, {260, 360, 95, 45},
                          {120, 340, 70, 60},  {380, 150, 110, 50}, {150, 120, 60, 65}};
    std::vector<float> h(static_cast<size_t>(kMap) * kMap);
    for (int z = 0; z < kMap; ++z)
        for (int x = 0; x < kMap; ++x) {
            float v = 4.0f;
            for (const Peak& p : peaks) {
                const float dx = static_cast<float>(x) - p.x, dz = static_cast<float>(z) - p.z;
                v += p.height * std::exp(-(dx * dx + dz * dz) / (2 * p.radius * p.radius));
            }
            float detail = 0, amp = 1, freq = 1.0f / 48.0f;
            for (int o = 0; o < 5; ++o) {
                // The fold 1 - |2n - 1| is highest where the noise crosses 0.5, which draws sharp
                // ridges. Five octaves go from 48 down to 3 pixels per lattice cell, and their
                // amplitudes sum to 1.9375.
                detail += amp * (1.0f - std::fabs(valueNoise(x * freq, z * freq) * 2 - 1));
                amp *= 0.5f;
                freq *= 2.0f;
            }
            // The detail grows with the height reached so far: its factor is 6.72 on the plain at
            // 4 and 36.6 at 170, so summits are rougher than valleys.
            v += detail * (6.0f + v * 0.18f);
            h[static_cast<size_t>(z) * kMap + x] = v;
        }
    return h;
}

inline float at(const std::vector<float>& h, int x, int z) {
    x = std::clamp(x, 0, kMap - 1);
    z = std::clamp(z, 0, kMap - 1);
    return h[static_cast<size_t>(z) * kMap + x];
}

// Ray-marched hard shadows towards the light, softened by a 3 × 3 blur.
inline std::vector<float> shadowMap(const std::vector<float>& h, float azDeg, float elDeg) {
    const float az = glm::radians(azDeg), el = glm::radians(elDeg);
    // One step moves one pixel across the ground and climbs by the tangent of the elevation.
    // Azimuth 0 points along +z and 90 along +x.
    const float dx = std::sin(az), dz = std::cos(az), rise = std::tan(el);
    std::vector<float> s(h.size(), 1.0f), out(h.size());
    for (int z = 0; z < kMap; ++z)
        for (int x = 0; x < kMap; ++x) {
            float px = static_cast<float>(x), pz = static_cast<float>(z);
            // Starting half a unit above the ground keeps a pixel from being shadowed by its own
            // surface.
            float ray = at(h, x, z) + 0.5f;
            for (int i = 0; i < 600; ++i) {
                px += dx;
                pz += dz;
                ray += rise;
                // A ray that leaves the map or climbs past 260 counts as unblocked, so the pixel
                // stays lit. The bounds are checked before the casts below.
                if (px < 0 || pz < 0 || px >= kMap || pz >= kMap || ray > 260.0f) break;
                if (at(h, static_cast<int>(px), static_cast<int>(pz)) > ray) {
                    s[static_cast<size_t>(z) * kMap + x] = 0.0f;
                    break;
                }
            }
        }
    // Writes to a second array, because blurring in place would mix already blurred neighbours
    // into the sum.
    for (int z = 0; z < kMap; ++z)
        for (int x = 0; x < kMap; ++x) {
            float sum = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    sum += s[static_cast<size_t>(std::clamp(z + j, 0, kMap - 1)) * kMap +
                             std::clamp(x + i, 0, kMap - 1)];
            out[static_cast<size_t>(z) * kMap + x] = sum / 9.0f;
        }
    return out;
}

// Cells below their neighbourhood's mean are occluded.
inline std::vector<float> occlusionMap(const std::vector<float>& h) {
    std::vector<float> ao(h.size());
    for (int z = 0; z < kMap; ++z)
        for (int x = 0; x < kMap; ++x) {
            float sum = 0;
            int n = 0;
            // Samples every second pixel of a 17 × 17 window, 81 in all.
            for (int j = -8; j <= 8; j += 2)
                for (int i = -8; i <= 8; i += 2, ++n) sum += at(h, x + i, z + j);
            const float diff = sum / static_cast<float>(n) - at(h, x, z);
            // Ground 10 below the mean gets 0.6, and the floor of 0.45 is reached at 13.75. Ground
            // above the mean stays at 1.
            ao[static_cast<size_t>(z) * kMap + x] = std::clamp(1.0f - diff * 0.04f, 0.45f, 1.0f);
        }
    return ao;
}

// Grass low, rock on steep ground, snow high.
inline std::vector<unsigned char> colorImage(const std::vector<float>& h) {
    std::vector<unsigned char> rgb(h.size() * 3);
    for (int z = 0; z < kMap; ++z)
        for (int x = 0; x < kMap; ++x) {
            // Central difference in height per pixel; at the border one neighbour is the pixel
            // itself, so the slope there is halved.
            const float gx = (at(h, x + 1, z) - at(h, x - 1, z)) * 0.5f;
            const float gz = (at(h, x, z + 1) - at(h, x, z - 1)) * 0.5f;
            const float slope = std::sqrt(gx * gx + gz * gz);
            const float v = at(h, x, z);
            glm::vec3 c = glm::mix(glm::vec3(0.30f, 0.45f, 0.18f), glm::vec3(0.42f, 0.40f, 0.30f),
                                   glm::smoothstep(20.0f, 70.0f, v));
            // The order of the mixes matters: rock covers grass, then snow covers both. Full snow
            // needs a height of 140 and a slope of at most 1, and it is gone at a slope of 1.6.
            c = glm::mix(c, glm::vec3(0.45f, 0.42f, 0.40f), glm::smoothstep(0.5f, 1.1f, slope));
            c = glm::mix(c, glm::vec3(0.93f, 0.94f, 0.97f),
                         glm::smoothstep(120.0f, 140.0f, v) * (1.0f - glm::smoothstep(1.0f, 1.6f, slope)));
            // Rounds to the nearest byte instead of cutting off: 0.45 * 255 = 114.75 becomes 115.
            for (int k = 0; k < 3; ++k)
                rgb[(static_cast<size_t>(z) * kMap + x) * 3 + k] =
                    static_cast<unsigned char>(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255));
        }
    return rgb;
}

}  // namespace orvane::test::look
