// Crash and quit handling on Windows: a structured exception reaches the
// unhandled-exception filter, which writes its line and lets the system end
// the process; the C runtime's crash and quit signals behave as on POSIX.
#include "platform/signals.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace orvane::platform {
namespace {

// Exit code of a process that the system ended for an unhandled exception.
::testing::ExitedWithCode endedBy(unsigned long code) { return ::testing::ExitedWithCode(static_cast<int>(code)); }

TEST(CrashExceptionDeathTest, AccessViolationWritesItsLineThenTheProcessEnds) {
    EXPECT_EXIT(
        {
            installCrashHandlers(nullptr);
            *static_cast<volatile int*>(nullptr) = 1;
        },
        endedBy(0xC0000005ul), "CRASH: Unhandled exception 0xC0000005 \\(ACCESS_VIOLATION\\)");
}

// A real division by zero: the C runtime would make it SIGFPE, the filter
// names it instead.
TEST(CrashExceptionDeathTest, IntegerDivisionByZeroIsNamed) {
    EXPECT_EXIT(
        {
            installCrashHandlers(nullptr);
            volatile int dividend = 100;
            volatile int zero = 0;
            volatile int quotient = dividend / zero;
            std::exit(quotient == 12345 ? 98 : 97);
        },
        endedBy(0xC0000094ul), "CRASH: Unhandled exception 0xC0000094 \\(INT_DIVIDE_BY_ZERO\\)");
}

TEST(CrashExceptionDeathTest, AnyOtherCodeIsUnknown) {
    EXPECT_EXIT(
        {
            installCrashHandlers(nullptr);
            RaiseException(0xE0000001ul, 0, 0, nullptr);
        },
        endedBy(0xE0000001ul), "CRASH: Unhandled exception 0xE0000001 \\(UNKNOWN\\)");
}

// Recursion deep enough to overflow any main-thread stack.
int recurse(int depth) {
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    if (depth <= 0) return pad[0];
    return recurse(depth - 1) + pad[0];
}

// The filter still runs on a thread whose stack is used up: room for it is
// kept back below the guard page. (The exit code is not checked: Wine ends
// such a process with 0 rather than the status code; 97 and 98 would mean
// the recursion returned.)
TEST(CrashExceptionDeathTest, StackOverflowIsReported) {
    EXPECT_EXIT(
        {
            installCrashHandlers(nullptr);
            volatile int depth = 1 << 30;
            std::exit(recurse(depth) == 12345 ? 98 : 97);
        },
        [](int code) { return code != 97 && code != 98; },
        "CRASH: Unhandled exception 0xC00000FD \\(STACK_OVERFLOW\\)");
}

// raise and abort go through the C runtime's signals; its default action
// ends the process with code 3.
TEST(CrashSignalsDeathTest, CrashLineOnStandardErrorThenDefaultAction) {
    const std::pair<int, const char*> cases[] = {
        {SIGSEGV, "CRASH: Caught signal 11 \\(SIGSEGV \\(segmentation fault\\)\\)"},
        {SIGABRT, "CRASH: Caught signal 22 \\(SIGABRT \\(abort\\)\\)"},
        {SIGFPE, "CRASH: Caught signal 8 \\(SIGFPE \\(floating-point exception\\)\\)"}};
    for (const auto& [sig, pattern] : cases) {
        EXPECT_EXIT(
            {
                installCrashHandlers(nullptr);
                std::raise(sig);
            },
            ::testing::ExitedWithCode(3), pattern);
    }
    EXPECT_EXIT(
        {
            installCrashHandlers(nullptr);
            std::abort();
        },
        ::testing::ExitedWithCode(3), "CRASH: Caught signal 22 \\(SIGABRT \\(abort\\)\\)");
}

TEST(QuitSignalsDeathTest, FirstSignalIsRecordedSecondEndsTheProcess) {
    for (int sig : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(
            {
                installQuitHandlers();
                std::raise(sig);
                if (!quitSignalReceived() || quitSignalCount() != 1) std::_Exit(5);
                std::raise(sig);
                std::_Exit(4);
            },
            ::testing::ExitedWithCode(3), "");
    }
}

// Ctrl+Break asks for the same close as Ctrl+C; a second one is left to the
// system's default handling (which ends the process).
TEST(QuitSignalsDeathTest, CtrlBreakCountsAsAQuitSignal) {
    for (unsigned long event : {CTRL_BREAK_EVENT, CTRL_C_EVENT}) {
        EXPECT_EXIT(
            {
                installQuitHandlers();
                if (!handleConsoleEvent(event, 0) || !quitSignalReceived() || sessionEnding()) std::_Exit(5);
                std::_Exit(handleConsoleEvent(event, 0) ? 4 : 3);
            },
            ::testing::ExitedWithCode(3), "")
            << event;
    }
}

// What the session-end writer was called with, on which thread.
std::atomic<const char*> gWriterReason{nullptr};
std::atomic<DWORD> gWriterThread{0};
void recordWriter(const char* reason) {
    gWriterReason = reason;
    gWriterThread = GetCurrentThreadId();
}

// Closing the console, logging off and shutting down: the quit is recorded,
// the session-end writer runs at once on the handler's thread, and the
// handler returns (after which Windows ends the process) only once the main
// thread reports its shutdown finished, or after its time.
TEST(QuitSignalsDeathTest, ConsoleCloseHoldsTheProcessUntilTheShutdownRan) {
    const struct {
        unsigned long event;
        const char* reason;
    } cases[] = {{CTRL_CLOSE_EVENT, "console closed"}, {CTRL_LOGOFF_EVENT, "log-off"}, {CTRL_SHUTDOWN_EVENT, "shut-down"}};
    for (const auto& c : cases) {
        const unsigned long event = c.event;
        const std::string reason = c.reason;
        EXPECT_EXIT(
            {
                using namespace std::chrono_literals;
                installQuitHandlers();
                setSessionEndWriter(recordWriter);
                // The writer runs before the handler waits: from the handler's
                // thread, while the main thread is busy elsewhere.
                DWORD handlerId = 0;
                std::thread handlerThread([event, &handlerId] {
                    handlerId = GetCurrentThreadId();
                    handleConsoleEvent(event, 0);
                });
                handlerThread.join();
                if (!gWriterReason.load() || gWriterReason.load() != reason || gWriterThread.load() != handlerId)
                    std::_Exit(10);
                setSessionEndWriter(nullptr);
                // A shutdown that never reports back holds the process only so long.
                const auto start = std::chrono::steady_clock::now();
                if (!handleConsoleEvent(event, 100)) std::_Exit(8);
                if (std::chrono::steady_clock::now() - start > 10s) std::_Exit(9);
                if (!quitSignalReceived() || !sessionEnding()) std::_Exit(5);
                // The main loop's shutdown takes its time; the handler waits for it.
                auto handler = std::async(std::launch::async, [event] { return handleConsoleEvent(event, 60000); });
                if (handler.wait_for(300ms) != std::future_status::timeout) std::_Exit(6);
                quitFinished();
                std::_Exit(handler.wait_for(10s) == std::future_status::ready && handler.get() ? 3 : 7);
            },
            ::testing::ExitedWithCode(3), "")
            << reason;
    }
}

}  // namespace
}  // namespace orvane::platform
