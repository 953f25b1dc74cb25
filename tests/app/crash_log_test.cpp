// The crash line reaches "orvane.log" for each crash signal, and the signal
// still ends the process afterwards.
#include "app/core/crash_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "app/core/logger.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

// "[YYYY-MM-DD HH:MM:SS] " at the start of the line.
bool hasStamp(const std::string& s) {
    const char* pattern = "[dddd-dd-dd dd:dd:dd] ";
    if (s.size() < 22) return false;
    for (int i = 0; i < 22; ++i) {
        char p = pattern[i];
        if (p == 'd' ? !(s[i] >= '0' && s[i] <= '9') : s[i] != p) return false;
    }
    return true;
}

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
        {SIGSEGV, "SIGSEGV (segmentation fault)"}, {SIGABRT, "SIGABRT (abort)"},
        {SIGFPE, "SIGFPE (floating-point exception)"}, {SIGBUS, "SIGBUS (bus error)"},
        {SIGILL, "SIGILL (illegal instruction)"}};
    for (const auto& [sig, name] : cases) {
        test::TempDir dir("orvane-crash");
        int status = runChild(dir.path().string(), [sig = sig] {
            logInfo("Test: before the crash");
            raise(sig);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << sig;
        EXPECT_EQ(WTERMSIG(status), sig);
        std::string log = test::readFile(dir / "orvane.log");
        // The crash line is the last one, right after the line before it.
        const std::string tail = "[ERROR] CRASH: Caught signal " + std::to_string(sig) + " (" + name + ")\n";
        std::size_t prev = log.find("] [INFO ] Test: before the crash\n");
        ASSERT_NE(prev, std::string::npos) << log;
        std::string last = log.substr(prev + 33);
        EXPECT_TRUE(hasStamp(last)) << log;
        EXPECT_EQ(last.substr(std::min<std::size_t>(22, last.size())), tail) << log;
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
