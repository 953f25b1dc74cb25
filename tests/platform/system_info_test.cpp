#include "platform/system_info.h"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

TEST(SystemInfo, Parsers) {
    EXPECT_EQ(parseCpuModelName("processor\t: 0\nvendor_id\t: X\nmodel name\t:    Fast CPU @ 3GHz  \n"
                                "processor\t: 1\nmodel name\t: Other\n"),
              "Fast CPU @ 3GHz");
    EXPECT_EQ(parseCpuModelName("processor : 0\nHardware : none\n"), "");
    EXPECT_EQ(parseOsReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(parseOsReleaseName("NAME=Alpine\n"), "Alpine");
    EXPECT_EQ(parseOsReleaseName(""), "");
    const std::pair<const char*, const char*> arch[] = {
        {"x86_64", "x86_64"}, {"i686", "x86"}, {"aarch64", "ARM64"}, {"armv7l", "ARM"}, {"riscv64", "unknown"}};
    for (const auto& [m, w] : arch) EXPECT_EQ(archWord(m), w) << m;
}

TEST(SystemInfo, QueryFillsWhatThisMachineHas) {
    SystemInfo info = querySystemInfo();
    EXPECT_FALSE(info.kernelRelease.empty());
    EXPECT_GT(info.logicalProcessors, 0);
    EXPECT_GT(info.totalRamBytes, 0u);
}

}  // namespace
}  // namespace orvane::platform
