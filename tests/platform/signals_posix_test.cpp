// Crash and quit signals on POSIX: the handlers run, the default action
// follows, worker threads block quit signals, SIGPIPE is ignored.
#include "platform/signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace orvane::platform {
namespace {

// The numbers and the signal only POSIX has; the shared names are in
// signals_test.cpp.
TEST(CrashLine, PosixSignalNumbers) {
    const std::pair<int, const char*> cases[] = {{SIGBUS, "SIGBUS (bus error)"}, {22, "UNKNOWN"}};
    for (const auto& [sig, name] : cases) EXPECT_STREQ(crashSignalName(sig), name) << sig;
}

// The handler's own line for each crash signal, with the number this
// platform raises it under (SIGABRT is 6 here, not the Windows 22).
TEST(CrashSignalsDeathTest, CrashLineOnStandardErrorThenDefaultAction) {
    const std::pair<int, const char*> cases[] = {
        {SIGSEGV, "CRASH: Caught signal 11 \\(SIGSEGV \\(segmentation fault\\)\\)"},
        {SIGABRT, "CRASH: Caught signal 6 \\(SIGABRT \\(abort\\)\\)"},
        {SIGFPE, "CRASH: Caught signal 8 \\(SIGFPE \\(floating-point exception\\)\\)"},
        {SIGBUS, "CRASH: Caught signal 7 \\(SIGBUS \\(bus error\\)\\)"},
        {SIGILL, "CRASH: Caught signal 4 \\(SIGILL \\(illegal instruction\\)\\)"},
    };
    for (const auto& [sig, pattern] : cases) {
        EXPECT_EXIT(
            {
                installCrashHandlers(nullptr);
                raise(sig);
            },
            ::testing::KilledBySignal(sig), pattern);
    }
}

TEST(QuitSignalsDeathTest, FirstSignalIsRecordedSecondEndsTheProcess) {
    for (int sig : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(
            {
                installQuitHandlers();
                raise(sig);
                if (!quitSignalReceived() || quitSignalCount() != 1) _exit(3);
                raise(sig);
                _exit(4);
            },
            ::testing::KilledBySignal(sig), "");
    }
}

TEST(QuitSignalsDeathTest, BlockedInWorkerThreads) {
    EXPECT_EXIT(
        {
            installQuitHandlers();
            blockQuitSignalsInThisThread();
            raise(SIGTERM);  // stays pending while blocked
            _exit(quitSignalReceived() ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Sigpipe, WriteToClosedPipeReportsEpipe) {
    EXPECT_EXIT(
        {
            ignoreSigpipe();
            int fds[2];
            if (pipe(fds) != 0) _exit(2);
            close(fds[0]);
            ssize_t n = write(fds[1], "x", 1);
            _exit(n < 0 && errno == EPIPE ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvane::platform
