#include "platform/signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace orvane::platform {

namespace {

// The console delivers SIGINT on a thread of its own, so the count must be
// safe across threads; a lock-free atomic is also safe inside a handler.
std::atomic<int> gQuitCount{0};
std::atomic<bool> gSessionEnding{false};
// Set by quitFinished(); a manual-reset event, so every waiting handler and
// any later one returns at once.
HANDLE gQuitFinished = nullptr;
CrashSink gCrashSink = nullptr;
std::atomic<SessionEndWriter> gSessionEndWriter{nullptr};

// Windows ends a process whose console closes about 5 s after the event;
// the handler waits a little less for the orderly shutdown.
constexpr DWORD kSessionEndWaitMs = 4500;

// Room kept below the guard page for the filter after a stack overflow: the
// filter, the crash sink and the logger's stack line.
constexpr ULONG kCrashStackGuarantee = 64 * 1024;

const int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGFPE};

// The C runtime turns an access violation or an arithmetic fault into
// SIGSEGV or SIGFPE when a handler for it is installed, so the exception
// would never reach the unhandled-exception filter and its status code would
// be lost. A first-chance handler notes which thread such a fault is being
// dispatched on; the signal handler then steps aside for it.
std::atomic<DWORD> gFaultThread{0};

bool isRuntimeMappedFault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_FLT_UNDERFLOW:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_DENORMAL_OPERAND:
        case EXCEPTION_FLT_STACK_CHECK:
            return true;
        default:
            return false;
    }
}

// Only records; every exception goes on to its handlers as before.
LONG WINAPI noteFault(EXCEPTION_POINTERS* info) {
    if (info && info->ExceptionRecord && isRuntimeMappedFault(info->ExceptionRecord->ExceptionCode))
        gFaultThread.store(GetCurrentThreadId());
    return EXCEPTION_CONTINUE_SEARCH;
}

// Standard error without the C library's buffers or locks.
void writeStandardError(const char* text, std::size_t n) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(err, text, static_cast<DWORD>(n), &written, nullptr);
    WriteFile(err, "\n", 1, &written, nullptr);
}

void report(const char* line, std::size_t n) {
    if (gCrashSink) gCrashSink(line);
    // The console gets it too, as the log may go unread.
    writeStandardError(line, n);
}

LONG WINAPI crashExceptionFilter(EXCEPTION_POINTERS* info) {
    const unsigned long code =
        info && info->ExceptionRecord ? static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode) : 0ul;
    char line[256];
    report(line, formatExceptionLine(code, line, sizeof line));
    // The system's default handling follows and ends the process.
    return EXCEPTION_CONTINUE_SEARCH;
}

void crashSignalHandler(int sig) {
    if ((sig == SIGSEGV || sig == SIGFPE) && gFaultThread.exchange(0) == GetCurrentThreadId()) {
        // A fault the runtime turned into this signal, not raise(). With the
        // default action back, the faulting instruction runs again and the
        // exception reaches crashExceptionFilter, which names its code.
        std::signal(sig, SIG_DFL);
        return;
    }
    char line[128];
    report(line, formatCrashLine(sig, line, sizeof line));
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void quitSignalHandler(int sig) {
    const int count = gQuitCount.fetch_add(1) + 1;
    if (count >= 2) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    // The C runtime resets a handler to the default before it calls it, so
    // the handler is installed again for the second signal.
    std::signal(sig, quitSignalHandler);
}

BOOL WINAPI consoleCtrlHandler(DWORD event) { return handleConsoleEvent(event, kSessionEndWaitMs) ? TRUE : FALSE; }

}  // namespace

bool handleConsoleEvent(unsigned long event, unsigned long waitMs) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // The first asks the window to close; a second while the tool
            // is still shutting down is left to the default handling, which
            // ends the process.
            return gQuitCount.fetch_add(1) + 1 < 2;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: {
            const ULONGLONG start = GetTickCount64();
            gSessionEnding.store(true);
            gQuitCount.fetch_add(1);
            // The main thread may be waiting on a dialog, a graph run or an
            // export for longer than Windows grants: what must not be lost
            // is written from here, now.
            if (const SessionEndWriter writer = gSessionEndWriter.load())
                writer(event == CTRL_CLOSE_EVENT ? "console closed"
                                                 : event == CTRL_LOGOFF_EVENT ? "log-off" : "shut-down");
            // The process ends when this returns: hold it so the main
            // thread's own shutdown (its settings, the server's goodbye)
            // can run if it gets there in time.
            const ULONGLONG spent = GetTickCount64() - start;
            if (gQuitFinished && spent < waitMs) WaitForSingleObject(gQuitFinished, static_cast<DWORD>(waitMs - spent));
            return true;
        }
        default:
            return false;
    }
}

void installCrashHandlers(CrashSink sink) {
    gCrashSink = sink;
    ULONG guarantee = kCrashStackGuarantee;
    SetThreadStackGuarantee(&guarantee);
    SetUnhandledExceptionFilter(crashExceptionFilter);
    static bool noted = AddVectoredExceptionHandler(1, noteFault) != nullptr;
    (void)noted;
    for (int sig : kCrashSignals) std::signal(sig, crashSignalHandler);
}

void installQuitHandlers() {
    for (int sig : {SIGINT, SIGTERM}) std::signal(sig, quitSignalHandler);
    if (!gQuitFinished) gQuitFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Installed after the C runtime's own (which signal() above set up), so
    // it sees every console event first.
    SetConsoleCtrlHandler(consoleCtrlHandler, TRUE);
}

bool sessionEnding() { return gSessionEnding.load(); }

void setSessionEndWriter(SessionEndWriter writer) { gSessionEndWriter.store(writer); }

void quitFinished() {
    if (gQuitFinished) SetEvent(gQuitFinished);
}

bool quitSignalReceived() { return gQuitCount.load() > 0; }
int quitSignalCount() { return gQuitCount.load(); }

void ignoreSigpipe() {}

void blockQuitSignalsInThisThread() {}

}  // namespace orvane::platform
