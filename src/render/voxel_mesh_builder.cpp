/*
 * Heights are first turned into integer column arrays (rounded heights, tops in eighths,
 * ordinals), and every later step reads only those. Both public builds fill a LevelWork with
 * borrowed pointers to the arrays, run it through runLevel, move the tile results into the output
 * mesh and then sum its totals. The multi-level build repeats this per level, halving the previous
 * level's columns each time and mapping the coarser vertices back onto the level-0 grid. The
 * member arrays have to stay unchanged from the moment a LevelWork points at them until runLevel
 * has joined its workers.
 */
#include "render/voxel_mesh_builder.h"

#include "app/core/logger.h"
#include "platform/signals.h"
#include "render/tile_builder.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <sstream>
#include <system_error>
#include <thread>

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Rounds up, for a ≥ 0 and b > 0: 300 cells in tiles of 128 give (300 + 127) / 128 = 3, the last
// tile being partial.
int ceilDiv(int a, int b) { return (a + b - 1) / b; }

// Moves a level's tiles into world blocks around the level-0 origin.
void toWorldCoordinates(VoxelMesh& mesh, int stride, int32_t shiftX, int32_t shiftZ) {
    for (VoxelTileMesh& tile : mesh.tiles) {
        // Only word0 of each vertex pair is rewritten. Height, ordinal and occlusion in word1 stay
        // as they are, because reduction shrinks the columns in x and z but never in y.
        for (size_t i = 0; i + 1 < tile.vertexWords.size(); i += 2) {
            const uint32_t w0 = tile.vertexWords[i];
            // The cast through int16_t restores the sign: corners left of or above the origin are
            // stored as 16-bit two's complement and would otherwise read as values near 65,536.
            const int32_t x = static_cast<int16_t>(w0 & 0xFFFFu);
            const int32_t z = static_cast<int16_t>(w0 >> 16);
            // For a side of 258 at stride 2 the reduced side is 129 and the shift is 129 − 2 · 64
            // = 1. The leftmost corner −64 becomes −128 − 1 = −129, exactly the left edge of level
            // 0.
            const uint32_t nx = static_cast<uint32_t>(x * stride - shiftX) & 0xFFFFu;
            const uint32_t nz = static_cast<uint32_t>(z * stride - shiftZ) & 0xFFFFu;
            tile.vertexWords[i] = nx | (nz << 16);
        }
        // The box gets the same x and z mapping as the vertices, so that it still encloses them;
        // its y range is left alone.
        const float s = static_cast<float>(stride);
        tile.aabbMin[0] = tile.aabbMin[0] * s - static_cast<float>(shiftX);
        tile.aabbMax[0] = tile.aabbMax[0] * s - static_cast<float>(shiftX);
        tile.aabbMin[2] = tile.aabbMin[2] * s - static_cast<float>(shiftZ);
        tile.aabbMax[2] = tile.aabbMax[2] * s - static_cast<float>(shiftZ);
    }
}

void sumTotals(VoxelMesh& mesh) {
    // Summed in 64 bits and capped at INT32_MAX, so a huge world reports a saturated total instead
    // of a wrapped, possibly negative one.
    int64_t v = 0, i = 0;
    for (const VoxelTileMesh& t : mesh.tiles) {
        v += t.vertexCount;
        i += t.indexCount;
    }
    mesh.vertexCount = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
    mesh.indexCount = static_cast<int32_t>(std::min<int64_t>(i, INT32_MAX));
}

}  // namespace

