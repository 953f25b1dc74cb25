/*
 * Checks that formatGpuCaps and systemInfoLines turn plain values into the expected log text. The
 * first is driven by a table of byte counts. For the second a SystemInfo is filled by hand, so the
 * expected lines do not depend on the machine that runs the test; the text for an unknown system
 * does depend on the platform it is built for.
 */
#include "app/core/system_info_log.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(SystemInfoLog, FormatGpuCaps) {
    // Bytes are divided by 1048576 and cut toward zero: 2147483647 gives 2047, not 2048, and
    // -1048575 gives 0, where a right shift would give -1.
    const std::pair<int, const char*> cases[] = {
        {2147483647, "GPU caps: max_ssbo=2047MB"}, {134217728, "GPU caps: max_ssbo=128MB"},
        {0, "GPU caps: max_ssbo=0MB"},             {1048575, "GPU caps: max_ssbo=0MB"},
        {-3145728, "GPU caps: max_ssbo=-3MB"},     {-1048575, "GPU caps: max_ssbo=0MB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(formatGpuCaps(bytes), text) << bytes;
}

TEST(SystemInfoLog, LinesKeepTheirPrefixesAndSkipUnknownValues) {
    platform::SystemInfo full;
    full.osName = "Debian GNU/Linux 12 (bookworm)";
    full.kernelRelease = "6.1.0";
    full.arch = "x86_64";
    full.logicalProcessors = 16;
    full.cpuName = "Some CPU";
    full.totalRamBytes = 32ull << 30;
    EXPECT_EQ(systemInfoLines(full),
              (std::vector<std::string>{"=== System Information ===",
                                        "OS: Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)",
                                        "Arch: x86_64 (16 logical processors)", "CPU: Some CPU",
                                        "RAM: 32768 MB"}));

#ifdef _WIN32
    const std::string unknownOs = "OS: Windows (version unknown)";
#else
    const std::string unknownOs = "OS: Linux (version unknown)";
#endif
    // Nothing but arch is set: the CPU and RAM lines are dropped, while the OS line falls back to
    // a fixed text and the processor count shows as 0.
    platform::SystemInfo bare;
    bare.arch = "unknown";
    EXPECT_EQ(systemInfoLines(bare),
              (std::vector<std::string>{"=== System Information ===", unknownOs,
                                        "Arch: unknown (0 logical processors)"}));

    // The Windows shape: the version query names the system, no kernel
    // release; without it the other lines still follow.
    platform::SystemInfo win;
    win.osName = "Windows 10.0 build 19045";
    win.arch = "x86_64";
    win.logicalProcessors = 8;
    win.cpuName = "Intel(R) Core(TM) i7";
    // The extra 12345 bytes are less than one MB and vanish, so the line still reads 16384 MB.
    win.totalRamBytes = (16ull << 30) + 12345;
    const std::vector<std::string> winLines{"=== System Information ===", "OS: Windows 10.0 build 19045",
                                            "Arch: x86_64 (8 logical processors)", "CPU: Intel(R) Core(TM) i7",
                                            "RAM: 16384 MB"};
    EXPECT_EQ(systemInfoLines(win), winLines);
    win.osName.clear();
    std::vector<std::string> unknownLines = winLines;
    unknownLines[1] = unknownOs;
    EXPECT_EQ(systemInfoLines(win), unknownLines);
}

}  // namespace
}  // namespace orvane
