// The copy of the shutdown keys a console handler writes from, and the one
// writer at a time that lets it write beside the main thread.
#include "app/core/shutdown_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "../graph/log_lines.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using nlohmann::json;

// Only what was published is written, with the file's other keys kept, and
// nothing before the first publish or after a clear.
TEST(ShutdownKeysCopy, WritesTheLastPublishedKeysOnly) {
    test::TempDir dir("orvane-keys");
    const std::string path = test::utf8Text(dir / "settings.json");
    const std::string stored = R"({"foreign": {"k": [1, 2]}, "cameraSpeed": 5.0, "fpsLimit": 30})";
    test::writeFile(path, stored);
    test::LogLines log;
    ShutdownKeysCopy copy;
    EXPECT_FALSE(copy.write(path, "console closed"));
    EXPECT_EQ(test::readFile(path), stored);

    ShutdownKeys first;
    first.cameraSpeed = 12.5f;
    copy.publish(first);
    ShutdownKeys last;
    last.windows.showFog = true;
    last.exportFrost = false;
    copy.publish(last);  // no camera speed: the stored one stays
    ASSERT_TRUE(copy.write(path, "console closed"));
    const json doc = json::parse(test::readFile(path));
    EXPECT_EQ(doc["foreign"], json::parse(R"({"k": [1, 2]})"));
    EXPECT_EQ(doc["fpsLimit"], 30);
    EXPECT_EQ(doc["cameraSpeed"], 5.0);
    EXPECT_EQ(doc["windowState"]["showFog"], true);
    EXPECT_EQ(doc["exportFrost"], false);
    EXPECT_EQ(doc["exportHeightmap"], true);
    EXPECT_EQ(log.count("[INFO ] Application: console closed: settings written"), 1);

    copy.clear();
    test::writeFile(path, stored);
    EXPECT_FALSE(copy.write(path, "console closed"));
    EXPECT_EQ(test::readFile(path), stored);
}

// A console handler's write beside the main thread's writers: each
// read-modify-write sees the one before it, so no thread's keys are lost.
TEST(ShutdownKeysCopy, WritersOnTwoThreadsNeverLoseEachOthersKeys) {
    test::TempDir dir("orvane-keys");
    const std::string path = test::utf8Text(dir / "settings.json");
    test::writeFile(path, "{}");
    constexpr int kRounds = 100;
    auto counting = [&path](const char* key) {
        for (int i = 0; i < kRounds; ++i)
            settings::writeKeys(path, [key](json& doc) { doc[key] = doc.value(key, 0) + 1; });
    };
    ShutdownKeysCopy copy;
    ShutdownKeys keys;
    keys.cameraSpeed = 3.0f;
    copy.publish(keys);
    std::thread handler([&] {
        for (int i = 0; i < kRounds; ++i) copy.write(path);
        counting("handlerCount");
    });
    counting("mainCount");
    handler.join();
    const json doc = json::parse(test::readFile(path));
    EXPECT_EQ(doc["mainCount"], kRounds);
    EXPECT_EQ(doc["handlerCount"], kRounds);
    EXPECT_EQ(doc["cameraSpeed"], 3.0);
}

}  // namespace
}  // namespace orvane
