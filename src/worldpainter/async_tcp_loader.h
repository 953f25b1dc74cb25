#pragma once
// Downloads the map from the server inside WorldPainter on a thread of its
// own, over a connection of its own, so the window keeps drawing frames
// while a large map arrives. The main thread polls the state, the status
// text and the tile queue; everything the two threads share is guarded by
// one mutex, except the cancel flag (atomic) and the terrain types and
// custom terrain text, which the thread writes before it publishes state
// Complete and the main thread reads only after it has seen that state.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "worldpainter/worldpainter_client.h"
#include "worldpainter/wp_types.h"

namespace orvane {

class AsyncTCPLoader {
public:
    enum State : int {
        NotStarted = 0,
        Connecting = 1,
        GettingDimension = 2,
        GettingScriptInfo = 3,
        GettingTerrains = 4,  // also the custom terrain definitions
        Scanning = 5,
        Complete = 6,
        Failed = 7,
    };

    AsyncTCPLoader();
    // Cancels, wakes a read blocked on the socket and joins the thread.
    ~AsyncTCPLoader();
    AsyncTCPLoader(const AsyncTCPLoader&) = delete;
    AsyncTCPLoader& operator=(const AsyncTCPLoader&) = delete;

    // Starts the download thread; called once per loader. When no thread can
    // be created the loader ends in state Failed instead of throwing.
    void start(const std::string& host, int port);
    // Asks the thread to stop and wakes it when it waits on the socket.
    void cancel();

    // Main-thread accessors, each holding the mutex for its own read.
    int getState() const;
    std::string getStatus() const;
    std::string getError() const;
    bool hasTiles() const;
    std::vector<TileData> takeTiles();
    int getCurrentTile() const;
    int getTotalTiles() const;

    // Valid once getState() returned Complete.
    DimensionInfo dimension() const;
    ScriptInfo scriptInfo() const;
    int width() const;
    int height() const;
    int tileSize() const;
    // The scan said the map has frost (its header's frost field is set); the
    // frost bits of a scan without it hold no map of the world's.
    bool hasFrost() const;
    const std::vector<TerrainTypeInfo>& terrainTypes() const { return terrainTypes_; }
    const std::string& customTerrainDefs() const { return customTerrainDefs_; }

    // Tests tighten the client's time-outs; call before start().
    void setClientTimeouts(int lineMs, int streamMs) { client_.setTimeouts(lineMs, streamMs); }

    // The tile consumer of the scan: queues the tile under the mutex;
    // returning false (after a cancel) stops the scan.
    bool onTileReceived(TileData&& tile, int index, int count, int width, int height, int tileSize);

private:
    void run(std::string host, int port);
    void runSteps(const std::string& host, int port);
    void fail(const std::string& text);
    void setStep(int state, const char* status);
    // True (and the client closed) when a cancel arrived.
    bool stopIfCancelled();

    WorldPainterClient client_;
    std::thread thread_;
    mutable std::mutex mutex_;
    int state_ = NotStarted;
    std::vector<TileData> queue_;
    int currentTile_ = 0;
    int totalTiles_ = 0;
    std::string status_;
    std::string error_;
    DimensionInfo dimension_{};
    ScriptInfo scriptInfo_{};
    int width_ = 0, height_ = 0, tileSize_ = 0;
    bool hasFrost_ = false;
    std::vector<TerrainTypeInfo> terrainTypes_;
    std::string customTerrainDefs_;
    std::atomic<bool> cancel_{false};
};

}  // namespace orvane
