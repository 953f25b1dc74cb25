// The built tool, end to end: start, quit by signal (by a window close on
// Windows), settings written.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <csignal>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto kStartTimeout = 60s;

// Every start here is standalone: the tool runs in a network of its own,
// so a server another program runs on the machine's port cannot reach it.
struct Tool : test::ToolProcess {
    Tool() { ownNetwork(); }
};

// The log's lines.
std::vector<std::string> logLines(const std::string& log) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        out.push_back(log.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Each needle is found in a later line than the one before; the index of
// the line that holds the last one, or -1 (with a failure naming the first
// needle out of order).
long expectInOrder(const std::string& log, const std::vector<std::string>& needles) {
    const std::vector<std::string> lines = logLines(log);
    long at = -1;
    for (const std::string& needle : needles) {
        long found = -1;
        for (long i = at + 1; i < static_cast<long>(lines.size()); ++i)
            if (lines[static_cast<std::size_t>(i)].find(needle) != std::string::npos) {
                found = i;
                break;
            }
        if (found < 0) {
            ADD_FAILURE() << "not found after line " << at << " (in order): " << needle << "\n" << log;
            return -1;
        }
        at = found;
    }
    return at;
}

// Starts the tool over a settings file of its own and a foreign key, waits
// for the standalone start, its first graph run and block mesh, has `quit`
// ask it to end and checks the order of the log lines, the orderly shutdown
// and the settings it wrote.
template <typename Quit>
void runAndQuit(Quit quit) {
    test::TempDir dir("orvane-e2e");
    test::writeFile(dir / "settings.json",
                    R"({"foreign": {"k": [1, 2]}, "cameraSpeed": 321.0, "vsyncEnabled": false,
                        "fpsLimit": 30, "windowState": {"showFog": true}, "voxelMode": true})");
    Tool tool;
    ASSERT_TRUE(tool.start(test::toolBinary(), dir.path()));
    // Standalone start, its first graph run and the block mesh happen in
    // the first updates.
    ASSERT_TRUE(tool.waitForLog("Voxel build: ", kStartTimeout)) << tool.log();
    quit(tool);
    test::ProcessResult r = tool.wait(30s);
    ASSERT_TRUE(r.exited) << "signal " << r.termSignal << "\n" << tool.log();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;

    // Start-up, the first update and then the shutdown, in this order.
    // The shutdown releases the block mesh (its one line) and is the
    // last to log; after the first update nothing says a step failed.
    const std::string log = tool.log();
    const long lastStartLine = expectInOrder(
        log, {"] [INFO ] === System Information ===", "] [INFO ] OS: ", "] [INFO ] Arch: ",
              "] [INFO ] === OpenGL / GPU Information ===", "] [INFO ] GL Version:   ",
              "] [INFO ] Application: GPU caps: max_ssbo=", "] [DEBUG] Application: main loop started",
              "] [INFO ] WorldPainter not available, entering standalone mode",
              "] [INFO ] executeDagPartial complete: target=Input", "] [INFO ] Voxel strategy: "});
    EXPECT_GE(lastStartLine, 0);
    const std::vector<std::string> lines = logLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("] [INFO ] clearVoxelMesh: "), std::string::npos) << log;
    for (std::size_t i = static_cast<std::size_t>(std::max(lastStartLine, 0L)); i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].find("[ERROR]"), std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].find("CRASH"), std::string::npos) << lines[i];
    }

    // Shutdown released everything without a refused GL call.
    EXPECT_EQ(log.find("GL debug [HIGH]"), std::string::npos) << log;

    json s = json::parse(test::readFile(dir / "settings.json"));
    EXPECT_EQ(s["foreign"], json::parse("{\"k\": [1, 2]}"));
    EXPECT_EQ(s["fpsLimit"], 30);
    EXPECT_TRUE(s["exportHeightmap"].is_boolean());
    EXPECT_TRUE(s["exportTextures"].is_boolean());
    EXPECT_TRUE(s["exportFrost"].is_boolean());
    EXPECT_TRUE(s["cameraSpeed"].is_number());
    EXPECT_EQ(s["windowState"]["showFog"], true);
    EXPECT_EQ(s["windowState"].size(), 4u);
}

