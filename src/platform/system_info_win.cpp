// Stand-in for the Windows system information so the cross build links; the
// real one replaces this file. Every value stays unknown.
#include "platform/system_info.h"

namespace orvane::platform {

std::string archWord(const std::string&) { return "unknown"; }
std::string parseCpuModelName(const std::string&) { return {}; }
std::string parseOsReleaseName(const std::string&) { return {}; }

SystemInfo querySystemInfo() {
    SystemInfo info;
    info.arch = "unknown";
    return info;
}

}  // namespace orvane::platform
