// The WorldPainter client against the fake server: handshake, framing, the
// text queries with their reply shapes, the map scan, layer downloads and
// the three uploads decoded back by the server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "wp_test_util.h"

namespace orvane::test {
namespace {

// ---------------------------------------------------------------- handshake

struct ReadyCase {
    const char* name;
    // Sent exactly as written, so the line end, or the lack of one, is part of the case. nullopt
    // makes the server send no ready line.
    std::optional<std::string> ready;
    bool accepted;
};

// Every case gets its own fixture with a new server, client and log, so the ready line and
// time-outs set for one case don't reach the next.
class HandshakeTest : public WpFixture, public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(HandshakeTest, AcceptsOnlyALineHoldingTheMarker) {
    const ReadyCase& c = GetParam();
    server.setReadyLine(c.ready);
    // A client that gets no line end can only give up when its time-out runs out. The refused
    // cases therefore use a short one, while the accepted cases keep the defaults and can't fail
    // on a slow machine because of it.
    if (!c.accepted) client.setTimeouts(300, 300);
    EXPECT_EQ(connect(), c.accepted);
    EXPECT_EQ(client.isConnected(), c.accepted);
    if (c.accepted) {
        EXPECT_TRUE(log.has("Connected to WorldPainter server"));
    } else {
        EXPECT_TRUE(log.has("[ERROR] Server did not send ready message"));
        // A refused client is closed: it sends nothing more.
        EXPECT_FALSE(client.sendLine("GET_TERRAINS"));
    }
}

// The last argument turns the case name into the test's name. gtest takes letters, digits and
// underscores there and needs the names to be unique, so new cases must follow that.
INSTANTIATE_TEST_SUITE_P(
    ReadyLines, HandshakeTest,
    ::testing::Values(ReadyCase{"plain", std::string("WP_DIMENSION_SERVER_READY\n"), true},
                      ReadyCase{"textAround", std::string("hello WP_DIMENSION_SERVER_READY v2\r\n"), true},
                      ReadyCase{"prefixOnly", std::string("WP_DIMENSION_SERV\n"), false},
                      ReadyCase{"other", std::string("BUSY\n"), false},
                      ReadyCase{"unterminated", std::string("WP_DIMENSION"), false},
                      ReadyCase{"none", std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses a bare client and log instead of the fixture, whose running server would get in the way of
// a refused connection.
TEST(WpConnect, NothingListeningLogsHostAndPort) {
    LogView log;
    std::uint16_t port;
    {
        // Take a free port and release it again.
        FakeWpServer probe;
        // Port 0 leaves the choice to the system, and port() then tells which one it took. The
        // probe ends with this block, so nothing listens on that port when the client tries it.
        ASSERT_TRUE(probe.start(0));
        port = probe.port();
    }
    WorldPainterClient client;
    EXPECT_FALSE(client.connect("127.0.0.1", port));
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(log.has("[ERROR] Failed to connect to 127.0.0.1:" + std::to_string(port)));
}

TEST_F(WpFixture, DisconnectSendsExitOnlyWhenConnected) {
    EXPECT_FALSE(client.disconnect());  // never connected: nothing sent
    ASSERT_TRUE(connect());
    EXPECT_TRUE(client.disconnect());
    EXPECT_FALSE(client.isConnected());
    // The server takes in commands on its own time, so the list is compared only after the first
    // one has arrived. Finding just "EXIT" in it also shows that connecting sends no command line.
    ASSERT_TRUE(server.waitForCommands(1, 2000));
    EXPECT_EQ(server.commands(), std::vector<std::string>{"EXIT"});
    // A closed client may connect again and reuses its buffer.
    EXPECT_TRUE(connect());
}

// ---------------------------------------------------------------- framing

TEST_F(WpFixture, ReplyLinesDropOneCarriageReturnAndSurviveSplitReceives) {
    // One command is answered with four lines. "first\r\r\n" loses one of its two carriage
    // returns, "second\r\n" loses its only one, the bare "\n" is an empty line and not the end of
    // the data, and "last\n" has nothing to drop.
    server.setReplyOverride("PING", "first\r\r\nsecond\r\n\nlast\n");
    server.setChunkedSends(3);  // lines arrive in pieces of three bytes
    ASSERT_TRUE(connect());
    ASSERT_TRUE(client.sendLine("PING"));
    std::string line;
    ASSERT_TRUE(client.readLine(line));
    EXPECT_EQ(line, "first\r");
    ASSERT_TRUE(client.readLine(line));
    EXPECT_EQ(line, "second");
    ASSERT_TRUE(client.readLine(line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(client.readLine(line));
    EXPECT_EQ(line, "last");
    // Asking for zero bytes must succeed at once. Nothing more is on its way here, so a read that
    // went to the socket anyway would wait until the time-out and fail.
    unsigned char none = 0;
    EXPECT_TRUE(client.readExact(&none, 0));
    // Commands go out as one line ending in "\n" alone.
    EXPECT_EQ(server.commands(), std::vector<std::string>{"PING"});
}

// A connection the server ended is gone: the failed read closes the client,
// so the next export or layer fetch connects anew instead of failing on it.
TEST_F(WpFixture, ClosedConnectionFailsReadsAndClosesTheClient) {
    ASSERT_TRUE(connect());
    server.setCloseAfterBytes(1);  // already past it: the next send closes
    std::vector<TerrainTypeInfo> terrains;
    EXPECT_FALSE(client.getTerrains(terrains));
    EXPECT_FALSE(client.isConnected());
    // From here on the client is already closed, and reads and sends fail without a server behind
    // them. The value starts at 7 so that a failed read that wrote to its output would show.
    std::string line;
    EXPECT_FALSE(client.readLine(line));
    std::uint32_t v = 7;
    EXPECT_FALSE(client.readU32(v));
    EXPECT_EQ(v, 7u);
    EXPECT_FALSE(client.sendLine("GET_TERRAINS"));
}

// Between two commands the client tells a usable connection from one the
// server ended (a restart) or one with bytes nobody asked for, without
// blocking and without sending anything.
TEST_F(WpFixture, CheckConnectionFindsEndedAndOutOfStepConnections) {
    // Long time-outs: a check that waited on the socket would show.
    client.setTimeouts(3000, 3000);
    // Returns the result of the check and fails the test if it took a second or more. That limit
    // is a third of the time-out set above, wide enough for a busy machine yet far below a check
    // that waits on the socket.
    auto checkQuickly = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = client.checkConnection();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
        return ok;
    };
    EXPECT_FALSE(client.checkConnection());  // never connected
    ASSERT_TRUE(connect());
    ScriptInfo script;
    ASSERT_TRUE(client.getScriptInfo(script));
    EXPECT_TRUE(checkQuickly());
    EXPECT_TRUE(client.isConnected());

    // The reply has five bytes behind its line end. Reading one line leaves them in the client's
    // buffer, and the next command would take them for the start of its own reply, so the check
    // has to close the connection.
    server.setReplyOverride("PING", "OK|pong\nSTRAY");
    ASSERT_TRUE(client.sendLine("PING"));
    std::string line;
    ASSERT_TRUE(client.readLine(line));
    EXPECT_EQ(line, "OK|pong");
    EXPECT_FALSE(client.checkConnection());
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(log.has("[ERROR] Unread bytes from the server; closing the connection"));

    // Bytes that come a while after a complete reply: nothing is buffered
    // when the reply is read, and the next check still finds them.
    server.setStallAfterBytes(26 + 8, 300);  // the ready line and "OK|pong\n"
    // The stall set above falls exactly behind the first line: 26 bytes of ready line and 8 of
    // "OK|pong\n" make 34. "LATE" follows after the pause, so it waits in the socket and not in
    // the client's buffer, which is why a different message is expected below.
    server.setReplyOverride("PING", "OK|pong\nLATE");
    ASSERT_TRUE(connect());
    ASSERT_TRUE(client.sendLine("PING"));
    ASSERT_TRUE(client.readLine(line));
    EXPECT_EQ(line, "OK|pong");
    EXPECT_TRUE(checkQuickly());
    // Polls every 10 ms for at most 200 rounds, about two seconds, and ends at the first check
    // that fails. A fixed sleep would have to guess when the late bytes arrive.
    for (int i = 0; i < 200 && checkQuickly(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(log.has("[ERROR] Unrequested bytes from the server; closing the connection"));
    server.clearFaults();

    ASSERT_TRUE(connect());
    // Counted before the stop and compared at the end: however many checks the loop needs, none of
    // them may send a command to find out that the server is gone.
    const std::size_t sent = server.commands().size();
    server.stop();
    // The end of the stream reaches the client shortly after the stop.
    for (int i = 0; i < 200 && checkQuickly(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(log.has("The WorldPainter server closed the connection"));
    EXPECT_EQ(server.commands().size(), sent);
}

// While the ready line is awaited the caller's hook runs between short
// waits (the tool draws a frame there), whether the line comes late or never.
TEST_F(WpFixture, TheReadyLineWaitRunsTheHook) {
    server.setStallAfterBytes(1, 400);  // "W", a pause, then the rest of the line
    int calls = 0;
    ASSERT_TRUE(client.connect("127.0.0.1", server.port(), [&] { ++calls; }));
    // Just a lower bound, because the number of calls depends on how the waits happen to be cut
    // and on the machine's speed.
    EXPECT_GE(calls, 1);
    client.close();

    server.clearFaults();
    // The second half covers the line that never comes. connect() has to give up by its time-out,
    // and the hook must have run during that wait too.
    server.setReadyLine(std::nullopt);
    client.setTimeouts(400, 400);
    calls = 0;
    EXPECT_FALSE(client.connect("127.0.0.1", server.port(), [&] { ++calls; }));
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(log.has("[ERROR] Server did not send ready message"));
}

// Every wait on the server runs the wait hook (the tool draws a frame
// there) at least every 100 ms, the reply to "EXIT" is given one second
// however long the time-outs, and a scan gives back the receive buffer it
// grew for its blocks.
TEST_F(WpFixture, WaitsRunTheHookAndEndInTime) {
    using Clock = std::chrono::steady_clock;
    // Far longer than every stall below. The 700 ms stalls must therefore be sat out without an
    // error, and the quick end of disconnect() at the bottom can't be the work of these time-outs.
    client.setTimeouts(20000, 20000);
    int calls = 0;
    client.setWaitHook([&] { ++calls; });
    ASSERT_TRUE(connect());
    // Turns a call count into a rate, so the bound doesn't depend on how long a wait really took.
    // One call per 100 ms makes about 10 a second; the tests ask for 5, which leaves room for a
    // busy machine.
    auto perSecond = [](int n, Clock::duration d) {
        return n / std::chrono::duration<double>(d).count();
    };

    struct Wait {
        // Serves twice: as the label in failure messages and as the command word whose reply the
        // server holds back. It must match the command that run() sends.
        const char* name;
        std::function<bool()> run;
    };
    // Three kinds of first reply are delayed: the line answering a text query, the header in front
    // of a binary download, and the go-ahead an upload needs before it may send its tiles.
    const Wait waits[] = {
        {"GET_TERRAINS", [&] {
             std::vector<TerrainTypeInfo> t;
             return client.getTerrains(t);
         }},
        {"GET_LAYER_BINARY", [&] {
             int maxValue = 0;
             std::vector<LayerTile> tiles;
             return client.getLayerBinary("Frost", maxValue, tiles, 8, {});
         }},
        {"SET_LAYER_BINARY", [&] {
             LayerTile t;
             t.cells.assign(64, 1);
             return client.uploadLayer("Frost", 1, {t}, 8, {});
         }},
    };
    server.addGeneratedLayer("Frost", 1);
    for (const Wait& w : waits) {
        SCOPED_TRACE(w.name);
        server.setStallBeforeReply(w.name, 700);
        calls = 0;
        const auto t0 = Clock::now();
        EXPECT_TRUE(w.run()) << log.text();
        const auto waited = Clock::now() - t0;
        // Proves that the stall really took place, since the rate would mean little without it.
        // 600 instead of 700 allows for timer differences between server and test.
        EXPECT_GE(waited, std::chrono::milliseconds(600));
        EXPECT_GE(perSecond(calls, waited), 5.0) << calls;
        // Zero takes the stall off again, so later uses of this command answer at once.
        server.setStallBeforeReply(w.name, 0);
    }

    int width = 0, height = 0, tileSize = 0;
    bool frost = false;
    ASSERT_TRUE(client.scanMapData(width, height, tileSize, frost, [](TileData&&, int, int) { return true; }));
    EXPECT_EQ(client.receiveBufferCapacity(), WorldPainterClient::kRecvBufferSize);

    // A server that never answers "EXIT".
    server.setStallBeforeReply("EXIT", 10000);
    calls = 0;
    const auto t0 = Clock::now();
    // Returns true although no answer comes: the result says that "EXIT" was sent, not that it was
    // confirmed.
    EXPECT_TRUE(client.disconnect());
    const auto waited = Clock::now() - t0;
    // The limit lies between the one second granted to the reply and the 10 seconds the server
    // holds it back, so waiting for the real answer would fail here.
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
    EXPECT_GE(perSecond(calls, waited), 5.0) << calls;
    EXPECT_FALSE(client.isConnected());
}

// The first function takes nanoseconds and rounds to one decimal: 123456789 ns are 123.456789 ms,
// shown as "123.5". The second divides by 1048576 and keeps two decimals, so 1572864 bytes are
// "1.50".
TEST(WpFormat, TimingNumbers) {
    EXPECT_EQ(formatMillis(123456789), "123.5");
    EXPECT_EQ(formatMillis(0), "0.0");
    EXPECT_EQ(formatMebibytes(0), "0.00");
    EXPECT_EQ(formatMebibytes(1572864), "1.50");
}

// ---------------------------------------------------------------- JSON scanner

TEST(WpJson, FindJsonValueCases) {
    struct Case {
        const char* json;
        const char* key;
        const char* value;
    };
    // A key matches with its quotes and with the colon directly behind it, so "b" isn't found
    // inside "ab" and a blank before the colon hides the key. A quoted value ends at the next
    // quote, a bare one at a comma or closing brace, which is why the array gives "[1". An empty
    // result stands for both a missing key and an empty value.
    const Case cases[] = {
        {R"({"a":12,"b":3})", "a", "12"},
        {R"({"a": 	12})", "a", "12"},                     // blanks and tabs skipped
        {R"({"a" :12})", "a", ""},                          // blank before the colon: no match
        {R"({"name":"x\"y","k":1})", "name", "x\\"},        // no escapes: ends at the quote
        {R"({"a":12	,"b":1})", "a", "12\t"},               // a tab does not end a value
        {R"({"a":[1,2]})", "a", "[1"},
        {R"({"a":5])", "a", "5]"},                          // "]" does not end a value
        {R"({"ab":1,"b":2})", "b", "2"},                    // never inside a longer key
        {R"({"a":,"b":2})", "a", ""},                       // empty counts as missing
        {R"({"a":""})", "a", ""},
        {R"({"a":"open)", "a", ""},                         // no closing quote
        {R"({"a":)", "a", ""},                              // nothing after the colon
        {R"({"A":1})", "a", ""},                            // case matters
        {R"({"a":7)", "a", "7"},                            // runs to the end
    };
    for (const Case& c : cases) EXPECT_EQ(findJsonValue(c.json, c.key), c.value) << c.json << " / " << c.key;
}

// ---------------------------------------------------------------- queries

TEST_F(WpFixture, DimensionInfoReadsElevenKeysAndNamesTheMissingOne) {
    // Keys are matched by case: the server writes "SeaLevel" with a capital, although the field it
    // fills is seaLevel.
    server.setQueryContent("GET_DIMENSION_INFO",
                           R"({"minX":-256,"minY":-128,"maxX":255,"maxY":127,"width":512,"length":256,)"
                           R"("minHeight":-64,"maxHeight":320,"SeaLevel":62,"shiftX":3,"shiftY":-4})");
    ASSERT_TRUE(connect());
    DimensionInfo d;
    ASSERT_TRUE(client.getDimensionInfo(d));
    EXPECT_EQ(d.minX, -256);
    EXPECT_EQ(d.maxY, 127);
    EXPECT_EQ(d.length, 256);
    EXPECT_EQ(d.seaLevel, 62);
    EXPECT_EQ(d.shiftY, -4);

    server.setQueryContent("GET_DIMENSION_INFO",
                           R"({"minX":1,"minY":2,"maxX":3,"maxY":4,"width":5,"length":6,)"
                           R"("minHeight":7,"maxHeight":8,"SeaLevel":9,"shiftX":10})");
    // shiftY is the last key read, so everything before it is stored by the time the failure is
    // noticed. The 99 shows that the missing field keeps its old value. After a false return the
    // struct is a mix of new and old values and mustn't be used.
    DimensionInfo p;
    p.shiftY = 99;
    EXPECT_FALSE(client.getDimensionInfo(p));
    EXPECT_TRUE(log.has("[ERROR] GET_DIMENSION_INFO: missing shiftY"));
    EXPECT_EQ(p.shiftX, 10);  // the ten before it were written
    EXPECT_EQ(p.shiftY, 99);
}

TEST_F(WpFixture, EmptyOkContentGivesEachQueryItsOwnOutcome) {
    // "OK|" with nothing behind it is a successful reply with empty content. The dimension query
    // fails, as it can't do without its keys; the script query falls back to defaults; the lists
    // come out empty and the definition text is "".
    for (const char* w : {"GET_DIMENSION_INFO", "GET_SCRIPT_INFO", "GET_TERRAINS", "GET_CUSTOM_TERRAIN_DEFS",
                          "GET_ANNOTATION_COLORS", "GET_LAYERS"})
        server.setReplyOverride(w, "OK|\n");
    ASSERT_TRUE(connect());
    DimensionInfo d;
    EXPECT_FALSE(client.getDimensionInfo(d));
    EXPECT_TRUE(log.has("GET_DIMENSION_INFO: missing minX"));
    ScriptInfo s;
    // Set to values that are not the defaults. The query must put 12345 and 6 back, so a struct
    // used before carries nothing over from its last use.
    s.seed = 1;
    s.octaves = 99;
    ASSERT_TRUE(client.getScriptInfo(s));
    EXPECT_EQ(s.seed, 12345);
    EXPECT_EQ(s.octaves, 6);
    EXPECT_FLOAT_EQ(s.peakHeight, 255.0f);
    // Starts with one element, as do the lists below, to show that a query replaces the old
    // content and doesn't append to it.
    std::vector<TerrainTypeInfo> t{TerrainTypeInfo{}};
    EXPECT_TRUE(client.getTerrains(t));
    EXPECT_TRUE(t.empty());
    std::string defs = "old";
    EXPECT_TRUE(client.getCustomTerrainDefs(defs));
    EXPECT_EQ(defs, "");
    EXPECT_TRUE(log.has("Received custom terrain definitions (0 bytes)"));
    std::vector<AnnotationColor> a{AnnotationColor{}};
    EXPECT_TRUE(client.getAnnotationColors(a));
    EXPECT_TRUE(a.empty());
    std::vector<LayerInfo> l{LayerInfo{}};
    EXPECT_TRUE(client.getLayers(l));
    EXPECT_TRUE(l.empty());
}

TEST_F(WpFixture, FailureRepliesAreLoggedWithTheCommandWord) {
    ASSERT_TRUE(connect());
    struct Case {
        const char* word;
        const char* reply;
    };
    // A reply counts as success only if it starts with "OK|". "OK" without the bar, "O",
    // lower-case "ok|" and "OK_BINARY|" all fail, the last because a binary header is no answer to
    // a text query.
    const Case cases[] = {{"GET_DIMENSION_INFO", "OK\n"},          {"GET_SCRIPT_INFO", "ERROR|no script\n"},
                          {"GET_TERRAINS", "ERROR|boom\r\n"},      {"GET_CUSTOM_TERRAIN_DEFS", "O\n"},
                          {"GET_ANNOTATION_COLORS", "ok|lower\n"}, {"GET_LAYERS", "OK_BINARY|1|1\n"}};
    for (const Case& c : cases) server.setReplyOverride(c.word, c.reply);
    DimensionInfo d;
    ScriptInfo s;
    std::vector<TerrainTypeInfo> t;
    std::string defs;
    std::vector<AnnotationColor> a;
    std::vector<LayerInfo> l;
    EXPECT_FALSE(client.getDimensionInfo(d));
    EXPECT_FALSE(client.getScriptInfo(s));
    EXPECT_FALSE(client.getTerrains(t));
    EXPECT_FALSE(client.getCustomTerrainDefs(defs));
    EXPECT_FALSE(client.getAnnotationColors(a));
    EXPECT_FALSE(client.getLayers(l));
    for (const Case& c : cases) {
        // Builds the expected log text from the reply as the client reads it, without the "\n" and
        // one "\r" before it: "ERROR|boom\r\n" is logged as "ERROR|boom".
        std::string line = c.reply;
        line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_TRUE(log.has(std::string("[ERROR] ") + c.word + " failed: " + line)) << c.word;
    }
}

// A log line that quotes a reply stays short and printable, whatever the
// server sent (a binary stream taken for a reply included).
TEST_F(WpFixture, QuotedRepliesAreCutAndEscaped) {
    ASSERT_TRUE(connect());
    struct Case {
        std::string reply;
        std::string logged;
    };
    // Bytes that aren't printable ASCII turn into \x and two hex digits, while a backslash stays
    // as it is. Long replies are cut to 240 characters, here the 4 of "ERR|" and 236 of the x's,
    // followed by the full length of 5004. The last reply needs its explicit length of 3 because
    // it starts with a NUL. The "\n" in each expected text pins the end of the log line.
    const Case cases[] = {
        {"ERR\x01\xFE|tab\there", "GET_TERRAINS failed: ERR\\x01\\xFE|tab\\x09here\n"},
        {"ERR|" + std::string(5000, 'x'), "GET_TERRAINS failed: ERR|" + std::string(236, 'x') + "... (5004 bytes)\n"},
        {std::string("\0\x7F\\", 3), "GET_TERRAINS failed: \\x00\\x7F\\\n"},
    };
    for (const Case& c : cases) {
        server.setReplyOverride("GET_TERRAINS", c.reply + "\n");
        std::vector<TerrainTypeInfo> t;
        EXPECT_FALSE(client.getTerrains(t));
        EXPECT_TRUE(log.has(c.logged)) << log.text();
    }
    EXPECT_EQ(quoteReply("OK|plain"), "OK|plain");
}

TEST_F(WpFixture, ScriptInfoKeepsDefaultsForMissingKeys) {
    // Three keys are given, and the last holds its number as a quoted string, which is read like a
    // bare one. Missing keys don't make this query fail; they leave the defaults checked below.
    server.setQueryContent("GET_SCRIPT_INFO", R"({"seed":99,"noiseScale":12.5,"pathNoiseOctaves":"3"})");
    ASSERT_TRUE(connect());
    ScriptInfo s;
    ASSERT_TRUE(client.getScriptInfo(s));
    EXPECT_EQ(s.seed, 99);
    EXPECT_FLOAT_EQ(s.noiseScale, 12.5f);
    EXPECT_EQ(s.pathNoiseOctaves, 3);
    EXPECT_FLOAT_EQ(s.falloffRate, 0.01f);
    EXPECT_FLOAT_EQ(s.pathNoiseScale, 50.0f);
    EXPECT_EQ(s.octaves, 6);
}

TEST_F(WpFixture, TerrainsSkipIncompleteObjectsAndSortByBytes) {
    // Three of five objects survive: an entry needs both a name and an ordinal, while a missing
    // rgb just becomes 0. The sort compares bytes, so "Stone" (S is 0x53) comes before "stone" (s
    // is 0x73), and "Beach" comes before both. Ordinals are accepted with or without quotes.
    server.setQueryContent("GET_TERRAINS",
                           R"([{"name":"stone","enumName":"STONE_LOW","ordinal":3,"rgb":255},)"
                           R"({"name":"Stone","enumName":"STONE","ordinal":9},)"
                           R"({"name":"NoOrdinal","enumName":"X"},)"
                           R"({"enumName":"NONAME","ordinal":4},)"
                           R"({"name":"Beach","enumName":"BEACH","ordinal":"12","rgb":16777215}])");
    ASSERT_TRUE(connect());
    std::vector<TerrainTypeInfo> t;
    ASSERT_TRUE(client.getTerrains(t));
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].name, "Beach");
    EXPECT_EQ(t[0].ordinal, 12);
    EXPECT_EQ(t[0].rgb, 0xFFFFFFu);
    EXPECT_EQ(t[1].name, "Stone");  // upper case sorts first
    EXPECT_EQ(t[1].rgb, 0u);        // missing rgb
    EXPECT_EQ(t[2].name, "stone");
    EXPECT_EQ(t[2].enumName, "STONE_LOW");
    EXPECT_TRUE(log.has("Received 3 terrain types from WorldPainter"));
}

TEST_F(WpFixture, AnnotationColorsKeepServerOrder) {
    // The entry without a name and the one without a value are dropped. The two that stay would
    // swap places if sorted by value or by name, so the check proves the server's order. That
    // order matters because the layer node's colour parameter is an index into this list.
    server.setQueryContent("GET_ANNOTATION_COLORS",
                           R"([{"value":5,"name":"Red","rgb":16711680},{"value":2,"rgb":1},)"
                           R"({"name":"NoValue"},{"value":1,"name":"Blue"}])");
    ASSERT_TRUE(connect());
    std::vector<AnnotationColor> a;
    ASSERT_TRUE(client.getAnnotationColors(a));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].value, 5);
    EXPECT_EQ(a[0].rgb, 0xFF0000u);
    EXPECT_EQ(a[1].name, "Blue");
    EXPECT_EQ(a[1].rgb, 0u);
    EXPECT_TRUE(log.has("Received 2 annotation colors from WorldPainter"));
}

TEST_F(WpFixture, LayersStopAtTheFirstEntryWithoutDigits) {
    // The second entry has blanks around its colons, which are accepted here though findJsonValue
    // would miss a key with a blank before the colon. "-1" doesn't begin with a digit, so reading
    // ends there: "Later" is lost too, although it is well formed, and the call still succeeds
    // with two layers.
    server.setQueryContent("GET_LAYERS",
                           R"([{"name":"Frost","maxValue":1},{"name" : "Trees","maxValue": 	15},)"
                           R"({"name":"Bad","maxValue":-1},{"name":"Later","maxValue":1}])");
    ASSERT_TRUE(connect());
    std::vector<LayerInfo> l;
    ASSERT_TRUE(client.getLayers(l));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].name, "Frost");
    EXPECT_EQ(l[0].maxValue, 1);
    EXPECT_EQ(l[1].name, "Trees");
    EXPECT_EQ(l[1].maxValue, 15);
    EXPECT_TRUE(log.has("Received 2 layers from WorldPainter"));
}

TEST_F(WpFixture, LargeCustomDefinitionTextPassesUnchanged) {
    // Grows to just over a mebibyte on a single reply line, far more than one receive is likely to
    // bring. The comma left before the closing bracket makes it invalid JSON, so the text also
    // shows that the client hands it on without parsing it.
    std::string defs = "[";
    while (defs.size() < (1u << 20)) defs += R"({"customIndex":1,"ordinal":50,"mode":"NOISE","rows":[]},)";
    defs += "]";
    server.setQueryContent("GET_CUSTOM_TERRAIN_DEFS", defs);
    ASSERT_TRUE(connect());
    std::string got;
    ASSERT_TRUE(client.getCustomTerrainDefs(got));
    EXPECT_EQ(got, defs);
}

// ---------------------------------------------------------------- map scan

struct ScanResult {
    bool ok = false;
    int width = 0, height = 0, tileSize = 0;
    bool frost = false;
    std::vector<TileData> tiles;
    // The tile index and tile count the consumer was called with, in order of delivery.
    std::vector<std::pair<int, int>> indices;
};

// Runs a scan and keeps everything handed to the consumer. Indices start at 0, so the default of
// -1 matches none and the scan runs to its end.
ScanResult scan(WorldPainterClient& client, int stopAt = -1) {
    ScanResult r;
    r.ok = client.scanMapData(r.width, r.height, r.tileSize, r.frost, [&](TileData&& t, int i, int count) {
        // Recorded before the return value is worked out, so the tile at which the scan is stopped
        // still counts as delivered.
        r.indices.emplace_back(i, count);
        r.tiles.push_back(std::move(t));
        return i != stopAt;
    });
    return r;
}

TEST_F(WpFixture, ScanDeliversEveryCellOfAWorldWithNegativeTiles) {
    server.setChunkedSends(4093, 0);  // records straddle receives
    ASSERT_TRUE(connect());
    ScanResult r = scan(client);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.width, 24);
    EXPECT_EQ(r.height, 16);
    EXPECT_EQ(r.tileSize, 8);
    EXPECT_TRUE(r.frost);
    ASSERT_EQ(r.tiles.size(), 6u);
    EXPECT_EQ(r.indices.front(), std::make_pair(0, 6));
    EXPECT_EQ(r.indices.back(), std::make_pair(5, 6));
    int frostCells = 0;
    for (const TileData& t : r.tiles) {
        EXPECT_GE(t.x, -2);
        EXPECT_LE(t.x, 0);
        EXPECT_GE(t.y, -1);
        EXPECT_LE(t.y, 0);
        ASSERT_EQ(t.heights.size(), 64u);
        ASSERT_EQ(t.terrain.size(), 64u);
        ASSERT_EQ(t.frost.size(), 64u);
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col) {
                // World cell = tile * 8 + cell within the tile, in 64 bits: tile -2, column 3 is
                // world column -13. The arrays are stored row by row, while the expected values
                // come from world coordinates alone, so a swapped row and column would show.
                const std::int64_t wx = std::int64_t(t.x) * 8 + col, wy = std::int64_t(t.y) * 8 + row;
                const int i = row * 8 + col;
                ASSERT_EQ(t.heights[i], FakeWorld::heightAt(wx, wy)) << t.x << "," << t.y << " r" << row << " c" << col;
                ASSERT_EQ(t.terrain[i], FakeWorld::terrainAt(wx, wy));
                ASSERT_EQ(t.frost[i], FakeWorld::frostAt(wx, wy) ? 1 : 0);
                frostCells += t.frost[i];
            }
    }
    // Keeps the frost comparison from passing on an empty pattern: the generated world must
    // contain some frost.
    EXPECT_GT(frostCells, 0);
    EXPECT_TRUE(log.has("OV combined scan: 6 tiles (24x16), frost=yes"));
    EXPECT_TRUE(log.has("OV scan: downloaded 6/6 tiles"));
    // The timing lines sum up the whole scan, so they appear once and not once per tile.
    EXPECT_EQ(log.count(" recv : wait="), 1u);
    EXPECT_EQ(log.count(" buf  : serve="), 1u);
    EXPECT_TRUE(log.has(" phase: cmd="));
    EXPECT_TRUE(log.has(" total: "));
    // The connection is still in step: a query after the scan works.
    std::vector<TerrainTypeInfo> terrains;
    EXPECT_TRUE(client.getTerrains(terrains));
}

// Tile sizes below, across and not a multiple of the client's reorder blocks
// (16 cells; four height columns and eight byte columns at a time), whole or
// sent in pieces that split records and blocks at odd offsets.
struct ScanShape {
    int n;
    std::size_t chunkBytes;  // 0: whole writes
    // gtest prints a parameter with this operator when a case fails; without it the report would
    // show the raw bytes of the struct.
    friend std::ostream& operator<<(std::ostream& os, const ScanShape& s) {
        return os << "n=" << s.n << " pieces of " << s.chunkBytes;
    }
};

class ScanTileSizeTest : public WpFixture, public ::testing::WithParamInterface<ScanShape> {};

TEST_P(ScanTileSizeTest, EveryCellMatchesTheGeneratedWorld) {
    // Two tiles side by side, at x -1 and 0 and y 3. A mistake in the length of the first record
    // would spoil the second, and a mixed-up x and y would give other values.
    const int n = GetParam().n;
    FakeWorld w;
    w.tileSize = n;
    w.tileX0 = -1;
    w.tileY0 = 3;
    w.tilesX = 2;
    w.tilesY = 1;
    server.setWorld(w);
    if (GetParam().chunkBytes > 0) server.setChunkedSends(GetParam().chunkBytes, 0);
    ASSERT_TRUE(connect());
    ScanResult r = scan(client);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.tiles.size(), 2u);
    for (const TileData& t : r.tiles)
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n; ++col) {
                const std::int64_t wx = std::int64_t(t.x) * n + col, wy = std::int64_t(t.y) * n + row;
                const std::size_t i = std::size_t(row) * n + col;
                ASSERT_EQ(t.heights[i], FakeWorld::heightAt(wx, wy)) << "n=" << n << " r" << row << " c" << col;
                ASSERT_EQ(t.terrain[i], FakeWorld::terrainAt(wx, wy)) << "n=" << n << " r" << row << " c" << col;
                ASSERT_EQ(t.frost[i], FakeWorld::frostAt(wx, wy) ? 1 : 0) << "n=" << n << " r" << row << " c" << col;
            }
    // The stream is still in step after the blocks.
    std::vector<TerrainTypeInfo> terrains;
    EXPECT_TRUE(client.getTerrains(terrains));
}

