// Every test binary runs inside its own temporary working directory: the tool
// writes "orvane.log", "settings.json" and "presets" where it runs, and tests
// must neither see nor leave such files in the source or build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests re-run the binary; "threadsafe" keeps them away from the
    // threads that GL drivers and servers in the parent may have started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto dir = std::make_unique<orvane::test::TempDir>("orvane-wd");
    std::filesystem::current_path(dir->path());
    int rc = RUN_ALL_TESTS();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    dir.reset();
    return rc;
}
