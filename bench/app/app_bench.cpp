// Whole-tool frame costs on the machine's GL driver, through the real
// Application in standalone mode at 1920 x 1080 (run under Xvfb here):
//   - an idle frame, where the 3-D view is copied from its cache;
//   - a frame whose camera moves, which redraws the whole view;
//   - a parameter edit in the middle of a three-node chain
//     (Mountain -> Noise -> Terracing, preview on Terracing) until the new
//     preview is on screen: Noise and Terracing re-run, Mountain is reused.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include <GLFW/glfw3.h>

#include "app/application.h"
#include "graph/node_catalogue.h"
#include "graph/node_graph.h"
#include "ui/model/terrain_editor.h"

namespace orvane {
namespace {

struct Scene {
    std::unique_ptr<Application> app;
    std::uint64_t mountain = 0, noise = 0, terracing = 0;
};

std::uint64_t pinId(const GraphNode& n, const std::string& name, bool output) {
    for (const GraphPin& p : output ? n.outputs : n.inputs)
        if (p.name == name || name.empty()) return p.id;
    return 0;
}

Scene& scene() {
    static Scene s = [] {
        Scene sc;
        sc.app = std::make_unique<Application>();
        // Nothing listens on port 1: the tool starts standalone.
        sc.app->setServer("127.0.0.1", 1);
        if (!sc.app->init()) {
            std::fprintf(stderr, "bench_app: application start-up failed\n");
            std::exit(1);
        }
        sc.app->window().setVsync(false);
        sc.app->frame();
        NodeGraph& g = sc.app->ui().graph;
        GraphNode* m = g.createNode(ActionMountain, {400, 100});
        sc.mountain = m->id;
        m->terrainEditor = std::make_shared<TerrainEditor>();
        m->terrainEditor->addPeak({300, 300});
        m->terrainEditor->addPeak({700, 650});
        m->terrainEditor->addPeak({500, 800});
        sc.noise = g.createNode(ActionNoise, {700, 100})->id;
        sc.terracing = g.createNode(ActionTerracing, {1000, 100})->id;
        g.createLink(pinId(*g.findNode(sc.mountain), "", true), pinId(*g.findNode(sc.noise), "In", false));
        g.createLink(pinId(*g.findNode(sc.noise), "", true), pinId(*g.findNode(sc.terracing), "In", false));
        sc.app->ui().nodeEditor().setPreviewNode(sc.terracing);
        sc.app->ui().onGraphChanged();
        sc.app->frame();
        sc.app->frame();
        return sc;
    }();
    return s;
}

void BM_IdleFrame(benchmark::State& state) {
    Application& app = *scene().app;
    for (auto _ : state) app.frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CameraMovingFrame(benchmark::State& state) {
    Application& app = *scene().app;
    for (auto _ : state) {
        app.camera().rotate(0.5f, 0.0f);
        app.frame();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CameraMovingFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EditToPreviewThreeNodes(benchmark::State& state) {
    Scene& sc = scene();
    NodeGraph& g = sc.app->ui().graph;
    float scale = 300.0f;
    for (auto _ : state) {
        scale = scale > 900.0f ? 300.0f : scale + 37.0f;
        GraphNode* n = g.findNode(sc.noise);
        n->params["Scale"] = scale;
        g.invalidateDownstream(sc.noise);
        sc.app->ui().onGraphChanged();
        sc.app->frame();
    }
}
BENCHMARK(BM_EditToPreviewThreeNodes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
