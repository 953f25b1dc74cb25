#include "platform/system_info.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace orvane::platform {

namespace {

std::string readText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string trimBlanks(std::string s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string archWord(const std::string& m) {
    if (m == "x86_64" || m == "amd64") return "x86_64";
    if (m == "i386" || m == "i486" || m == "i586" || m == "i686") return "x86";
    if (m == "aarch64" || m == "arm64") return "ARM64";
    if (m.rfind("arm", 0) == 0) return "ARM";
    return "unknown";
}

std::string parseCpuModelName(const std::string& cpuinfo) {
    std::istringstream in(cpuinfo);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (trimBlanks(line.substr(0, colon)) != "model name") continue;
        return trimBlanks(line.substr(colon + 1));
    }
    return {};
}

std::string parseOsReleaseName(const std::string& osRelease) {
    std::istringstream in(osRelease);
    std::string line, pretty, name;
    auto unquote = [](std::string v) {
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return v;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("PRETTY_NAME=", 0) == 0) pretty = unquote(line.substr(12));
        else if (line.rfind("NAME=", 0) == 0) name = unquote(line.substr(5));
    }
    return pretty.empty() ? name : pretty;
}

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
    struct sysinfo si;
    if (sysinfo(&si) == 0)
        info.totalRamBytes = static_cast<std::uint64_t>(si.totalram) * si.mem_unit;
    return info;
}

}  // namespace orvane::platform
