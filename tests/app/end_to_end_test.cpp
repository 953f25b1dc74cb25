// The built tool, end to end: start, quit by signal (by a window close on
// Windows), settings written.
#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>

#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto kStartTimeout = 60s;

// Starts the tool over a settings file of its own and a foreign key, waits
// for the standalone start and its first graph run, has `quit` ask it to end
// and checks the orderly shutdown and the settings it wrote.
template <typename Quit>
void runAndQuit(Quit quit) {
    test::TempDir dir("orvane-e2e");
    test::writeFile(dir / "settings.json",
                    R"({"foreign": {"k": [1, 2]}, "cameraSpeed": 321.0, "vsyncEnabled": false,
                        "fpsLimit": 30, "windowState": {"showFog": true}})");
    test::ToolProcess tool;
    ASSERT_TRUE(tool.start(test::toolBinary(), dir.path()));
    // Standalone start and its first graph run happen in the first update.
    ASSERT_TRUE(tool.waitForLog("executeDagPartial complete:", kStartTimeout)) << tool.log();
    quit(tool);
    test::ProcessResult r = tool.wait(30s);
    ASSERT_TRUE(r.exited) << "signal " << r.termSignal << "\n" << tool.log();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;

    const std::string log = tool.log();
    for (const char* line : {"] [INFO ] === System Information ===", "] [INFO ] OS: ", "] [INFO ] Arch: ",
                             "] [INFO ] === OpenGL / GPU Information ===", "] [INFO ] GL Version:   ",
                             "] [INFO ] Application: GPU caps: max_ssbo=",
                             "] [INFO ] WorldPainter not available, entering standalone mode",
                             "] [INFO ] executeDagPartial complete: target=Input"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // Shutdown released everything without a refused GL call.
    EXPECT_EQ(log.find("GL debug [HIGH]"), std::string::npos) << log;

    json s = json::parse(test::readFile(dir / "settings.json"));
    EXPECT_EQ(s["foreign"], json::parse("{\"k\": [1, 2]}"));
    EXPECT_EQ(s["fpsLimit"], 30);
    EXPECT_TRUE(s["exportHeightmap"].is_boolean());
    EXPECT_TRUE(s["exportTextures"].is_boolean());
    EXPECT_TRUE(s["exportFrost"].is_boolean());
    EXPECT_TRUE(s["cameraSpeed"].is_number());
    EXPECT_EQ(s["windowState"]["showFog"], true);
    EXPECT_EQ(s["windowState"].size(), 4u);
}

#ifdef _WIN32
TEST(EndToEnd, WindowCloseShutsDownInOrderAndWritesSettings) {
    ASSERT_FALSE(test::toolBinary().empty());
    runAndQuit([](test::ToolProcess& tool) { tool.requestClose(); });
}
#else
TEST(EndToEnd, QuitSignalShutsDownInOrderAndWritesSettings) {
    ASSERT_FALSE(test::toolBinary().empty());
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        runAndQuit([sig](test::ToolProcess& tool) { tool.sendSignal(sig); });
    }
}

TEST(EndToEnd, WithoutSettingsQuitCreatesTheShutdownKeysOnly) {
    test::TempDir dir("orvane-e2e");
    test::ToolProcess tool;
    ASSERT_TRUE(tool.start(test::toolBinary(), dir.path()));
    ASSERT_TRUE(tool.waitForLog("Application: main loop started", kStartTimeout)) << tool.log();
    tool.sendSignal(SIGTERM);
    test::ProcessResult r = tool.wait(30s);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    json s = json::parse(test::readFile(dir / "settings.json"));
    std::vector<std::string> keys;
    for (auto& [k, v] : s.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"cameraSpeed", "exportFrost", "exportHeightmap",
                                              "exportTextures", "windowState"}));
}
#endif

// A settings value of the wrong type ends start-up through the entry point;
// the shutdown that follows must not overwrite the user's stored values.
TEST(EndToEnd, BadSettingsValueFailsStartupAndKeepsTheFile) {
    test::TempDir dir("orvane-e2e");
    const std::string original = R"({"vsyncEnabled": 1, "cameraSpeed": 77.0, "exportFrost": false})";
    test::writeFile(dir / "settings.json", original);
    test::ToolProcess tool;
    ASSERT_TRUE(tool.start(test::toolBinary(), dir.path()));
    test::ProcessResult r = tool.wait(kStartTimeout);
    ASSERT_TRUE(r.exited) << tool.log();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("Fatal exception: "), std::string::npos) << r.stderrText;
    EXPECT_NE(r.stderrText.find("type must be boolean, but is number"), std::string::npos);
    EXPECT_NE(tool.log().find("] [ERROR] Fatal exception: "), std::string::npos) << tool.log();
    EXPECT_EQ(test::readFile(dir / "settings.json"), original);
}

}  // namespace
}  // namespace orvane