#ifdef _WIN32
TEST(EndToEnd, WindowCloseShutsDownInOrderAndWritesSettings) {
    ASSERT_FALSE(test::toolBinary().empty());
    runAndQuit([](test::ToolProcess& tool) { tool.requestClose(); });
}

// A log-off or shut-down: Windows may end the process as soon as its window
// has answered, so the settings are written by then; the tool then closes.
TEST(EndToEnd, SessionEndWritesTheSettingsBeforeItIsAnswered) {
    test::TempDir dir("orvane-e2e");
    test::writeFile(dir / "settings.json", R"({"foreign": 1, "vsyncEnabled": false, "fpsLimit": 30})");
    Tool tool;
    ASSERT_TRUE(tool.start(test::toolBinary(), dir.path()));
    ASSERT_TRUE(tool.waitForLog("Application: main loop started", kStartTimeout)) << tool.log();
    ASSERT_TRUE(tool.endSession()) << tool.log();
    // Read before the tool ends: what a killed process leaves.
    json s = json::parse(test::readFile(dir / "settings.json"));
    EXPECT_EQ(s["foreign"], 1);
    EXPECT_TRUE(s["exportHeightmap"].is_boolean()) << s.dump();
    EXPECT_TRUE(s["cameraSpeed"].is_number()) << s.dump();
    EXPECT_NE(tool.log().find("] [INFO ] Application: session ends: settings written"), std::string::npos);
    test::ProcessResult r = tool.wait(30s);
    EXPECT_FALSE(r.timedOut) << tool.log();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
}

// Ctrl+Break in the console: the same orderly shutdown as a window close.
TEST(EndToEnd, ConsoleBreakShutsDownInOrderAndWritesSettings) {
    ASSERT_FALSE(test::toolBinary().empty());
    runAndQuit([](test::ToolProcess& tool) { ASSERT_TRUE(tool.sendConsoleEvent(CTRL_BREAK_EVENT)); });
}

// Closing the console window: Windows ends the process once the handlers
// return, so the handler returns only after the orderly shutdown has run.
TEST(EndToEnd, ConsoleCloseShutsDownInOrderBeforeTheHandlerReturns) {
    ASSERT_FALSE(test::toolBinary().empty());
    runAndQuit([](test::ToolProcess& tool) {
        ASSERT_TRUE(tool.sendConsoleEvent(CTRL_CLOSE_EVENT));
        ASSERT_TRUE(tool.waitConsoleEventReturned(30s));
        EXPECT_NE(tool.log().find("] [INFO ] clearVoxelMesh: "), std::string::npos)
            << "the handler returned before the shutdown ran\n" << tool.log();
    });
}
#else
TEST(EndToEnd, QuitSignalShutsDownInOrderAndWritesSettings) {
    ASSERT_FALSE(test::toolBinary().empty());
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        runAndQuit([sig](test::ToolProcess& tool) { tool.sendSignal(sig); });
    }
}

TEST(EndToEnd, WithoutSettingsQuitCreatesTheShutdownKeysOnly) {
    test::TempDir dir("orvane-e2e");
    Tool tool;
    ASSERT_TRUE(tool.start(test::toolBinary(), dir.path()));
    ASSERT_TRUE(tool.waitForLog("Application: main loop started", kStartTimeout)) << tool.log();
    tool.sendSignal(SIGTERM);
    test::ProcessResult r = tool.wait(30s);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    json s = json::parse(test::readFile(dir / "settings.json"));
    std::vector<std::string> keys;
    for (auto& [k, v] : s.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"cameraSpeed", "exportFrost", "exportHeightmap",
                                              "exportTextures", "windowState"}));
}
#endif

