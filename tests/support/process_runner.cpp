/*
 * Holds the parts of the child-process runner that do not depend on how a platform starts or ends
 * a process: polling the output files, waiting up to a deadline and finding the binaries. What it
 * knows of the child comes from running(), which calls reap() once the process has ended, and from
 * files in the working directory, read afresh at each poll. wait() leaves the kill and the
 * decoding of the status to killAndReap() and setOutcome().
 */
#include "support/process_runner.h"

#include <iterator>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#endif

#include "support/temp_dir.h"

namespace orvane::test {

std::string toolBinary() {
#ifdef ORVANE_BINARY
    return ORVANE_BINARY;
#else
    return {};
#endif
}

std::string thisBinary() {
#ifdef _WIN32
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    return utf8Text(std::filesystem::path(std::wstring(path, n)));
#else
    return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

bool ToolProcess::waitForLog(const std::string& needle, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (log().find(needle) != std::string::npos) return true;
        // The process may write the line and end between the read above and this check, so the
        // file is read once more.
        if (!running()) return log().find(needle) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool ToolProcess::waitForStderr(const std::string& needle, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (stderrSoFar().find(needle) != std::string::npos) return true;
        if (!running()) return stderrSoFar().find(needle) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string ToolProcess::stderrSoFar() const { return readFile(errPath_); }

void ToolProcess::reap(int status) {
    reaped_ = true;
    status_ = status;
}

ProcessResult ToolProcess::wait(std::chrono::milliseconds timeout) {
    ProcessResult r;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A process that ended during the last sleep is reaped by this call and does not count as
    // timed out.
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
