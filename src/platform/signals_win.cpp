// Stand-in for the Windows crash and quit handling so the cross build links;
// the real one replaces this file. Nothing is installed; no crash is named.
#include "platform/signals.h"

namespace orvane::platform {

const char* crashSignalName(int) { return "UNKNOWN"; }

std::size_t formatCrashLine(int, char* buf, std::size_t size) {
    if (buf && size > 0) buf[0] = '\0';
    return 0;
}

void installCrashHandlers(CrashSink) {}
void installQuitHandlers() {}
bool quitSignalReceived() { return false; }
int quitSignalCount() { return 0; }
void ignoreSigpipe() {}
void blockQuitSignalsInThisThread() {}

}  // namespace orvane::platform
