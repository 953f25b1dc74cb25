#include "platform/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>
#include <cstring>

namespace orvane::platform {

namespace {

volatile std::sig_atomic_t gQuitCount = 0;
CrashSink gCrashSink = nullptr;

// Big enough for the handler and the logger's stack line; SIGSTKSZ is no
// longer a constant in recent C libraries.
alignas(16) char gAltStack[64 * 1024];

const int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL};

void restoreDefaultAndRaise(int sig) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    raise(sig);
}

void crashSignalHandler(int sig) {
    char line[128];
    std::size_t n = formatCrashLine(sig, line, sizeof line);
    if (gCrashSink) gCrashSink(line);
    // The console gets it too, as on a terminal the log may go unread.
    ssize_t ignored = ::write(STDERR_FILENO, line, n);
    ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    // The signal stays blocked until the handler returns; then the default
    // action ends the process (or the faulting instruction faults again).
    restoreDefaultAndRaise(sig);
}

void quitSignalHandler(int sig) {
    gQuitCount = gQuitCount + 1;
    if (gQuitCount >= 2) restoreDefaultAndRaise(sig);
}

}  // namespace

void installCrashHandlers(CrashSink sink) {
    gCrashSink = sink;
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = gAltStack;
    ss.ss_size = sizeof gAltStack;
    sigaltstack(&ss, nullptr);
    for (int sig : kCrashSignals) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = crashSignalHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_ONSTACK;
        sigaction(sig, &sa, nullptr);
    }
}

void installQuitHandlers() {
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = quitSignalHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(sig, &sa, nullptr);
    }
}

bool sessionEnding() { return false; }
void quitFinished() {}
void setSessionEndWriter(SessionEndWriter) {}

bool quitSignalReceived() { return gQuitCount > 0; }
int quitSignalCount() { return gQuitCount; }

void ignoreSigpipe() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
}

void blockQuitSignalsInThisThread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace orvane::platform
