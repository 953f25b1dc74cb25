// Utility passes and transfers on a 1024 x 1024 world: a mask blend, a mask
// blur of radius 8, and a height upload plus read-back. Each reports the
// bytes it moves per second and "vs_memcpy", the ratio to a plain CPU memcpy
// of the same size, so the distance to the memory-bandwidth limit shows.
#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "compute/executor.h"
#include "graph/node_records.h"
#include "support/gl_context.h"

namespace {

// Times GPU passes and transfers of one Executor against a plain CPU copy. The GPU cases share a
// World that is built on first use, and they skip with an error when its setup failed. Each one
// prepares its data, notes a start time, loops, and hands its bytes per iteration to report, which
// divides the resulting rate by a memcpy rate measured once. In the blend and blur loops glFinish
// makes the clock cover the finished GPU work and not just its submission.
constexpr int kSize = 1024;
constexpr size_t kCells = static_cast<size_t>(kSize) * kSize;
constexpr double kTexBytes = static_cast<double>(kCells) * sizeof(float);

// CPU memcpy bandwidth for one world-size float grid (best of several runs).
double memcpyBytesPerSecond() {
    // The static initializer runs the 20 copies on the first call only; later calls return the
    // stored rate. One copy counts as 2 x 4,194,304 = 8,388,608 bytes, so a best time of 1 ms
    // gives about 8.39 GB/s.
    static const double rate = [] {
        std::vector<float> a(kCells, 1.0f), b(kCells);
        double best = 0.0;
        for (int i = 0; i < 20; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            std::memcpy(b.data(), a.data(), kCells * sizeof(float));
            benchmark::DoNotOptimize(b.data());
            auto t1 = std::chrono::steady_clock::now();
            double s = std::chrono::duration<double>(t1 - t0).count();
            if (s > 0) best = std::max(best, 2.0 * kTexBytes / s);  // read + write
        }
        return best;
    }();
    return rate;
}

struct World {
    orvane::Executor executor;
    bool ok = false;
    World() {
        // Without a context the constructor stops before any executor call and ok stays false,
        // which the GPU cases test first.
        if (!orvane::test::GlContext::get()) return;
        ok = executor.initialize(kSize, kSize);
        std::vector<float> h(kCells);
        // Heights run from 0 to 488 in steps of 0.5. The period 977 does not divide 1024, so each
        // row starts at another point of the ramp: cell 1024 gets 47 x 0.5 = 23.5.
        for (size_t i = 0; i < kCells; ++i) h[i] = static_cast<float>(i % 977) * 0.5f;
        executor.setHeightData(h);
    }
};

World& world() {
    static World w;
    return w;
}

using Clock = std::chrono::steady_clock;

void report(benchmark::State& state, double bytesPerIteration, Clock::time_point start) {
    // The clock is read before memcpyBytesPerSecond can run its first measurement, so that work
    // never counts as benchmark time. Example: 16,777,216 bytes per iteration at 1 ms each,
    // against a memcpy rate of 8.39 GB/s, reports 2.0.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double total = bytesPerIteration * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(total));
    if (seconds > 0) state.counters["vs_memcpy"] = total / seconds / memcpyBytesPerSecond();
}

void BM_MaskBlend(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("no GL 4.3 context");
    orvane::ComputeContext& ctx = *w.executor.context();
    unsigned a = ctx.pool->acquire(), b = ctx.pool->acquire(), k = ctx.pool->acquire(), out = ctx.pool->acquire();
    w.executor.uploadVecToTex(std::vector<float>(kCells, 0.5f), k, kSize, kSize);
    const auto start = Clock::now();
    for (auto _ : state) {
        ctx.blendMask(a, b, k, out);
        glFinish();
    }
    for (unsigned t : {a, b, k, out}) ctx.pool->release(t);
    report(state, 4.0 * kTexBytes, start);  // three reads and one write per texel
}
BENCHMARK(BM_MaskBlend)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MaskBlurRadius8(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("no GL 4.3 context");
    orvane::ComputeContext& ctx = *w.executor.context();
    unsigned t = ctx.pool->acquire();
    w.executor.uploadVecToTex(w.executor.heights_, t, kSize, kSize);
    const auto start = Clock::now();
    for (auto _ : state) {
        ctx.blurMask(t, 8, 1);
        glFinish();
    }
    ctx.pool->release(t);
    report(state, 4.0 * kTexBytes, start);  // two passes, each one read and one write
}
BENCHMARK(BM_MaskBlurRadius8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UploadAndReadBack(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("no GL 4.3 context");
    std::vector<float> heights = w.executor.heights_;
    std::vector<float> back;
    const auto start = Clock::now();
    // No glFinish is needed here, since the read-back into a CPU vector depends on the upload
    // before it.
    for (auto _ : state) {
        w.executor.uploadHeights(heights);
        w.executor.downloadTexToVec(w.executor.heightTexture(), back, kSize, kSize);
        benchmark::DoNotOptimize(back.data());
    }
    // One world-size write up and one read down, counted the same way as the read and write of a
    // memcpy.
    report(state, 2.0 * kTexBytes, start);
}
BENCHMARK(BM_UploadAndReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpuMemcpy(benchmark::State& state) {
    std::vector<float> a(kCells, 1.0f), b(kCells);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kCells * sizeof(float));
        benchmark::DoNotOptimize(b.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop or merge the
        // repeated copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(2.0 * kTexBytes * static_cast<double>(state.iterations())));
}
BENCHMARK(BM_CpuMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