// Works in two passes: the first sets each column from its own height, the second thins the snow.
// The second pass reads neighbours only from the frost mask, never from tops, so it can update
// tops in place in any cell order. The heights, and the ordinals and frost when given, must hold
// width · height entries.
void prepareVoxelColumns(const float* heights, int width, int height, const uint8_t* ordinals,
                         const uint8_t* frost, bool snowLayer, std::vector<int32_t>& rounded,
                         std::vector<int32_t>& tops, std::vector<uint8_t>& outOrdinals) {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    rounded.resize(n);
    tops.resize(n);
    if (ordinals)
        outOrdinals.assign(ordinals, ordinals + n);
    else
        outOrdinals.assign(n, 0);
    // Without a mask or with the layer switched off, every top is exactly 8 · rounded and the
    // second pass is skipped.
    const bool snow = frost && snowLayer;
    for (size_t j = 0; j < n; ++j) {
        const float h = clampBlockHeight(heights[j]);
        const int32_t r = roundHalfAway(h);
        rounded[j] = r;
        tops[j] = 8 * r;
        if (snow && frost[j] == 1) {
            // The height's position within its rounding interval picks 1 to 8 layers. For h = 3.2,
            // r = 3 and 0.7 · 8 = 5.6, which gives 5 + 1 = 6 layers and a top of 30. The upper
            // clamp matters for negative halves: h = −2.5 rounds to −3, the fraction is a full
            // 1.0, and 9 is cut to 8.
            const int layers = std::clamp(
                static_cast<int>(std::floor((h + 0.5f - static_cast<float>(r)) * 8.0f)) + 1, 1, 8);
            tops[j] = 8 * r + layers;
        }
    }
    if (!snow) return;
    // A snow layer is never thicker than the frosted cells around it allow
    // (beyond one layer), so snow thins out towards the edge of the frost.
    for (int z = 0; z < height; ++z) {
        for (int x = 0; x < width; ++x) {
            const size_t j = static_cast<size_t>(z) * width + x;
            const int layers = tops[j] - 8 * rounded[j];
            // Bare cells (0 layers) must stay bare, and a single layer is already the minimum, so
            // neither needs the neighbour count.
            if (layers < 2) continue;
            int count = 0;
            for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Past the border the nearest edge cell is counted again, so the world's edge
                    // does not thin the snow as the edge of the frost does. A frosted corner cell
                    // counts itself four times.
                    const int cx = std::clamp(x + dx, 0, width - 1);
                    const int cz = std::clamp(z + dz, 0, height - 1);
                    count += frost[static_cast<size_t>(cz) * width + cx] == 1 ? 1 : 0;
                }
            // The count includes the cell itself, hence the − 1. Six layers with three frosted
            // neighbours give min(6, 3) = 3; an isolated inner cell gives min(6, 0) = 0, raised to
            // 1.
            tops[j] = 8 * rounded[j] + std::max(std::min(layers, count - 1), 1);
        }
    }
}

// The destination vectors are resized before the source is read, so they must be different objects
// from the source vectors.
void downsampleForLOD(int factor, int srcW, int srcH, const std::vector<int32_t>& srcRounded,
                      const std::vector<int32_t>& srcTops, const std::vector<uint8_t>& srcOrdinals,
                      std::vector<int32_t>& dstRounded, std::vector<int32_t>& dstTops,
                      std::vector<uint8_t>& dstOrdinals, int& dstW, int& dstH) {
    dstW = ceilDiv(srcW, factor);
    dstH = ceilDiv(srcH, factor);
    const size_t n = static_cast<size_t>(dstW) * static_cast<size_t>(dstH);
    dstRounded.resize(n);
    dstTops.resize(n);
    dstOrdinals.resize(n);
    for (int z = 0; z < dstH; ++z) {
        for (int x = 0; x < dstW; ++x) {
            // These start values never reach the output: the rounded-up size guarantees that each
            // block covers at least one source cell.
            int32_t bestR = INT32_MIN, bestT = INT32_MIN;
            uint8_t ord = 0;
            // Trims the last block of a side that does not divide evenly: 5 cells at factor 2 give
            // 3 blocks, and the third covers one cell.
            const int zEnd = std::min(srcH, factor * z + factor);
            const int xEnd = std::min(srcW, factor * x + factor);
            for (int sz = factor * z; sz < zEnd; ++sz)
                for (int sx = factor * x; sx < xEnd; ++sx) {
                    const size_t s = static_cast<size_t>(sz) * srcW + sx;
                    if (srcRounded[s] > bestR) {
                        bestR = srcRounded[s];
                        ord = srcOrdinals[s];
                    }
                    // Kept apart from the height choice, so top and ordinal may come from
                    // different cells. With a bare column of height 5 (top 40) before a snowy one
                    // of height 5 (top 43), the result is height 5, top 43 and the bare column's
                    // ordinal.
                    bestT = std::max(bestT, srcTops[s]);
                }
            const size_t d = static_cast<size_t>(z) * dstW + x;
            dstRounded[d] = bestR;
            dstTops[d] = bestT;
            dstOrdinals[d] = ord;
        }
    }
}

// With maxThreads 0, 8 hardware threads and 4 tiles the result is min(8, 7, 4) = 4. A request
// above the hardware count is cut to it. Zero tiles give 0, which is why callers raise the result
// to at least 1.
int voxelWorkerCount(int maxThreads, unsigned hardwareThreads, int tiles) {
    const int hw = hardwareThreads == 0 ? 4 : static_cast<int>(std::min(hardwareThreads, 4096u));
    const int requested = maxThreads > 0 ? maxThreads : std::max(hw - 1, 1);
    return std::min({hw, requested, tiles});
}

// An override of 0 means none is set. The standard library may itself report 0 for an unknown
// count, which voxelWorkerCount handles.
unsigned VoxelMeshBuilder::hardwareThreads() const {
    return hardwareOverride_ ? hardwareOverride_ : std::thread::hardware_concurrency();
}

