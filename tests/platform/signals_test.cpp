#include "platform/signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace orvane::platform {
namespace {

TEST(CrashLine, NamesSignalsBySymbolicConstant) {
    const std::pair<int, const char*> cases[] = {
        {SIGSEGV, "SIGSEGV (segmentation fault)"}, {SIGABRT, "SIGABRT (abort)"},
        {SIGFPE, "SIGFPE (floating-point exception)"}, {SIGBUS, "SIGBUS (bus error)"},
        {SIGILL, "SIGILL (illegal instruction)"},   {22, "UNKNOWN"},
        {0, "UNKNOWN"},                             {-4, "UNKNOWN"}};
    for (const auto& [sig, name] : cases) {
        char buf[128];
        std::size_t n = formatCrashLine(sig, buf, sizeof buf);
        std::string expected = "CRASH: Caught signal " + std::to_string(sig) + " (" + name + ")";
        EXPECT_EQ(std::string(buf), expected);
        EXPECT_EQ(n, expected.size());
    }
    EXPECT_EQ(SIGABRT, 6) << "the Linux number, not the Windows 22";
}

TEST(CrashLine, LongTextIsCutNeverOverflowed) {
    char buf[32];
    std::memset(buf, 'X', sizeof buf);
    std::size_t n = formatCrashLine(SIGSEGV, buf, 24);
    EXPECT_EQ(n, 23u);
    EXPECT_EQ(std::string(buf), std::string("CRASH: Caught signal 11 (SIGSEGV").substr(0, 23));
    EXPECT_EQ(buf[24], 'X');
    EXPECT_EQ(formatCrashLine(SIGSEGV, buf, 0), 0u);
    formatCrashLine(SIGSEGV, buf, 1);
    EXPECT_EQ(buf[0], '\0');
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
