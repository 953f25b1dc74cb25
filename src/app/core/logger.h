#pragma once
// The one process-wide log, "orvane.log" in the directory given to init().
// Line format: "[%Y-%m-%d %H:%M:%S] [LEVEL] message", written per line with
// one system call on the platform's log file, so every line reaches the file
// at once and lines of different threads never interleave.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace orvane {

// Warn is numbered after Error so the first three keep their numbers.
enum class LogLevel : int { Debug = 0, Info = 1, Error = 2, Warn = 3 };

class Logger {
public:
    static Logger& instance();

    // Opens <directory>/orvane.log, truncating it. No effect while open.
    // Only a regular file is opened; when there is none to open (a link,
    // FIFO, device or folder in its place, a second name of a file that
    // cannot be removed, or an error), the lines go to standard error, which
    // is told so once.
    void init(const std::string& directory);
    void setMinLevel(LogLevel level);
    // Writes the line; when the file refuses it (a full disk), standard
    // error is told so, once per init.
    void log(LogLevel level, const std::string& message);
    // For crash handlers: async-signal-safe. Never waits for the lock (the
    // crashing thread may hold it), formats on the stack and writes the line
    // with one write(2). Returns whether the line was written.
    bool tryLog(LogLevel level, const char* message);
    void close();
    // Async-signal-safe close for crash handlers: does not take the lock.
    void closeFromSignal();
    bool isOpen();

    // "[" + local time "%Y-%m-%d %H:%M:%S" + "]"
    static std::string timestamp();
    // The five-character level word ("DEBUG", "INFO ", "ERROR", "WARN ", else "UNKNOWN").
    static const char* levelWord(int level);
    // One whole line without the newline, for a given timestamp text.
    static std::string formatLine(const std::string& stamp, int level, const std::string& message);

private:
    Logger() = default;
    ~Logger();
    void refreshUtcOffset();

    std::mutex mutex_;
    std::atomic<std::intptr_t> file_{-1};  // a platform::LogFileHandle
    std::atomic<bool> open_{false};
    std::atomic<int> minLevel_{1};
    // A line could not be written since init, and standard error was told.
    bool writeFailureTold_ = false;
    // Local time offset from UTC in seconds, refreshed by every log() so the
    // signal-safe path can build local timestamps without the C library.
    std::atomic<long> utcOffset_{0};
};

inline void logDebug(const std::string& m) { Logger::instance().log(LogLevel::Debug, m); }
inline void logInfo(const std::string& m) { Logger::instance().log(LogLevel::Info, m); }
inline void logError(const std::string& m) { Logger::instance().log(LogLevel::Error, m); }
inline void logWarn(const std::string& m) { Logger::instance().log(LogLevel::Warn, m); }

}  // namespace orvane
