#pragma once
// The compute half of the tool: owns the compute context, the program table,
// the world textures, the texture pool and the shadow and ambient-occlusion
// maps, keeps the loaded world on the CPU, and evaluates the node graph on
// the GPU with per-node caches. Main (GL) thread only.
//
// Members are public on purpose: the application shell, the renderer and the
// WorldPainter flows read the textures and statistics directly.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compute/program_table.h"
#include "compute/texture_pool.h"
#include "compute/valid_tiles_mask.h"

namespace orvane {

struct ComputeContext;
class NodeGraph;
struct GraphNode;
struct TerrainTypeInfo;

class Executor {
public:
    // (current, total, text): before each node that runs and after each node.
    using ProgressFn = std::function<void(int, int, const std::string&)>;
    // Reports the GL graphics reset status (0 = no reset). Replaces the
    // driver query; the driver here never resets, so tests inject one.
    using ResetStatusSource = std::function<unsigned()>;

    struct LastRun {
        int64_t poolPeakBytes = 0;
        int64_t worstNodeBytes = 0;
        std::string worstNode;
    };

    // Uniform locations of the three shadow programs, in declaration order.
    struct ShadowRayMarchLocs {
        int lightAzimuth = 0, lightElevation = 0, terrainSize = 0, maxSteps = 0, tileOffsetX = 0,
            tileOffsetY = 0, validTilesTex = 0, tileSize = 0, hasValidTiles = 0;
    };
    struct ShadowBlurLocs {
        int radius = 0, horizontal = 0, tileOffsetX = 0, tileOffsetY = 0, validTilesTex = 0, tileSize = 0,
            hasValidTiles = 0;
    };
    struct AoLocs {
        int aoRadius = 0, aoStrength = 0, aoSamples = 0, tileOffsetX = 0, tileOffsetY = 0, validTilesTex = 0,
            tileSize = 0, hasValidTiles = 0;
    };

    Executor();  // makes no GL call
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // ---- Lifecycle (executor.cpp) ----
    // Expects a fresh or released executor. False when the shadow programs
    // fail to compile (the context is then absent); utility and node
    // program failures throw.
    bool initialize(int width, int height);
    void releaseGpuResources();
    // True when the GPU context was reset (logged at ERROR).
    bool checkContextReset();
    // Releases and re-creates the GPU resources, keeping the CPU world data.
    // False (nothing rebuilt, no compute context) when the GL context is
    // lost for good, which a real reset means: the caller must give up on
    // the executor or re-create the GL context and initialize again.
    bool rebuildAfterContextLoss();
    void setResetStatusSource(ResetStatusSource source) { resetStatusSource_ = std::move(source); }
    // A compute context exists: initialize succeeded and nothing released it
    // since. Graph runs and shadow passes refuse to run without one.
    bool hasComputeContext() const { return context_ != nullptr; }
    // The terrain and frost maps a node whose input carries none starts
    // from: the world's own when it has one of the world's size (so nodes
    // paint over the map's painting and leave the rest of it as it was),
    // else the stand-in of the valid tiles; `standIn` says which.
    std::shared_ptr<const std::vector<uint8_t>> terrainFallback(bool& standIn);
    std::shared_ptr<const std::vector<uint8_t>> frostFallback(bool& standIn);
    ComputeContext* context() { return context_.get(); }
    // Set whenever the program table was emptied while it held programs: the
    // GPU block mesher's programs live there and died with it, so its owner
    // must run its init again and then clear the flag.
    bool gpuMesherProgramsLost() const { return gpuMesherProgramsLost_; }
    void clearGpuMesherProgramsLost() { gpuMesherProgramsLost_ = false; }

    // ---- Shadows and ambient occlusion (executor_shadows.cpp) ----
    void compileShadowShaders();
    void lookupShadowUniforms();
    // False when skipped (same light, unchanged heights) or refused.
    bool computeShadows(float azimuthDeg, float elevationDeg, float terrainWidth, float terrainHeight);
    void releaseShadowTexture();
    void releaseAoTexture();

    // ---- World data, uploads and read-back (executor_world.cpp) ----
    void setHeightData(const std::vector<float>& heights);
    void uploadHeights(const std::vector<float>& heights);
    void uploadVecToTex(const std::vector<float>& data, unsigned tex, int width, int height);
    void setPointStream(const std::vector<uint8_t>& bytes, int peakCount, int seedCount);
    // The same from raw bytes (a node's float seed records).
    void setPointStream(const void* data, size_t byteCount, int peakCount, int seedCount);
    void setValidTiles(const std::vector<uint8_t>& bytes, int tilesX, int tilesY);
    void setWorldTerrain(std::shared_ptr<std::vector<uint8_t>>& terrain);
    void setWorldFrost(std::shared_ptr<std::vector<uint8_t>>& frost);
    void setWorldTerrain(std::shared_ptr<std::vector<uint8_t>>&& terrain) { setWorldTerrain(terrain); }
    void setWorldFrost(std::shared_ptr<std::vector<uint8_t>>&& frost) { setWorldFrost(frost); }
    void warmInputStreams(NodeGraph& graph);
    void downloadTexToVec(unsigned tex, std::vector<float>& out, int width, int height);
    void downloadR8ITexToVec(unsigned tex, std::vector<uint8_t>& out, int width, int height);
    void downloadMaskData(std::vector<float>& out);