// 4 is smaller than any block. 12 is one group of eight byte columns and half of another, 24 and
// 40 leave eight cells over after blocks of 16, and 136 does the same beyond the server's usual
// 128. The pieces fit no record: with n = 12 a record has 746 bytes, which is 106 pieces of 7 and
// 4 bytes more, so the cut moves from record to record.
INSTANTIATE_TEST_SUITE_P(TileSizes, ScanTileSizeTest,
                         ::testing::Values(ScanShape{4, 0}, ScanShape{24, 0}, ScanShape{40, 0}, ScanShape{12, 0},
                                           ScanShape{136, 0}, ScanShape{4, 3}, ScanShape{12, 7},
                                           ScanShape{128, 4093}));

TEST_F(WpFixture, ScanOfServerSizedTilesWithoutFrostField) {
    FakeWorld w;
    w.tileSize = 128;
    w.tilesX = w.tilesY = 2;
    // Leaves the frost field out of the header. The scan then reports frost=no, yet the frost bits
    // in the records are still unpacked, as the last check of this test shows.
    w.frostField = std::nullopt;
    server.setWorld(w);
    ASSERT_TRUE(connect());
    ScanResult r = scan(client);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.frost);
    ASSERT_EQ(r.tiles.size(), 4u);
    // Each record still carried its 2,048 frost bytes: the last tile is in step.
    const TileData& last = r.tiles.back();
    // Tile (1, 1) starts at world cell (128, 128), so row 5, column 2 is world cell (130, 133) of
    // it.
    EXPECT_EQ(last.x, 1);
    EXPECT_EQ(last.y, 1);
    EXPECT_EQ(last.heights[5 * 128 + 2], FakeWorld::heightAt(128 + 2, 128 + 5));
    EXPECT_EQ(last.frost[127 * 128 + 127], FakeWorld::frostAt(255, 255) ? 1 : 0);
    EXPECT_TRUE(log.has("frost=no"));
}

