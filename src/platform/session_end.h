#pragma once
// The end of the user's session (log-off, shut-down) for a program with a
// window. Windows tells such a program by messages to its window, not by a
// console event, and may end the process as soon as they are answered: the
// handler runs inside that answer, on the thread that owns the window, and
// must save what must not be lost. Nothing to do elsewhere (a session's end
// arrives there as SIGTERM).
#include <functional>

namespace orvane::platform {

// Watches the native window (an HWND on Windows; ignored elsewhere) and
// calls `handler` once when the session ends. An empty handler stops.
void watchSessionEnd(void* nativeWindow, std::function<void()> handler);

}  // namespace orvane::platform
