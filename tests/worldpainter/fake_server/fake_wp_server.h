#pragma once
// A stand-in for the server that runs inside WorldPainter: listens on
// 127.0.0.1, serves each connection on its own thread, answers the text
// queries, streams a generated world and stored layers, decodes every upload
// and records every command line. Faults can be injected per test.
//
// Its encoders and decoders are written from the wire layout alone and share
// no code with the client, so a mistake in one cannot hide in the other.
// Every blocking call is bounded, and stop() wakes and joins every
// connection.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

// The generated world: tilesX x tilesY tiles of n x n cells starting at tile
// (tileX0, tileY0). Cell contents are simple functions of the absolute cell
// (worldX = tileX * n + column, worldY = tileY * n + row), so a test can
// compute what any cell must hold without decoding anything.
struct FakeWorld {
    int tileSize = 16;
    int tileX0 = 0;
    int tileY0 = 0;
    int tilesX = 2;
    int tilesY = 2;
    // The fifth header field: absent, or its value.
    std::optional<int> frostField = 1;

    int width() const { return tilesX * tileSize; }
    int height() const { return tilesY * tileSize; }
    int tileCount() const { return tilesX * tilesY; }

    static float heightAt(std::int64_t worldX, std::int64_t worldY);
    static std::uint8_t terrainAt(std::int64_t worldX, std::int64_t worldY);
    static bool frostAt(std::int64_t worldX, std::int64_t worldY);
    // Value of a generated layer cell, 0 .. maxValue.
    static std::uint8_t layerAt(std::int64_t worldX, std::int64_t worldY, int maxValue);
};

// A tile as the server keeps it: row-major grids (row r, column c at r*n+c).
struct FakeByteTile {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::vector<std::uint8_t> cells;
};
struct FakeHeightTile {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::vector<float> heights;
};

struct FakeLayer {
    int maxValue = 1;
    std::vector<FakeByteTile> tiles;
};

// One decoded upload. `complete` is set when the end marker arrived and the
// confirmation went out; `endMarker` is the 32-bit value read after the
// last record.
struct HeightUpload {
    int width = 0, height = 0, tileSize = 0, tileCount = 0;
    std::vector<FakeHeightTile> tiles;
    std::uint32_t endMarker = 0;
    std::string firstRecord;  // raw bytes of the first record, as received
    bool complete = false;
    bool afterMapSwitch = false;  // arrived once the other map was open
};
struct LayerUpload {
    std::string name;
    int maxValue = 0, tileCount = 0;
    std::vector<FakeByteTile> tiles;
    std::uint32_t endMarker = 0;
    std::string firstRecord;  // raw bytes of the first record, as received
    bool complete = false;
    bool afterMapSwitch = false;
};
struct TerrainUpload {
    int tileCount = 0;
    std::vector<FakeByteTile> tiles;
    std::uint32_t endMarker = 0;
    std::string firstRecord;  // raw bytes of the first record, as received
    bool complete = false;
    bool afterMapSwitch = false;
};

class FakeWpServer {
public:
    FakeWpServer();
    ~FakeWpServer();
    FakeWpServer(const FakeWpServer&) = delete;
    FakeWpServer& operator=(const FakeWpServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port). False when the port
    // cannot be bound.
    bool start(std::uint16_t port = 0);
    std::uint16_t port() const { return port_; }
    // Wakes every connection, joins every thread. Idempotent.
    void stop();

    // ---- content (may be changed while running; affects later commands)
    void setWorld(const FakeWorld& world);
    FakeWorld world() const;
    // Layer tiles generated from FakeWorld::layerAt over the world's tiles.
    void addGeneratedLayer(const std::string& name, int maxValue);
    void setLayer(const std::string& name, FakeLayer layer);
    // Content after "OK|" of a text query ("GET_TERRAINS", ...).
    void setQueryContent(const std::string& command, const std::string& content);