// A hand-built one-tile stream (n = 8): heights hold their wire position,
// terrain bytes likewise, and the frost block is given.
std::string handTile(std::int32_t x, std::int32_t y, const std::string& frostBlock) {
    // Coordinates travel as four big-endian bytes in two's complement: -7 becomes FF FF FF F9.
    // With an 8-byte frost block the record has 8 + 256 + 64 + 8 = 336 bytes; another length would
    // put the next record out of step.
    std::string s = beU32(static_cast<std::uint32_t>(x)) + beU32(static_cast<std::uint32_t>(y));
    for (int k = 0; k < 64; ++k) s += beF32(static_cast<float>(k));
    for (int k = 0; k < 64; ++k) s += static_cast<char>(k);
    return s + frostBlock;
}

TEST_F(WpFixture, ScanReordersColumnMajorAndReadsFrostMostSignificantBitFirst) {
    // One frost byte holds one column of eight cells, with row 0 in the highest bit. Byte 0 is
    // column 0 and byte 7 is column 7.
    std::string frost(8, '\0');
    frost[0] = static_cast<char>(0x80);
    std::string frost2(8, '\0');
    frost2[0] = 0x01;
    frost2[7] = 0x01;
    // The header's numbers are width 16, height 8, tile size 8, two tiles and the frost flag. The
    // stream must end with 0xFFFFFFFF, the -1 that the client expects behind the last tile.
    server.setReplyOverride("GET_OV_DATA", "OK_BINARY|16|8|8|2|1\n" + handTile(-1, -7, frost) +
                                               handTile(0, -7, frost2) + beU32(0xFFFFFFFFu));
    ASSERT_TRUE(connect());
    ScanResult r = scan(client);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.tiles.size(), 2u);
    EXPECT_EQ(r.tiles[0].x, -1);
    EXPECT_EQ(r.tiles[0].y, -7);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            // The wire goes down the columns and the arrays go along the rows. Wire position 10 is
            // column 1, row 2 (1 * 8 + 2) and must land at index 17 (2 * 8 + 1).
            EXPECT_EQ(r.tiles[0].heights[row * 8 + col], float(col * 8 + row));
            EXPECT_EQ(r.tiles[0].terrain[row * 8 + col], col * 8 + row);
        }
    // 0x80 in the first byte: row 0, column 0 only.
    std::vector<std::uint8_t> only00(64, 0);
    only00[0] = 1;
    EXPECT_EQ(r.tiles[0].frost, only00);
    // 0x01 in the first byte: row 7, column 0; in the last byte: row 7, column 7.
    std::vector<std::uint8_t> second(64, 0);
    second[7 * 8 + 0] = 1;
    second[7 * 8 + 7] = 1;
    EXPECT_EQ(r.tiles[1].frost, second);
}

