// The child process on Windows: CreateProcessW with the output redirected to
// files, and a close request as a WM_CLOSE message to the process's windows.
#include "support/process_runner.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <map>

#include "support/temp_dir.h"

namespace orvane::test {
namespace {

std::wstring widen(const std::string& s) {
    // MultiByteToWideChar takes a length of 0 as an error, so an empty string is answered here.
    // Below, the first call measures and the second converts; as the length is passed, n counts no
    // terminator.
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// One argument quoted the way CommandLineToArgvW and the C runtime split it.
void appendQuoted(std::wstring& cmd, const std::wstring& arg) {
    if (!cmd.empty()) cmd += L' ';
    // An empty argument must get its quotes, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        cmd += arg;
        return;
    }
    cmd += L'"';
    // Backslashes are counted and held back until the next character shows whether they stand
    // before a quote, the one place where they need doubling.
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three, two for itself and one for the quote: x\"y
        // is written as "x\\\"y".
        if (c == L'"') cmd.append(backslashes * 2 + 1, L'\\');
        else cmd.append(backslashes, L'\\');
        backslashes = 0;
        cmd += c;
    }
    cmd.append(backslashes * 2, L'\\');
    cmd += L'"';
}

// The inherited environment with the extra entries set over it, as a
// double-NUL-terminated block. Names compare without regard to case.
std::wstring environmentBlock(const std::vector<std::string>& extraEnv) {
    auto upper = [](std::wstring s) {
        for (auto& c : s) c = static_cast<wchar_t>(towupper(c));
        return s;
    };
    // With upper-case keys an extra "path=x" takes the place of an inherited "Path=...", and the
    // map yields the entries sorted by name, as Windows expects them in a block.
    std::map<std::wstring, std::wstring> vars;  // upper-case name -> "Name=value"
    if (wchar_t* env = GetEnvironmentStringsW()) {
        // An empty entry ends the block; the 1 added to the length steps over each entry's NUL.
        for (const wchar_t* e = env; *e; e += wcslen(e) + 1) {
            std::wstring entry = e;
            // Entries such as "=C:=C:\\dir" keep their leading '='.
            std::size_t eq = entry.find(L'=', 1);
            vars[upper(entry.substr(0, eq))] = entry;
        }
        FreeEnvironmentStringsW(env);
    }
    for (const std::string& extra : extraEnv) {
        std::wstring entry = widen(extra);
        vars[upper(entry.substr(0, entry.find(L'=')))] = entry;
    }
    std::wstring block;
    for (const auto& [name, entry] : vars) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

HANDLE openForChild(const std::filesystem::path& p) {
    // The TRUE makes the handle inheritable, without which the child could not use it.
    // FILE_SHARE_READ below lets the test read the file while the child still has it open.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(p.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Wine marks the console events of a process started in a group of its own
// as disabled, all of them (Windows only Ctrl+C): there the tool shares the
// test's group, and events are delivered to it by a thread of its own.
bool underWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

BOOL CALLBACK closeWindowOf(HWND window, LPARAM pid) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Posted, not sent, so the test does not wait for the window to act on it.
    if (owner == static_cast<DWORD>(pid)) PostMessageW(window, WM_CLOSE, 0, 0);
    // TRUE keeps EnumWindows going, so that further windows of the process are reached.
    return TRUE;
}

struct SessionEnd {
    DWORD pid;
    int answered;
};

BOOL CALLBACK endSessionOf(HWND window, LPARAM param) {
    auto* end = reinterpret_cast<SessionEnd*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != end->pid) return TRUE;
    DWORD_PTR result = 0;
    // A window counts once both messages came back, each within 20 seconds. The second is sent
    // only after the first returned; the value in result is not looked at.
    if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 20000, &result) &&
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 20000, &result))
        ++end->answered;
    return TRUE;
}

}  // namespace

ToolProcess::~ToolProcess() {
    if (eventThread_) CloseHandle(eventThread_);
    if (!handle_) return;
    if (!reaped_) {
        TerminateProcess(handle_, 1);
        // TerminateProcess returns before the process is gone. After this wait its output files
        // are closed, and the folder that holds them can be removed.
        WaitForSingleObject(handle_, INFINITE);
    }
    CloseHandle(handle_);
}