    // ---- faults
    // Back to a well-behaved server (content and records are kept).
    void clearFaults();
    // Raw bytes sent instead of the normal reply of a command (the
    // command's stream is then not sent or read either). `command` is a
    // command word, or a whole command line ("GET_LAYER_BINARY|Trees"),
    // which is matched first.
    void setReplyOverride(const std::string& command, const std::string& rawBytes);
    void clearReplyOverride(const std::string& command);
    // Raw bytes of the greeting; nullopt sends none (the connection then
    // idles until the client gives up or the server stops).
    void setReadyLine(std::optional<std::string> rawBytes);
    // Each connection closes after sending this many bytes (0: never).
    void setCloseAfterBytes(std::size_t bytes);
    // End marker written after download streams (0xFFFFFFFF normally).
    void setDownloadSentinel(std::uint32_t value);
    // The next `count` layer streams end with a wrong end marker (over
    // every connection); later ones are sound again.
    void setBrokenLayerStreams(int count);
    // Raw bytes of an upload's final line (default "OK|...\n").
    void setUploadConfirmation(std::optional<std::string> rawBytes);
    // Sends in pieces of `bytes` with a short pause between them, so lines
    // and records are split over many receives (0: whole writes).
    void setChunkedSends(std::size_t bytes, int pauseMs = 1);
    // Before replying to `command`, waits `ms` (bounded; stop() cuts it short).
    void setStallBeforeReply(const std::string& command, int ms);
    // The reply to `command` (its stream and confirmation included) goes out
    // one byte at a time with `pauseMs` after each (0: normally).
    void setTrickledReply(const std::string& command, int pauseMs);
    // Once a connection has sent `afterBytes` bytes, it pauses `ms` once.
    void setStallAfterBytes(std::size_t afterBytes, int ms);
    // The map editor opens another map while connections stay open: with
    // the reply to the `afterCommands`-th command line (counted over every
    // connection since the start), or (the second form) the reply to the
    // first `command` (for an upload: its confirmation), the server serves
    // `other` from then on. That reply still tells of the first map, but the
    // switch is made before its last piece goes out, so a client that has
    // the whole reply finds the other map on every connection. One switch;
    // a later call replaces a switch not yet made.
    void setMapSwitchAfterCommands(const FakeWorld& other, std::size_t afterCommands);
    void setMapSwitchAfterReply(const FakeWorld& other, const std::string& command);
    // The number of command lines received when the map switched; nullopt
    // before the switch.
    std::optional<std::size_t> mapSwitchedAt() const;

    // ---- records
    std::vector<std::string> commands() const;
    std::vector<HeightUpload> heightUploads() const;
    std::vector<LayerUpload> layerUploads() const;
    std::vector<TerrainUpload> terrainUploads() const;
    int connectionsAccepted() const { return accepted_.load(); }
    // Waits (bounded) until `count` command lines were received.
    bool waitForCommands(std::size_t count, int timeoutMs) const;

    // The default text of a query, built from the current world and layers.
    std::string defaultQueryContent(const std::string& command) const;

private:
    struct Connection;
    void acceptLoop();
    void serve(std::shared_ptr<Connection> conn);
    void serveCommands(Connection& conn);
    bool handleCommand(Connection& conn, const std::string& line);
    bool sendRaw(Connection& conn, const void* data, std::size_t size);
    bool sendText(Connection& conn, const std::string& text);
    bool sleepBounded(int ms);
    std::shared_ptr<const std::vector<std::uint8_t>> scanStream();

    bool serveScan(Connection& conn);
    bool serveLayer(Connection& conn, const std::string& name);
    bool receiveHeightUpload(Connection& conn, const std::vector<std::string>& fields);
    bool receiveLayerUpload(Connection& conn, const std::vector<std::string>& fields);
    bool receiveTerrainUpload(Connection& conn, const std::vector<std::string>& fields);
    // The byte-tile stream shared by layer and terrain-map uploads: after the
    // go-ahead, `count` records of (x, y, n x n column-major bytes), the end
    // marker, then the confirmation. `Upload` is LayerUpload or TerrainUpload.
    template <class Upload>
    bool receiveByteTiles(Connection& conn, std::vector<Upload>& uploads, std::size_t index, std::size_t n,
                          int count, const char* ready, const char* confirmation);
    bool sendConfirmation(Connection& conn, const char* text);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    FakeWorld world_;
    std::map<std::string, FakeLayer> layers_;
    std::vector<std::string> layerOrder_;
    std::map<std::string, std::string> queryContent_;
    std::map<std::string, std::string> overrides_;
    std::map<std::string, int> stallBefore_;
    std::map<std::string, int> trickle_;
    std::optional<std::string> readyLine_;
    std::optional<std::string> uploadConfirmation_;
    std::size_t closeAfterBytes_ = 0;
    std::uint32_t sentinel_ = 0xFFFFFFFFu;
    int brokenLayerStreams_ = 0;
    std::size_t chunkBytes_ = 0;
    int chunkPauseMs_ = 1;
    std::size_t stallAfterBytes_ = 0;
    int stallAfterMs_ = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> scanCache_;
    struct MapSwitch {
        FakeWorld to;
        std::size_t afterCommands = 0;  // 0: by command word
        std::string afterCommand;
    };
    std::optional<MapSwitch> mapSwitch_;
    std::optional<std::size_t> switchedAt_;
    // Sends the last piece of a reply, making first the map switch due with
    // the command being answered.
    bool sendReplyEnd(Connection& conn, const std::string& text);
    void switchMap();

    std::vector<std::string> commands_;
    std::vector<HeightUpload> heightUploads_;
    std::vector<LayerUpload> layerUploads_;
    std::vector<TerrainUpload> terrainUploads_;

    std::int64_t listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    bool libraryStarted_ = false;  // start() started the socket library
    std::atomic<int> accepted_{0};
    std::thread acceptThread_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::thread> connThreads_;
};

// Big-endian helpers of the test side, for hand-built wire bytes.
std::string beU32(std::uint32_t v);
std::string beF32(float f);

}  // namespace orvane::test