TEST_F(WpFixture, ScanRecordOffsetsOfServerSizedTile) {
    // n = 128: the cell at row 5, column 2 is element 261 of each wire block.
    std::string rec(83976, '\0');
    // Column 2, row 5 is wire element 2 * 128 + 5 = 261. Behind the 8 coordinate bytes, each
    // height takes four bytes.
    const std::string h = beF32(7.5f);
    rec.replace(8 + 4 * 261, 4, h);  // bytes 1,052 to 1,055
    EXPECT_EQ(8 + 4 * 261, 1052);
    // Terrain follows the 65,536 height bytes: 8 + 65536 + 261 = 65805.
    rec[65805] = 42;
    // The frost bits start at 8 + 65536 + 16384 = 81928. Cell 261 is in byte 261 / 8 = 32 of them,
    // so at 81960, with remainder 5. Counted from the highest bit, remainder 5 is bit 7 - 5 = 2,
    // hence 0x04.
    rec[81960] = 0x04;  // bit 2 of byte 81,960
    rec.replace(0, 8, beU32(0xFFFFFFFEu) + beU32(3));
    server.setReplyOverride("GET_OV_DATA", "OK_BINARY|128|128|128|1\n" + rec + beU32(0xFFFFFFFFu));
    ASSERT_TRUE(connect());
    ScanResult r = scan(client);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.tiles.size(), 1u);
    const TileData& t = r.tiles[0];
    EXPECT_EQ(t.x, -2);
    EXPECT_EQ(t.y, 3);
    for (std::size_t i = 0; i < t.heights.size(); ++i) {
        // Index 642 is row 5 * 128 + column 2, the same cell in the row-by-row arrays. All other
        // cells must stay zero, which catches values that land twice or in the wrong place.
        ASSERT_EQ(t.heights[i], i == 642 ? 7.5f : 0.0f) << i;
        ASSERT_EQ(t.terrain[i], i == 642 ? 42 : 0) << i;
        ASSERT_EQ(t.frost[i], i == 642 ? 1 : 0) << i;
    }
}

