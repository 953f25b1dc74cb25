#pragma once
// Paths are UTF-8 text everywhere inside the tool. Where one reaches the
// operating system it goes through here: on Windows as UTF-16, because the
// narrow calls (fopen, narrow streams, std::filesystem::path built from a
// std::string) read the bytes in the ANSI code page and so misname or miss
// every file with a letter outside ASCII; elsewhere the bytes pass unchanged.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::platform {

// The filesystem path named by UTF-8 text.
std::filesystem::path pathFromUtf8(std::string_view utf8);

// The UTF-8 text of a filesystem path (of a listed entry, a parent folder).
std::string utf8FromPath(const std::filesystem::path& path);

// std::fopen for a UTF-8 path.
std::FILE* openFile(const std::string& utf8Path, const char* mode);

#ifdef _WIN32
// UTF-8 to UTF-16 and back; an invalid sequence becomes U+FFFD.
std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view wide);
#endif

}  // namespace orvane::platform
