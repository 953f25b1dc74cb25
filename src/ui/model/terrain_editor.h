#pragma once
// The editable peak-and-ridge model of one Mountain node. The mountain editor
// window edits it, the editor overlay draws it and the application turns it
// into the node's point stream through rasterize(). Pure CPU code.
//
// Coordinates are editor coordinates in block units: x runs along the world's
// columns, y along the rows but counting upward, so a point (x, y) lies in
// grid column trunc(x) and grid row H - trunc(y) - 1 (row 0 is the first row
// of the height data, drawn at the top of the editor canvases).
#include <glm/vec2.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

struct Peak {
    float x = 0.0f;
    float y = 0.0f;
    int32_t id = 0;
    bool selected = false;
    float height = 400.0f;  // blocks
    float slope = 35.0f;    // degrees
};

struct RidgeControlPoint {
    float t = 0.5f;  // 0 at peakA, 1 at peakB
    float heightOffset = 0.0f;
    float slopeOffset = 0.0f;
};

struct Ridge {
    int32_t peakA = -1;
    int32_t peakB = -1;
    std::vector<RidgeControlPoint> controlPoints;
};

struct RidgePick {
    int ridgeIndex = -1;
    float t = 0.0f;
};

// Uniform Catmull-Rom spline through p1 (t = 0) and p2 (t = 1).
float catmullRom(float p0, float p1, float p2, float p3, float t);
// Fractal gradient noise, roughly in [-1, 1]. octaves below 1 or a scale that
// is not a positive finite number give 0.
float fbmNoise(glm::vec2 point, float scale, int octaves, int32_t seed);
// Pseudo-random gradient in [-1, 1]^2 for an integral lattice cell.
glm::vec2 hash2D(glm::vec2 cell, int32_t seed);

class TerrainEditor {
public:
    std::vector<Peak> peaks;    // creation order
    std::vector<Ridge> ridges;  // creation order; position = ridge index
    int32_t nextId = 0;
    int32_t selectedPeak = -1;
    bool dragging = false;
    int32_t dragPeak = -1;

    int32_t addPeak(glm::vec2 position);
    // Refused (silently) for a self-ridge, a pair already joined in either
    // order, or an id that names no peak.
    void addRidge(int32_t peakA, int32_t peakB);
    Peak* findPeak(int32_t id);
    const Peak* findPeak(int32_t id) const;
    void movePeak(int32_t id, glm::vec2 position);
    void removePeak(int32_t id);
    void removeRidge(int32_t peakA, int32_t peakB);
    void removeRidgesOf(int32_t id);
    void selectPeak(int32_t id);
    void beginDrag(int32_t id);
    void endDrag();

    // Nearest peak strictly inside the radius; the earlier peak wins a tie.
    std::optional<int32_t> pickPeak(glm::vec2 position, float radius) const;
    // Nearest ridge (on its smooth base curve) strictly inside the radius.
    std::optional<RidgePick> pickRidge(glm::vec2 position, float radius) const;
    // Peaks joined to `id` by a ridge, in ridge order, skipping `skip`
    // (matched by its two ids in either order) when given.
    std::vector<int32_t> neighbourPeaks(int32_t id, const Ridge* skip = nullptr) const;

    // The ridge's smooth base curve: `count` points from peakA to peakB.
    std::vector<glm::vec2> ridgePath(const Ridge& ridge, int count) const;
    // The base curve displaced sideways by fractal noise; the end points stay
    // on the peaks.
    std::vector<glm::vec2> noisyRidgePath(const Ridge& ridge, int count, float amplitude,
                                          float scale, int octaves) const;
    float ridgeHeightAt(const Ridge& ridge, float t, float bulge) const;
    float ridgeSlopeAt(const Ridge& ridge, float t) const;

    // Turns peaks and ridges into grid cells (column, row) of a width x height
    // grid with a cone height and slope each. The three lists are cleared
    // first and come back with equal lengths; cells are not de-duplicated.
    void rasterize(int width, int height, std::vector<glm::ivec2>& cells,
                   std::vector<float>& heights, std::vector<float>& slopes, float amplitude,
                   float scale, int octaves, float bulge) const;
};

}  // namespace orvane
