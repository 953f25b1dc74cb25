#include "platform/system_info.h"

#include <windows.h>

namespace orvane::platform {

namespace {

// GetVersionEx is shimmed to the version an executable's manifest claims;
// RtlGetVersion reports the real one. It is looked up at run time as it is
// not part of the documented import libraries.
bool queryVersion(RTL_OSVERSIONINFOW& version) {
    using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return false;
    auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!fn) return false;
    version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return fn(&version) == 0;
}

std::string processorName() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return {};
    // One byte stays zero, so the text is terminated even when the stored
    // value is not.
    char name[256] = {};
    DWORD size = sizeof name - 1;
    DWORD type = 0;
    const LONG rc =
        RegQueryValueExA(key, "ProcessorNameString", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return {};
    return skipLeadingBlanks(name);
}

}  // namespace

const char* osFamilyName() { return "Windows"; }

SystemInfo querySystemInfo() {
    SystemInfo info;
    RTL_OSVERSIONINFOW version;
    if (queryVersion(version))
        info.osName = windowsVersionName(version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber);

    SYSTEM_INFO si{};
    GetNativeSystemInfo(&si);
    info.arch = windowsArchWord(si.wProcessorArchitecture);
    info.logicalProcessors = static_cast<int>(si.dwNumberOfProcessors);

    info.cpuName = processorName();

    MEMORYSTATUSEX mem{};
    mem.dwLength = sizeof mem;
    if (GlobalMemoryStatusEx(&mem)) info.totalRamBytes = mem.ullTotalPhys;
    return info;
}

}  // namespace orvane::platform
