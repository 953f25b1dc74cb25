// Smooth-terrain pass of a 1024 × 1024 map at 1280 × 720, with chunk culling
// on and off, from the start-up overview and from a low view inside the map.
// Reports frames per second ("fps") and the chunks drawn per frame.
#include "render/camera.h"
#include "render/renderer.h"

#include "support/gl_context.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Draws a synthetic terrain into an off-screen framebuffer and times whole frames. The shared
// Scene creates the renderer, the textures and the framebuffer once, and its ok flag tells the
// benchmark whether to run or skip. Each case takes the culling switch and the camera from its two
// arguments, then loops over clear, draw and glFinish. Culling is state of the shared renderer, so
// it is set before the loop and switched back on afterwards.
constexpr int kMap = 1024;
constexpr int kWidth = 1280, kHeight = 720;

struct Scene {
    // Constructed before the constructor body obtains the GL context, so GL set-up has to wait for
    // init.
    orvane::Renderer renderer;
    GLuint height = 0, shadow = 0, fbo = 0, color = 0, depth = 0;
    bool ok = false;

    Scene() {
        // The short circuit keeps init from running without a context. On either failure the GL
        // names stay 0 and ok stays false.
        if (!orvane::test::GlContext::get() || !renderer.init()) return;
        std::vector<float> h(static_cast<size_t>(kMap) * kMap);
        for (int z = 0; z < kMap; ++z)
            for (int x = 0; x < kMap; ++x) {
                // One hill of height 300 centred on cell (512, 480), with a ripple of at most 12
                // on top. At 180 cells from the centre the hill has dropped to 300 x exp(-0.5),
                // about 182.
                const float dx = static_cast<float>(x - 512), dz = static_cast<float>(z - 480);
                h[static_cast<size_t>(z) * kMap + x] =
                    300.0f * std::exp(-(dx * dx + dz * dz) / (2.0f * 180.0f * 180.0f)) +
                    12.0f * std::sin(static_cast<float>(x) * 0.05f) * std::cos(static_cast<float>(z) * 0.043f);
            }
        height = orvane::test::makeTextureR32F(kMap, kMap, h);
        // A constant 1.0 in every texel, so the shadow input is the same over the whole map.
        shadow = orvane::test::makeTextureR32F(kMap, kMap, std::vector<float>(h.size(), 1.0f));
        // Encloses every height made above, which lie between -12 and 312. Change it together with
        // the formula.
        renderer.setHeightRange(-20, 330);
        renderer.setGridResolution(kMap, kMap, 2048);
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        // The null pointer only allocates storage; the texture's contents come from drawing.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

// view 0: the start-up placement over the corner; view 1: low inside the map.
orvane::Camera viewCamera(int view) {
    orvane::Camera cam;
    if (view == 0) {
        cam.setPosition(-512, 500, -512);
        cam.setYaw(45);
        cam.setPitch(-34.63f);
    } else {
        cam.setPosition(-100, 120, 200);
        cam.setYaw(-20);
        cam.setPitch(-8);
    }
    return cam;
}

void BM_RenderTerrain(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no GL 4.3 context (run under xvfb-run)");
        return;
    }
    const bool culling = state.range(0) != 0;
    orvane::Camera cam = viewCamera(static_cast<int>(state.range(1)));
    s.renderer.setChunkCulling(culling);
    // Target and viewport are context state, so each case sets them itself and does not depend on
    // what ran before.
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    glViewport(0, 0, kWidth, kHeight);
    const glm::vec3 white(1.0f), ambient(0.4f, 0.45f, 0.55f), fog(0.7f, 0.78f, 0.9f);
    for (auto _ : state) {
        s.renderer.clear();
        s.renderer.renderTerrain(s.height, cam, kMap, kMap, 135, 30, kWidth, kHeight, true, false,
                                 true, s.shadow, 0, white, ambient, 1.0f, false, 0, true, 0.0015f,
                                 0.002f, fog, 0, 1, 0.15f, 64, 0.08f, glm::vec3(0.5f, 0.55f, 0.7f),
                                 glm::vec3(0.15f, 0.1f, 0.08f), 0);
        // Waits for the GPU in every iteration; without it the loop would mostly time the queueing
        // of commands.
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
    // The camera stands still during the loop, so the count from the last frame stands for the
    // others.
    state.counters["chunks"] = s.renderer.lastDrawnChunks();
    s.renderer.setChunkCulling(true);
}
// Each pair is culling, then view, with on and off next to each other for the same view. Real time
// is used because waiting for the GPU need not show up as CPU time.
BENCHMARK(BM_RenderTerrain)
    ->ArgNames({"culling", "view"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