TEST_F(WpFixture, ScanWithBadSentinelFailsAfterDeliveringEveryTile) {
    server.setDownloadSentinel(0);
    ASSERT_TRUE(connect());
    ScanResult r = scan(client);
    // Tiles reach the consumer as they arrive, before the end marker can be checked. Whoever
    // collects them must therefore wait for the return value before treating the set as complete.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.tiles.size(), 6u);
    EXPECT_TRUE(log.has("[ERROR] Warning: OV scan sentinel expected -1, got 0"));
    EXPECT_FALSE(log.has(" total: "));
}

TEST_F(WpFixture, ScanStoppedByItsConsumer) {
    ASSERT_TRUE(connect());
    // The consumer refuses tile 0 after storing it, so one tile has been delivered and the scan
    // reports failure.
    ScanResult r = scan(client, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.tiles.size(), 1u);
    EXPECT_TRUE(log.has("OV scan aborted by caller"));
}

TEST_F(WpFixture, ScanOfNoTilesReadsTheMarkerAtOnce) {
    server.setReplyOverride("GET_OV_DATA", "OK_BINARY|128|128|128|0\n" + beU32(0xFFFFFFFFu));
    ASSERT_TRUE(connect());
    ScanResult r = scan(client);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.tiles.empty());
}

// ---------------------------------------------------------------- layers