// A settings value of the wrong type ends start-up through the entry point;
// the shutdown that follows must not overwrite the user's stored values.
TEST(EndToEnd, BadSettingsValueFailsStartupAndKeepsTheFile) {
    test::TempDir dir("orvane-e2e");
    const std::string original = R"({"vsyncEnabled": 1, "cameraSpeed": 77.0, "exportFrost": false})";
    test::writeFile(dir / "settings.json", original);
    Tool tool;
    ASSERT_TRUE(tool.start(test::toolBinary(), dir.path()));
    test::ProcessResult r = tool.wait(kStartTimeout);
    ASSERT_TRUE(r.exited) << tool.log();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("Fatal exception: "), std::string::npos) << r.stderrText;
    EXPECT_NE(r.stderrText.find("type must be boolean, but is number"), std::string::npos);
    EXPECT_NE(tool.log().find("] [ERROR] Fatal exception: "), std::string::npos) << tool.log();
    EXPECT_EQ(test::readFile(dir / "settings.json"), original);
}

#ifndef _WIN32  // ulimit and SIGTERM
// Starts the tool in `dir` under 8 GiB of address space (ample for the tool
// on llvmpipe; a read or a recursion without end runs into it instead of
// the machine's memory), waits for `ready` in its log, ends it by SIGTERM
// and checks that it exited normally.
void runLimitedAndQuit(test::ToolProcess& tool, const std::filesystem::path& dir, const std::string& ready,
                       test::ProcessResult& r, const std::vector<std::string>& env = {}) {
    ASSERT_TRUE(tool.start("/bin/sh", dir, {"-c", "ulimit -v 8388608 && exec \"$0\"", test::toolBinary()}, env));
    ASSERT_TRUE(tool.waitForLog(ready, kStartTimeout)) << tool.log() << tool.stderrSoFar();
    tool.sendSignal(SIGTERM);
    r = tool.wait(30s);
    ASSERT_TRUE(r.exited) << "signal " << r.termSignal << "\n" << tool.log();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
}

// A settings.json that parses but nests an unknown key 100,000 levels deep
// is read at start-up and never written back: writing it would recurse once
// per level. The tool runs under an address-space limit, so a regression
// fails here instead of eating the machine. The shutdown's write is its
// first step and says once that it left the file; nothing after it fails.
TEST(EndToEnd, DeeplyNestedSettingsAreLeftAsTheyAre) {
    test::TempDir dir("orvane-e2e");
    const int depth = 100000;
    const std::string original = R"({"fpsLimit": 30, "voxelMode": true, "unknown": )" + std::string(depth, '[') +
                                 std::string(depth, ']') + R"(, "cameraSpeed": 77.0})";
    test::writeFile(dir / "settings.json", original);
    Tool tool;
    test::ProcessResult r;
    runLimitedAndQuit(tool, dir.path(), "Voxel build: ", r);
    if (HasFatalFailure()) return;
    EXPECT_EQ(test::readFile(dir / "settings.json"), original);

    const std::string log = tool.log();
    const std::string refusal = "] [ERROR] Application: settings.json nests deeper than 64 levels: not rewritten, "
                                "the file was left as it is";
    // The settings write is the shutdown's first step: before the release
    // of the block mesh, which is the last line.
    const long at = expectInOrder(log, {"] [DEBUG] Application: main loop started",
                                        "] [INFO ] executeDagPartial complete: target=Input",
                                        "] [INFO ] Voxel strategy: ", refusal, "] [INFO ] clearVoxelMesh: "});
    const std::vector<std::string> lines = logLines(log);
    EXPECT_EQ(at, static_cast<long>(lines.size()) - 1) << log;
    std::size_t refusals = 0;
    for (const std::string& l : lines) refusals += l.find(refusal) != std::string::npos;
    EXPECT_EQ(refusals, 1u);
    EXPECT_EQ(log.find("CRASH"), std::string::npos) << log;
    EXPECT_EQ(r.stderrText.find("CRASH"), std::string::npos) << r.stderrText;
}

