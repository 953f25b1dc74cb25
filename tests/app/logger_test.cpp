#include "app/core/logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvane {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Logger::instance().close();
        Logger::instance().init(dir_.path().string());
        Logger::instance().setMinLevel(LogLevel::Debug);
    }
    void TearDown() override {
        Logger::instance().close();
        Logger::instance().setMinLevel(LogLevel::Info);
    }
    std::string logText() const { return test::readFile(dir_ / "orvane.log"); }
    test::TempDir dir_{"orvane-logger"};
};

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

// What standard error holds after a run that logged "A: new run" without
// its file: the note saying why, then the line.
void expectRunOnStandardError(const std::string& err, const std::string& why) {
    const std::vector<std::string> ls = lines(err);
    ASSERT_EQ(ls.size(), 2u) << err;
    EXPECT_EQ(ls[0], "orvane.log not opened (" + why + "): logging to standard error only");
    EXPECT_TRUE(hasStamp(ls[1])) << ls[1];
    EXPECT_EQ(ls[1].substr(22), "[INFO ] A: new run");
}

TEST_F(LoggerTest, LinesCarryStampLevelWordAndMessageForEveryLevel) {
    struct Case {
        int level;
        const char* word;
    } cases[] = {{0, "[DEBUG] "}, {1, "[INFO ] "}, {2, "[ERROR] "}, {3, "[WARN ] "}, {7, "[UNKNOWN] "}, {-1, "[UNKNOWN] "}};
    // Level -1 is below the minimum (0) and must not appear.
    for (const auto& c : cases) Logger::instance().log(static_cast<LogLevel>(c.level), "Test: message");
    auto ls = lines(logText());
    ASSERT_EQ(ls.size(), 5u);
    for (std::size_t i = 0; i < ls.size(); ++i) {
        EXPECT_TRUE(hasStamp(ls[i])) << ls[i];
        EXPECT_EQ(ls[i].substr(22), std::string(cases[i].word) + "Test: message") << ls[i];
    }
}

TEST_F(LoggerTest, MinimumLevelDropsLowerLevels) {
    Logger::instance().setMinLevel(LogLevel::Error);
    logDebug("A: debug");
    logInfo("A: info");
    logError("A: error");
    auto ls = lines(logText());
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_NE(ls[0].find("[ERROR] A: error"), std::string::npos);
}

TEST_F(LoggerTest, SecondInitDoesNotMoveTheLogAndCloseIsFinal) {
    test::TempDir other("orvane-logger-other");
    Logger::instance().init(other.path().string());
    logInfo("A: one");
    EXPECT_FALSE(std::filesystem::exists(other / "orvane.log"));
    Logger::instance().close();
    Logger::instance().close();
    logInfo("A: after close");
    EXPECT_FALSE(Logger::instance().isOpen());
    auto ls = lines(logText());
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_NE(ls[0].find("A: one"), std::string::npos);
}

TEST_F(LoggerTest, InitTruncatesTheFile) {
    logInfo("A: first run");
    Logger::instance().close();
    Logger::instance().init(dir_.path().string());
    logInfo("A: second run");
    auto ls = lines(logText());
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_NE(ls[0].find("second run"), std::string::npos);
}

#ifndef _WIN32  // symbolic links
// Starting the log never empties a file through a link or through a second
// name of a hard-linked file: a second name becomes a new file of its own;
// a link is left as it is and the lines go to standard error, which says so
// once.
TEST_F(LoggerTest, InitNeverWritesThroughALinkOrASecondName) {
    namespace fs = std::filesystem;
    Logger::instance().close();
    test::TempDir outside("orvane-logger-outside");
    const std::string kept = "the user's own text\n";
    test::writeFile(outside / "target.txt", kept);
    test::writeFile(outside / "hard.txt", kept);
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        fs::remove(dir_ / "orvane.log");
        if (hard)
            fs::create_hard_link(outside / "hard.txt", dir_ / "orvane.log");
        else
            fs::create_symlink(outside / "target.txt", dir_ / "orvane.log");
        testing::internal::CaptureStderr();
        Logger::instance().init(dir_.path().string());
        Logger::instance().init(dir_.path().string());
        logInfo("A: new run");
        Logger::instance().close();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(test::readFile(outside / (hard ? "hard.txt" : "target.txt")), kept);
        if (hard) {
            EXPECT_EQ(fs::hard_link_count(dir_ / "orvane.log"), 1u);
            EXPECT_NE(logText().find("A: new run"), std::string::npos);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_TRUE(fs::is_symlink(dir_ / "orvane.log"));
            expectRunOnStandardError(err, "a link");
        }
    }
    EXPECT_TRUE(fs::is_regular_file(outside / "target.txt"));
    Logger::instance().init(dir_.path().string());
}

