#pragma once
// Opens a web page in the user's browser: ShellExecuteW on Windows,
// xdg-open on Linux, started directly with the address as its one argument
// (no shell, so nothing in the address is ever run as a command). The call
// does not wait for the browser. A handler can stand in for the system, so
// tests never open a browser on the machine.
#include <functional>
#include <string>

namespace orvane::platform {

// Whether the address was handed to the system (not whether a page loaded).
bool openUrl(const std::string& url);

// While a handler is set, openUrl calls it instead; an empty one restores
// the system's.
using UrlHandler = std::function<bool(const std::string& url)>;
void setUrlHandler(UrlHandler handler);

}  // namespace orvane::platform
