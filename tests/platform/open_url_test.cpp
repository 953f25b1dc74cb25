// Opening the support page: the address reaches the system's opener as one
// argument, never through a shell; a handler stands in for the system.
#include "platform/open_url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace orvane {
namespace {

TEST(OpenUrl, HandlerStandsInForTheSystem) {
    std::string seen;
    platform::setUrlHandler([&](const std::string& url) {
        seen = url;
        return true;
    });
    EXPECT_TRUE(platform::openUrl("https://orvane.example/support"));
    EXPECT_EQ(seen, "https://orvane.example/support");
    platform::setUrlHandler([](const std::string&) { return false; });
    EXPECT_FALSE(platform::openUrl("https://orvane.example/support"));
    platform::setUrlHandler(nullptr);
}

#ifndef _WIN32
// A fake xdg-open in the test's own folder, the only one on PATH, writes
// down its arguments; no browser is started.
TEST(OpenUrl, XdgOpenGetsTheAddressAsItsOneArgumentWithoutAShell) {
    test::TempDir dir("orvane-url");
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::filesystem::path opener = dir / "xdg-open";
    test::writeFile(opener, "#!/bin/sh\nPATH=/usr/bin:/bin\nd=${0%/*}\nprintf '%s\\n' \"$#\" \"$1\" > \"$d/args.tmp\"\n"
                            "mv \"$d/args.tmp\" \"$d/args.txt\"\n");
    ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
    const std::string url = "https://orvane.example/a b;touch " + (dir / "ran").string() + ";'$(id)";
    ::setenv("PATH", dir.path().c_str(), 1);
    const bool handed = platform::openUrl(url);
    ::setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(handed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(dir / "args.txt") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::readFile(dir / "args.txt"), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "ran")) << "the address was run as a command";

    // No opener at all: reported, nothing run.
    const test::TempDir empty("orvane-url-none");
    ::setenv("PATH", empty.path().c_str(), 1);
    const bool none = platform::openUrl("https://orvane.example/");
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_FALSE(none);
}
#endif

}  // namespace
}  // namespace orvane
