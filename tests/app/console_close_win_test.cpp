// Closing the console while the main thread waits: Windows ends the process
// a few seconds after the console handler has run, whatever the main thread
// is doing, so the handler writes the settings itself. In a binary of its
// own: the console event leaves the process marked as quitting.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "app/application.h"
#include "fake_wp_server.h"
#include "platform/file_dialog.h"
#include "platform/signals.h"
#include "support/ports.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using nlohmann::json;

constexpr const char* kStored = R"({"foreign": {"k": [1, 2]}, "cameraSpeed": 77.0, "fpsLimit": 30})";

// While the main thread waits, a thread of the console delivers the close
// event; what settings.json holds once the handler returns is all a killed
// process leaves.
struct ConsoleClose {
    std::string leftBehind;
    bool handled = false;
    void deliver() {
        std::thread console([this] {
            handled = platform::handleConsoleEvent(CTRL_CLOSE_EVENT, 200);
            leftBehind = test::readFile("settings.json");
        });
        console.join();
    }
};

TEST(ConsoleClose, DuringAWaitOfTheMainThreadTheSettingsAreWritten) {
    struct Case {
        const char* wait;
        bool silentServer;  // the wait is the app's own, on a server that never speaks
    };
    for (const Case c : {Case{"file dialog", false}, Case{"server", true}}) {
        SCOPED_TRACE(c.wait);
        test::writeFile("settings.json", kStored);
        test::FakeWpServer silent;
        silent.setReadyLine(std::nullopt);
        ASSERT_TRUE(silent.start());
        ConsoleClose close;
        const std::size_t logMark = test::readFile("orvane.log").size();
        {
            Application app;
            app.setServer("127.0.0.1", c.silentServer ? silent.port() : test::closedPort());
            app.setLinkTimeouts(1000, 1000);
            ASSERT_TRUE(app.init());
            // Chosen in the session, written only at shutdown.
            app.ui().setWindowVisibility(false, true, false, true);
            if (c.silentServer) {
                // The first frame connects and waits for the ready line; the
                // console closes during that wait.
                std::atomic<bool> done{false};
                std::thread console([&] {
                    while (silent.connectionsAccepted() == 0 && !done.load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    close.deliver();
                });
                app.frame();
                done = true;
                console.join();
            } else {
                app.frame();  // the standalone start
                ASSERT_EQ(app.state(), AppState::Ready);
                // A modal dialog on the main thread, as the panel's "Browse" opens it.
                filedialog::setHandler([&](const filedialog::Request&, std::string&) {
                    close.deliver();
                    return filedialog::Result::Cancel;
                });
                char* path = nullptr;
                filedialog::openDialog(&path, {"PNG Images", "png"});
                filedialog::setHandler({});
            }
            EXPECT_TRUE(close.handled);
        }
        silent.stop();
        const json s = json::parse(close.leftBehind, nullptr, false);
        ASSERT_TRUE(s.is_object()) << close.leftBehind;
        EXPECT_EQ(s["foreign"], json::parse(R"({"k": [1, 2]})")) << s.dump();
        EXPECT_EQ(s["fpsLimit"], 30) << s.dump();
        EXPECT_TRUE(s["cameraSpeed"].is_number()) << s.dump();
        EXPECT_EQ(s["windowState"], json::parse(R"({"showCamera": false, "showFog": true, "showLight": true,
                                                    "showSettings": false})"))
            << s.dump();
        EXPECT_TRUE(s["exportHeightmap"].is_boolean()) << s.dump();
        const std::string log = test::readFile("orvane.log").substr(logMark);
        EXPECT_NE(log.find("] [INFO ] Application: console closed: settings written"), std::string::npos) << log;
    }
    std::remove("settings.json");
}

}  // namespace
}  // namespace orvane