TEST_F(WpFixture, LayerDownloadMatchesTheServerLayer) {
    server.addGeneratedLayer("Trees", 15);
    ASSERT_TRUE(connect());
    int maxValue = 0;
    std::vector<LayerTile> tiles;
    // The tile size is given by the caller, here the 8 of the default world; it has to be the
    // server's, since it tells how many cells each record holds.
    ASSERT_TRUE(client.getLayerBinary("Trees", maxValue, tiles, 8, {}));
    EXPECT_EQ(maxValue, 15);
    ASSERT_EQ(tiles.size(), 6u);
    for (const LayerTile& t : tiles)
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                ASSERT_EQ(t.cells[row * 8 + col],
                          FakeWorld::layerAt(std::int64_t(t.tileX) * 8 + col, std::int64_t(t.tileY) * 8 + row, 15));
    EXPECT_EQ(server.commands().back(), "GET_LAYER_BINARY|Trees");
    EXPECT_TRUE(log.has("Downloading layer 'Trees' (6 tiles, maxValue=15)"));
    EXPECT_TRUE(log.has("Layer read complete"));
}

// Names go out as they are: a "|" inside one reaches the server whole, which
// takes everything between the first "|" and the last two fields as the name.
TEST_F(WpFixture, ALayerNameWithABarIsListedDownloadedAndExported) {
    server.addGeneratedLayer("Frost", 1);
    server.addGeneratedLayer("Rock|Moss", 15);
    ASSERT_TRUE(connect());
    std::vector<LayerInfo> layers;
    ASSERT_TRUE(client.getLayers(layers));
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[1].name, "Rock|Moss");
    EXPECT_EQ(layers[1].maxValue, 15);

    int maxValue = 0;
    std::vector<LayerTile> tiles;
    ASSERT_TRUE(client.getLayerBinary("Rock|Moss", maxValue, tiles, 8, {}));
    EXPECT_EQ(server.commands().back(), "GET_LAYER_BINARY|Rock|Moss");
    EXPECT_EQ(maxValue, 15);
    ASSERT_EQ(tiles.size(), 6u);
    // k % 8 is the column and k / 8 the row: k = 13 is column 5, row 1.
    for (const LayerTile& t : tiles)
        for (int k = 0; k < 64; ++k)
            ASSERT_EQ(t.cells[k], FakeWorld::layerAt(std::int64_t(t.tileX) * 8 + k % 8,
                                                     std::int64_t(t.tileY) * 8 + k / 8, 15));

    // Sends the tiles back just as they were downloaded, so whatever the server decodes can be
    // compared with them cell by cell.
    ASSERT_TRUE(client.uploadLayer("Rock|Moss", 15, tiles, 8, {}));
    EXPECT_EQ(server.commands().back(), "SET_LAYER_BINARY|Rock|Moss|15|6");
    const auto ups = server.layerUploads();
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_TRUE(ups[0].complete);
    EXPECT_EQ(ups[0].name, "Rock|Moss");
    ASSERT_EQ(ups[0].tiles.size(), 6u);
    for (std::size_t i = 0; i < tiles.size(); ++i) EXPECT_EQ(ups[0].tiles[i].cells, tiles[i].cells);
}

