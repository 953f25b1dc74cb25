// Unsafe or broken input from the network, one table row per fault: the
// client must fail the command cleanly with the right log line (once, and
// never with binary bytes in the log), without a crash (this suite also runs
// under AddressSanitizer), without waiting past its time-outs, and leave a
// link whose next command gets its own reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "wp_test_util.h"

namespace orvane::test {
namespace {

constexpr int kShortTimeoutMs = 250;
// A wait that a wake-up or a deadline must end is over well within this,
// even under sanitizers on a busy machine; a wait for the long time-outs of
// these rows is not.
constexpr auto kWokenWithin = std::chrono::seconds(3);

// Runs `action` and tells whether it took longer than kWokenWithin.
template <class F>
bool tookTooLong(F&& action) {
    const auto t0 = std::chrono::steady_clock::now();
    action();
    return std::chrono::steady_clock::now() - t0 > kWokenWithin;
}

bool runScan(WorldPainterClient& c) {
    int w = 0, h = 0, n = 0;
    bool frost = false;
    return c.scanMapData(w, h, n, frost, [](TileData&&, int, int) { return true; });
}
bool runLayer(WorldPainterClient& c, const std::string& name = "Frost") {
    int maxValue = 0;
    std::vector<LayerTile> tiles;
    return c.getLayerBinary(name, maxValue, tiles, 8, {});
}

struct FaultCase {
    const char* name;
    std::function<void(FakeWpServer&)> setup;
    // Returns whether the fault got through (the command "succeeded"); null
    // means the fault is in the handshake and connect() must fail.
    std::function<bool(WorldPainterClient&, FakeWpServer&)> action;
    const char* expectLog;           // must appear (empty: none required)
    const char* forbidLog = "";      // must not appear
    // Rows whose fault is silence wait with short time-outs; the others keep
    // the fixture's, so a loaded machine cannot turn them into time-outs.
    bool shortTimeouts = false;
    // The row stops the server: there is no link to use afterwards.
    bool serverStopped = false;
};

// Binary bytes as a server streams them after a reply line, line feeds and
// bytes outside ASCII included: a client that does not close after a header
// it cannot use would read them as its next reply.
std::string streamBytes(int records) {
    std::string s;
    for (int t = 0; t < records; ++t) {
        s += beU32(static_cast<std::uint32_t>(4 + t)) + beU32(0);
        for (int k = 0; k < 64; ++k) s += static_cast<char>(k * 5 + t);
    }
    return s + beU32(0xFFFFFFFFu);
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::string scanHeader(const std::string& fields) { return "OK_BINARY|" + fields + "\n" + streamBytes(1); }
// A layer reply: the header, then two 8 x 8 records and the end marker,
// whatever the header announced.
std::string layerReply(const std::string& fields) { return "OK_BINARY|" + fields + "\n" + streamBytes(2); }

const FaultCase kFaults[] = {
    // ---- lines without an end
    {"endlessLine",
     [](FakeWpServer& s) { s.setReplyOverride("GET_CUSTOM_TERRAIN_DEFS", "OK|" + std::string(17u << 20, 'a')); },
     [](WorldPainterClient& c, FakeWpServer&) {
         std::string defs;
         return c.getCustomTerrainDefs(defs);
     },
     "[ERROR] Reply line longer than 16777216 bytes", "Received custom terrain definitions"},

    // ---- scan header sizes
    {"tileSizeZero", [](FakeWpServer& s) { s.setReplyOverride("GET_OV_DATA", scanHeader("128|128|0|1")); }, 
     [](WorldPainterClient& c, FakeWpServer&) { return runScan(c); }, "[ERROR] GET_OV_DATA: invalid tile size 0"},
    {"tileSizeNegative", [](FakeWpServer& s) { s.setReplyOverride("GET_OV_DATA", scanHeader("128|128|-8|1")); },
     [](WorldPainterClient& c, FakeWpServer&) { return runScan(c); }, "[ERROR] GET_OV_DATA: invalid tile size -8"},
    {"tileSizeHuge", [](FakeWpServer& s) { s.setReplyOverride("GET_OV_DATA", scanHeader("128|128|65536|1")); },
     [](WorldPainterClient& c, FakeWpServer&) { return runScan(c); }, "[ERROR] GET_OV_DATA: invalid tile size 65536"},
    {"tileSizeSplitsFrostBytes",
     [](FakeWpServer& s) { s.setReplyOverride("GET_OV_DATA", scanHeader("100|100|10|1")); },
     [](WorldPainterClient& c, FakeWpServer&) { return runScan(c); }, "[ERROR] GET_OV_DATA: invalid tile size 10"},
    {"worldWidthZero", [](FakeWpServer& s) { s.setReplyOverride("GET_OV_DATA", scanHeader("0|128|128|1")); },
     [](WorldPainterClient& c, FakeWpServer&) { return runScan(c); }, "[ERROR] GET_OV_DATA: invalid world size 0x128"},
    {"worldHeightNegative", [](FakeWpServer& s) { s.setReplyOverride("GET_OV_DATA", scanHeader("128|-5|128|1")); },
     [](WorldPainterClient& c, FakeWpServer&) { return runScan(c); },
     "[ERROR] GET_OV_DATA: invalid world size 128x-5"},
    {"worldAboveCap",
     [](FakeWpServer& s) { s.setReplyOverride("GET_OV_DATA", scanHeader("2147483647|2147483647|128|1")); },
     [](WorldPainterClient& c, FakeWpServer&) { return runScan(c); },
     "[ERROR] GET_OV_DATA: invalid world size 2147483647x2147483647"},
    {"worldAboveCallerCap", [](FakeWpServer& s) { s.setReplyOverride("GET_OV_DATA", scanHeader("8192|128|128|1")); },
     [](WorldPainterClient& c, FakeWpServer&) {
         c.setMaxWorldSide(4096);
         return runScan(c);
     },
     "[ERROR] GET_OV_DATA: invalid world size 8192x128"},

    // ---- layer headers the tile stream cannot be read by
    {"layerCountNegative", [](FakeWpServer& s) { s.setReplyOverride("GET_LAYER_BINARY", layerReply("-5|1")); },
     [](WorldPainterClient& c, FakeWpServer&) { return runLayer(c); },
     "[ERROR] GET_LAYER_BINARY: invalid tile count -5"},
    {"layerHeaderMissingField", [](FakeWpServer& s) { s.setReplyOverride("GET_LAYER_BINARY", layerReply("2")); },
     [](WorldPainterClient& c, FakeWpServer&) { return runLayer(c); },
     "[ERROR] GET_LAYER_BINARY: malformed response"},
    {"layerMoreTilesThanAnnounced",
     [](FakeWpServer& s) { s.setReplyOverride("GET_LAYER_BINARY", layerReply("1|1")); },
     [](WorldPainterClient& c, FakeWpServer&) { return runLayer(c); },
     "[ERROR] Warning: layer read sentinel expected -1, got 5", "Layer read complete"},
    {"layerCountHugeWithoutData",
     [](FakeWpServer& s) {
         const std::string reply = "OK_BINARY|2147483647|1\n" + beU32(0) + beU32(0);
         s.setReplyOverride("GET_LAYER_BINARY", reply);
         s.setCloseAfterBytes(26 + reply.size());  // nothing more after this reply
     },
     [](WorldPainterClient& c, FakeWpServer&) { return runLayer(c); },
     "Downloading layer 'Frost' (2147483647 tiles", "Layer read complete"},

    // ---- malformed numbers (the standard conversions throw)
    {"dimensionNotANumber",
     [](FakeWpServer& s) { s.setQueryContent("GET_DIMENSION_INFO", R"({"minX":"abc","minY":1})"); },
     [](WorldPainterClient& c, FakeWpServer&) {
         DimensionInfo d;
         return c.getDimensionInfo(d);
     },
     "[ERROR] GET_DIMENSION_INFO: malformed reply"},
    {"dimensionOutOfRange",
     [](FakeWpServer& s) { s.setQueryContent("GET_DIMENSION_INFO", R"({"minX":99999999999})"); },
     [](WorldPainterClient& c, FakeWpServer&) {
         DimensionInfo d;
         return c.getDimensionInfo(d);
     },
     "[ERROR] GET_DIMENSION_INFO: malformed reply"},
    {"scriptNotANumber", [](FakeWpServer& s) { s.setQueryContent("GET_SCRIPT_INFO", R"({"peakHeight":"high"})"); },
     [](WorldPainterClient& c, FakeWpServer&) {
         ScriptInfo si;
         return c.getScriptInfo(si);
     },
     "[ERROR] GET_SCRIPT_INFO: malformed reply"},
    {"terrainOrdinalNotANumber",
     [](FakeWpServer& s) { s.setQueryContent("GET_TERRAINS", R"([{"name":"A","enumName":"A","ordinal":"x"}])"); },
     [](WorldPainterClient& c, FakeWpServer&) {
         std::vector<TerrainTypeInfo> t;
         return c.getTerrains(t);
     },
     "[ERROR] GET_TERRAINS: malformed reply"},
    {"terrainRgbOutOfRange",
     [](FakeWpServer& s) {
         s.setQueryContent("GET_TERRAINS", R"([{"name":"A","enumName":"A","ordinal":1,"rgb":99999999999}])");
     },
     [](WorldPainterClient& c, FakeWpServer&) {
         std::vector<TerrainTypeInfo> t;
         return c.getTerrains(t);
     },
     "[ERROR] GET_TERRAINS: malformed reply"},
    {"annotationValueNotANumber",
     [](FakeWpServer& s) { s.setQueryContent("GET_ANNOTATION_COLORS", R"([{"value":"v"}])"); },
     [](WorldPainterClient& c, FakeWpServer&) {
         std::vector<AnnotationColor> a;
         return c.getAnnotationColors(a);
     },
     "[ERROR] GET_ANNOTATION_COLORS: malformed reply"},
    {"layerMaxValueOutOfRange",
     [](FakeWpServer& s) { s.setQueryContent("GET_LAYERS", R"([{"name":"A","maxValue":99999999999}])"); },
     [](WorldPainterClient& c, FakeWpServer&) {
         std::vector<LayerInfo> l;
         return c.getLayers(l);
     },
     "[ERROR] GET_LAYERS: malformed reply"},
    {"scanHeaderNotANumber", [](FakeWpServer& s) { s.setReplyOverride("GET_OV_DATA", scanHeader("wide|128|128|1")); },
     [](WorldPainterClient& c, FakeWpServer&) { return runScan(c); }, "[ERROR] GET_OV_DATA: malformed reply"},
    {"scanHeaderMissingField", [](FakeWpServer& s) { s.setReplyOverride("GET_OV_DATA", scanHeader("128|128|128")); },
     [](WorldPainterClient& c, FakeWpServer&) { return runScan(c); }, "[ERROR] GET_OV_DATA: malformed reply"},
    {"layerHeaderNotANumber", [](FakeWpServer& s) { s.setReplyOverride("GET_LAYER_BINARY", layerReply("x|1")); },
     [](WorldPainterClient& c, FakeWpServer&) { return runLayer(c); },
     "[ERROR] GET_LAYER_BINARY: malformed response"},

    // ---- silent servers: every wait is bounded
    {"noReadyLine", [](FakeWpServer& s) { s.setReadyLine(std::nullopt); }, nullptr,
     "[ERROR] Server did not send ready message", "", true},
    {"stallBeforeReply", [](FakeWpServer& s) { s.setStallBeforeReply("GET_TERRAINS", 5000); },
     [](WorldPainterClient& c, FakeWpServer&) {
         std::vector<TerrainTypeInfo> t;
         return c.getTerrains(t);
     },
     "[ERROR] Timed out after 250 ms waiting for the server", "", true},
    {"stallInsideScanStream",
     [](FakeWpServer& s) {
         s.setStallAfterBytes(26 + 40, 5000);  // ready line, then part of the header and first tile
     },
     [](WorldPainterClient& c, FakeWpServer&) { return runScan(c); },
     "[ERROR] Timed out after 250 ms waiting for the server", " total: ", true},
    {"interruptWakesABlockedRead", [](FakeWpServer& s) { s.setStallBeforeReply("GET_TERRAINS", 5000); },
     [](WorldPainterClient& c, FakeWpServer& s) {
         c.setTimeouts(60000, 60000);  // only the interrupt can end the wait in time
         std::thread waker([&c] {
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             c.interrupt();
         });
         std::vector<TerrainTypeInfo> t;
         bool ok = false;
         const bool slow = tookTooLong([&] { ok = c.getTerrains(t); });
         waker.join();
         // The interrupt stays: the next connect gives up at once, until the
         // owner clears it.
         bool reconnected = true;
         const bool slowConnect = tookTooLong([&] { reconnected = c.connect("127.0.0.1", s.port()); });
         c.clearInterrupt();
         return ok || slow || reconnected || slowConnect;
     },
     "", "Received"},
    {"serverStopWakesABlockedRead", [](FakeWpServer& s) { s.setStallBeforeReply("GET_SCRIPT_INFO", 5000); },
     [](WorldPainterClient& c, FakeWpServer& s) {
         c.setTimeouts(60000, 60000);  // only the server's stop can end the wait in time
         std::thread stopper([&s] {
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             s.stop();
         });
         ScriptInfo si;
         bool ok = false;
         const bool slow = tookTooLong([&] { ok = c.getScriptInfo(si); });
         stopper.join();
         return ok || slow;
     },
     "", "", false, true},

    // ---- servers that trickle: a reply, a stream and a confirmation each
    // end at their deadline however often a byte arrives
    {"trickledReplyLine", [](FakeWpServer& s) { s.setTrickledReply("GET_TERRAINS", kShortTimeoutMs / 2); },
     [](WorldPainterClient& c, FakeWpServer&) {
         std::vector<TerrainTypeInfo> t;
         bool ok = false;
         return tookTooLong([&] { ok = c.getTerrains(t); }) || ok;
     },
     "[ERROR] Timed out after 250 ms waiting for the server", "Received", true},
    {"trickledLayerStream", [](FakeWpServer& s) { s.addGeneratedLayer("Frost", 1); },
     [](WorldPainterClient& c, FakeWpServer& s) {
         // The header line comes within its time; the stream cannot.
         c.setTimeouts(20000, kShortTimeoutMs);
         s.setTrickledReply("GET_LAYER_BINARY", kShortTimeoutMs / 2);
         bool ok = false;
         // The header's 14 bytes take about two seconds here.
         const auto t0 = std::chrono::steady_clock::now();
         ok = runLayer(c);
         return ok || std::chrono::steady_clock::now() - t0 > std::chrono::seconds(2) + kWokenWithin;
     },
     "[ERROR] Timed out after 250 ms waiting for the server", "Layer read complete"},
    {"trickledUploadConfirmation", nullptr,
     [](WorldPainterClient& c, FakeWpServer& s) {
         c.setTimeouts(20000, kShortTimeoutMs);
         s.setTrickledReply("SET_LAYER_BINARY", kShortTimeoutMs / 2);
         LayerTile t;
         t.cells.assign(64, 1);
         const auto t0 = std::chrono::steady_clock::now();
         const bool ok = c.uploadLayer("Frost", 1, {t}, 8, {});
         // The go-ahead line takes about four seconds here.
         return ok || std::chrono::steady_clock::now() - t0 > std::chrono::seconds(4) + kWokenWithin;
     },
     "[ERROR] Timed out after 250 ms waiting for the server", "Layer mask upload complete"},

    // ---- a peer that went away: no SIGPIPE, the upload fails
    {"sendToClosedPeer",
     [](FakeWpServer& s) {
         s.setReplyOverride("SET_HEIGHTMAP_BINARY", "OK_READY|\n");
         s.setCloseAfterBytes(26 + 10);  // ready line and go-ahead, then close
     },
     [](WorldPainterClient& c, FakeWpServer&) {
         std::vector<HeightTile> tiles(64);
         for (HeightTile& t : tiles) t.heights.assign(128 * 128, 1.0f);
         return c.uploadHeightmap(tiles, 1024, 1024, 128, {});
     },
     "Uploading 64 tiles", "Upload complete"},

    // ---- a stream cut right before its end marker is no end marker
    {"scanCutBeforeSentinel",
     [](FakeWpServer& s) {
         // Default world of the fixture: header line, then 6 records of 8 + 5*64 + 8 bytes.
         const std::string header = "OK_BINARY|24|16|8|6|1\n";
         s.setCloseAfterBytes(26 + header.size() + 6 * (8 + 5 * 64 + 8));
     },
     [](WorldPainterClient& c, FakeWpServer&) { return runScan(c); }, "OV scan: downloaded 6/6 tiles",
     "sentinel"},
    {"layerCutBeforeSentinel",
     [](FakeWpServer& s) {
         s.addGeneratedLayer("Frost", 1);
         s.setCloseAfterBytes(26 + std::string("OK_BINARY|6|1\n").size() + 6 * (8 + 64));
     },
     [](WorldPainterClient& c, FakeWpServer&) { return runLayer(c); }, "Layer read: 6/6 tiles",
     "Layer read complete"},

    // ---- layer names echoed into command lines: only line breaks and NUL
    // would break the framing
    {"layerListSkipsUnsafeNames",
     [](FakeWpServer& s) {
         s.setQueryContent("GET_LAYERS", "[{\"name\":\"a|b\",\"maxValue\":1},{\"name\":\"tab\there\",\"maxValue\":1},"
                                         "{\"name\":\"cr\rEXIT\",\"maxValue\":1},{\"name\":\"Frost\",\"maxValue\":1}]");
     },
     [](WorldPainterClient& c, FakeWpServer&) {
         std::vector<LayerInfo> l;
         const bool right = c.getLayers(l) && l.size() == 3 && l[0].name == "a|b" && l[1].name == "tab\there" &&
                            l[2].name == "Frost";
         return !right;
     },
     "GET_LAYERS: skipping a layer whose name holds a carriage return, line feed or NUL"},
    {"layerNameEscapedInTheLog",
     [](FakeWpServer& s) { s.addGeneratedLayer("esc\x1b\xff" + std::string(3000, 'n'), 1); },
     [](WorldPainterClient& c, FakeWpServer&) { return !runLayer(c, "esc\x1b\xff" + std::string(3000, 'n')); },
     // Cut, with the escape and 0xFF written as \xNN (no binary byte in the log).
     "... (3005 bytes)' (6 tiles, maxValue=1)"},
    {"layerDownloadRefusesUnsafeName", nullptr,
     [](WorldPainterClient& c, FakeWpServer& s) { return runLayer(c, "x\nSET_TERRAIN_MAP_BINARY") || !s.commands().empty(); },
     "[ERROR] GET_LAYER_BINARY: refused a layer name"},
    {"layerUploadRefusesUnsafeName", nullptr,
     [](WorldPainterClient& c, FakeWpServer& s) {
         LayerTile t;
         t.cells.assign(64, 1);
         return c.uploadLayer("evil\nEXIT", 1, {t}, 8, {}) || !s.commands().empty();
     },
     "[ERROR] SET_LAYER_BINARY: refused a layer name"},

    // ---- caller grids that would be read past their end
    {"heightTileTooShort", nullptr,
     [](WorldPainterClient& c, FakeWpServer& s) {
         HeightTile t;
         t.heights.assign(10, 0.0f);
         return c.uploadHeightmap({t}, 8, 8, 8, {}) || !s.commands().empty();
     },
     "[ERROR] SET_HEIGHTMAP_BINARY: tile (0, 0) holds 10 heights, expected 64"},
};

class FaultTest : public WpFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, FailsCleanly) {
    const FaultCase& c = GetParam();
    if (c.shortTimeouts) client.setTimeouts(kShortTimeoutMs, kShortTimeoutMs);
    if (c.setup) c.setup(server);
    if (!c.action) {
        EXPECT_FALSE(connect());
        EXPECT_FALSE(client.isConnected());
    } else {
        ASSERT_TRUE(connect());
        EXPECT_FALSE(c.action(client, server));
    }
    const std::string text = log.text();
    if (*c.expectLog) {
        EXPECT_EQ(log.count(c.expectLog), 1u) << text;
    }
    if (*c.forbidLog) {
        EXPECT_FALSE(log.has(c.forbidLog)) << text;
    }
    const auto binary = std::find_if(text.begin(), text.end(), [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return u != '\n' && (u < 0x20 || u >= 0x7F);
    });
    EXPECT_EQ(binary, text.end()) << "binary byte in the log at " << (binary - text.begin()) << ":\n" << text;
    if (c.serverStopped) return;