// Whether the user may run the built tool from where it lies (a checkout
// in root's home may be closed to it).
bool userCanRunTheTool(const passwd& user) {
    const std::string tool = test::toolBinary();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool ok = ::setgid(user.pw_gid) == 0 && ::setuid(user.pw_uid) == 0 &&
                        ::access(tool.c_str(), X_OK) == 0 && ::access("/bin/sh", X_OK) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Entries in settings.json's place that the tool cannot read (a FIFO, a
// link to a device, a folder, a file that does not parse, one it may not
// read): the main loop starts all the same, with one ERROR line saying why;
// the quit leaves the entry as it was (same kind, same bytes) and says so
// once.
TEST(EndToEnd, SettingsThatCannotBeReadAreKeptAsTheyAre) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        void (*make)(const fs::path&);
        fs::file_type kind;
        const char* why;
    } cases[] = {
        {"FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, fs::file_type::fifo,
         "is not a regular file (a FIFO)"},
        {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, fs::file_type::symlink,
         "is not a regular file (a device)"},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory,
         "is not a regular file (a folder)"},
        {"number beyond the double range",
         [](const fs::path& p) { test::writeFile(p, R"({"cameraSpeed": 77.0, "fpsLimit": 1e999})"); },
         fs::file_type::regular, "does not parse"},
        {"unreadable",
         [](const fs::path& p) {
             test::writeFile(p, R"({"cameraSpeed": 77.0})");
             fs::permissions(p, fs::perms::none);
         },
         fs::file_type::regular, "cannot be read (cannot open: Permission denied)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("orvane-e2e");
        Tool tool;
        std::vector<std::string> env;
        // Root reads a file whatever its permission bits say: the tool then
        // runs as an unprivileged user in a folder of that user's.
        if (std::string(c.name) == "unreadable" && ::geteuid() == 0) {
            const passwd* other = ::getpwnam("nobody");
            if (!other) GTEST_SKIP() << "running as root without a \"nobody\" user: the unreadable row cannot run";
            if (!userCanRunTheTool(*other))
                GTEST_SKIP() << "running as root and \"nobody\" may not run " << test::toolBinary()
                             << ": the unreadable row cannot run";
            ASSERT_EQ(::chown(dir.path().c_str(), other->pw_uid, other->pw_gid), 0);
            tool.runAs(other->pw_uid, other->pw_gid);
            env.push_back("HOME=" + dir.path().string());
            // The display's key, readable by that user.
            if (const char* key = std::getenv("XAUTHORITY"); key && fs::is_regular_file(key)) {
                fs::copy_file(key, dir / "Xauthority");
                ASSERT_EQ(::chown((dir / "Xauthority").c_str(), other->pw_uid, other->pw_gid), 0);
                env.push_back("XAUTHORITY=" + (dir / "Xauthority").string());
            }
        }
        const fs::path path = dir / "settings.json";
        c.make(path);
        std::string bytes;
        if (c.kind == fs::file_type::regular) {
            fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
            bytes = test::readFile(path);
            if (std::string(c.name) == "unreadable") fs::permissions(path, fs::perms::none);
        }
        test::ProcessResult r;
        runLimitedAndQuit(tool, dir.path(), "Application: main loop started", r, env);
        if (HasFatalFailure()) return;

        EXPECT_EQ(fs::symlink_status(path).type(), c.kind);
        if (c.kind == fs::file_type::regular) {
            fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
            EXPECT_EQ(test::readFile(path), bytes);
        }
        if (c.kind == fs::file_type::symlink) {
            EXPECT_EQ(fs::read_symlink(path), "/dev/zero");
        }
        if (c.kind == fs::file_type::directory) {
            EXPECT_TRUE(fs::is_empty(path));
        }
        const std::string log = tool.log();
        auto count = [&log](const std::string& needle) {
            std::size_t n = 0;
            for (const std::string& l : logLines(log)) n += l.find(needle) != std::string::npos;
            return n;
        };
        EXPECT_EQ(count("] [ERROR] Application: settings.json " + std::string(c.why) +
                        ": starting with the default settings"),
                  1u)
            << log;
        EXPECT_EQ(count("] [ERROR] Application: settings.json " + std::string(c.why) +
                        ": not rewritten, the file was left as it is"),
                  1u)
            << log;
        EXPECT_EQ(count("[ERROR] Application: settings.json"), 2u) << log;
    }
}

