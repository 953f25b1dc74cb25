#pragma once
// CPU block mesher: turns a float heightmap (with terrain ordinals and a
// frost mask) into block meshes, one level of detail or up to four. Tiles of
// 128 × 128 blocks are meshed by short-lived worker threads that take tile
// indices from one atomic counter, write only their own pre-sized result
// slots, make no GL calls and write no log lines; they are joined before the
// results are used. Calls come from the main thread and block it.
#include "render/voxel_mesh.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace orvane {

// One 2 × 2 (factor × factor) reduction between levels: tallest rounded
// height, tallest top (independently) and the ordinal of the first cell with
// the tallest rounded height.
void downsampleForLOD(int factor, int srcW, int srcH, const std::vector<int32_t>& srcRounded,
                      const std::vector<int32_t>& srcTops, const std::vector<uint8_t>& srcOrdinals,
                      std::vector<int32_t>& dstRounded, std::vector<int32_t>& dstTops,
                      std::vector<uint8_t>& dstOrdinals, int& dstW, int& dstH);

// Column arrays from heights: rounded heights, tops in eighths with the
// snow layers of frosted cells (and their edge clamp), ordinals (0 when none).
void prepareVoxelColumns(const float* heights, int width, int height, const uint8_t* ordinals,
                         const uint8_t* frost, bool snowLayer, std::vector<int32_t>& rounded,
                         std::vector<int32_t>& tops, std::vector<uint8_t>& outOrdinals);

// Worker count for a level: min(hardware, requested, tiles) where requested
// is maxThreads when above 0, else max(hardware − 1, 1); a hardware count of
// 0 counts as 4.
int voxelWorkerCount(int maxThreads, unsigned hardwareThreads, int tiles);

class VoxelMeshBuilder {
public:
    // Work shared by the workers of one level.
    struct LevelWork {
        const int32_t* rounded = nullptr;
        const int32_t* tops = nullptr;
        const uint8_t* ordinals = nullptr;
        int32_t width = 0, height = 0;
        std::atomic<int32_t> nextTile{0};
        int32_t tileCount = 0, tilesX = 0;
        std::vector<VoxelTileMesh>* results = nullptr;
        float halfW = 0.0f, halfH = 0.0f;
        int32_t tileSize = kVoxelTileSize;
        float skirt = 0.0f;
        bool ao = false;
    };

    void build(VoxelMesh& out, const float* heights, int width, int height, bool ao, int maxThreads,
               const uint8_t* ordinals, const uint8_t* frost, bool snowLayer);
    int buildMultiLOD(const float* heights, int width, int height, bool ao, VoxelMesh* out,
                      int maxThreads, const uint8_t* ordinals, const uint8_t* frost, bool snowLayer);

    static void buildTileWorker(LevelWork& work);
    static void buildLodTileWorker(LevelWork& work);

    // Hardware thread count used by the worker count (tests pin it).
    void setHardwareThreadsForTest(unsigned n) { hardwareOverride_ = n; }
    int lastWorkerCount() const { return lastWorkers_; }

private:
    // Runs `workers` workers over the level and joins them.
    void runLevel(LevelWork& work, int workers, bool lod);
    unsigned hardwareThreads() const;

    std::vector<int32_t> rounded_;
    std::vector<int32_t> tops_;
    std::vector<uint8_t> ordinals_;
    int32_t width_ = 0, height_ = 0;
    unsigned hardwareOverride_ = 0;
    int lastWorkers_ = 0;
};

}  // namespace orvane
