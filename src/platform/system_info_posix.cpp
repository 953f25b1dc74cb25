/*
 * Gathers the machine's details from system calls and two text files, which the shared parsers
 * reduce to names. Each source fails on its own, leaving its fields empty, 0 or "unknown" while
 * the rest are still filled.
 */
#include "platform/system_info.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace orvane::platform {

namespace {

std::string readText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return {};
    // Reads to the end of the stream without asking for a size, since /proc files report a size of
    // 0.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

const char* osFamilyName() { return "Linux"; }

SystemInfo querySystemInfo() {
    SystemInfo info;
    struct utsname u;
    if (uname(&u) == 0) {
        info.kernelRelease = u.release;
        info.arch = archWord(u.machine);
    } else {
        info.arch = "unknown";
    }
    info.osName = parseOsReleaseName(readText("/etc/os-release"));
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    info.logicalProcessors = n > 0 ? static_cast<int>(n) : 0;
    info.cpuName = parseCpuModelName(readText("/proc/cpuinfo"));
    // totalram counts units of mem_unit bytes; widening it first keeps the product from wrapping
    // where long is 32 bits.
    struct sysinfo si;
    if (sysinfo(&si) == 0)
        info.totalRamBytes = static_cast<std::uint64_t>(si.totalram) * si.mem_unit;
    return info;
}

}  // namespace orvane::platform