// The atomic increment hands each index to exactly one worker, so no two write the same result
// slot. Indices run along x first: with 3 tiles per row, index 5 is tile (2, 1). The counter ends
// past tileCount and is not reset here, so a LevelWork serves one run only.
void VoxelMeshBuilder::buildTileWorker(LevelWork& work) {
    TileBuilder builder(work.rounded, work.tops, work.ordinals, work.width, work.height, work.ao);
    for (int32_t i = work.nextTile.fetch_add(1); i < work.tileCount; i = work.nextTile.fetch_add(1))
        (*work.results)[static_cast<size_t>(i)] =
            builder.buildTile(i % work.tilesX, i / work.tilesX, work.tileSize, work.halfW,
                              work.halfH, work.skirt);
}

void VoxelMeshBuilder::buildLodTileWorker(LevelWork& work) {
    // Coarser levels are meshed without occlusion and with skirts; the
    // body is the same.
    buildTileWorker(work);
}

void VoxelMeshBuilder::runLevel(LevelWork& work, int workers, bool lod) {
    auto body = lod ? &VoxelMeshBuilder::buildLodTileWorker : &VoxelMeshBuilder::buildTileWorker;
    if (work.tileCount <= 0) return;
    // One worker means no thread at all: the tiles are meshed on the calling thread.
    if (workers <= 1) {
        body(work);
        return;
    }
    std::vector<std::thread> threads;
    // Reserving up front keeps the vector from reallocating while workers are already running.
    threads.reserve(static_cast<size_t>(workers));
    try {
        for (int i = 0; i < workers; ++i)
            threads.emplace_back([&work, body] {
                platform::blockQuitSignalsInThisThread();
                body(work);
            });
    } catch (const std::system_error&) {
        // Not every worker could start: the calling thread takes the tiles
        // the running workers leave, and all of them are joined below.
        body(work);
    }
    // Joining before returning keeps the captured reference to work valid for every worker, and
    // makes their writes to the results visible to the caller.
    for (std::thread& t : threads) t.join();
}

void VoxelMeshBuilder::build(VoxelMesh& out, const float* heights, int width, int height, bool ao,
                             int maxThreads, const uint8_t* ordinals, const uint8_t* frost,
                             bool snowLayer) {
    logInfo("voxel rebuild triggered");
    const Clock::time_point start = Clock::now();
    // Reset before the input check, so empty input leaves an empty mesh rather than the previous
    // one.
    out = VoxelMesh{};
    if (!heights || width <= 0 || height <= 0) return;  // nothing to mesh
    width_ = width;
    height_ = height;
    prepareVoxelColumns(heights, width, height, ordinals, frost, snowLayer, rounded_, tops_,
                        ordinals_);

    LevelWork work;
    work.rounded = rounded_.data();
    work.tops = tops_.data();
    work.ordinals = ordinals_.data();
    work.width = width;
    work.height = height;
    work.halfW = static_cast<float>(voxelGridOffset(width));
    work.halfH = static_cast<float>(voxelGridOffset(height));
    // A 300 × 200 world gives 3 tiles per row and 2 rows, so 6 tiles.
    work.tilesX = ceilDiv(width, kVoxelTileSize);
    work.tileCount = work.tilesX * ceilDiv(height, kVoxelTileSize);
    work.tileSize = kVoxelTileSize;
    work.skirt = 0.0f;
    work.ao = ao;
    // Sized in full beforehand: workers assign to existing elements, and the vector must not grow
    // while they run.
    std::vector<VoxelTileMesh> results(static_cast<size_t>(work.tileCount));
    work.results = &results;
    const int workers = std::max(voxelWorkerCount(maxThreads, hardwareThreads(), work.tileCount), 1);
    lastWorkers_ = workers;
    runLevel(work, workers, false);

    out.tiles = std::move(results);
    sumTotals(out);
    std::ostringstream line;
    line << "VoxelMeshBuilder: " << width << "x" << height << " ao=" << (ao ? "on" : "off")
         << " threads=" << workers << " tiles=" << work.tileCount << " -> " << out.vertexCount
         << " verts, " << (out.indexCount / 3) << " tris (" << msSince(start) << " ms) SSBO="
         << (static_cast<int64_t>(out.vertexCount) * 8 / 1024) << "KB EBO="
         << (static_cast<int64_t>(out.indexCount) * 4 / 1024) << "KB";
    logInfo(line.str());
    // Cleared only here, since work pointed into these arrays during meshing.
    rounded_ = {};
    tops_ = {};
    ordinals_ = {};
}

