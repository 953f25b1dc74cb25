#include "app/core/system_info_log.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(SystemInfoLog, FormatGpuCaps) {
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

    platform::SystemInfo bare;
    bare.arch = "unknown";
    EXPECT_EQ(systemInfoLines(bare),
              (std::vector<std::string>{"=== System Information ===", "OS: Linux (version unknown)",
                                        "Arch: unknown (0 logical processors)"}));
}

}  // namespace
}  // namespace orvane
