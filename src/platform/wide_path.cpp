#include "platform/wide_path.h"

namespace orvane::platform {

// char8_t text is UTF-8 by definition, so the standard library converts it
// to the native form (UTF-16 on Windows) without asking the code page.
std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace orvane::platform
