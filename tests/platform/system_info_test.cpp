/*
 * Fixed input goes through the text helpers, and the live query then runs on the machine at hand.
 * The Linux parsers and the Windows helpers take plain strings and numbers, so both sets are
 * tested on every platform without reading any system file. The live query cannot be compared with
 * known values, so its test checks only presence and shape, split by platform.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

TEST(SystemInfo, Parsers) {
    // The first model name wins over the second processor's; blanks around the value go, those
    // inside stay.
    EXPECT_EQ(parseCpuModelName("processor\t: 0\nvendor_id\t: X\nmodel name\t:    Fast CPU @ 3GHz  \n"
                                "processor\t: 1\nmodel name\t: Other\n"),
              "Fast CPU @ 3GHz");
    EXPECT_EQ(parseCpuModelName("processor : 0\nHardware : none\n"), "");
    // PRETTY_NAME wins although NAME comes first, and the quotes are stripped.
    EXPECT_EQ(parseOsReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(parseOsReleaseName("NAME=Alpine\n"), "Alpine");
    EXPECT_EQ(parseOsReleaseName(""), "");
    const std::pair<const char*, const char*> arch[] = {
        {"x86_64", "x86_64"}, {"i686", "x86"}, {"aarch64", "ARM64"}, {"armv7l", "ARM"}, {"riscv64", "unknown"}};
    for (const auto& [m, w] : arch) EXPECT_EQ(archWord(m), w) << m;
}

TEST(SystemInfo, WindowsHelpers) {
    const std::pair<unsigned, const char*> arch[] = {
        {0, "x86"}, {5, "ARM"}, {9, "x86_64"}, {12, "ARM64"}, {6, "unknown"}, {0xFFFF, "unknown"}};
    for (const auto& [code, w] : arch) EXPECT_EQ(windowsArchWord(code), w) << code;
    EXPECT_EQ(windowsVersionName(10, 0, 19045), "Windows 10.0 build 19045");
    EXPECT_EQ(windowsVersionName(6, 1, 7601), "Windows 6.1 build 7601");
    // Only the front is trimmed: the two trailing blanks stay.
    EXPECT_EQ(skipLeadingBlanks("   Intel(R) Core(TM) i7 CPU  "), "Intel(R) Core(TM) i7 CPU  ");
    EXPECT_EQ(skipLeadingBlanks("AMD Ryzen"), "AMD Ryzen");
    EXPECT_EQ(skipLeadingBlanks("   "), "");
}

TEST(SystemInfo, QueryFillsWhatThisMachineHas) {
    SystemInfo info = querySystemInfo();
#ifdef _WIN32
    EXPECT_STREQ(osFamilyName(), "Windows");
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(info.osName.rfind("Windows ", 0), 0u) << info.osName;
    EXPECT_NE(info.osName.find(" build "), std::string::npos) << info.osName;
    EXPECT_TRUE(info.kernelRelease.empty());
    EXPECT_EQ(info.arch, "x86_64");
    // An assert, because front() on an empty string is undefined.
    ASSERT_FALSE(info.cpuName.empty());
    EXPECT_NE(info.cpuName.front(), ' ');
#else
    EXPECT_STREQ(osFamilyName(), "Linux");
    EXPECT_FALSE(info.kernelRelease.empty());
#endif
    EXPECT_GT(info.logicalProcessors, 0);
    EXPECT_GT(info.totalRamBytes, 0u);
}

}  // namespace
}  // namespace orvane::platform