TEST(WpLayerNames, OnlyLineBreaksAndNulAreRefused) {
    // The name becomes part of a command line. A line break would end that line early: "a\nEXIT"
    // would arrive as two lines, the second of them a command of its own. Tabs, bars and bytes
    // beyond ASCII don't break the framing. The last name needs its explicit length of 3, or the
    // string would stop at the NUL.
    const std::pair<std::string, bool> cases[] = {
        {"Frost", true},          {"Rock|Moss", true}, {"|", true},          {"tab\there", true},
        {"caf\xC3\xA9", true},    {"a\nEXIT", false},  {"a\rb", false},      {std::string("a\0b", 3), false},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(isSafeLayerName(name), safe) << name;
}

TEST_F(WpFixture, LayerDownloadProgressAndLogCadence) {
    FakeWorld w;
    w.tileSize = 4;
    w.tilesX = 8;
    w.tilesY = 5;
    server.setWorld(w);
    server.addGeneratedLayer("Frost", 1);
    ASSERT_TRUE(connect());
    std::vector<int> calls;
    int maxValue = 0;
    std::vector<LayerTile> tiles;
    ASSERT_TRUE(client.getLayerBinary("Frost", maxValue, tiles, 4, [&](int cur, int total) {
        EXPECT_EQ(total, 40);
        calls.push_back(cur);
    }));
    // Progress comes at the first tile, at each multiple of 16 and at the last one: 1, 16, 32, 40.
    // The log is sparser and gets a single line for these 40 tiles.
    EXPECT_EQ(calls, (std::vector<int>{1, 16, 32, 40}));
    EXPECT_EQ(log.count("Layer read: "), 1u);
    EXPECT_TRUE(log.has("Layer read: 40/40 tiles"));
}

TEST_F(WpFixture, LayerDownloadFailures) {
    ASSERT_TRUE(connect());
    int maxValue = 0;
    std::vector<LayerTile> tiles;
    EXPECT_FALSE(client.getLayerBinary("Missing", maxValue, tiles, 8, {}));
    EXPECT_TRUE(log.has("[ERROR] GET_LAYER_BINARY failed: ERROR|Layer not found: Missing"));
    EXPECT_TRUE(client.isConnected());  // a refusal is a whole reply: the link stays in step

    // The header sizes the stream that follows: when it cannot be read the
    // stream cannot be either, and the client closes.
    server.setReplyOverride("GET_LAYER_BINARY", "OK_BINARY|12\n");
    EXPECT_FALSE(client.getLayerBinary("Frost", maxValue, tiles, 8, {}));
    EXPECT_TRUE(log.has("[ERROR] GET_LAYER_BINARY: malformed response"));
    EXPECT_FALSE(client.isConnected());

    // The malformed header above closed the client, so the next part needs a new connection, and
    // the override has to go before the generated layer is served.
    ASSERT_TRUE(connect());
    server.clearReplyOverride("GET_LAYER_BINARY");
    server.addGeneratedLayer("Frost", 1);
    server.setDownloadSentinel(5);
    EXPECT_FALSE(client.getLayerBinary("Frost", maxValue, tiles, 8, {}));
    // The tiles were stored before the end marker was read, so the list is full although the call
    // failed. The wrong marker means that the position in the stream is no longer known, hence the
    // closed connection.
    EXPECT_EQ(tiles.size(), 6u);
    EXPECT_TRUE(log.has("[ERROR] Warning: layer read sentinel expected -1, got 5"));
    EXPECT_FALSE(client.isConnected());
}

// ---------------------------------------------------------------- uploads

std::vector<HeightTile> heightTiles(int count, int n) {
    std::vector<HeightTile> tiles;
    for (int i = 0; i < count; ++i) {
        HeightTile t;
        t.tileX = i % 5 - 1;  // includes -1
        t.tileY = -(i / 5);
        // Steps of a quarter are exact in a float, so the tests may compare the decoded grids for
        // equality. Tile 2, cell 3 holds 2003 * 0.25 - 7 = 493.75, and the factor of 1000 keeps
        // the tiles apart.
        for (int k = 0; k < n * n; ++k) t.heights.push_back(k == 0 ? 1.0f : float(i * 1000 + k) * 0.25f - 7.0f);
        tiles.push_back(std::move(t));
    }
    return tiles;
}

TEST_F(WpFixture, HeightmapUploadIsDecodedBackIntoTheSentGrids) {
    ASSERT_TRUE(connect());
    // 25 tiles of 4 x 4 cells for a world of 20 x 20. Their x runs from -1 to 3 and their y from 0
    // down to -4, so both signs are sent.
    const std::vector<HeightTile> sent = heightTiles(25, 4);
    std::vector<int> calls;
    ASSERT_TRUE(client.uploadHeightmap(sent, 20, 20, 4, [&](int cur, int total) {
        EXPECT_EQ(total, 25);
        calls.push_back(cur);
    }));
    // Uploading heights reports progress for every tile, unlike the layer download with its steps
    // of 16.
    EXPECT_EQ(calls.size(), 25u);
    EXPECT_EQ(calls.back(), 25);
    EXPECT_EQ(server.commands().back(), "SET_HEIGHTMAP_BINARY|20|20|4|25");
    const auto ups = server.heightUploads();
    ASSERT_EQ(ups.size(), 1u);
    ASSERT_TRUE(ups[0].complete);
    ASSERT_EQ(ups[0].tiles.size(), 25u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(ups[0].tiles[i].x, sent[i].tileX);
        EXPECT_EQ(ups[0].tiles[i].y, sent[i].tileY);
        EXPECT_EQ(ups[0].tiles[i].heights, sent[i].heights);
    }
    EXPECT_TRUE(log.has("Uploading 25 tiles"));
    EXPECT_TRUE(log.has("Uploaded 10/25 tiles"));
    EXPECT_TRUE(log.has("Uploaded 20/25 tiles"));
    EXPECT_TRUE(log.has("Uploaded 25/25 tiles"));
    // The log follows each tenth tile and the last one: 10, 20 and 25. The lines "Uploading 25
    // tiles" and "Upload complete" don't contain the counted text.
    EXPECT_EQ(log.count("Uploaded "), 3u);
    EXPECT_TRUE(log.has("Upload complete"));
}

TEST_F(WpFixture, HeightmapUploadWireBytes) {
    // Checked against hand-decoded bytes, not only the server's decoder.
    ASSERT_TRUE(connect());
    HeightTile t;
    t.tileX = -1;
    t.tileY = 2;
    t.heights.assign(64, 0.0f);
    t.heights[0] = 1.0f;
    t.heights[1 * 8 + 0] = -2.0f;  // row 1, column 0: wire position 1
    ASSERT_TRUE(client.uploadHeightmap({t}, 8, 8, 8, {}));
    const auto ups = server.heightUploads();
    ASSERT_EQ(ups.size(), 1u);
    ASSERT_EQ(ups[0].tiles.size(), 1u);
    const std::string& rec = ups[0].firstRecord;
    // 8 bytes of coordinates and 64 floats of four bytes make 264. Wire position 1 therefore
    // starts at byte 12, where -2.0 is expected below.
    ASSERT_EQ(rec.size(), 8u + 4 * 64);
    EXPECT_EQ(rec.substr(0, 4), std::string(4, '\xFF'));               // tile x -1
    EXPECT_EQ(rec.substr(4, 4), std::string("\x00\x00\x00\x02", 4));
    EXPECT_EQ(rec.substr(8, 4), std::string("\x3F\x80\x00\x00", 4));  // 1.0
    EXPECT_EQ(rec.substr(12, 4), std::string("\xC0\x00\x00\x00", 4)); // -2.0 at wire position 1
    EXPECT_EQ(ups[0].tiles[0].heights[8], -2.0f);
    EXPECT_EQ(ups[0].endMarker, 0xFFFFFFFFu);
}

TEST_F(WpFixture, LayerAndTerrainUploadsRoundTrip) {
    ASSERT_TRUE(connect());
    std::vector<LayerTile> layer;
    for (int i = 0; i < 3; ++i) {
        LayerTile t;
        t.tileX = -i;
        t.tileY = i;
        // The values stay within 0 to 15, the layer's range, and the tile number shifts the
        // pattern: cell 3 of tile 1 holds 22 % 16 = 6. Swapped tiles or cells would therefore
        // show.
        for (int k = 0; k < 64; ++k) t.cells.push_back(static_cast<std::uint8_t>((k * 7 + i) % 16));
        layer.push_back(std::move(t));
    }
    ASSERT_TRUE(client.uploadLayer("Trees", 15, layer, 8, {}));
    EXPECT_EQ(server.commands().back(), "SET_LAYER_BINARY|Trees|15|3");
    auto lu = server.layerUploads();
    ASSERT_EQ(lu.size(), 1u);
    EXPECT_TRUE(lu[0].complete);
    EXPECT_EQ(lu[0].name, "Trees");
    ASSERT_EQ(lu[0].tiles.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lu[0].tiles[i].cells, layer[i].cells);
    EXPECT_TRUE(log.has("Uploading mask to layer 'Trees' (3 tiles)"));
    EXPECT_TRUE(log.has("Uploaded mask 3/3 tiles"));
    EXPECT_TRUE(log.has("Layer mask upload complete"));

    std::vector<LayerTile> terrain = layer;
    terrain[1].cells.pop_back();  // n*n - 1 bytes: goes out as all 0xFF
    ASSERT_TRUE(client.uploadTerrainMap(terrain, 8, {}));
    EXPECT_EQ(server.commands().back(), "SET_TERRAIN_MAP_BINARY|3");
    auto tu = server.terrainUploads();
    ASSERT_EQ(tu.size(), 1u);
    ASSERT_EQ(tu[0].tiles.size(), 3u);
    EXPECT_EQ(tu[0].tiles[0].cells, layer[0].cells);
    // The whole tile is replaced, not just its last cell, so the record keeps its 64 bytes and the
    // tile after it stays in step. 0xFF is the same value that cutTerrainTiles gives cells outside
    // the world.
    EXPECT_EQ(tu[0].tiles[1].cells, std::vector<std::uint8_t>(64, 0xFF));
    EXPECT_EQ(tu[0].tiles[2].cells, layer[2].cells);
    EXPECT_TRUE(log.has("Uploading terrain map (3 tiles)"));
    EXPECT_TRUE(log.has("Terrain map upload complete"));

    // An empty list still goes out: count 0, go-ahead, end marker.
    ASSERT_TRUE(client.uploadTerrainMap({}, 8, {}));
    EXPECT_EQ(server.commands().back(), "SET_TERRAIN_MAP_BINARY|0");
    EXPECT_TRUE(server.terrainUploads().back().complete);
}

TEST_F(WpFixture, UploadRefusalsAndConfirmationFailures) {
    ASSERT_TRUE(connect());
    // An upload can fail at two points. This refusal answers the command itself, before any tile
    // is due; the confirmations further down come after the tiles have gone out.
    server.setReplyOverride("SET_LAYER_BINARY", "ERROR|layer locked\n");
    LayerTile t;
    t.cells.assign(64, 1);
    EXPECT_FALSE(client.uploadLayer("Frost", 1, {t}, 8, {}));
    EXPECT_TRUE(log.has("[ERROR] SET_LAYER_BINARY failed: ERROR|layer locked"));

    server.setUploadConfirmation(std::string("ERROR|disk full\n"));
    EXPECT_FALSE(client.uploadHeightmap(heightTiles(1, 8), 8, 8, 8, {}));
    EXPECT_TRUE(log.has("[ERROR] Upload confirmation failed: ERROR|disk full"));
    EXPECT_FALSE(client.uploadTerrainMap({t}, 8, {}));
    EXPECT_TRUE(log.has("[ERROR] Terrain map upload confirmation failed: ERROR|disk full"));
    // Without this the layer upload would be refused at its command again and never get as far as
    // the confirmation being tested.
    server.clearReplyOverride("SET_LAYER_BINARY");
    EXPECT_FALSE(client.uploadLayer("Frost", 1, {t}, 8, {}));
    EXPECT_TRUE(log.has("[ERROR] Layer upload confirmation failed: ERROR|disk full"));
}

// ---------------------------------------------------------------- placement

TEST(WpPlacement, TileOriginChecksBothEndsIn64Bits) {
    // tx and ty are the tile, minX and minY the world's smallest tile corner, n the tile size and
    // w and h the world's size in cells. ox and oy are the cell at which the tile should start.
    struct Case {
        std::int32_t tx, ty, minX, minY;
        int n, w, h;
        bool inside;
        std::int64_t ox, oy;
    };
    // With corner (-3, -2), tile (0, 1) starts at 3 * 128 = 384 both ways and ends at 512, so it
    // just fits. Tile (1, 0) would start at 512, past the last column. The far cases differ by up
    // to 4294967295 tiles, more than 32 bits hold once multiplied by the tile size.
    const Case cases[] = {
        {-3, -2, -3, -2, 128, 512, 512, true, 0, 0},
        {0, 1, -3, -2, 128, 512, 512, true, 384, 384},
        {1, 0, -3, -2, 128, 512, 512, false, 512, 256},  // past the width
        {-4, 0, -3, -2, 128, 512, 512, false, -128, 256}, // before the corner
        {INT32_MAX, 0, INT32_MIN, 0, 4096, 1 << 14, 1 << 14, false, (std::int64_t(INT32_MAX) - INT32_MIN) * 4096, 0},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 128, 512, 512, false,
         (std::int64_t(INT32_MIN) - INT32_MAX) * 128, (std::int64_t(INT32_MIN) - INT32_MAX) * 128},
    };
    for (const Case& c : cases) {
        std::int64_t ox = 0, oy = 0;
        EXPECT_EQ(tileCellOrigin(c.tx, c.ty, c.minX, c.minY, c.n, c.w, c.h, ox, oy), c.inside) << c.tx << "," << c.ty;
        // The origin is filled in for tiles outside the world as well, so the return value alone
        // decides whether it may be used.
        EXPECT_EQ(ox, c.ox);
        EXPECT_EQ(oy, c.oy);
    }
    std::int64_t ox, oy;
    // A tile size of zero is refused. The two results are left uninitialised and not looked at
    // here.
    EXPECT_FALSE(tileCellOrigin(0, 0, 0, 0, 0, 512, 512, ox, oy));
}

