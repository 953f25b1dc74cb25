// The stand-alone fake server: serves its generated world on the given port
// until SIGTERM, then exits cleanly.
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
                           {"--port", std::to_string(port), "--tiles", "2", "3", "--tile-size", "16"}));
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
    EXPECT_TRUE(client.disconnect());
    proc.sendSignal(SIGTERM);
    ProcessResult r = proc.wait(std::chrono::seconds(10));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
}  // namespace orvane::test
