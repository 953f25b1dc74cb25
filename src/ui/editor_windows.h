#pragma once
// Records of the open editor windows: the mountain editor of a "Mountain"
// node and the draw-mask editor of a "Draw" node, with the free helpers both
// use. The UIManager owns the lists; the application reads the change flags
// after each frame and re-runs the graph.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <imgui.h>

#include "render/camera.h"

namespace orvane {

class TerrainEditor;
struct GraphNode;
struct PaintMaskData;

struct MountainEditorWindow {
    uint64_t nodeId = 0;
    bool open = true;
    unsigned fbo = 0;
    unsigned texture = 0;  // RGBA8 colour of fbo
    int32_t fboWidth = 0, fboHeight = 0;
    Camera camera;                     // orthographic top view of the canvas
    glm::vec2 mouseCanvasPos{0.0f};    // relative to the canvas's top-left corner
    int32_t movePeakId = -1;
    bool movingPeak = false;
    float newPeakHeight = 400.0f;
    glm::vec2 canvasMin{0.0f}, canvasMax{0.0f};
    float canvasWidth = 800.0f, canvasHeight = 600.0f;
    bool hovered = false;
    // The selected peak as found for this frame's controls; held by id, as
    // the peak list may reallocate under a pointer.
    std::optional<int32_t> currentPeak;
    bool linkSlope = false;
    float heightLow = 100.0f, heightHigh = 800.0f;
    float slopeLow = 20.0f, slopeHigh = 60.0f;
    float noiseAmplitude = 10.0f;
    float noiseScale = 50.0f;
    int32_t noiseOctaves = 4;
    float controlsWidth = 260.0f;
    bool controlsChanged = false;
    bool canvasChanged = true;

    // The slope link's mapping of a peak height to a slope (degrees).
    float slopeForHeight(float height) const;
};

// With the window's slope link on, every peak's slope follows its height.
void linkSlopesToHeight(TerrainEditor& editor, const MountainEditorWindow& window);

struct DrawMaskWindow {
    uint64_t nodeId = 0;
    bool open = true;
    unsigned greyTexture = 0;
    bool texturesDirty = true;
    float zoom = 4.0f;  // screen pixels per canvas cell, 0.5 ... 32
    float panX = 0.0f, panY = 0.0f;
    float lastStrokeX = -1.0f, lastStrokeY = -1.0f;
    bool stroking = false;
    float controlsWidth = 180.0f;
    bool changed = false;  // read and cleared by the application
    unsigned fbo = 0;
    unsigned backdropTexture = 0;
    int32_t fboWidth = 0, fboHeight = 0;
    float canvasWidth = 700.0f, canvasHeight = 500.0f;
    bool previewDirty = true;
    float lastZoom = -1.0f, lastPanX = -1.0f, lastPanY = -1.0f;
    unsigned overlayTexture = 0;
    // Size of the canvas the two textures were made for (recreated when the
    // world size changes while the window is open).
    int32_t textureWidth = 0, textureHeight = 0;
};

// Gives the node an empty TerrainEditor when it has none.
TerrainEditor& ensureTerrainEditor(GraphNode& node);
// Gives the node a canvas of max(1, W / 8) x max(1, H / 8) cells, keeping
// the old values that fit.
PaintMaskData& ensurePaintMask(GraphNode& node, int worldWidth, int worldHeight);

// One brush stamp at canvas position (x, y): falloff 0 flat, 1 linear,
// 2 sine (others flat); add paints up to 1, otherwise erases down to 0.
void stampMaskBrush(PaintMaskData& mask, float x, float y, float radius, float strength, int falloff, bool add);
// Where a stroke stamps when the brush moved from the last stamp to `now`
// within one frame: evenly spaced by half the brush size (at least half a
// cell), the first again on the last stamp, the final one on `now`.
std::vector<glm::vec2> maskStrokeStamps(glm::vec2 last, glm::vec2 now, float brushSize);
// Canvas textures: RGBA8 white with alpha = value, and R8 shown in grey.
// A texture name of 0 is created at the canvas size.
void uploadMaskOverlay(unsigned& texture, const PaintMaskData& mask);
void uploadMaskGrey(unsigned& texture, const PaintMaskData& mask);

// Room a field row keeps for the widest of these labels beside the field
// (text width plus the label gap), for a negative item width.
float labelRoom(std::initializer_list<const char*> labels);

// The 3-D camera on a 2-D canvas: the view cone's two edges and a heading
// triangle, clipped to the canvas.
void drawViewCone(ImDrawList* drawList, ImVec2 position, ImVec2 direction, float viewAngle, ImVec2 clipMin,
                  ImVec2 clipMax, float size);

}  // namespace orvane
