/*
 * Converts the address to UTF-16, asks the shell to open it and reports whether the shell
 * accepted.
 */
#include "platform/open_url.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/wide_path.h"

namespace orvane::platform {

bool openUrlWithSystem(const std::string& url) {
    const std::wstring wide = toWide(url);
    // An empty result leaves nothing to open, so the shell is not called.
    if (wide.empty()) return false;
    // Values above 32 mean success.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace orvane::platform
