#include "platform/wide_path.h"

#include <windows.h>

#include <climits>

namespace orvane::platform {

std::wstring toWide(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
    return out;
}

std::string fromWide(std::wstring_view wide) {
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

// Through the system's own conversion, which never throws: a name that is
// not valid UTF-8 (from an old preset) gets U+FFFD instead of ending the
// program, as the standard library's conversion would.
std::filesystem::path pathFromUtf8(std::string_view utf8) { return std::filesystem::path(toWide(utf8)); }

std::string utf8FromPath(const std::filesystem::path& path) { return fromWide(path.native()); }

std::FILE* openFile(const std::string& utf8Path, const char* mode) {
    return _wfopen(toWide(utf8Path).c_str(), toWide(mode).c_str());
}

}  // namespace orvane::platform
