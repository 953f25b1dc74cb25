// The parsers of system-information text shared by every platform.
#include "platform/system_info.h"

#include <sstream>

namespace orvane::platform {

namespace {

std::string trimBlanks(std::string s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

// Matching is case-sensitive and goes by whole names, except for the final "arm" prefix test. The
// 64-bit ARM names must come before it, or "arm64" would be reported as "ARM"; "armv7l" falls
// through to the prefix.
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
        // Splitting at the first colon leaves later colons in the value. The key is compared whole
        // after trimming, so "model name\t" matches while a plain "model" line is passed over.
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
        // The length test keeps a lone quote character from counting as both the opening and the
        // closing one.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return v;
    };
    while (std::getline(in, line)) {
        // A carriage return left at the end would hide the closing quote from unquote.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Both tests are anchored at the line start, so "PRETTY_NAME=" never passes for "NAME=".
        // The scan runs to the end, so a repeated key keeps its last value.
        if (line.rfind("PRETTY_NAME=", 0) == 0) pretty = unquote(line.substr(12));
        else if (line.rfind("NAME=", 0) == 0) name = unquote(line.substr(5));
    }
    return pretty.empty() ? name : pretty;
}

std::string windowsArchWord(unsigned code) {
    switch (code) {
        case 0: return "x86";
        case 5: return "ARM";
        case 9: return "x86_64";
        case 12: return "ARM64";
        default: return "unknown";
    }
}

std::string windowsVersionName(unsigned long major, unsigned long minor, unsigned long build) {
    return "Windows " + std::to_string(major) + "." + std::to_string(minor) + " build " + std::to_string(build);
}

std::string skipLeadingBlanks(const std::string& text) {
    std::size_t b = text.find_first_not_of(' ');
    // substr(npos) would throw, so text of blanks alone is answered separately.
    return b == std::string::npos ? std::string() : text.substr(b);
}

}  // namespace orvane::platform
