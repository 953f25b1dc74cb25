#pragma once
// Runs the built tool as a child process for end-to-end tests: starts it in a
// given working directory, waits for a line to appear in its "orvane.log",
// asks it to end (a signal on POSIX systems, a window close on Windows) and
// collects the outcome.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::test {

struct ProcessResult {
    bool exited = false;   // ended through exit() (on Windows: always, once ended)
    int exitCode = -1;     // valid when exited; on Windows a crash gives its status code
    int termSignal = 0;    // signal that ended it, when not exited (POSIX only)
    bool timedOut = false; // still running at the deadline (then killed)
    std::string stdoutText;
    std::string stderrText;
};

class ToolProcess {
public:
    ToolProcess() = default;
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Starts `binary` with `args` in `workDir`; extra "KEY=VALUE" entries are
    // added to the inherited environment, replacing an inherited entry of
    // the same name. Returns false when the process cannot be started.
    bool start(const std::string& binary, const std::filesystem::path& workDir,
               const std::vector<std::string>& args = {},
               const std::vector<std::string>& extraEnv = {});

    // Polls <workDir>/orvane.log until it contains `needle` (true) or the
    // time-out passes or the process ends (false).
    bool waitForLog(const std::string& needle, std::chrono::milliseconds timeout);
    // The same on what the process wrote to its standard error so far.
    bool waitForStderr(const std::string& needle, std::chrono::milliseconds timeout);
    std::string stderrSoFar() const;

    bool running();
    // The tool looks for its server at 127.0.0.1:9876, which any program on
    // the machine may listen on: with this the next start gives the child a
    // network of its own (POSIX, where the system allows it, as for root),
    // where nothing listens. Elsewhere the child shares the machine's.
    void ownNetwork() { ownNetwork_ = true; }
#ifdef _WIN32
    // What Alt+F4 does: a close message to each top-level window of the process.
    void requestClose();
    // A console event for the tool alone: Ctrl+Break through
    // GenerateConsoleCtrlEvent (the tool is started in a process group of
    // its own); any event, and Ctrl+Break where the console refuses that
    // call (Wine 8), the way the console itself delivers one: a thread of
    // the tool at kernel32's CtrlRoutine. False when it could not be sent.
    bool sendConsoleEvent(unsigned long event);
    // Waits until the tool's handlers returned from the event sent last
    // (true at once for one sent by GenerateConsoleCtrlEvent).
    bool waitConsoleEventReturned(std::chrono::milliseconds timeout);
    // What a log-off does to a program with windows: WM_QUERYENDSESSION,
    // then WM_ENDSESSION to each of its top-level windows, each answered
    // before the next. False when no window answered.
    bool endSession();
#else
    void sendSignal(int sig);
    // The next start runs the process as this user and group (the caller
    // must be root); its output files are opened before the change.
    void runAs(unsigned uid, unsigned gid) {
        runAsUid_ = static_cast<int>(uid);
        runAsGid_ = static_cast<int>(gid);
    }
#endif
    // Waits for the end; on time-out kills the process and reports it.
    ProcessResult wait(std::chrono::milliseconds timeout);

    std::string log() const;
    int pid() const { return pid_; }

private:
    void reap(int status);
    // The platform's parts of wait(): end a process that outlived its time,
    // and read how it ended.
    void killAndReap();
    void setOutcome(ProcessResult& r) const;
    int pid_ = -1;
    int runAsUid_ = -1, runAsGid_ = -1;  // POSIX: -1 keeps the test's own
    void* handle_ = nullptr;  // the process handle on Windows
    void* eventThread_ = nullptr;  // the thread of the last console event sent (Windows)
    bool reaped_ = false;
    bool ownNetwork_ = false;
    int status_ = 0;
    std::filesystem::path dir_;
    std::filesystem::path outPath_, errPath_;
};

// Path of the built tool (set by the build), or empty when not built.
std::string toolBinary();
// Path of the running test binary, to start parts of a test in processes
// of their own.
std::string thisBinary();

}  // namespace orvane::test