bool ToolProcess::start(const std::string& binary, const std::filesystem::path& workDir,
                        const std::vector<std::string>& args,
                        const std::vector<std::string>& extraEnv) {
    dir_ = workDir;
    outPath_ = workDir / "stdout.txt";
    errPath_ = workDir / "stderr.txt";
    const std::wstring program = std::filesystem::path(binary).make_preferred().wstring();
    std::wstring cmd;
    appendQuoted(cmd, program);
    for (const std::string& a : args) appendQuoted(cmd, widen(a));
    std::wstring env = environmentBlock(extraEnv);

    HANDLE out = openForChild(outPath_);
    HANDLE err = openForChild(errPath_);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    // Reading from NUL gives end of file at once, so a child that reads its input does not hang on
    // the test's console.
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                            nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const std::wstring cwd = workDir.wstring();
    // A process group of its own, so a console event can be aimed at it alone.
    const DWORD group = underWine() ? 0 : CREATE_NEW_PROCESS_GROUP;
    // CreateProcessW may write into the command line, hence the writable cmd.data(). The flag for
    // a Unicode environment is needed because env holds wide characters.
    const BOOL ok = CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT | group, env.data(), cwd.c_str(), &si, &pi);
    // The child has inherited handles of its own, so the test's copies are closed whether or not
    // the start worked.
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!ok) return false;
    CloseHandle(pi.hThread);
    // While this handle stays open Windows does not give the process id to another process, so
    // pid_ keeps naming the child.
    handle_ = pi.hProcess;
    pid_ = static_cast<int>(pi.dwProcessId);
    reaped_ = false;
    return true;
}

bool ToolProcess::running() {
    if (!handle_ || reaped_) return false;
    // The wait decides, not the exit code: a running process reports 259 (STILL_ACTIVE), which a
    // finished one could also have returned.
    if (WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0) return true;
    DWORD code = 0;
    GetExitCodeProcess(handle_, &code);
    reap(static_cast<int>(code));
    return false;
}

void ToolProcess::requestClose() {
    if (handle_ && !reaped_) EnumWindows(closeWindowOf, static_cast<LPARAM>(pid_));
}

bool ToolProcess::endSession() {
    if (!handle_ || reaped_) return false;
    SessionEnd end{static_cast<DWORD>(pid_), 0};
    EnumWindows(endSessionOf, reinterpret_cast<LPARAM>(&end));
    return end.answered > 0;
}

bool ToolProcess::sendConsoleEvent(unsigned long event) {
    if (!handle_ || reaped_) return false;
    // The thread of an earlier event is forgotten first, so that waitConsoleEventReturned() speaks
    // of this event only. A null eventThread_ means there is nothing to wait for.
    if (eventThread_) CloseHandle(eventThread_);
    eventThread_ = nullptr;
    // The id of the process also names its group, because start() made it the first of a new one.
    if (event == CTRL_BREAK_EVENT && !underWine() &&
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid_)))
        return true;
    // The address is looked up in the test's own kernel32.dll. It holds in the tool as well
    // because Windows maps that library at the same place in processes of the same bitness.
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
    if (!routine) return false;
    eventThread_ = CreateRemoteThread(handle_, nullptr, 0, routine,
                                      reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
    return eventThread_ != nullptr;
}

bool ToolProcess::waitConsoleEventReturned(std::chrono::milliseconds timeout) {
    return !eventThread_ || WaitForSingleObject(eventThread_, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

void ToolProcess::killAndReap() {
    TerminateProcess(handle_, 1);
    WaitForSingleObject(handle_, INFINITE);
    // The handle is signalled by now, so this call reads the exit code and passes it to reap().
    running();
}

void ToolProcess::setOutcome(ProcessResult& r) const {
    if (reaped_) {
        r.exited = true;
        // Windows has no ending signal to report. A crash shows as its status code read as a
        // signed number: an access violation, 0xC0000005, becomes -1073741819.
        r.exitCode = status_;
    }
}

}  // namespace orvane::test
