// Serves a generated world on 127.0.0.1 until SIGINT or SIGTERM, so the tool
// can be tried connected to a map without WorldPainter:
//   orvane_fake_wp_server [--port 9876] [--tiles 8 8] [--origin -4 -4] [--tile-size 128]
//                         [--no-greeting] [--stall COMMAND MS] [--trickle COMMAND MS]
//                         [--reply COMMAND TEXT] [--switch-map WHEN TILES_X TILES_Y ORIGIN_X ORIGIN_Y]
//                         [--no-frost] [--layer NAME MAX]
//                         [--broken-layer-streams N]
// The map's terrain and frost are painted; --no-frost serves a map without
// frost (the scan's header says so, its frost bits stay, and it lists no
// "Frost" layer), --layer adds a generated layer of values 0 .. MAX;
// --broken-layer-streams ends the first N layer streams with a wrong end
// marker. The
// fault options make it misbehave the way a hung or broken server does;
// --switch-map opens another map (of the same tile size) while the
// connections stay open, with the reply to the WHEN-th command line or,
// when WHEN is a command word, to the first such command: that reply still
// tells of the first map, every command after it meets the other. At the
// stop it prints what was uploaded, which uploads went into the switched
// map, and how many of its cells differ from the map's own.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <algorithm>

#include "fake_wp_server.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

