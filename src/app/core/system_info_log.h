#pragma once
// The machine and GPU summary written to the log at start-up.
#include <string>
#include <vector>

#include "platform/system_info.h"

namespace orvane {

// "GPU caps: max_ssbo=<bytes / 1 MiB, toward zero>MB".
std::string formatGpuCaps(int maxShaderStorageBlockBytes);

// The lines of the system-information block, in order: the heading, then
// "OS: ", "Arch: ", "CPU: " (only when known) and "RAM: " (only when known).
std::vector<std::string> systemInfoLines(const platform::SystemInfo& info);

// Logs systemInfoLines(querySystemInfo()) at INFO.
void logSystemInfo();

}  // namespace orvane
