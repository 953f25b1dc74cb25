// Block meshers on a 1024 × 1024 mountain: the CPU mesher (one level, with
// and without occlusion, and four levels of detail) and the GPU mesher (one
// level, merged top faces, four levels), each timed per full build.
#include "compute/program_table.h"
#include "render/gpu_voxel_builder.h"
#include "render/voxel_mesh_builder.h"

#include "support/gl_context.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Builds block meshes from one synthetic height grid, on the CPU straight from memory and on the
// GPU from a texture with the same values. The grid and the GL objects are each made on first use
// and then shared. The GPU cases skip when their set-up failed, while the CPU cases never ask for
// a context. Every iteration repeats the full build with new mesh or tile containers, and the GPU
// loops end each one with glFinish.
constexpr int kMap = 1024;

const std::vector<float>& mountain() {
    static const std::vector<float> h = [] {
        std::vector<float> v(static_cast<size_t>(kMap) * kMap);
        for (int z = 0; z < kMap; ++z)
            for (int x = 0; x < kMap; ++x) {
                const float dx = static_cast<float>(x - 512), dz = static_cast<float>(z - 480);
                // Rows follow each other along z, so cell (3, 2) is at 2 x 1024 + 3 = 2051. The
                // hill peaks at 220 and falls to about 133 at 200 cells from its centre; the
                // ripple adds at most 9 either way.
                v[static_cast<size_t>(z) * kMap + x] =
                    220.0f * std::exp(-(dx * dx + dz * dz) / (2.0f * 200.0f * 200.0f)) +
                    9.0f * std::sin(static_cast<float>(x) * 0.05f) * std::cos(static_cast<float>(z) * 0.043f);
            }
        return v;
    }();
    return h;
}

void BM_CpuMesher(benchmark::State& state) {
    const bool ao = state.range(0) != 0;
    orvane::VoxelMeshBuilder builder;
    int64_t verts = 0;
    for (auto _ : state) {
        // Created and destroyed inside the loop, so allocating and freeing the mesh is part of the
        // measured time. The vertex count is copied out because the mesh is gone when the counters
        // are set.
        orvane::VoxelMesh mesh;
        builder.build(mesh, mountain().data(), kMap, kMap, ao, 0, nullptr, nullptr, false);
        verts = mesh.vertexCount;
        benchmark::DoNotOptimize(mesh.tiles.data());
    }
    state.counters["verts"] = static_cast<double>(verts);
    state.counters["threads"] = builder.lastWorkerCount();
}
// Argument 0 builds without occlusion, 1 with it.
BENCHMARK(BM_CpuMesher)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CpuMesherFourLevels(benchmark::State& state) {
    orvane::VoxelMeshBuilder builder;
    for (auto _ : state) {
        orvane::VoxelMesh levels[4];
        // Passing the result on keeps the call's value in use for the compiler.
        benchmark::DoNotOptimize(
            builder.buildMultiLOD(mountain().data(), kMap, kMap, true, levels, 0, nullptr, nullptr, false));
    }
}
BENCHMARK(BM_CpuMesherFourLevels)->Unit(benchmark::kMillisecond);

struct Gpu {
    // Declared before the builder that is initialized with it, so it is destroyed after the
    // builder.
    orvane::ProgramTable programs;
    orvane::GPUVoxelBuilder builder;
    GLuint height = 0;
    bool ok = false;
    Gpu() {
        if (!orvane::test::GlContext::get() || !builder.init(programs)) return;
        height = orvane::test::makeTextureR32F(kMap, kMap, mountain());
        ok = true;
    }
};

Gpu& gpu() {
    static Gpu g;
    return g;
}

void BM_GpuMesher(benchmark::State& state) {
    Gpu& g = gpu();
    if (!g.ok) {
        state.SkipWithError("no GL 4.3 context");
        return;
    }
    const bool merge = state.range(0) != 0;
    // Both names live outside the loop: every build receives the same pair, and the pair left by
    // the last build is deleted once at the end.
    GLuint vbo = 0, ebo = 0;
    int verts = 0, indices = 0;
    for (auto _ : state) {
        std::vector<orvane::GpuVoxelTile> tiles;
        g.builder.build(g.height, nullptr, nullptr, kMap, kMap, true, 1, merge, vbo, ebo, tiles, verts,
                        indices, false, 0.0f, 128);
        // Includes the GPU's own work in the iteration, not only the calls that start it.
        glFinish();
    }
    state.counters["verts"] = verts;
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
}
// Argument 0 leaves top faces unmerged, 1 merges them.
BENCHMARK(BM_GpuMesher)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GpuMesherFourLevels(benchmark::State& state) {
    Gpu& g = gpu();
    if (!g.ok) {
        state.SkipWithError("no GL 4.3 context");
        return;
    }
    GLuint vbo = 0, ebo = 0;
    for (auto _ : state) {
        std::vector<orvane::GpuVoxelLod> levels;
        // Asks for four levels, the same number as the CPU case, so the two times can be set side
        // by side.
        g.builder.buildMultiLOD(g.height, nullptr, nullptr, kMap, kMap, true, 4, vbo, ebo, levels, false);
        glFinish();
    }
    // Deletes the buffers after the loop, outside the timing; GL ignores a name that is still 0.
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
}
BENCHMARK(BM_GpuMesherFourLevels)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
