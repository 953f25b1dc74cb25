// The child process on POSIX systems: fork, exec, waitpid and signals.
#include "support/process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "support/temp_dir.h"

// POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace orvane::test {

ToolProcess::~ToolProcess() {
    // A child nobody waited for is killed and reaped here, so a test that stops early leaves
    // neither a running process nor a zombie.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
}

bool ToolProcess::start(const std::string& binary, const std::filesystem::path& workDir,
                        const std::vector<std::string>& args,
                        const std::vector<std::string>& extraEnv) {
    dir_ = workDir;
    outPath_ = workDir / "stdout.txt";
    errPath_ = workDir / "stderr.txt";
    std::vector<std::string> argStore;
    argStore.push_back(binary);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        // The key keeps its '=': an extra "PATH=/x" replaces "PATH=/usr/bin" but leaves "PATHS=/y"
        // alone.
        const std::string key = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extraEnv) replaced = replaced || x.compare(0, key.size(), key) == 0;
        if (!replaced) envStore.push_back(entry);
    }
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    // These pointers lead into the strings of argStore and envStore, so both must be complete by
    // now: a later push_back could move the strings.
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The parent's start() returns true once fork() worked, so a failure from here on shows
        // only as an exit code: 127 for the folder or the exec, 126 for the change of user.
        if (::chdir(workDir.c_str()) != 0) ::_exit(127);
        int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) ::dup2(out, 1);
        if (err >= 0) ::dup2(err, 2);
        // Before the user changes: a network of its own needs root. Without
        // it the child shares the machine's.
        if (ownNetwork_) (void)::unshare(CLONE_NEWNET);
        // The user changes last, since an ordinary user may no longer change groups.
        if (runAsUid_ >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(runAsGid_)) != 0 ||
                               ::setuid(static_cast<uid_t>(runAsUid_)) != 0))
            ::_exit(126);
        // The child starts with default signal dispositions and an empty mask.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    pid_ = pid;
    reaped_ = false;
    return true;
}

bool ToolProcess::running() {
    if (pid_ <= 0 || reaped_) return false;
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        // waitpid() gives the status out once. reap() keeps it for setOutcome(), and reaped_ stops
        // later calls from using a pid that may by then belong to another process.
        reap(st);
        return false;
    }
    return true;
}

void ToolProcess::sendSignal(int sig) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

void ToolProcess::killAndReap() {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    reap(st);
}

void ToolProcess::setOutcome(ProcessResult& r) const {
    // After exit(3) this gives exited and exitCode 3; after a kill at the deadline exitCode stays
    // -1 and termSignal is 9.
    if (WIFEXITED(status_)) {
        r.exited = true;
        r.exitCode = WEXITSTATUS(status_);
    } else if (WIFSIGNALED(status_)) {
        r.termSignal = WTERMSIG(status_);
    }
}

}  // namespace orvane::test
