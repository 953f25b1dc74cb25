#pragma once
// What the start-up log records about the machine: operating system,
// processor architecture and count, processor name and installed memory.
// - POSIX: read from uname, /etc/os-release, /proc/cpuinfo and sysinfo.
// - Windows: RtlGetVersion (looked up in ntdll), GetNativeSystemInfo, the
//   registry's processor name and GlobalMemoryStatusEx.
// A value the system does not give stays empty (or 0).
#include <cstdint>
#include <string>

namespace orvane::platform {

struct SystemInfo {
    std::string osName;        // "Debian GNU/Linux 12 (bookworm)", "Windows 10.0 build 19045"; empty when unknown
    std::string kernelRelease; // uname release; empty when unknown (always on Windows)
    std::string arch;          // "x86_64", "x86", "ARM", "ARM64" or "unknown"
    int logicalProcessors = 0;
    std::string cpuName;       // empty when unknown
    std::uint64_t totalRamBytes = 0;  // 0 when unknown
};

SystemInfo querySystemInfo();

// The operating system's family word: "Linux" or "Windows".
const char* osFamilyName();

// Pure helpers, exposed for tests.
// The architecture word for a uname machine name.
std::string archWord(const std::string& unameMachine);
// "model name" of the first processor in /proc/cpuinfo text, leading blanks
// skipped; empty when absent.
std::string parseCpuModelName(const std::string& cpuinfo);
// PRETTY_NAME (else NAME) from /etc/os-release text, quotes removed.
std::string parseOsReleaseName(const std::string& osRelease);
// The architecture word for a Windows processor-architecture code:
// 0 "x86", 5 "ARM", 9 "x86_64", 12 "ARM64", else "unknown".
std::string windowsArchWord(unsigned code);
// "Windows <major>.<minor> build <build>".
std::string windowsVersionName(unsigned long major, unsigned long minor, unsigned long build);
// A registry processor name without its leading blanks.
std::string skipLeadingBlanks(const std::string& text);

}  // namespace orvane::platform
