#pragma once
// The records exchanged between the executor and the node classes during a
// graph run: the GPU services shared by every node (ComputeContext), what
// one node run gets (NodeInputs) and returns (NodeResult), and the CPU copy
// of a node's outputs kept in its graph node (StreamBundle).
//
// Every CPU grid is row-major with the world's width and height: cell (x, y)
// is element y * width + x.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "graph/node_catalogue.h"

namespace orvane {

class TexturePool;
class TerrainEditor;
struct PaintMaskData;
struct HeightmapData;
struct TerrainTypeInfo;

// A bundle never writes a vector it holds: every run stores new vectors and
// swaps the pointers, so copies of a bundle keep seeing their own data.
using FloatBuffer = std::shared_ptr<const std::vector<float>>;
using ByteBuffer = std::shared_ptr<const std::vector<uint8_t>>;

struct StreamBundle {
    int width = 0;   // world width when filled; 0 when empty
    int height = 0;
    FloatBuffer heights;
    ByteBuffer textures;  // terrain-type ordinal per cell, 255 = none
    ByteBuffer frost;     // 0 or 1 per cell
    // The map is a stand-in for one the world lacks, or was made from one by
    // nodes that left some of its cells as they were: those cells are no
    // map's painting and no node's, so an export never sends the map.
    bool texturesStandIn = false;
    bool frostStandIn = false;
    FloatBuffer mask;     // main output of a mask-kind node; null otherwise
    std::unordered_map<std::string, FloatBuffer> extraFloats;
    std::unordered_map<std::string, ByteBuffer> extraBytes;

    // Back to the empty bundle: sizes 0, no vectors, no named outputs.
    void reset() { *this = StreamBundle{}; }
};

// The part of an upstream node's bundle that a node sees per input pin.
struct UpstreamStreams {
    int width = 0;
    int height = 0;
    FloatBuffer heights;
    ByteBuffer textures;
    ByteBuffer frost;
    bool texturesStandIn = false;  // as in StreamBundle
    bool frostStandIn = false;
};

struct NodeResult {
    unsigned texture = 0;  // holds the main output
    StreamBundle streams;  // the executor takes only textures and frost from it
};

// What one node run gets. The maps are keyed by input pin name. Textures in
// inputTextures belong to the pool and go back to it after the run.
struct NodeInputs {
    const ParamMap* params = nullptr;
    const StringParamMap* stringParams = nullptr;
    const CurveMap* curveParams = nullptr;
    std::unordered_map<std::string, unsigned> inputTextures;
    std::unordered_map<std::string, UpstreamStreams> upstreamStreams;
    std::unordered_map<std::string, FloatBuffer> maskData;
    // For a node whose input carries no terrain or frost: the world's own
    // maps when it has them (connected), else the stand-ins (0 on the valid
    // tiles, 255 elsewhere; null when the world size is unset), marked so.
    ByteBuffer terrainFallback;
    ByteBuffer frostFallback;
    bool terrainFallbackStandIn = false;
    bool frostFallbackStandIn = false;
    const std::vector<TerrainTypeInfo>* terrainTypes = nullptr;  // null until a world was downloaded
    const HeightmapData* heightmapData = nullptr;
    const PaintMaskData* paintMaskData = nullptr;
    std::shared_ptr<void>* stateSlot = nullptr;  // the instance's per-instance GPU state
    ByteBuffer worldTerrain;
    ByteBuffer worldFrost;
    int width = 0;
    int height = 0;
};

// Work groups of 16 texels along one axis covering n texels.
inline constexpr int computeGroupCount(int texels) { return (texels + 15) / 16; }

// Launches the bound compute program over width x height texels in 16 x 16
// groups. Issues no memory barrier. Defined with the executor's GPU code.
void dispatchComputeGrid(int width, int height);

// One per executor initialisation, owned by the executor.
struct ComputeContext {
    std::unordered_map<std::string, unsigned>* programs = nullptr;  // the program table
    TexturePool* pool = nullptr;
    // Per-type state slot; the first call for a type creates an empty one.
    // References stay valid while the executor keeps its per-type map.
    std::function<std::shared_ptr<void>&(int)> typeState;
    // Reads an R32F world-size texture into the vector (resized to width * height).
    std::function<void(unsigned, std::vector<float>&)> downloadTexture;
    int width = 0;
    int height = 0;
    unsigned pointBuffer = 0;  // point-stream storage buffer; 0 when none
    int peakCount = 0;
    int seedCount = 0;
    uint64_t streamHash = 0;
    const std::vector<float>* hostHeights = nullptr;
    unsigned validTilesTexture = 0;
    int tilesX = 0;
    int tilesY = 0;
    int tileSize = 128;
    unsigned downscaleHProgram = 0;
    unsigned downscaleVProgram = 0;
    unsigned upscaleHProgram = 0;
    unsigned upscaleVProgram = 0;
    unsigned maskBlendProgram = 0;
    unsigned maskBlurProgram = 0;
    unsigned floatToIntProgram = 0;
    unsigned intToFloatProgram = 0;
    unsigned normalizeMaskProgram = 0;
    int downscaleHScaleLoc = -1;
    int downscaleVScaleLoc = -1;
    int upscaleHScaleLoc = -1;
    int upscaleVScaleLoc = -1;
    int maskBlurRadiusLoc = -1;
    int maskBlurHorizontalLoc = -1;

    // Separable in-place blur of a world-size R32F texture, `passes` times
    // (horizontal then vertical each); nothing at all when radius or passes
    // is not positive. Leaves "mask_blur" bound.
    void blurMask(unsigned tex, int radius, int passes);
    // output = original + (modified - original) * mask, per texel.
    void blendMask(unsigned original, unsigned modified, unsigned mask, unsigned output);
};

}  // namespace orvane
