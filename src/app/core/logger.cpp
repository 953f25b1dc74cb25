#include "app/core/logger.h"

#include <ctime>

namespace orvane {

Logger& Logger::instance() {
    static Logger logger;
    return logger;
}

void Logger::init(const std::string& directory) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_) return;
    file_.open(directory + "/orvane.log", std::ios::out | std::ios::trunc);
    open_ = file_.is_open();
}

void Logger::setMinLevel(LogLevel level) {
    std::lock_guard<std::mutex> lock(mutex_);
    minLevel_ = static_cast<int>(level);
}

void Logger::log(LogLevel level, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeLocked(static_cast<int>(level), message);
}

bool Logger::tryLog(LogLevel level, const char* message) {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    writeLocked(static_cast<int>(level), message);
    return true;
}

void Logger::writeLocked(int level, const std::string& message) {
    if (!open_ || level < minLevel_) return;
    file_ << formatLine(timestamp(), level, message) << '\n';
    file_.flush();
}

void Logger::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_) file_.close();
    open_ = false;
}

bool Logger::isOpen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

std::string Logger::timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&now, &tmv);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
    return std::string("[") + buf + "]";
}

const char* Logger::levelWord(int level) {
    switch (level) {
        case 0: return "DEBUG";
        case 1: return "INFO ";
        case 2: return "ERROR";
        default: return "UNKNOWN";
    }
}

std::string Logger::formatLine(const std::string& stamp, int level, const std::string& message) {
    std::string line = stamp;
    line += " [";
    line += levelWord(level);
    line += "] ";
    line += message;
    return line;
}

}  // namespace orvane
