#pragma once
// Pure helpers of the frame: preview height range, the Mountain point-stream
// hash, the render-state hash, the viewport rectangle in framebuffer pixels
// and the processing overlay's dots.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

namespace orvane {

struct HeightRange {
    float min = 0.0f, max = 0.0f;          // of the finite heights
    float paddedMin = 0.0f, paddedMax = 0.0f;  // for the renderer's chunk boxes
};

// Min and max over the heights (a NaN changes neither), padded by
// max(10 % of the span, 10). Nothing for no data.
std::optional<HeightRange> computeHeightRange(const float* heights, std::size_t count);

// 64-bit FNV-1a over the bytes of a point stream; 0 for an empty stream.
std::uint64_t pointStreamHash(const float* data, std::size_t count);

// Everything the cached 3-D view depends on besides heights and meshes.
struct RenderStateInputs {
    float lightAzimuth = 0, lightElevation = 0;
    std::array<float, 8> light{};        // sun colour, ambient colour, intensity, preset
    bool sky = false, fogWindow = false;
    std::array<float, 7> fog{};          // density, falloff, colour r g b, start, max opacity
    std::array<float, 9> quality{};      // specular, power, Fresnel, sky and ground colours
    float fieldOfView = 0;
    std::array<bool, 7> flags{};         // shadows, AO, AA, fog, specular, atmosphere, voxelMode
    glm::mat4 view{1.0f}, projection{1.0f};
};
std::uint64_t computeRenderStateHash(const RenderStateInputs& in);

// Pixel rectangle with GL's upward y.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};
// The interface's viewport rectangle (window coordinates, y down) in
// framebuffer pixels: scaled by framebuffer width / window width (1 below a
// window width of 1), each product rounded half away from zero.
PixelRect scaleViewportRect(float x, float y, float width, float height, int windowWidth,
                            int framebufferWidth, int framebufferHeight);

// One to three dots, one more every half second, starting again after three.
int overlayDotCount(double secondsSinceLabel);

}  // namespace orvane
