// Map scan throughput from the fake server over loopback, next to a plain
// loopback copy of the same number of bytes (one TCP connection, 256 KiB
// receives). The scan cases also run that copy between their scans and report
// "vs_loopback": scan throughput / copy throughput measured in the same run
// (from the fastest scan and the fastest copy).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "fake_wp_server.h"
#include "platform/socket.h"
#include "worldpainter/worldpainter_client.h"

namespace {

using orvane::WorldPainterClient;
using orvane::test::FakeWorld;
using orvane::test::FakeWpServer;
namespace net = orvane::net;

constexpr int kTileSize = 128;

// Bytes of one scan stream after the header line: every record and the end marker.
std::int64_t scanStreamBytes(int side) {
    const std::int64_t n = kTileSize, tiles = std::int64_t(side / kTileSize) * (side / kTileSize);
    return tiles * (8 + 5 * n * n + n * n / 8) + 4;
}

// One loopback TCP connection that copies a byte count from a sender thread
// to a receiver, with no protocol work.
class LoopbackCopy {
public:
    LoopbackCopy() {
        listener_ = net::listenTcp("127.0.0.1", 0, 1);
        rx_ = net::createTcpSocket();
        net::setStreamOptions(rx_, true, 65536, 65536);
        std::thread acceptor([&] { tx_ = net::acceptConnection(listener_, 5000); });
        const bool connected = net::connectTcp(rx_, "127.0.0.1", net::localPort(listener_), 5000);
        acceptor.join();
        ok_ = connected && tx_ != net::kInvalidSocket;
    }
    ~LoopbackCopy() {
        net::closeSocket(tx_);
        net::closeSocket(rx_);
        net::closeSocket(listener_);
    }
    bool ok() const { return ok_; }

    // Seconds to move `total` bytes; a negative value when the copy broke off.
    double copy(std::size_t total) {
        const auto start = std::chrono::steady_clock::now();
        std::thread sender([&] {
            std::size_t left = total;
            while (left > 0) {
                const std::size_t k = std::min(left, payload_.size());
                if (!net::sendAll(tx_, payload_.data(), k, 10000)) return;
                left -= k;
            }
        });
        std::size_t got = 0;
        while (got < total) {
            net::IoResult r = net::receiveSome(rx_, buffer_.data(), buffer_.size(), 10000);
            if (r.status != net::IoStatus::Ok) break;
            got += r.bytes;
        }
        sender.join();
        if (got < total) return -1.0;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    net::SocketHandle listener_ = net::kInvalidSocket, rx_ = net::kInvalidSocket, tx_ = net::kInvalidSocket;
    bool ok_ = false;
    std::vector<unsigned char> payload_ = std::vector<unsigned char>(1 << 20, 0x5A);
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(WorldPainterClient::kRecvBufferSize);
};

void BM_MapScan(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    FakeWpServer server;
    FakeWorld world;
    world.tileSize = kTileSize;
    world.tilesX = world.tilesY = side / kTileSize;
    world.tileX0 = world.tileY0 = -(side / kTileSize) / 2;
    server.setWorld(world);
    if (!server.start(0)) {
        state.SkipWithError("fake server did not start");
        return;
    }
    WorldPainterClient client;
    if (!client.connect("127.0.0.1", server.port())) {
        state.SkipWithError("connect failed");
        return;
    }
    LoopbackCopy loopback;
    if (!loopback.ok()) {
        state.SkipWithError("loopback connection failed");
        return;
    }
    std::int64_t cells = 0;
    auto consume = [&](orvane::TileData&& t, int, int) {
        cells += static_cast<std::int64_t>(t.heights.size());
        benchmark::DoNotOptimize(t.heights.data());
        return true;
    };
    int w, h, n;
    bool frost;
    // The first scan lets the server encode and cache its stream.
    if (!client.scanMapData(w, h, n, frost, consume)) {
        state.SkipWithError("warm-up scan failed");
        return;
    }
    const std::size_t bytes = static_cast<std::size_t>(scanStreamBytes(side));
    // Best of each, so a load spike on the shared machine in one of them does
    // not decide the ratio.
    double scanSeconds = 1e30, copySeconds = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!client.scanMapData(w, h, n, frost, consume)) {
            state.SkipWithError("scan failed");
            break;
        }
        scanSeconds = std::min(scanSeconds,
                               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // The copy runs between scans, so both see the same machine load.
        state.PauseTiming();
        const double copied = loopback.copy(bytes);
        state.ResumeTiming();
        if (copied < 0.0) {
            state.SkipWithError("loopback copy broke off");
            break;
        }
        copySeconds = std::min(copySeconds, copied);
    }
    state.SetBytesProcessed(state.iterations() * scanStreamBytes(side));
    state.counters["tiles"] = double(world.tileCount());
    if (state.iterations() > 0) state.counters["vs_loopback"] = copySeconds / scanSeconds;
    client.disconnect();
    server.stop();
}

// The same byte count through one loopback TCP connection, no protocol work.
void BM_LoopbackCopy(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const std::size_t total = static_cast<std::size_t>(scanStreamBytes(side));
    LoopbackCopy loopback;
    if (!loopback.ok()) {
        state.SkipWithError("loopback connection failed");
        return;
    }
    for (auto _ : state) {
        if (loopback.copy(total) < 0.0) {
            state.SkipWithError("loopback copy broke off");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total));
}

}  // namespace

BENCHMARK(BM_MapScan)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoopbackCopy)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
