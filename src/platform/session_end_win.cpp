/*
 * Puts its own procedure in front of the window's, answers the two session messages there and
 * forwards the rest to the former procedure. Each call to watchSessionEnd first undoes the earlier
 * watch, then resets the shared globals that the procedure reads.
 */
#include "platform/session_end.h"

#include <windows.h>

namespace orvane::platform {

namespace {

// One window is watched: the tool has one.
HWND gWindow = nullptr;
WNDPROC gPrevious = nullptr;
std::function<void()> gHandler;
bool gEnded = false;

LRESULT CALLBACK watchingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_QUERYENDSESSION:
            // No question can be asked now; the state is saved at the end.
            return TRUE;
        case WM_ENDSESSION:
            // A zero wParam means the session is not ending after all. The flag is set before the
            // call, so a message arriving while the handler runs cannot start it again.
            if (wParam && !gEnded && gHandler) {
                gEnded = true;
                gHandler();
            }
            return 0;
        default:
            return CallWindowProcW(gPrevious, window, message, wParam, lParam);
    }
}

}  // namespace

void watchSessionEnd(void* nativeWindow, std::function<void()> handler) {
    // The earlier window may already be destroyed, and then there is nothing to restore.
    if (gWindow && gPrevious && IsWindow(gWindow))
        SetWindowLongPtrW(gWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gPrevious));
    gWindow = nullptr;
    gPrevious = nullptr;
    gHandler = std::move(handler);
    gEnded = false;
    HWND window = static_cast<HWND>(nativeWindow);
    if (!window || !gHandler) return;
    gPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&watchingProc)));
    if (gPrevious) gWindow = window;
}

}  // namespace orvane::platform
