#include "support/process_runner.h"

#include <thread>

#include "support/temp_dir.h"

namespace orvane::test {

std::string toolBinary() {
#ifdef ORVANE_BINARY
    return ORVANE_BINARY;
#else
    return {};
#endif
}

bool ToolProcess::waitForLog(const std::string& needle, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (log().find(needle) != std::string::npos) return true;
        if (!running()) return log().find(needle) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ToolProcess::reap(int status) {
    reaped_ = true;
    status_ = status;
}

ProcessResult ToolProcess::wait(std::chrono::milliseconds timeout) {
    ProcessResult r;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (running()) {
        r.timedOut = true;
        killAndReap();
    }
    setOutcome(r);
    r.stdoutText = readFile(outPath_);
    r.stderrText = readFile(errPath_);
    return r;
}

std::string ToolProcess::log() const { return readFile(dir_ / "orvane.log"); }

}  // namespace orvane::test
