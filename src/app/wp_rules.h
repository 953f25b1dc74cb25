#pragma once
// Small decisions of the WorldPainter flows and the application dialogs,
// apart from the objects they act on.
#include <algorithm>
#include <cstdint>

namespace orvane {

// Upload progress is shown on every 16th tile and on the last one.
inline bool uploadProgressDue(int current, int total) {
    return current > 0 && (current % 16 == 0 || current == total);
}

// Download progress goes to the status bar on the first tile, every 16th and
// the last, and never twice for the same count.
inline bool downloadProgressDue(int current, int total, int lastShown) {
    return total > 0 && current != lastShown && (current == 1 || current % 16 == 0 || current == total);
}

// What a close request does: close at once, or ask about unexported data
// first (only once a world from WorldPainter is ready and the export
// baseline exists).
enum class QuitDecision { Close, Ask };
inline QuitDecision decideQuit(bool ready, bool standalone, bool baselineRecorded, bool unexportedHeightmap,
                               bool unexportedTextures, bool unexportedFrost) {
    if (!ready || standalone || !baselineRecorded) return QuitDecision::Close;
    return unexportedHeightmap || unexportedTextures || unexportedFrost ? QuitDecision::Ask : QuitDecision::Close;
}

// Whether confirming the export dialog must first warn that the heights
// leave the dimension's range.
inline bool rangeWarningNeeded(bool heightmapChosen, bool standalone, bool rangeValid, int minHeight,
                               int maxHeight, float previewMin, float previewMax) {
    if (!heightmapChosen || standalone || !rangeValid || !(minHeight < maxHeight)) return false;
    return previewMin < static_cast<float>(minHeight) || previewMax > static_cast<float>(maxHeight);
}

// The block-mesh plan: which mesher, how many levels of detail and whether
// the GPU merges faces.
struct VoxelPlan {
    bool gpu = false;
    int levels = 1;
    bool merge = false;
};
inline VoxelPlan planVoxelBuild(int voxelBuild, bool gpuReady, int width, int height) {
    VoxelPlan p;
    p.gpu = voxelBuild == 1 && gpuReady;
    const int minDim = std::min(width, height), maxDim = std::max(width, height);
    p.merge = maxDim > 2048;
    p.levels = minDim < 512 ? 1 : (minDim < 1024 ? 3 : 4);
    return p;
}
// Memory the GPU mesh may take: twice the largest storage block, 512 MiB
// when the driver reported none.
inline std::uint64_t voxelVramBudget(int maxSsboBytes) {
    return maxSsboBytes > 0 ? 2ull * static_cast<std::uint64_t>(maxSsboBytes) : 536870912ull;
}

}  // namespace orvane