    unsigned heightTexture() const { return heightTexture_; }
    unsigned maskTexture() const { return maskTexture_; }
    unsigned shadowTexture() const { return shadowTexture_; }
    unsigned aoTexture() const { return aoTexture_; }
    int width() const { return width_; }
    int height() const { return height_; }
    TexturePool& pool() { return pool_; }
    const LastRun& lastRun() const { return lastRun_; }
    ProgramTable& programs() { return programs_; }

    // ==== Graph evaluation (executor_run.cpp) — maintained with the graph ====
    // Evaluates the part of the graph upstream of the target, reusing every
    // node whose cache key is unchanged and whose outputs are held, and puts
    // the target's heights (and mask) into heightTexture_ / maskTexture_.
    // True when the run reached the target and its textures hold its result;
    // false when it was refused (no context, no such target, a cycle) or cut
    // short by a GPU context reset, after which the textures hold nothing
    // of this graph (a reader such as an export must not use them).
    bool executeDagPartial(NodeGraph& graph, uint64_t targetId, const ProgressFn& progress);
    void notePoolPeak(const std::string& nodeName);
    // The per-run maps of one evaluation (defined in executor_run.cpp).
    struct GraphRun;
    // The CPU data of this run feeding the node's pin: the first link into
    // the pin; its source's named output of the link's source pin when held,
    // else the source's main output; null when none.
    std::shared_ptr<const std::vector<float>> resolveInput(const NodeGraph& graph, const GraphNode& node,
                                                           const std::string& pinName, const GraphRun& run) const;
    // One node of the upstream order: cache hit, execution or zero output.
    // False when a GPU context reset aborted the run.
    bool executeNodeStep(NodeGraph& graph, GraphRun& run, int position, const ProgressFn& progress);
    // The cache key of a node from the fresh keys of its sources.
    static uint64_t computeNodeHash(const GraphNode& node, const std::unordered_map<int, uint64_t>& freshKeys,
                                    const NodeGraph& graph, const std::unordered_map<uint64_t, int>& idToIndex,
                                    uint64_t extra);
    // "0x" + 16 lowercase hexadecimal digits.
    static std::string formatHashHex(uint64_t value);
    // ==== end of graph evaluation ====

    // ---- State (in this order) ----
    int width_ = 0;
    int height_ = 0;
    ProgramTable programs_;
    std::unique_ptr<ComputeContext> context_;
    unsigned shadowProgram_ = 0;
    unsigned shadowBlurProgram_ = 0;
    unsigned aoProgram_ = 0;
    unsigned heightTexture_ = 0;
    std::vector<float> heights_;
    unsigned maskTexture_ = 0;
    unsigned validTilesTexture_ = 0;
    int tilesX_ = 0;
    int tilesY_ = 0;
    std::vector<uint8_t> tileBytes_;
    unsigned shadowTexture_ = 0;
    unsigned aoTexture_ = 0;
    float lastAzimuth_ = -999.0f;
    float lastElevation_ = -999.0f;
    bool outputChanged_ = true;
    unsigned pointBuffer_ = 0;
    int64_t pointBufferBytes_ = 0;
    int peakCount_ = 0;
    int seedCount_ = 0;
    uint64_t streamHash_ = 0;
    TexturePool pool_;
    ValidTilesMask validTilesMask_;
    std::shared_ptr<std::vector<uint8_t>> worldTerrain_;
    std::shared_ptr<std::vector<uint8_t>> worldFrost_;
    const std::vector<TerrainTypeInfo>* terrainTypes_ = nullptr;
    std::unordered_map<int, std::shared_ptr<void>> typeStates_;
    LastRun lastRun_;
    uint64_t lastFinalHash_ = 0;
    ShadowRayMarchLocs rayMarchLoc_;
    ShadowBlurLocs shadowBlurLoc_;
    AoLocs aoLoc_;
    unsigned downloadFbo_ = 0;

    ResetStatusSource resetStatusSource_;
    bool gpuMesherProgramsLost_ = false;

private:
    unsigned queryResetStatus();
    bool glContextUsable();
    void createWorldTexture(unsigned& tex);
};

}  // namespace orvane
