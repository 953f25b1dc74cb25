#pragma once
// Crash and quit signal handling.
//
// Crash reporting hands one formatted line to the crash sink before the
// process dies, then lets the platform's default handling end it.
// - POSIX: crash signals (SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL) run on an
//   alternate stack, so a stack overflow is still reported.
// - Windows: an unhandled-exception filter reports structured exceptions
//   (access violations, stack overflow, ...) by their status code and returns
//   EXCEPTION_CONTINUE_SEARCH; the C runtime's SIGSEGV, SIGABRT and SIGFPE
//   cover raise() and abort() (faults the runtime would turn into SIGSEGV or
//   SIGFPE are left to the filter). Stack room for the filter is reserved on
//   the installing thread.
//
// Quit signals (SIGINT, SIGTERM) only record that they arrived: the handler
// may interrupt any thread (on Windows it runs on a thread of its own), so it
// stores the count and nothing else. The main loop polls
// quitSignalReceived() and closes its window. A second quit signal ends the
// process with the default action.
#include <cstddef>

namespace orvane::platform {

// Receives the crash line; must be async-signal-safe.
using CrashSink = void (*)(const char* line);

// Name of a crash signal, e.g. "SIGSEGV (segmentation fault)"; "UNKNOWN"
// for any other number.
const char* crashSignalName(int sig);

// Writes "CRASH: Caught signal %d (%s)" into buf (cut to size - 1 chars,
// always terminated). Async-signal-safe. Returns the length written.
std::size_t formatCrashLine(int sig, char* buf, std::size_t size);

// Name of a Windows status code, e.g. "ACCESS_VIOLATION" for 0xC0000005;
// "UNKNOWN" for any other code.
const char* crashExceptionName(unsigned long code);

// Writes "CRASH: Unhandled exception 0x%08lX (%s)" into buf (cut to
// size - 1 chars, always terminated). Async-signal-safe. Returns the length.
std::size_t formatExceptionLine(unsigned long code, char* buf, std::size_t size);

// Installs the crash handlers (see above) for the calling thread's process.
// The sink may be null: then only standard error gets the line.
void installCrashHandlers(CrashSink sink);

// Installs the quit handlers for SIGINT and SIGTERM; on Windows also the
// console's: Ctrl+Break counts as Ctrl+C does, and closing the console,
// logging off or shutting down record a quit too, run the session-end
// writer (setSessionEndWriter below), then hold the process
// (Windows ends it when the handler returns) until the main thread reports
// with quitFinished() that its shutdown ran, for a few seconds at most.
void installQuitHandlers();
bool quitSignalReceived();
int quitSignalCount();
// Whether the quit came from the console window closing, a log-off or a
// shut-down: the process then ends soon whatever it does.
bool sessionEnding();
// The shutdown after a quit is complete; a console handler that holds the
// process lets it end now. Called last, just before the process exits.
void quitFinished();

// What must be saved before the process is ended, run by the console
// handler itself, on its own thread, as soon as the console closes, the
// user logs off or the system shuts down: the main thread may be waiting
// (a file dialog, a graph run, an export) past the few seconds Windows
// allows. `reason` is "console closed", "log-off" or "shut-down". Null runs
// nothing. Only Windows calls it; elsewhere a session's end is a SIGTERM,
// which waits for the main loop.
using SessionEndWriter = void (*)(const char* reason);
void setSessionEndWriter(SessionEndWriter writer);

#ifdef _WIN32
// The console event handler itself (CTRL_C_EVENT, CTRL_BREAK_EVENT,
// CTRL_CLOSE_EVENT, ...): whether the event was handled. The three ending
// events run the session-end writer at once, then return after
// quitFinished() or once waitMs have passed since the event came.
bool handleConsoleEvent(unsigned long event, unsigned long waitMs);
#endif

// A write to a closed socket must report EPIPE, not end the process.
// Nothing to do on Windows, where sockets raise no signals.
void ignoreSigpipe();

// Worker threads call this first, so quit signals reach the main thread.
// Nothing to do on Windows, where they arrive on a thread of their own.
void blockQuitSignalsInThisThread();

}  // namespace orvane::platform
