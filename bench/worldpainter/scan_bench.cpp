// Map scan throughput from the fake server over loopback, next to a plain
// loopback copy of the same number of bytes (one TCP connection, 256 KiB
// receives), so the scan's share of the loopback limit shows as the ratio of
// the two bytes_per_second figures.
#include <benchmark/benchmark.h>

#include <algorithm>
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
    for (auto _ : state) {
        if (!client.scanMapData(w, h, n, frost, consume)) {
            state.SkipWithError("scan failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * scanStreamBytes(side));
    state.counters["tiles"] = double(world.tileCount());
    client.disconnect();
    server.stop();
}

// The same byte count through one loopback TCP connection, no protocol work.
void BM_LoopbackCopy(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const std::size_t total = static_cast<std::size_t>(scanStreamBytes(side));
    net::SocketHandle listener = net::listenTcp("127.0.0.1", 0, 1);
    net::SocketHandle rx = net::createTcpSocket();
    net::setStreamOptions(rx, true, 65536, 65536);
    net::SocketHandle tx = net::kInvalidSocket;
    std::thread acceptor([&] { tx = net::acceptConnection(listener, 5000); });
    const bool connected = net::connectTcp(rx, "127.0.0.1", net::localPort(listener), 5000);
    acceptor.join();
    if (!connected || tx == net::kInvalidSocket) {
        state.SkipWithError("loopback connection failed");
        return;
    }
    std::vector<unsigned char> payload(1 << 20, 0x5A);
    std::vector<unsigned char> buffer(WorldPainterClient::kRecvBufferSize);
    for (auto _ : state) {
        std::thread sender([&] {
            std::size_t left = total;
            while (left > 0) {
                const std::size_t k = std::min(left, payload.size());
                if (!net::sendAll(tx, payload.data(), k, 10000)) return;
                left -= k;
            }
        });
        std::size_t got = 0;
        while (got < total) {
            net::IoResult r = net::receiveSome(rx, buffer.data(), buffer.size(), 10000);
            if (r.status != net::IoStatus::Ok) break;
            got += r.bytes;
        }
        sender.join();
        if (got < total) {
            state.SkipWithError("loopback copy broke off");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total));
    net::closeSocket(tx);
    net::closeSocket(rx);
    net::closeSocket(listener);
}

}  // namespace

BENCHMARK(BM_MapScan)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoopbackCopy)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
