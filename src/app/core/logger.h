#pragma once
// The one process-wide log, "orvane.log" in the directory given to init().
// Line format: "[%Y-%m-%d %H:%M:%S] [LEVEL] message", flushed per line.
#include <fstream>
#include <mutex>
#include <string>

namespace orvane {

enum class LogLevel : int { Debug = 0, Info = 1, Error = 2 };

class Logger {
public:
    static Logger& instance();

    // Opens <directory>/orvane.log, truncating it. No effect while open; a
    // file that cannot be opened leaves the log closed (lines are dropped).
    void init(const std::string& directory);
    void setMinLevel(LogLevel level);
    void log(LogLevel level, const std::string& message);
    // For crash handlers: writes the line only if the lock is free right now,
    // so a crash inside log() cannot deadlock; returns whether it was written.
    bool tryLog(LogLevel level, const char* message);
    void close();
    bool isOpen();

    // "[" + local time "%Y-%m-%d %H:%M:%S" + "]"
    static std::string timestamp();
    // The five-character level word ("DEBUG", "INFO ", "ERROR", else "UNKNOWN").
    static const char* levelWord(int level);
    // One whole line without the newline, for a given timestamp text.
    static std::string formatLine(const std::string& stamp, int level, const std::string& message);

private:
    Logger() = default;
    void writeLocked(int level, const std::string& message);

    std::ofstream file_;
    std::mutex mutex_;
    bool open_ = false;
    int minLevel_ = 1;
};

inline void logDebug(const std::string& m) { Logger::instance().log(LogLevel::Debug, m); }
inline void logInfo(const std::string& m) { Logger::instance().log(LogLevel::Info, m); }
inline void logError(const std::string& m) { Logger::instance().log(LogLevel::Error, m); }

}  // namespace orvane