// Runs body in a child whose standard error goes to `errFile`.
int runWithStderrTo(const std::filesystem::path& errFile, const std::function<int()>& body) {
    return test::runInChild([&] {
        const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) return 2;
        return body();
    });
}

// Lines the file refuses (a full disk, here a file-size limit in a child):
// standard error says so once, however many lines are lost.
TEST_F(LoggerTest, LinesTheFileRefusesAreToldOnStandardErrorOnce) {
    const int code = runWithStderrTo(dir_ / "stderr.txt", [&] {
        if (!test::limitFileSize(256, dir_.path().string())) return 3;
        for (int i = 0; i < 20; ++i) logInfo("A: line " + std::to_string(i) + " of a run the disk cannot hold");
        Logger::instance().close();
        return 0;
    });
    ASSERT_EQ(code, 0);
    EXPECT_LE(test::readFile(dir_ / "orvane.log").size(), 256u);
    EXPECT_EQ(lines(test::readFile(dir_ / "stderr.txt")),
              std::vector<std::string>{"orvane.log not written (File too large): lines are missing from the log"});
}
#endif

// A second name the user cannot remove (in a folder the user may not
// write; on Windows, of a file another program holds): the file is neither
// emptied nor written, and the lines go to standard error, which says so
// once.
TEST_F(LoggerTest, InitLeavesASecondNameItCannotRemoveAlone) {
    namespace fs = std::filesystem;
    const fs::path locked = dir_ / "locked";
    const fs::path outside = dir_ / "outside.txt";
    const std::string kept = "the user's own text\n";
    fs::create_directory(locked);
    test::writeFile(outside, kept);
    fs::create_hard_link(outside, locked / "orvane.log");
    const auto startTheLog = [&] {
        Logger::instance().close();
        Logger::instance().init(locked.string());
        logInfo("A: new run");
        Logger::instance().close();
    };
#ifdef _WIN32
    // Another program holds the file without sharing its deletion.
    HANDLE holder = CreateFileW(outside.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    HANDLE errFile = CreateFileW((dir_ / "stderr.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(errFile, INVALID_HANDLE_VALUE);
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, errFile);
    startTheLog();
    SetStdHandle(STD_ERROR_HANDLE, console);
    CloseHandle(errFile);
    CloseHandle(holder);
#else
    // The folder is not the user's to write (root drops to an unprivileged
    // id in a child, so the permission bits bind); the other name stays
    // writable to the user, so only the link rule keeps the log out of it.
    fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir_.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const int code = runWithStderrTo(dir_ / "stderr.txt", [&] {
        if (!test::dropRoot()) return 3;
        startTheLog();
        return 0;
    });
    fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
    ASSERT_EQ(code, 0);
#endif
    const std::string err = test::readFile(dir_ / "stderr.txt");
    EXPECT_EQ(test::readFile(outside), kept);
    EXPECT_TRUE(fs::exists(locked / "orvane.log"));
    expectRunOnStandardError(err, "a file with another name");
}

// The crash path builds its line without the C library's time and stream
// functions; it must still give the same line as log().
TEST_F(LoggerTest, SignalSafeLineMatchesTheNormalFormat) {
    logInfo("A: normal");
    ASSERT_TRUE(Logger::instance().tryLog(LogLevel::Error, "CRASH: Caught signal 11 (SIGSEGV (segmentation fault))"));
    auto ls = lines(logText());
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_TRUE(hasStamp(ls[1])) << ls[1];
    EXPECT_EQ(ls[1].substr(22), "[ERROR] CRASH: Caught signal 11 (SIGSEGV (segmentation fault))");
    // Same local time as the line before (allowing the second to tick over).
    EXPECT_EQ(ls[0].substr(0, 15), ls[1].substr(0, 15));
    Logger::instance().closeFromSignal();
    EXPECT_FALSE(Logger::instance().tryLog(LogLevel::Error, "late"));
}

TEST(LoggerFormat, FormatLineAndTimestamp) {
    EXPECT_EQ(Logger::formatLine("[2025-03-01 14:02:07]", 1, "Application: GPU caps: max_ssbo=2048MB"),
              "[2025-03-01 14:02:07] [INFO ] Application: GPU caps: max_ssbo=2048MB");
    std::string stamp = Logger::timestamp();
    EXPECT_EQ(stamp.size(), 21u);
    EXPECT_TRUE(hasStamp(stamp + " ")) << stamp;
}

}  // namespace
}  // namespace orvane
