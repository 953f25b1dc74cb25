/*
 * Runs one map download on a background thread and hands the results to the thread that polls the
 * accessors. start() launches run(), which wraps runSteps(): connect, dimension info, script info,
 * terrain types, custom terrain text, then the tile scan. Between these steps the cancel flag is
 * tested, so a cancel ends the sequence early. During the scan onTileReceived() moves tiles into
 * queue_, and takeTiles() empties it from the other side. Errors end in fail(); success is
 * published last, as state Complete, when the other results are already in place.
 */
#include "worldpainter/async_tcp_loader.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "app/core/logger.h"
#include "platform/signals.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nanosBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count();
}

}  // namespace

AsyncTCPLoader::AsyncTCPLoader() = default;

AsyncTCPLoader::~AsyncTCPLoader() {
    cancel();
    // The join has to happen in the body, while client_, mutex_ and the queue still exist for the
    // running thread. A loader that was never started, or whose thread could not be created, has
    // nothing to join.
    if (thread_.joinable()) thread_.join();
}

void AsyncTCPLoader::start(const std::string& host, int port) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set before the thread exists, so a poll right after start() no longer reads NotStarted,
        // and a quick failure in the thread cannot be overwritten by this value.
        state_ = Connecting;
        status_ = "Connecting...";
    }
    // The flag and the client's sticky interrupt are both reset before the launch; resetting them
    // afterwards could erase a cancel meant for this download. A cancel() made before start() is
    // forgotten here.
    cancel_.exchange(false);
    client_.clearInterrupt();
    try {
        thread_ = std::thread(&AsyncTCPLoader::run, this, host, port);
    } catch (const std::system_error& e) {
        logError(std::string("AsyncTCPLoader: cannot start the download thread: ") + e.what());
        fail("Failed to start download thread");
    }
}

void AsyncTCPLoader::cancel() {
    // The flag goes up before the interrupt: a thread woken from a blocked call must find it set,
    // or runSteps() would report a server failure instead of a cancel.
    cancel_.exchange(true);
    // A receive or send blocked in the loader's client returns at once, so
    // the join in the destructor never waits for the server; the interrupt
    // is sticky, so a cancel before the thread has its socket stops the
    // connect as well.
    client_.interrupt();
}

int AsyncTCPLoader::getState() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

std::string AsyncTCPLoader::getStatus() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

std::string AsyncTCPLoader::getError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

bool AsyncTCPLoader::hasTiles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !queue_.empty();
}

std::vector<TileData> AsyncTCPLoader::takeTiles() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TileData> out = std::move(queue_);
    // A moved-from vector is valid but its content is unspecified, so the clear guarantees that no
    // tile is handed out twice.
    queue_.clear();
    return out;
}

int AsyncTCPLoader::getCurrentTile() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentTile_;
}

int AsyncTCPLoader::getTotalTiles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return totalTiles_;
}

DimensionInfo AsyncTCPLoader::dimension() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dimension_;
}

ScriptInfo AsyncTCPLoader::scriptInfo() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return scriptInfo_;
}

int AsyncTCPLoader::width() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return width_;
}

int AsyncTCPLoader::height() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return height_;
}

int AsyncTCPLoader::tileSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tileSize_;
}

bool AsyncTCPLoader::hasFrost() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hasFrost_;
}

// State and text change under one lock, so a poller that has seen Failed then finds the matching
// error text. The mutex is not recursive: callers must not hold it.
void AsyncTCPLoader::fail(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = Failed;
    error_ = text;
    status_ = text;
}

void AsyncTCPLoader::setStep(int state, const char* status) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative state changes the text alone; the custom terrain step passes -1 to stay in
    // GettingTerrains.
    if (state >= 0) state_ = state;
    status_ = status;
}

// Leaves state_ and status_ as they were, so a cancel noticed here ends the thread with the last
// step still showing. A cancel during the scan is reported through fail() instead.
bool AsyncTCPLoader::stopIfCancelled() {
    if (!cancel_.load()) return false;
    client_.close();
    return true;
}

void AsyncTCPLoader::run(std::string host, int port) {
    // Quit signals belong to the main thread, which closes the window.
    platform::blockQuitSignalsInThisThread();
    try {
        runSteps(host, port);
    } catch (const std::exception& e) {
        // Nothing may leave the thread: a throw here would end the process.
        logError(std::string("AsyncTCPLoader: download stopped by an error: ") + e.what());
        fail("Failed to download OV data");
    } catch (...) {
        logError("AsyncTCPLoader: download stopped by an unknown error");
        fail("Failed to download OV data");
    }
}

