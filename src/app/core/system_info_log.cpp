/*
 * Turns the queried machine data into log lines, building the text apart from the logging so that
 * the lines can be had without writing them.
 */
#include "app/core/system_info_log.h"

#include "app/core/logger.h"

namespace orvane {

std::string formatGpuCaps(int bytes) {
    // Integer division drops the remainder: 134217728 bytes gives 128MB, and anything under
    // 1048576 gives 0MB.
    return "GPU caps: max_ssbo=" + std::to_string(bytes / 1048576) + "MB";
}

std::vector<std::string> systemInfoLines(const platform::SystemInfo& info) {
    std::vector<std::string> lines;
    lines.push_back("=== System Information ===");
    const std::string family = platform::osFamilyName();
    // With only a kernel release known, the other branch still runs and puts the family name
    // before it.
    if (info.osName.empty() && info.kernelRelease.empty()) {
        lines.push_back("OS: " + family + " (version unknown)");
    } else {
        std::string os = "OS: " + (info.osName.empty() ? family : info.osName);
        if (!info.kernelRelease.empty()) os += " (kernel " + info.kernelRelease + ")";
        lines.push_back(os);
    }
    lines.push_back("Arch: " + (info.arch.empty() ? std::string("unknown") : info.arch) + " (" +
                    std::to_string(info.logicalProcessors) + " logical processors)");
    if (!info.cpuName.empty()) lines.push_back("CPU: " + info.cpuName);
    // The shift divides by 1 MiB, so 17179869184 bytes prints as 16384 MB.
    if (info.totalRamBytes > 0) lines.push_back("RAM: " + std::to_string(info.totalRamBytes >> 20) + " MB");
    return lines;
}

void logSystemInfo() {
    for (const auto& line : systemInfoLines(platform::querySystemInfo())) logInfo(line);
}

}  // namespace orvane
