#pragma once
// Shared pieces of the WorldPainter link tests: a view of the log written
// since a mark, and a fake server with a connected client.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/core/logger.h"
#include "fake_wp_server.h"
#include "worldpainter/worldpainter_client.h"

namespace orvane::test {

// The tool's log in the test's working directory, read from a mark on.
class LogView {
public:
    LogView() {
        Logger::instance().init(".");
        Logger::instance().setMinLevel(LogLevel::Debug);
        mark_ = size();
    }
    std::string text() const {
        std::ifstream in("orvane.log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string all = ss.str();
        return all.size() > mark_ ? all.substr(mark_) : std::string();
    }
    bool has(const std::string& needle) const { return text().find(needle) != std::string::npos; }
    std::size_t count(const std::string& needle) const {
        const std::string t = text();
        std::size_t n = 0;
        for (std::size_t p = t.find(needle); p != std::string::npos; p = t.find(needle, p + 1)) ++n;
        return n;
    }

private:
    static std::size_t size() {
        std::error_code ec;
        auto s = std::filesystem::file_size("orvane.log", ec);
        return ec ? 0 : static_cast<std::size_t>(s);
    }
    std::size_t mark_ = 0;
};

// A running fake server with a small world and a client with short
// time-outs; connect() is left to the test when it needs a fault first.
class WpFixture : public ::testing::Test {
protected:
    void SetUp() override {
        FakeWorld w;
        w.tileSize = 8;
        w.tileX0 = -2;
        w.tileY0 = -1;
        w.tilesX = 3;
        w.tilesY = 2;
        server.setWorld(w);
        ASSERT_TRUE(server.start(0));
        client.setTimeouts(2000, 2000);
    }
    void TearDown() override {
        client.close();
        server.stop();
    }
    bool connect() { return client.connect("127.0.0.1", server.port()); }

    FakeWpServer server;
    WorldPainterClient client;
    LogView log;
};

}  // namespace orvane::test
