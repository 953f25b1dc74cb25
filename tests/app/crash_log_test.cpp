// The crash line reaches "orvane.log" for each crash signal, and the signal
// still ends the process afterwards.
#include "app/core/crash_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>
#include <string>

#include "app/core/logger.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

// Runs `body` in a child that logs into `dir`; returns the child's wait status.
template <class F>
int runChild(const std::string& dir, F body) {
    pid_t pid = fork();
    if (pid == 0) {
        Logger::instance().close();
        Logger::instance().init(dir);
        Logger::instance().setMinLevel(LogLevel::Debug);
        installCrashLogging();
        body();
        _exit(99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(CrashLog, EachCrashSignalLeavesItsLineAndEndsTheProcess) {
    const std::pair<int, const char*> cases[] = {
        {SIGSEGV, "SIGSEGV \\(segmentation fault\\)"}, {SIGABRT, "SIGABRT \\(abort\\)"},
        {SIGFPE, "SIGFPE \\(floating-point exception\\)"}, {SIGBUS, "SIGBUS \\(bus error\\)"},
        {SIGILL, "SIGILL \\(illegal instruction\\)"}};
    for (const auto& [sig, name] : cases) {
        test::TempDir dir("orvane-crash");
        int status = runChild(dir.path().string(), [sig = sig] {
            logInfo("Test: before the crash");
            raise(sig);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << sig;
        EXPECT_EQ(WTERMSIG(status), sig);
        std::string log = test::readFile(dir / "orvane.log");
        std::regex line("\\] \\[INFO \\] Test: before the crash\n\\[[-0-9: ]+\\] \\[ERROR\\] CRASH: Caught signal " +
                        std::to_string(sig) + " \\(" + name + "\\)\n$");
        EXPECT_TRUE(std::regex_search(log, line)) << log;
    }
}

TEST(CrashLog, AbortIsReportedAsSignal6) {
    test::TempDir dir("orvane-crash");
    int status = runChild(dir.path().string(), [] { std::abort(); });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_NE(test::readFile(dir / "orvane.log").find("CRASH: Caught signal 6 (SIGABRT (abort))"),
              std::string::npos);
}

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_ASAN 1
#endif

// Recursion deep enough to overflow any main-thread stack.
int recurse(int depth) {
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    if (depth <= 0) return pad[0];
    return recurse(depth - 1) + pad[0];
}

// The handler runs on its own stack, so an overflow is still logged.
TEST(CrashLog, StackOverflowIsLogged) {
#ifdef ORVANE_ASAN
    GTEST_SKIP() << "AddressSanitizer reports stack overflows itself";
#else
    test::TempDir dir("orvane-crash");
    int status = runChild(dir.path().string(), [] {
        volatile int depth = 1 << 30;
        int r = recurse(depth);
        _exit(r == 12345 ? 98 : 97);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_NE(test::readFile(dir / "orvane.log").find("CRASH: Caught signal 11 (SIGSEGV (segmentation fault))"),
              std::string::npos);
#endif
}

}  // namespace
}  // namespace orvane
