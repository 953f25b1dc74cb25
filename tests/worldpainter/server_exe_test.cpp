// The stand-alone fake server: serves its generated world on the given port
// until SIGTERM, then exits cleanly; its map switch opens the other map on
// the open connection after the reply to the command it names.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "wp_test_util.h"

namespace orvane::test {
namespace {

TEST(FakeServerExecutable, ServesAWorldUntilTerminated) {
    std::uint16_t port;
    {
        FakeWpServer probe;  // a free port, released again
        ASSERT_TRUE(probe.start(0));
        port = probe.port();
    }
    TempDir dir("wp-server");
    ToolProcess proc;
    ASSERT_TRUE(proc.start(FAKE_WP_SERVER_BINARY, dir.path(),
                           {"--port", std::to_string(port), "--tiles", "2", "3", "--tile-size", "16", "--switch-map",
                            "GET_LAYERS", "3", "1", "-1", "0", "--reply", "GET_LAYER_BINARY|Trees", "ERR|broken"}));
    WorldPainterClient client;
    bool connected = false;
    for (int i = 0; i < 100 && !connected && proc.running(); ++i) {
        connected = client.connect("127.0.0.1", port);
        if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(connected);
    int w = 0, h = 0, n = 0;
    bool frost = false;
    int tiles = 0;
    EXPECT_TRUE(client.scanMapData(w, h, n, frost, [&](TileData&&, int, int) { return ++tiles > 0; }));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(n, 16);
    EXPECT_EQ(tiles, 6);
    std::vector<LayerInfo> layers;
    ASSERT_TRUE(client.getLayers(layers));
    EXPECT_EQ(layers.size(), 3u);
    DimensionInfo dim;
    ASSERT_TRUE(client.getDimensionInfo(dim));
    EXPECT_EQ(dim.width, 48);
    EXPECT_EQ(dim.length, 16);
    EXPECT_EQ(dim.minX, -16);
    // A reply given for a whole command line breaks that layer only.
    int maxValue = 0;
    std::vector<LayerTile> got;
    EXPECT_FALSE(client.getLayerBinary("Trees", maxValue, got, 16, nullptr));
    EXPECT_TRUE(client.getLayerBinary("Frost", maxValue, got, 16, nullptr));
    EXPECT_EQ(got.size(), 6u);
    EXPECT_TRUE(client.disconnect());
    proc.sendSignal(SIGTERM);
    ProcessResult r = proc.wait(std::chrono::seconds(10));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
}  // namespace orvane::test