    // The link afterwards: a client that stayed connected answers its next
    // command with that command's reply; a closed one connects anew (as the
    // tool does before its next action) and does.
    server.clearFaults();
    server.setQueryContent("GET_SCRIPT_INFO", R"({"seed":777})");
    client.setTimeouts(2000, 2000);
    if (!client.isConnected()) {
        ASSERT_TRUE(connect());
    }
    ScriptInfo script;
    EXPECT_TRUE(client.getScriptInfo(script)) << log.text();
    EXPECT_EQ(script.seed, 777);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply that comes after its command timed out must not be taken as the
// answer to the next command: the time-out closes the client, later commands
// fail, and a new connection works again.
TEST_F(WpFixture, ATimedOutReplyIsNeverTakenForTheNextCommandsAnswer) {
    server.setQueryContent("GET_TERRAINS", R"([{"name":"Grass","enumName":"GRASS","ordinal":0}])");
    server.setQueryContent("GET_SCRIPT_INFO", R"({"seed":777})");
    server.setStallBeforeReply("GET_TERRAINS", 600);
    ASSERT_TRUE(connect());
    client.setTimeouts(kShortTimeoutMs, kShortTimeoutMs);
    std::vector<TerrainTypeInfo> terrains;
    EXPECT_FALSE(client.getTerrains(terrains));
    EXPECT_FALSE(client.isConnected());
    // By now the late terrain reply has arrived on the old connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ScriptInfo script;
    EXPECT_FALSE(client.getScriptInfo(script));
    EXPECT_EQ(script.seed, 12345);

    server.setStallBeforeReply("GET_TERRAINS", 0);
    client.setTimeouts(2000, 2000);
    ASSERT_TRUE(connect());
    ASSERT_TRUE(client.getScriptInfo(script));
    EXPECT_EQ(script.seed, 777);
}

// An endless line is not read to its end either: the client closes.
TEST_F(WpFixture, AnOverlongReplyLineClosesTheClient) {
    server.setReplyOverride("GET_CUSTOM_TERRAIN_DEFS", "OK|" + std::string(17u << 20, 'a') + "\n");
    ASSERT_TRUE(connect());
    std::string defs;
    EXPECT_FALSE(client.getCustomTerrainDefs(defs));
    EXPECT_FALSE(client.isConnected());
    ScriptInfo script;
    EXPECT_FALSE(client.getScriptInfo(script));
    EXPECT_FALSE(log.has("GET_SCRIPT_INFO failed")) << log.text();
}

// The server confirms an upload once it has stored the tiles, which may take
// longer than a reply line is given; the confirmation waits with the stream
// time-out.
TEST_F(WpFixture, AnUploadConfirmationMayTakeLongerThanAReplyLine) {
    const std::string goAhead = "OK_READY|Send layer tiles\n";
    server.setStallAfterBytes(26 + goAhead.size(), 700);
    ASSERT_TRUE(connect());
    client.setTimeouts(kShortTimeoutMs, 5000);
    LayerTile t;
    t.tileX = -2;
    t.tileY = -1;
    t.cells.assign(64, 1);
    EXPECT_TRUE(client.uploadLayer("Frost", 1, {t}, 8, {}));
    EXPECT_TRUE(log.has("Layer mask upload complete")) << log.text();
}

}  // namespace
}  // namespace orvane::test
