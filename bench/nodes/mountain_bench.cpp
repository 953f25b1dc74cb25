// The Mountain node on a 1024 x 1024 world with 10, 100 and 1,000 ridge
// cells (cone points) along a winding ridge, so its cost per cone is known.
// Reports the time per run and "us_per_cone" (run time / cones).
//
// The editor-like worlds (ten ridges with fifty peaks; a thousand scattered
// peaks) also run the node with its earlier per-texel program in the same
// benchmark and report "speedup" (earlier time / current time).
#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "compute/executor.h"
#include "compute/texture_pool.h"
#include "graph/node_records.h"
#include "graph/node_registry.h"
#include "nodes/node_types.h"
#include "nodes/mountain_legacy.h"
#include "nodes/mountain_worlds.h"
#include "support/gl_context.h"

namespace {

constexpr int kWorld = 1024;

struct World {
    std::unique_ptr<orvane::Executor> exec;
    bool ok = false;
    World() {
        if (!orvane::test::GlContext::get()) return;
        orvane::detectClearTextureSupport();
        orvane::installNodeTypes();
        exec = std::make_unique<orvane::Executor>();
        ok = exec->initialize(kWorld, kWorld);
    }
};

World& world() {
    static World w;
    return w;
}

std::vector<float> ridgeCells(int n) {
    std::vector<float> f;
    for (int i = 0; i < n; ++i) {
        const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.5f;
        f.push_back(100.0f + 824.0f * t);
        f.push_back(512.0f + 200.0f * std::sin(t * 6.0f));
        f.push_back(300.0f + 100.0f * std::sin(t * 17.0f));
        f.push_back(35.0f);
    }
    return f;
}

double secondsPerRun(orvane::INode& node, orvane::ComputeContext& ctx, const orvane::NodeInputs& in, unsigned out,
                     int runs) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        node.compute(ctx, in, out);
        glFinish();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

// Runs the node on `stream` for the benchmark's iterations; with
// `againstEarlier` also a few runs of the earlier program on the same points.
void runMountain(benchmark::State& state, const std::vector<float>& stream, bool againstEarlier) {
    World& w = world();
    if (!w.ok) {
        state.SkipWithError("no GL context or executor");
        return;
    }
    const int n = static_cast<int>(stream.size() / 4);
    orvane::ComputeContext& ctx = *w.exec->context();
    w.exec->setPointStream(stream.data(), stream.size() * sizeof(float), 1, n);
    ctx.pointBuffer = w.exec->pointBuffer_;
    ctx.seedCount = n;
    orvane::INode* node = orvane::NodeRegistry::instance().find(orvane::ActionMountain);
    const orvane::ParamMap params = node->defaultParams();
    orvane::NodeInputs in;
    in.params = &params;
    in.width = kWorld;
    in.height = kWorld;
    const unsigned out = w.exec->pool().acquire();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        node->compute(ctx, in, out);
        glFinish();
    }
    const double current =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
    state.counters["us_per_cone"] = current * 1e6 / n;
    if (againstEarlier) {
        static orvane::test::LegacyMountainNode legacy;
        static bool legacyReady = false;
        if (!legacyReady) {
            legacy.initGpu(ctx);
            legacyReady = true;
        }
        // The earlier program read the points in the order the editor gave
        // them (the executor now uploads them highest first); it is slow on
        // ridges, so a few runs are enough.
        GLuint asGiven = 0;
        glGenBuffers(1, &asGiven);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, asGiven);
        glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(stream.size() * sizeof(float)),
                     stream.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        ctx.pointBuffer = asGiven;
        const double earlier = secondsPerRun(legacy, ctx, in, out, 3);
        ctx.pointBuffer = w.exec->pointBuffer_;
        glDeleteBuffers(1, &asGiven);
        state.counters["points"] = n;
        state.counters["speedup"] = earlier / current;
        state.counters["earlier_ms"] = earlier * 1e3;
    }
    w.exec->pool().release(out);
}

void BM_Mountain(benchmark::State& state) { runMountain(state, ridgeCells(static_cast<int>(state.range(0))), false); }
BENCHMARK(BM_Mountain)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MountainRidges(benchmark::State& state) {
    runMountain(state, orvane::test::mountainWorldStream(kWorld, kWorld, 50, 10, 18), true);
}
BENCHMARK(BM_MountainRidges)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MountainScatteredPeaks(benchmark::State& state) {
    runMountain(state, orvane::test::mountainWorldStream(kWorld, kWorld, 1000, 0, 19), true);
}
BENCHMARK(BM_MountainScatteredPeaks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
