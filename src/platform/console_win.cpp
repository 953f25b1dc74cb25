#include "platform/console.h"

#include <windows.h>
#include <timeapi.h>

#include "platform/wide_path.h"

namespace orvane::platform {

namespace {

// The console is the tool's alone (Explorer made it for the tool) and
// standard error is that console, not a file or pipe of a caller.
bool consoleIsOwn() {
    DWORD processes[2] = {0, 0};
    if (GetConsoleProcessList(processes, 2) != 1) return false;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return err && err != INVALID_HANDLE_VALUE && GetFileType(err) == FILE_TYPE_CHAR && GetConsoleMode(err, &mode);
}

}  // namespace

void showFailureText(const std::string& title, const std::string& text) {
    if (!consoleIsOwn()) return;
    MessageBoxW(nullptr, toWide(text).c_str(), toWide(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

FineTimerResolution::FineTimerResolution() : raised_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

FineTimerResolution::~FineTimerResolution() {
    if (raised_) timeEndPeriod(1);
}

}  // namespace orvane::platform
