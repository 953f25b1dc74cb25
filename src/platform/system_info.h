#pragma once
// What the start-up log records about the machine: operating system,
// processor architecture and count, processor name and installed memory.
// Read from uname, /etc/os-release, /proc/cpuinfo and sysinfo; a value the
// system does not give stays empty (or 0).
#include <cstdint>
#include <string>

namespace orvane::platform {

struct SystemInfo {
    std::string osName;        // "Debian GNU/Linux 12 (bookworm)"; empty when unknown
    std::string kernelRelease; // uname release; empty when unknown
    std::string arch;          // "x86_64", "x86", "ARM", "ARM64" or "unknown"
    int logicalProcessors = 0;
    std::string cpuName;       // empty when unknown
    std::uint64_t totalRamBytes = 0;  // 0 when unknown
};

SystemInfo querySystemInfo();

// Pure helpers, exposed for tests.
// The architecture word for a uname machine name.
std::string archWord(const std::string& unameMachine);
// "model name" of the first processor in /proc/cpuinfo text, leading blanks
// skipped; empty when absent.
std::string parseCpuModelName(const std::string& cpuinfo);
// PRETTY_NAME (else NAME) from /etc/os-release text, quotes removed.
std::string parseOsReleaseName(const std::string& osRelease);

}  // namespace orvane::platform
