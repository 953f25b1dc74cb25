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
    EXPECT_EQ(SIGABRT, 6) << "the Linux number, not the Windows 22";
}

TEST(CrashSignalsDeathTest, CrashLineOnStandardErrorThenDefaultAction) {
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) {
        char buf[128];
        formatCrashLine(sig, buf, sizeof buf);
        std::string pattern = std::string(buf);
        for (char c : {'(', ')'})
            for (std::size_t p = pattern.find(c); p != std::string::npos; p = pattern.find(c, p + 2))
                pattern.insert(p, "\\");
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
