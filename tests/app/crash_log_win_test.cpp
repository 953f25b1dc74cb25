// On Windows a structured exception leaves its crash line in "orvane.log"
// before the system ends the process; a C runtime crash signal does too.
#include <gtest/gtest.h>
#include <windows.h>

#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/core/crash_log.h"
#include "app/core/logger.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

// The death-test child logs into `dir`, writes one line and then crashes.
void logThenCrash(const std::string& dir, void (*crash)()) {
    Logger::instance().close();
    Logger::instance().init(dir);
    Logger::instance().setMinLevel(LogLevel::Debug);
    installCrashLogging();
    logInfo("Test: before the crash");
    crash();
}

// A death-test child runs the test again from its start in a new process,
// so the folder the parent made reaches it through the environment.
class CrashFolder {
public:
    CrashFolder() {
        const char* inherited = std::getenv(kVariable);
        if (inherited && *inherited) {
            path_ = inherited;
        } else {
            own_.emplace("orvane-crash");
            path_ = own_->path().string();
            _putenv_s(kVariable, path_.c_str());
        }
    }
    ~CrashFolder() {
        if (own_) _putenv_s(kVariable, "");
    }
    const std::string& path() const { return path_; }
    std::string log() const { return test::readFile(std::filesystem::path(path_) / "orvane.log"); }

private:
    static constexpr const char* kVariable = "ORVANE_TEST_CRASH_DIR";
    std::optional<test::TempDir> own_;
    std::string path_;
};

// The line right after "Test: before the crash", without its time stamp.
std::string lineAfterTheLast(const std::string& log) {
    const std::string marker = "] [INFO ] Test: before the crash\n";
    const std::size_t at = log.find(marker);
    if (at == std::string::npos) return "<no line before the crash>";
    const std::string rest = log.substr(at + marker.size());
    return rest.size() > 22 ? rest.substr(22) : rest;
}

TEST(CrashLogDeathTest, AccessViolationIsTheLogsLastLine) {
    CrashFolder dir;
    EXPECT_EXIT(logThenCrash(dir.path(), [] { *static_cast<volatile int*>(nullptr) = 1; }),
                ::testing::ExitedWithCode(static_cast<int>(0xC0000005ul)), "ACCESS_VIOLATION");
    EXPECT_EQ(lineAfterTheLast(dir.log()),
              "[ERROR] CRASH: Unhandled exception 0xC0000005 (ACCESS_VIOLATION)\n");
}

TEST(CrashLogDeathTest, AbortIsReportedAsSignal22) {
    CrashFolder dir;
    EXPECT_EXIT(logThenCrash(dir.path(), [] { std::abort(); }), ::testing::ExitedWithCode(3), "SIGABRT");
    EXPECT_EQ(lineAfterTheLast(dir.log()),
              "[ERROR] CRASH: Caught signal 22 (SIGABRT (abort))\n");
}

}  // namespace
}  // namespace orvane
