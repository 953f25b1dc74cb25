#pragma once
// Crash and quit signal handling (POSIX).
//
// Crash signals (SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL) run on an
// alternate stack, so a stack overflow is still reported; the handler hands
// one formatted line to the crash sink, then lets the signal's default
// action end the process.
//
// Quit signals (SIGINT, SIGTERM) only record that they arrived: the handler
// may interrupt any thread, so it stores to a sig_atomic_t and nothing else.
// The main loop polls quitSignalReceived() and closes its window. A second
// quit signal ends the process with the default action.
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

// Installs the crash handlers (with an alternate signal stack for the
// calling thread). The sink may be null: then only standard error gets the line.
void installCrashHandlers(CrashSink sink);

// Installs the quit handlers for SIGINT and SIGTERM (SA_RESTART).
void installQuitHandlers();
bool quitSignalReceived();
int quitSignalCount();

// A write to a closed socket must report EPIPE, not end the process.
void ignoreSigpipe();

// Worker threads call this first, so quit signals reach the main thread.
void blockQuitSignalsInThisThread();

}  // namespace orvane::platform
