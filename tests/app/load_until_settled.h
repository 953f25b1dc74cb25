#pragma once
// For tests that start the Application against a (fake) server and give it
// layer nodes.
#include <chrono>
#include <thread>

#include "app/application.h"
#include "fake_wp_server.h"
#include "graph/node_catalogue.h"
#include "graph/node_graph.h"

namespace orvane::test {

// Frames until the state leaves Connecting and Loading (bounded by a frame
// count, never by a clock).
inline void loadUntilSettled(Application& app) {
    for (int i = 0; i < 4000; ++i) {
        app.frame();
        if (app.state() != AppState::Connecting && app.state() != AppState::Loading) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A layer source node on the layer at `index` of the interface's list and a
// layer export node fed by it, into the layer at `into` (the same one when
// negative), threshold 0.5; ids 0 when one is missing.
struct LayerNodes {
    std::uint64_t source = 0, sink = 0;
};
inline LayerNodes addLayerNodes(NodeGraph& g, float index, float into = -1.0f) {
    GraphNode* source = g.createNode(ActionLayerSource, {0, 0});
    if (!source) return {};
    source->params["Layer"] = index;
    const std::uint64_t sourceId = source->id, sourceOut = source->outputs.at(0).id;
    GraphNode* sink = g.createNode(ActionLayerExport, {200, 0});  // may move the node list
    if (!sink) return {};
    sink->params["Layer"] = into < 0.0f ? index : into;
    sink->params["Threshold"] = 0.5f;
    if (!g.createLink(sourceOut, sink->inputs.at(0).id)) return {};
    return {sourceId, sink->id};
}

// Starts `server`, points a new tool at it, starts the tool and waits for
// the load; false when any step failed or the tool did not end Ready.
inline bool loadFrom(Application& app, FakeWpServer& server) {
    if (!server.start()) return false;
    app.setServer("127.0.0.1", server.port());
    if (!app.init()) return false;
    loadUntilSettled(app);
    return app.state() == AppState::Ready;
}

}  // namespace orvane::test
