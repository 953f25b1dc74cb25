// Executor paths that must not touch GL: construction, destruction and
// releases of an executor that holds nothing, reset checks through an
// injected source, and refusals without a compute context. The binary never
// loads GL, so any GL call here would crash on a null entry point.
#include <gtest/gtest.h>

#include "compute/executor.h"
#include "graph/node_graph.h"
#include "log_capture.h"

namespace orvane::test {
namespace {

TEST(ExecutorWithoutGl, LifecycleOfAnEmptyExecutorMakesNoGlCall) {
    {
        Executor ex;
        EXPECT_FALSE(ex.hasComputeContext());
        EXPECT_EQ(ex.lastAzimuth_, -999.0f);
        EXPECT_TRUE(ex.outputChanged_);
        EXPECT_EQ(ex.validTilesMask_.tileSize, 128);
        ex.releaseGpuResources();
        ex.releaseGpuResources();
        EXPECT_FALSE(ex.gpuMesherProgramsLost()) << "an empty table lost nothing";
    }  // the destructor releases again
    SUCCEED();
}

TEST(ExecutorWithoutGl, RefusesGpuWorkWithoutAComputeContext) {
    LogCapture log;
    Executor ex;
    EXPECT_FALSE(ex.computeShadows(10.0f, 20.0f, 64.0f, 64.0f));
    EXPECT_TRUE(log.contains("[ERROR] Executor: computeShadows called without a compute context"));
    std::vector<float> mask = {1.0f, 2.0f};
    ex.downloadMaskData(mask);
    EXPECT_TRUE(mask.empty());
    ex.setHeightData({});  // empty: nothing uploaded
    NodeGraph graph;
    graph.createNode(ActionInput, {0, 0});
    ex.warmInputStreams(graph);  // no world: nothing
    EXPECT_FALSE(graph.nodes[0].cached);
}

TEST(ExecutorWithoutGl, ResetCheckUsesTheInjectedSource) {
    LogCapture log;
    Executor ex;
    EXPECT_FALSE(ex.checkContextReset()) << "no robustness and no source: never a reset";
    ex.setResetStatusSource([] { return 0x8254u; });
    EXPECT_TRUE(ex.checkContextReset());
    EXPECT_TRUE(log.contains(
        "[ERROR] Executor: GPU context reset detected (status=0x8254 - innocent (another context caused the reset))"));
}

TEST(ExecutorWithoutGl, WorldMapsAreTakenOver) {
    Executor ex;
    auto terrain = std::make_shared<std::vector<uint8_t>>(4, 2);
    auto keep = terrain;
    ex.setWorldTerrain(terrain);
    EXPECT_EQ(terrain, nullptr);
    EXPECT_EQ(ex.worldTerrain_, keep);
    ex.setWorldTerrain(nullptr);
    EXPECT_EQ(ex.worldTerrain_, nullptr);
    EXPECT_EQ(keep.use_count(), 1) << "the previous map was released";
}

}  // namespace
}  // namespace orvane::test
