// Every test binary runs inside its own temporary working directory: the tool
// writes "orvane.log", "settings.json" and "presets" where it runs, and tests
// must neither see nor leave such files in the source or build tree.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <memory>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests re-run the binary; "threadsafe" keeps them away from the
    // threads that GL drivers and servers in the parent may have started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#ifdef _WIN32
    // GLFW loads the XInput library at each glfwInit and frees it at each
    // glfwTerminate. Wine's XInput keeps a thread of its own running, which
    // then jumps into the freed library: a test that starts and ends GLFW
    // several times crashed now and then. Held here, it is never unloaded.
    LoadLibraryW(L"xinput1_4.dll");
#endif
    auto dir = std::make_unique<orvane::test::TempDir>("orvane-wd");
    std::filesystem::current_path(dir->path());
    int rc = RUN_ALL_TESTS();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    dir.reset();
    return rc;
}
