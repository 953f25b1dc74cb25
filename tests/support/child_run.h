#pragma once
// POSIX only: runs a piece of a test in a forked child, for what must not
// touch the test process itself (a file-size limit, a dropped user id) or
// may hang (a FIFO opened by mistake).
#ifndef _WIN32
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <functional>
#include <thread>

#include "app/core/logger.h"

namespace orvane::test {

inline constexpr int kChildDied = -1;      // ended by a signal
inline constexpr int kChildTimedOut = -2;  // still running at the deadline; killed

// Runs body in a child and returns its result as the exit code (0..255),
// or kChildDied / kChildTimedOut. An exception in body gives 250.
inline int runInChild(const std::function<int()>& body,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const pid_t pid = ::fork();
    if (pid < 0) return kChildDied;
    if (pid == 0) {
        int code = 250;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code & 0xff);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0) return kChildDied;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return kChildTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kChildDied;
}

// In a child: a write past `bytes` of any file fails with EFBIG (the
// signal it would raise is ignored), as on a full disk or an exhausted
// quota. Root is bound by it too. The log is reopened in `logDir` first, so
// the child's own lines stay below the limit.
inline bool limitFileSize(rlim_t bytes, const std::string& logDir) {
    Logger::instance().close();
    Logger::instance().init(logDir);
    Logger::instance().setMinLevel(LogLevel::Debug);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{bytes, bytes};
    return ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

// In a child: when running as root, become the unprivileged "nobody"
// (65534), so permission bits bind as for a user. True when that worked or
// was not needed.
inline bool dropRoot() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

}  // namespace orvane::test
#endif  // !_WIN32