void AsyncTCPLoader::runSteps(const std::string& host, int port) {
    setStep(Connecting, "Connecting to WorldPainter...");
    if (stopIfCancelled()) return;
    // The range is tested before the cast to 16 bits, which would otherwise turn port 65536 into
    // 0.
    if (port < 0 || port > 65535 || !client_.connect(host, static_cast<std::uint16_t>(port))) {
        // A cancel wakes the connect as a failure; it is no failure of the server.
        if (stopIfCancelled()) return;
        fail("Failed to connect to WorldPainter");
        return;
    }
    if (stopIfCancelled()) return;

    setStep(GettingDimension, "Getting dimension info...");
    // Filled in a local without the mutex, so the accessors do not block while the server answers;
    // the lock is taken just for the copy below.
    DimensionInfo dim{};
    if (!client_.getDimensionInfo(dim)) {
        if (stopIfCancelled()) return;
        fail("Failed to get dimension info");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dimension_ = dim;
    }
    if (stopIfCancelled()) return;

    setStep(GettingScriptInfo, "Getting script info...");
    ScriptInfo script{};
    if (!client_.getScriptInfo(script)) {
        if (stopIfCancelled()) return;
        fail("Failed to get script info");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        scriptInfo_ = script;
    }
    if (stopIfCancelled()) return;

    setStep(GettingTerrains, "Getting terrain types...");
    if (!client_.getTerrains(terrainTypes_)) {
        if (stopIfCancelled()) return;
        fail("Failed to get terrain types");
        return;
    }
    if (stopIfCancelled()) return;

    setStep(-1, "Getting custom terrain definitions...");
    if (!client_.getCustomTerrainDefs(customTerrainDefs_)) {
        if (stopIfCancelled()) return;
        logInfo("Could not fetch custom terrain defs (non-fatal)");
        // Whatever the failed call left behind is discarded; parsing the empty text yields no
        // definitions, and the download goes on.
        customTerrainDefs_.clear();
    }
    if (stopIfCancelled()) return;

    setStep(Scanning, "Scanning map data...");
    int width = 0, height = 0, tileSize = 0;
    bool hasFrost = false;
    // The sizes are captured by reference and read again at each tile, so the consumer passes on
    // what the scan has stored in them by then.
    const bool ok = client_.scanMapData(width, height, tileSize, hasFrost, [&](TileData&& t, int i, int n) {
        return onTileReceived(std::move(t), i, n, width, height, tileSize);
    });
    // Tested before ok, because a cancel makes onTileReceived() return false and the stopped scan
    // must not be reported as a download error.
    if (cancel_.load()) {
        client_.close();
        fail("Download cancelled");
        return;
    }
    if (!ok) {
        fail("Failed to download OV data");
        return;
    }
    // Releasing this lock after Complete is set also makes the unlocked writes to terrainTypes_
    // and customTerrainDefs_ visible to a thread that reads Complete through getState(). The lock
    // lasts to the end of the function, which also covers the read of currentTile_ for the log
    // line.
    std::lock_guard<std::mutex> lock(mutex_);
    // A scan of no tiles never reached the consumer: its size still counts.
    width_ = width;
    height_ = height;
    tileSize_ = tileSize;
    hasFrost_ = hasFrost;
    state_ = Complete;
    status_ = "Download complete";
    logInfo("AsyncTCPLoader: download complete \xE2\x80\x94 " + std::to_string(currentTile_) + " tiles, " +
            std::to_string(width) + "x" + std::to_string(height));
}

bool AsyncTCPLoader::onTileReceived(TileData&& tile, int index, int count, int width, int height, int tileSize) {
    if (cancel_.load()) return false;
    const auto t0 = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    // Splits the time spent waiting for the mutex from the time spent queuing, so the client can
    // count the two separately.
    const auto t1 = Clock::now();
    client_.addLockWaitNs(nanosBetween(t0, t1));
    width_ = width;
    height_ = height;
    tileSize_ = tileSize;
    totalTiles_ = count;
    currentTile_ = index + 1;
    queue_.push_back(std::move(tile));
    // The text is rebuilt for the first tile, every 16th and the last: a scan of 40 tiles updates
    // it at 1, 16, 32 and 40. The counters above change with each tile.
    if (index == 0 || (index + 1) % 16 == 0 || index + 1 == count)
        status_ = "Scanning map data... (" + std::to_string(index + 1) + "/" + std::to_string(count) + " tiles)";
    client_.addWorkNs(nanosBetween(t1, Clock::now()));
    return true;
}

}  // namespace orvane
