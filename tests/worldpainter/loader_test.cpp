// The background map download against the fake server: the whole download
// assembled into a world, failures and their texts, a cancel that wakes a
// blocked read, and the tile consumer's status steps.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "worldpainter/async_tcp_loader.h"
#include "worldpainter/world_assembly.h"
#include "wp_test_util.h"

namespace orvane::test {
namespace {

class LoaderTest : public WpFixture {
protected:
    // Waits (bounded) until the loader reaches a final state.
    int waitFinal(AsyncTCPLoader& l, int seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            const int s = l.getState();
            if (s == AsyncTCPLoader::Complete || s == AsyncTCPLoader::Failed) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return l.getState();
    }
    void startLoader(AsyncTCPLoader& l) {
        l.setClientTimeouts(2000, 2000);
        l.start("127.0.0.1", server.port());
    }
};

TEST_F(LoaderTest, DownloadsTheMapAndAssemblesItAtTheSmallestTileCorner) {
    server.setQueryContent("GET_CUSTOM_TERRAIN_DEFS", "[{\"customIndex\":0}]");
    auto loader = std::make_unique<AsyncTCPLoader>();
    EXPECT_EQ(loader->getState(), AsyncTCPLoader::NotStarted);
    startLoader(*loader);
    // Poll the way the update does: tiles are taken while the download runs.
    std::vector<TileData> tiles;
    int state = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        state = loader->getState();
        if (loader->hasTiles())
            for (TileData& t : loader->takeTiles()) tiles.push_back(std::move(t));
        if (state == AsyncTCPLoader::Complete || state == AsyncTCPLoader::Failed) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(state, AsyncTCPLoader::Complete) << loader->getError();
    EXPECT_FALSE(loader->hasTiles());
    EXPECT_EQ(loader->getStatus(), "Download complete");
    EXPECT_EQ(loader->getCurrentTile(), 6);
    EXPECT_EQ(loader->getTotalTiles(), 6);
    EXPECT_EQ(loader->width(), 24);
    EXPECT_EQ(loader->height(), 16);
    EXPECT_EQ(loader->tileSize(), 8);
    EXPECT_FALSE(loader->terrainTypes().empty());
    EXPECT_EQ(loader->customTerrainDefs(), "[{\"customIndex\":0}]");
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_TRUE(log.has("AsyncTCPLoader: download complete \xE2\x80\x94 6 tiles, 24x16"));

    const int W = loader->width(), H = loader->height(), n = loader->tileSize();
    loader.reset();
    const AssembledHeights world = assembleWorldHeights(tiles, W, H, n);
    ASSERT_EQ(world.heightmap.size(), 24u * 16u);
    EXPECT_EQ(world.tilesAcross, 3);
    EXPECT_EQ(world.tilesDown, 2);
    EXPECT_EQ(world.presence, std::vector<std::uint8_t>(6, 255));
    // World cell (0, 0) is the corner of tile (-2, -1): absolute cell (-16, -8).
    for (int z = 0; z < H; ++z)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(world.heightmap[static_cast<std::size_t>(x + W * z)], FakeWorld::heightAt(x - 16, z - 8))
                << x << "," << z;

    std::vector<LayerTile> terrain, frost;
    splitTerrainAndFrostTiles(tiles, terrain, frost);
    const WorldPlacement p = makeWorldPlacement(tiles, W, H, n);
    auto terrainMap = placeTerrainTiles(terrain, p);
    const std::vector<std::uint8_t> snow = buildSnowMask(frost, p, world.heightmap.size());
    ASSERT_TRUE(terrainMap);
    ASSERT_EQ(snow.size(), world.heightmap.size());
    for (int z = 0; z < H; ++z)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = static_cast<std::size_t>(x + W * z);
            ASSERT_EQ((*terrainMap)[i], FakeWorld::terrainAt(x - 16, z - 8));
            ASSERT_EQ(snow[i], FakeWorld::frostAt(x - 16, z - 8) ? 1 : 0);
        }
}

TEST_F(LoaderTest, AScanOfNoTilesCompletesEmpty) {
    server.setReplyOverride("GET_OV_DATA", "OK_BINARY|64|64|8|0\n" + beU32(0xFFFFFFFFu));
    AsyncTCPLoader loader;
    startLoader(loader);
    ASSERT_EQ(waitFinal(loader), AsyncTCPLoader::Complete);
    EXPECT_EQ(loader.getCurrentTile(), 0);
    EXPECT_FALSE(loader.hasTiles());
    EXPECT_EQ(loader.width(), 64);
    EXPECT_EQ(loader.tileSize(), 8);
}

TEST_F(LoaderTest, MissingCustomTerrainDefinitionsAreNotFatal) {
    server.setReplyOverride("GET_CUSTOM_TERRAIN_DEFS", "ERR|no such thing\n");
    AsyncTCPLoader loader;
    startLoader(loader);
    ASSERT_EQ(waitFinal(loader), AsyncTCPLoader::Complete);
    EXPECT_TRUE(loader.customTerrainDefs().empty());
    EXPECT_TRUE(log.has("Could not fetch custom terrain defs (non-fatal)"));
}

struct FailCase {
    const char* command;
    const char* error;
};

class LoaderFailTest : public LoaderTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(LoaderFailTest, AFailedStepEndsInFailedWithItsTextAsStatus) {
    server.setReplyOverride(GetParam().command, "ERR|broken\n");
    AsyncTCPLoader loader;
    startLoader(loader);
    ASSERT_EQ(waitFinal(loader), AsyncTCPLoader::Failed);
    EXPECT_EQ(loader.getError(), GetParam().error);
    EXPECT_EQ(loader.getStatus(), loader.getError());
}

INSTANTIATE_TEST_SUITE_P(Steps, LoaderFailTest,
                         ::testing::Values(FailCase{"GET_DIMENSION_INFO", "Failed to get dimension info"},
                                           FailCase{"GET_SCRIPT_INFO", "Failed to get script info"},
                                           FailCase{"GET_TERRAINS", "Failed to get terrain types"},
                                           FailCase{"GET_OV_DATA", "Failed to download OV data"}));

TEST_F(LoaderTest, NoServerFailsToConnect) {
    const std::uint16_t port = server.port();
    server.stop();
    AsyncTCPLoader loader;
    loader.setClientTimeouts(500, 500);
    loader.start("127.0.0.1", port);
    ASSERT_EQ(waitFinal(loader), AsyncTCPLoader::Failed);
    EXPECT_EQ(loader.getError(), "Failed to connect to WorldPainter");
}

TEST_F(LoaderTest, AMalformedScanHeaderFailsTheDownloadInsteadOfTheThread) {
    server.setReplyOverride("GET_OV_DATA", "OK_BINARY|x|64|8|1\n");
    AsyncTCPLoader loader;
    startLoader(loader);
    ASSERT_EQ(waitFinal(loader), AsyncTCPLoader::Failed);
    EXPECT_EQ(loader.getError(), "Failed to download OV data");
}

TEST_F(LoaderTest, CancelWakesAReadBlockedOnTheServer) {
    // The server sits on the scan far longer than the wait below; only the
    // cancel's wake-up of the blocked receive can end the download in time.
    server.setStallBeforeReply("GET_OV_DATA", 120000);
    AsyncTCPLoader loader;
    loader.setClientTimeouts(120000, 120000);
    loader.start("127.0.0.1", server.port());
    ASSERT_TRUE(server.waitForCommands(5, 10000));  // the four queries and GET_OV_DATA
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (loader.getState() != AsyncTCPLoader::Scanning && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    loader.cancel();
    ASSERT_EQ(waitFinal(loader, 20), AsyncTCPLoader::Failed);
    EXPECT_EQ(loader.getError(), "Download cancelled");
}

TEST_F(LoaderTest, DestroyingTheLoaderMidDownloadReturnsWhileItsReadIsBlocked) {
    // The server sits on the reply for two minutes and the client would wait
    // as long: only the destructor's wake-up of the blocked read lets it
    // return within a couple of seconds.
    server.setStallBeforeReply("GET_TERRAINS", 120000);
    auto loader = std::make_unique<AsyncTCPLoader>();
    loader->setClientTimeouts(120000, 120000);
    loader->start("127.0.0.1", server.port());
    ASSERT_TRUE(server.waitForCommands(3, 10000));
    auto destroyed = std::async(std::launch::async, [&loader] { loader.reset(); });
    const bool returned = destroyed.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (!returned) server.stop();  // ends the stall, so the join can finish
    destroyed.get();
    EXPECT_TRUE(returned) << "the destructor waited for the server";
}

// A cancel that comes before the download thread has its socket must still
// stop it at its connect: against a server that never greets, a loader
// destroyed right after its start returns at once, every time.
TEST_F(LoaderTest, DestroyedRightAfterItsStartTheLoaderNeverWaitsForTheGreeting) {
    server.setReadyLine(std::nullopt);
    int slow = 0;
    for (int i = 0; i < 200; ++i) {
        auto loader = std::make_unique<AsyncTCPLoader>();
        loader->setClientTimeouts(3000, 3000);
        loader->start("127.0.0.1", server.port());
        // Spread the cancel over the thread's first steps: before, at and
        // after the moment its socket is made.
        std::this_thread::sleep_for(std::chrono::microseconds(i % 40 * 10));
        const auto t0 = std::chrono::steady_clock::now();
        loader.reset();
        if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(1)) ++slow;
    }
    EXPECT_EQ(slow, 0) << "destructors that waited for the ready line";
}

TEST(LoaderTileConsumer, StatusChangesOnTheFirstEverySixteenthAndTheLastTile) {
    for (int count : {16, 17, 40}) {
        AsyncTCPLoader loader;
        std::vector<int> changedAt;
        std::string last = loader.getStatus();
        for (int i = 0; i < count; ++i) {
            TileData t;
            t.x = i;
            ASSERT_TRUE(loader.onTileReceived(std::move(t), i, count, 64, 32, 8));
            if (loader.getStatus() != last) {
                changedAt.push_back(i + 1);
                last = loader.getStatus();
            }
        }
        std::vector<int> expected = {1, 16};
        if (count == 17) expected.push_back(17);
        if (count == 40) expected = {1, 16, 32, 40};
        EXPECT_EQ(changedAt, expected) << count;
        EXPECT_EQ(last, "Scanning map data... (" + std::to_string(count) + "/" + std::to_string(count) + " tiles)");
        EXPECT_EQ(loader.getCurrentTile(), count);
        EXPECT_EQ(loader.takeTiles().size(), static_cast<std::size_t>(count));
        EXPECT_FALSE(loader.hasTiles());
        EXPECT_EQ(loader.width(), 64);
    }
}

TEST(LoaderTileConsumer, ACancelledLoaderDropsTheTileAndStopsTheScan) {
    AsyncTCPLoader loader;
    loader.cancel();
    EXPECT_FALSE(loader.onTileReceived(TileData{}, 0, 4, 8, 8, 8));
    EXPECT_FALSE(loader.hasTiles());
}

}  // namespace
}  // namespace orvane::test
