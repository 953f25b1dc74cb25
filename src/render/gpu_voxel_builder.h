#pragma once
// GPU block mesher: the same kind of block mesh as the CPU mesher, built by
// seven compute programs (prepare, count, prefix sum, emit or merged emit,
// boxes, scale) with one 8-byte read-back that sizes the output buffers
// exactly. The programs live in the executor's program table, which owns
// and deletes them; the builder owns its scratch buffers and two byte
// textures. Output buffers are created where the ids passed in are 0 and
// belong to the caller. Main thread, GL context current.
#include "compute/program_table.h"
#include "render/voxel_mesh.h"

#include <array>
#include <cstdint>
#include <vector>

namespace orvane {

class GPUVoxelBuilder {
public:
    enum Program : int { kPrepare, kCount, kPrefixSum, kEmit, kEmitMerged, kAabb, kScale, kProgramCount };
    // Names in the executor's program table, in program order.
    static const char* const kProgramNames[kProgramCount];
    // Tiles one scan covers; larger builds return false (the caller meshes on the CPU).
    static constexpr int kMaxScanTiles = 1024;

    GPUVoxelBuilder() { uniforms_.fill(-1); }
    ~GPUVoxelBuilder() = default;
    GPUVoxelBuilder(const GPUVoxelBuilder&) = delete;
    GPUVoxelBuilder& operator=(const GPUVoxelBuilder&) = delete;

    // Compiles the seven programs into the table; false after an ERROR line.
    bool init(ProgramTable& programs);

    // One level. ordinals and frost are width × height bytes or null.
    bool build(unsigned heightTexture, const uint8_t* ordinals, const uint8_t* frost, int width,
               int height, bool computeAO, int stride, bool merge, unsigned& vertexBuffer,
               unsigned& indexBuffer, std::vector<GpuVoxelTile>& tiles, int& vertexCount,
               int& indexCount, bool snowLayer, float skirtDrop, int tileSize);
    // Up to four levels in one vertex and one index buffer.
    bool buildMultiLOD(unsigned heightTexture, const uint8_t* ordinals, const uint8_t* frost, int width,
                       int height, bool computeAO, int levelCount, unsigned& vertexBuffer,
                       unsigned& indexBuffer, std::vector<GpuVoxelLod>& levels, bool snowLayer);

    // Estimated bytes of one level's output geometry.
    static uint64_t estimateVram(int width, int height, int stride, bool merge);

    void releaseBuffers();
    void shutdown() { releaseBuffers(); }
    void lookupUniforms();
    void ensureScratchBuffers(int outW, int outH, int tiles);

    // The executor deleted its program table (a rebuild after a GPU reset):
    // the ids are dead, so the builder is not ready until init runs again.
    void forgetPrograms() {
        programs_.fill(0);
        uniforms_.fill(-1);
    }
    bool ready() const { return programs_[kPrepare] != 0; }
    unsigned program(Program p) const { return programs_[p]; }
    int uniformCount() const { return static_cast<int>(uniforms_.size()); }
    // Location of uniform slot i (0 … uniformCount() − 1), −1 when not found.
    int uniformLocation(int i) const { return uniforms_[static_cast<size_t>(i)]; }
    unsigned frostTexture() const { return frostTex_; }
    unsigned ordinalTexture() const { return ordinalTex_; }
    unsigned scratchBuffer(int i) const { return scratch_[static_cast<size_t>(i)]; }

private:
    // Uniform slots, program by program.
    enum Uniform : int {
        kPrepWidth, kPrepHeight, kPrepHasSnow, kPrepSnowLayer, kPrepLodStride, kPrepOutWidth,
        kPrepOutHeight, kPrepHasOrdinals,
        kCountWidth, kCountHeight, kCountTileSize, kCountTilesX, kCountSkirtDrop,
        kScanTileCount,
        kEmitWidth, kEmitHeight, kEmitTileSize, kEmitTilesX, kEmitTileCount, kEmitHalfW, kEmitHalfH,
        kEmitComputeAO, kEmitSkirtDrop,
        kMergedWidth, kMergedHeight, kMergedTileSize, kMergedTilesX, kMergedTileCount, kMergedHalfW,
        kMergedHalfH, kMergedComputeAO, kMergedSkirtDrop, kMergedTileX, kMergedTileZ,
        kAabbTileCount, kAabbTileSize, kAabbTilesX, kAabbWidth, kAabbHeight, kAabbHalfW, kAabbHalfH,
        kScaleVertexCount, kScaleXzScale, kScaleHalfShiftX, kScaleHalfShiftZ,
        kUniformCount
    };
    // Scratch buffers: RoundedH, TopH8, Ordinal, TileCounts, TileOffsets,
    // TotalCounts, TileWriteCounters, AABBOut.
    enum Scratch : int { kRoundedH, kTopH8, kOrdinal, kTileCounts, kTileOffsets, kTotalCounts,
                         kTileWriteCounters, kAabbOut, kScratchCount };

    bool buildLevel(unsigned heightTexture, const uint8_t* ordinals, const uint8_t* frost, int width,
                    int height, bool computeAO, int stride, bool merge, unsigned& vertexBuffer,
                    unsigned& indexBuffer, std::vector<GpuVoxelTile>& tiles, int& vertexCount,
                    int& indexCount, bool snowLayer, float skirtDrop, int tileSize);
    // Creates (when the size changed) and fills (when the pointer changed)
    // one of the byte textures.
    void uploadBytes(unsigned& tex, int& texW, int& texH, const uint8_t*& last, const uint8_t* bytes,
                     int width, int height);

    std::array<unsigned, kProgramCount> programs_{};
    std::array<int, kUniformCount> uniforms_;
    std::array<unsigned, kScratchCount> scratch_{};
    unsigned frostTex_ = 0;
    int frostW_ = 0, frostH_ = 0;
    const uint8_t* frostUploaded_ = nullptr;
    unsigned ordinalTex_ = 0;
    int ordinalW_ = 0, ordinalH_ = 0;
    const uint8_t* ordinalUploaded_ = nullptr;
    int cachedW_ = 0, cachedH_ = 0;
    int cachedTiles_ = 0;
};

}  // namespace orvane