bool intArg(int argc, char** argv, int& i, int& out) {
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    long v = std::strtol(argv[++i], &end, 10);
    if (*end != '\0' || v < -1000000 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
}

// Cell by cell, what each byte upload changed: the terrain map against the
// map's painting, "Frost" against its frost, a generated layer against its
// values (a cell of 255 is no data and counts as unchanged).
void printCellDifferences(const orvane::test::FakeWpServer& server, const orvane::test::FakeWorld& world,
                          const std::vector<std::pair<std::string, int>>& layers) {
    using orvane::test::FakeByteTile;
    using orvane::test::FakeWorld;
    const int n = world.tileSize;
    auto count = [&](const std::vector<FakeByteTile>& tiles, auto own, const char* what) {
        long cells = 0, differ = 0, set = 0;
        int lo = 256, hi = -1;
        for (const FakeByteTile& t : tiles)
            for (std::size_t k = 0; k < t.cells.size(); ++k) {
                const std::uint8_t v = t.cells[k];
                ++cells;
                if (v == 255) continue;
                const std::int64_t x = std::int64_t(t.x) * n + static_cast<std::int64_t>(k % n);
                const std::int64_t y = std::int64_t(t.y) * n + static_cast<std::int64_t>(k / n);
                differ += v != own(x, y);
                set += v != 0;
                lo = std::min<int>(lo, v);
                hi = std::max<int>(hi, v);
            }
        std::printf("  %s: %ld cells, values %d..%d, %ld not 0, %ld differ from the map's\n", what, cells, lo, hi,
                    set, differ);
    };
    for (const auto& u : server.terrainUploads())
        count(u.tiles, [](std::int64_t x, std::int64_t y) { return FakeWorld::terrainAt(x, y); }, "terrain map");
    for (const auto& u : server.layerUploads()) {
        const std::string what = "layer '" + u.name + "' (maxValue " + std::to_string(u.maxValue) + ")";
        if (u.name == "Frost" && world.frostField) {
            count(u.tiles, [](std::int64_t x, std::int64_t y) { return FakeWorld::frostAt(x, y) ? 1 : 0; },
                  what.c_str());
            continue;
        }
        int maxValue = -1;
        for (const auto& [name, max] : layers)
            if (name == u.name) maxValue = max;
        if (maxValue < 0) {
            std::printf("  %s: no such layer in the map\n", what.c_str());
            continue;
        }
        count(u.tiles, [maxValue](std::int64_t x, std::int64_t y) { return FakeWorld::layerAt(x, y, maxValue); },
              what.c_str());
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: orvane_fake_wp_server [--port N] [--tiles X Y] [--origin TX TY] [--tile-size N]\n"
                 "                             [--no-greeting] [--stall COMMAND MS] [--trickle COMMAND MS]\n"
                 "                             [--reply COMMAND TEXT] [--no-frost] [--layer NAME MAX]\n"
                 "                             [--switch-map WHEN TILES_X TILES_Y ORIGIN_X ORIGIN_Y]\n"
                 "                             [--broken-layer-streams N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 9876;
    std::vector<std::pair<std::string, int>> extraLayers;
    orvane::test::FakeWpServer server;
    orvane::test::FakeWorld world;
    world.tileSize = 128;
    world.tilesX = world.tilesY = 8;
    world.tileX0 = world.tileY0 = -4;
    std::optional<orvane::test::FakeWorld> switchWorld;
    std::size_t switchAfter = 0;
    std::string switchCommand;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        bool ok = true;
        if (a == "--port") ok = intArg(argc, argv, i, port) && port >= 0 && port <= 65535;
        else if (a == "--tiles") ok = intArg(argc, argv, i, world.tilesX) && intArg(argc, argv, i, world.tilesY) &&
                                      world.tilesX > 0 && world.tilesY > 0;
        else if (a == "--origin") ok = intArg(argc, argv, i, world.tileX0) && intArg(argc, argv, i, world.tileY0);
        else if (a == "--tile-size") ok = intArg(argc, argv, i, world.tileSize) && world.tileSize > 0 &&
                                          world.tileSize <= 4096 && (world.tileSize * world.tileSize) % 8 == 0;
        else if (a == "--no-greeting") server.setReadyLine(std::nullopt);
        else if ((a == "--stall" || a == "--trickle") && i + 2 < argc) {
            const std::string command = argv[++i];
            int ms = 0;
            ok = intArg(argc, argv, i, ms) && ms >= 0;
            if (ok && a == "--stall") server.setStallBeforeReply(command, ms);
            else if (ok) server.setTrickledReply(command, ms);
        } else if (a == "--reply" && i + 2 < argc) {
            const std::string command = argv[++i];
            server.setReplyOverride(command, std::string(argv[++i]) + "\n");
        } else if (a == "--switch-map" && i + 5 < argc) {
            const std::string when = argv[++i];
            switchWorld.emplace();
            ok = intArg(argc, argv, i, switchWorld->tilesX) && intArg(argc, argv, i, switchWorld->tilesY) &&
                 intArg(argc, argv, i, switchWorld->tileX0) && intArg(argc, argv, i, switchWorld->tileY0) &&
                 switchWorld->tilesX > 0 && switchWorld->tilesY > 0 && !when.empty();
            char* end = nullptr;
            const long n = std::strtol(when.c_str(), &end, 10);
            if (*end == '\0') {
                switchAfter = static_cast<std::size_t>(n);
                ok = ok && n > 0;
            } else {
                switchCommand = when;
            }
        } else if (a == "--no-frost") {
            // A map without frost: the scan's header carries no frost field.
            world.frostField = std::nullopt;
        } else if (a == "--layer" && i + 2 < argc) {
            const std::string name = argv[++i];
            int maxValue = 0;
            ok = intArg(argc, argv, i, maxValue) && maxValue >= 1 && maxValue <= 255 && !name.empty();
            if (ok) extraLayers.emplace_back(name, maxValue);
        } else if (a == "--broken-layer-streams") {
            int count = 0;
            ok = intArg(argc, argv, i, count) && count >= 0;
            if (ok) server.setBrokenLayerStreams(count);
        } else ok = false;
        if (!ok) return usage();
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    server.setWorld(world);
    std::vector<std::pair<std::string, int>> layers;
    if (world.frostField) layers.emplace_back("Frost", 1);
    layers.emplace_back("Annotations", 15);
    layers.emplace_back("Trees", 15);
    layers.insert(layers.end(), extraLayers.begin(), extraLayers.end());
    for (const auto& [name, maxValue] : layers) server.addGeneratedLayer(name, maxValue);
    if (switchWorld) {
        switchWorld->tileSize = world.tileSize;
        if (switchAfter > 0) server.setMapSwitchAfterCommands(*switchWorld, switchAfter);
        else server.setMapSwitchAfterReply(*switchWorld, switchCommand);
    }
    if (!server.start(static_cast<std::uint16_t>(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("Fake WorldPainter server on 127.0.0.1:%u (%dx%d cells, %d tiles of %d)\n", server.port(),
                world.width(), world.height(), world.tileCount(), world.tileSize);
    std::fflush(stdout);
    while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.stop();
    if (const auto at = server.mapSwitchedAt())
        std::printf("map switched to %dx%d after %zu commands\n", switchWorld->width(), switchWorld->height(), *at);
    auto into = [](bool switched) { return switched ? " into the switched map" : ""; };
    for (const auto& u : server.heightUploads())
        std::printf("uploaded heightmap: %dx%d, %d tiles%s%s\n", u.width, u.height, u.tileCount,
                    u.complete ? "" : " (incomplete)", into(u.afterMapSwitch));
    for (const auto& u : server.terrainUploads())
        std::printf("uploaded terrain map: %d tiles%s%s\n", u.tileCount, u.complete ? "" : " (incomplete)",
                    into(u.afterMapSwitch));
    for (const auto& u : server.layerUploads())
        std::printf("uploaded layer '%s': %d tiles%s%s\n", u.name.c_str(), u.tileCount,
                    u.complete ? "" : " (incomplete)", into(u.afterMapSwitch));
    printCellDifferences(server, world, layers);
    std::printf("stopped\n");
    return 0;
}