// An orvane.log that is no regular file (a FIFO, a folder, a link) is not
// opened: the start reaches the main loop, logging to standard error, which
// says so once; the entry is left as it was.
TEST(EndToEnd, LogThatIsNoRegularFileLeavesTheStartToStandardError) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        void (*make)(const fs::path& log, const fs::path& dir);
        fs::file_type kind;
        const char* why;
    } cases[] = {
        {"FIFO", [](const fs::path& p, const fs::path&) { ::mkfifo(p.c_str(), 0600); }, fs::file_type::fifo,
         "a FIFO"},
        {"folder", [](const fs::path& p, const fs::path&) { fs::create_directory(p); }, fs::file_type::directory,
         "a folder"},
        {"link",
         [](const fs::path& p, const fs::path& dir) {
             test::writeFile(dir / "elsewhere.txt", "kept\n");
             fs::create_symlink(dir / "elsewhere.txt", p);
         },
         fs::file_type::symlink, "a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("orvane-e2e");
        const fs::path log = dir / "orvane.log";
        c.make(log, dir.path());
        Tool tool;
        ASSERT_TRUE(tool.start(test::toolBinary(), dir.path()));
        ASSERT_TRUE(tool.waitForStderr("] [DEBUG] Application: main loop started", kStartTimeout))
            << tool.stderrSoFar();
        tool.sendSignal(SIGTERM);
        test::ProcessResult r = tool.wait(30s);
        ASSERT_TRUE(r.exited) << "signal " << r.termSignal << "\n" << r.stderrText;
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        const std::string note = std::string("orvane.log not opened (") + c.why + "): logging to standard error only";
        std::size_t notes = 0;
        for (const std::string& l : logLines(r.stderrText)) notes += l.find(note) != std::string::npos;
        EXPECT_EQ(notes, 1u) << r.stderrText;
        EXPECT_EQ(fs::symlink_status(log).type(), c.kind);
        if (c.kind == fs::file_type::symlink) {
            EXPECT_EQ(test::readFile(dir / "elsewhere.txt"), "kept\n");
        }
        if (c.kind == fs::file_type::directory) {
            EXPECT_TRUE(fs::is_empty(log));
        }
    }
}

// Stored files far over their size limits (sparse, 8 GiB each, beyond the
// address-space limit the tool runs under): none is read, each says so in
// one ERROR line, the start reaches the main loop with the defaults, and
// the quit leaves every file as it was.
TEST(EndToEnd, OversizedStoredFilesAreNotReadAndKept) {
    namespace fs = std::filesystem;
    const std::uintmax_t size = std::uintmax_t{8} << 30;
    const struct {
        const char* file;
        std::string error;
    } cases[] = {
        {"settings.json", "] [ERROR] Application: settings.json cannot be read (" + std::to_string(size) +
                              " bytes, over the limit of 16777216): starting with the default settings"},
        {"imgui.ini", "] [ERROR] UIManager: imgui.ini not read (" + std::to_string(size) +
                          " bytes, over the limit of 1048576): default window layout, the file is left as it is"},
        {"presets/noise/big.json", "] [ERROR] PresetStore: skipped (too large) ./presets/noise/big.json - " +
                                       std::to_string(size) + " bytes, over the limit of 16777216"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempDir dir("orvane-e2e");
        const fs::path path = dir / c.file;
        fs::create_directories(path.parent_path());
        test::writeFile(path, "");
        fs::resize_file(path, size);
        const auto written = fs::last_write_time(path);
        Tool tool;
        test::ProcessResult r;
        runLimitedAndQuit(tool, dir.path(), "Application: main loop started", r);
        if (HasFatalFailure()) return;
        const std::string log = tool.log();
        std::size_t errors = 0;
        for (const std::string& l : logLines(log)) errors += l.find(c.error) != std::string::npos;
        EXPECT_EQ(errors, 1u) << log;
        EXPECT_EQ(fs::file_size(path), size);
        EXPECT_TRUE(fs::last_write_time(path) == written);
        if (std::string(c.file) == "settings.json") {
            EXPECT_NE(log.find("] [ERROR] Application: settings.json cannot be read (" + std::to_string(size) +
                               " bytes, over the limit of 16777216): not rewritten, the file was left as it is"),
                      std::string::npos)
                << log;
        }
    }
}
#endif

}  // namespace
}  // namespace orvane