// The caller provides an array with room for every level returned, at most 4. Entries beyond the
// returned count are not touched.
int VoxelMeshBuilder::buildMultiLOD(const float* heights, int width, int height, bool ao,
                                    VoxelMesh* out, int maxThreads, const uint8_t* ordinals,
                                    const uint8_t* frost, bool snowLayer) {
    logInfo("buildMultiLOD: starting");
    const Clock::time_point start = Clock::now();
    if (!heights || width <= 0 || height <= 0) {  // nothing to mesh: one empty level
        out[0] = VoxelMesh{};
        return 1;
    }
    width_ = width;
    height_ = height;
    prepareVoxelColumns(heights, width, height, ordinals, frost, snowLayer, rounded_, tops_,
                        ordinals_);
    const int m = std::min(width, height);
    // The shorter side decides, so 300 × 2000 gets 2 levels. At each threshold the coarsest level
    // is still 128 cells across: 256 / 2, 512 / 4, 1024 / 8.
    const int levels = m >= 1024 ? 4 : m >= 512 ? 3 : m >= 256 ? 2 : 1;
    // The tile limit is left open here and applied per level below, as each level has its own tile
    // count.
    const int baseWorkers = std::max(voxelWorkerCount(maxThreads, hardwareThreads(), INT32_MAX), 1);

    std::vector<int32_t> prevR, prevT, curR, curT;
    std::vector<uint8_t> prevO, curO;
    int prevW = width, prevH = height;
    for (int k = 0; k < levels; ++k) {
        const int stride = 1 << k;
        const int32_t* r = rounded_.data();
        const int32_t* t = tops_.data();
        const uint8_t* o = ordinals_.data();
        int lw = width, lh = height;
        if (k > 0) {
            if (k == 1)
                downsampleForLOD(2, prevW, prevH, rounded_, tops_, ordinals_, curR, curT, curO, lw, lh);
            else
                downsampleForLOD(2, prevW, prevH, prevR, prevT, prevO, curR, curT, curO, lw, lh);
            // The pointers are taken after the reduction, because its resizes can move the
            // vectors' storage.
            r = curR.data();
            t = curT.data();
            o = curO.data();
        }
        LevelWork work;
        work.rounded = r;
        work.tops = t;
        work.ordinals = o;
        work.width = lw;
        work.height = lh;
        // Tiles shrink with the stride (128, 64, 32, 16 cells), so a tile covers the same 128
        // world blocks and keeps its index at every level. For width 300, level 0 has 300 / 128
        // and level 1 has 150 / 64, both rounded up to 3.
        work.tileSize = kVoxelTileSize / stride;
        work.halfW = static_cast<float>(voxelGridOffset(lw));
        work.halfH = static_cast<float>(voxelGridOffset(lh));
        work.tilesX = ceilDiv(lw, work.tileSize);
        work.tileCount = work.tilesX * ceilDiv(lh, work.tileSize);
        // Grows with the stride: 4, 8 and 16 for levels 1 to 3, and none at full detail.
        work.skirt = k == 0 ? 0.0f : 2.0f * static_cast<float>(stride);
        work.ao = k == 0 ? ao : false;
        std::vector<VoxelTileMesh> results(static_cast<size_t>(work.tileCount));
        work.results = &results;
        const int workers = std::min(baseWorkers, work.tileCount);
        if (k == 0) lastWorkers_ = std::max(workers, 1);
        runLevel(work, workers, k > 0);

        out[k] = VoxelMesh{};
        out[k].tiles = std::move(results);
        if (k > 0) {
            const int32_t shiftX = voxelLodShift(width, lw, stride);
            const int32_t shiftZ = voxelLodShift(height, lh, stride);
            toWorldCoordinates(out[k], stride, shiftX, shiftZ);
        }
        sumTotals(out[k]);
        if (k > 0) {
            std::ostringstream line;
            line << "LOD " << k << ": " << lw << "x" << lh << " -> " << out[k].vertexCount
                 << " verts, " << (out[k].indexCount / 3) << " tris";
            logInfo(line.str());
            // This level becomes the source of the next reduction. Swapping avoids a copy and must
            // wait until runLevel has returned, as the workers read these vectors. Level 0 needs
            // no swap because level 1 reads the member arrays directly.
            prevR.swap(curR);
            prevT.swap(curT);
            prevO.swap(curO);
        }
        prevW = lw;
        prevH = lh;
    }
    std::ostringstream line;
    line << "buildMultiLOD: " << levels << " levels built in " << std::fixed << std::setprecision(6)
         << msSince(start) << " ms";
    logInfo(line.str());
    rounded_ = {};
    tops_ = {};
    ordinals_ = {};
    return levels;
}

}  // namespace orvane