// The fake server's map switch, counted in command lines over every
// connection: the other map is served from the reply after the second line
// on, to the connection that is open as to a new one.
TEST_F(WpFixture, FakeServerSwitchesItsMapAfterTheCountedCommand) {
    // Starts from a copy of the map being served and changes it so that the reply tells the two
    // apart: five tiles of 8 cells are 40 wide instead of 24, and the first tile column is 0.
    FakeWorld other = server.world();
    other.tilesX = 5;
    other.tileX0 = 0;
    server.setMapSwitchAfterCommands(other, 2);
    ASSERT_TRUE(connect());
    DimensionInfo dim;
    ASSERT_TRUE(client.getDimensionInfo(dim));
    EXPECT_EQ(dim.width, 24);
    WorldPainterClient second;
    ASSERT_TRUE(second.connect("127.0.0.1", server.port()));
    // The second line overall but the first on this connection. If the server counted per
    // connection, the switch would not come here and the next reply would still say 24.
    ASSERT_TRUE(second.getDimensionInfo(dim));
    EXPECT_EQ(dim.width, 24);  // the switch comes after this reply
    EXPECT_EQ(server.mapSwitchedAt(), std::optional<std::size_t>(2));
    ASSERT_TRUE(client.getDimensionInfo(dim));
    EXPECT_EQ(dim.width, 40);
    EXPECT_EQ(dim.minX, 0);
    second.close();
}

}  // namespace
}  // namespace orvane::test
