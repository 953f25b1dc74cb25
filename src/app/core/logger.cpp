/*
 * Writes log lines to one shared file along two paths. The ordinary path takes the mutex,
 * refreshes the UTC offset, builds the line in a std::string and reports the first failed write on
 * standard error. The crash path takes no lock and reads only atomics, so it depends on init()
 * having opened a sink and on the offset left by the last ordinary call. Closing takes the handle
 * out with an atomic exchange, so just one caller gets to close it.
 */
#include "app/core/logger.h"

#include <cstring>
#include <ctime>

#include "platform/log_file.h"

namespace orvane {

namespace {

// Bounded append into a fixed buffer; the text is cut at the end.
struct StackLine {
    char buf[1024];
    std::size_t len = 0;
    void put(const char* s) {
        while (*s && len < sizeof buf - 1) buf[len++] = *s++;
    }
    // Digits come out lowest first, so they collect in tmp and are copied backwards: 7 with width
    // 2 is padded to "70" in tmp and written as "07".
    void putDigits(long value, int width) {
        char tmp[24];
        int n = 0;
        // Negating in unsigned arithmetic stays defined for LONG_MIN, where -value would overflow.
        unsigned long v = value < 0 ? 0ul - static_cast<unsigned long>(value)
                                    : static_cast<unsigned long>(value);
        do {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && n < 23);
        while (n < width && n < 23) tmp[n++] = '0';
        if (value < 0 && len < sizeof buf - 1) buf[len++] = '-';
        while (n > 0 && len < sizeof buf - 1) buf[len++] = tmp[--n];
    }
};

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(long z, long& y, unsigned& m, unsigned& d) {
    // Counts from 0000-03-01, so that a leap day ends its counting year. Day 0 of 1970 becomes
    // 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives 1 January, and the last step
    // lifts 1969 to 1970.
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += (m <= 2);
}

}  // namespace

Logger& Logger::instance() {
    static Logger logger;
    return logger;
}

Logger::~Logger() { platform::closeLogFile(file_.exchange(platform::kNoLogFile)); }

void Logger::init(const std::string& directory) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_) return;
    std::string path = directory + "/orvane.log";
    std::string why;
    platform::LogFileHandle file = platform::openLogFile(path, why);
    if (file == platform::kNoLogFile) {
        // Without its file the log goes to standard error, which says so once.
        file = platform::standardErrorLog();
        const std::string note = "orvane.log not opened (" + why + "): logging to standard error only\n";
        platform::writeLogFile(file, note.data(), note.size());
    }
    // Sets the offset before the log opens, so tryLog() has one even if no log() call came first.
    refreshUtcOffset();
    // The handle is stored before open_ turns true, and closeFromSignal() clears the two in
    // reverse order, because tryLog() reads both without the lock.
    file_ = file;
    open_ = file != platform::kNoLogFile;
    writeFailureTold_ = false;
}

void Logger::setMinLevel(LogLevel level) {
    std::lock_guard<std::mutex> lock(mutex_);
    minLevel_ = static_cast<int>(level);
}

void Logger::refreshUtcOffset() {
    utcOffset_ = platform::utcOffsetSeconds(std::time(nullptr));
}

void Logger::log(LogLevel level, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    int lv = static_cast<int>(level);
    if (!open_ || lv < minLevel_) return;
    refreshUtcOffset();
    std::string line = formatLine(timestamp(), lv, message);
    line += '\n';
    if (platform::writeLogFile(file_, line.data(), line.size()) || writeFailureTold_) return;
    // A full disk or a quota: the user learns once that the log has gaps.
    writeFailureTold_ = true;
    const platform::LogFileHandle err = platform::standardErrorLog();
    // Standard error is the sink that just failed, so there is nowhere left to report it.
    if (file_ == err) return;
    const std::string note =
        "orvane.log not written (" + platform::lastLogFileError() + "): lines are missing from the log\n";
    platform::writeLogFile(err, note.data(), note.size());
}

bool Logger::tryLog(LogLevel level, const char* message) {
    int lv = static_cast<int>(level);
    const platform::LogFileHandle file = file_.load();
    if (!open_.load() || file == platform::kNoLogFile || lv < minLevel_.load()) return false;
    std::time_t now = std::time(nullptr) + utcOffset_.load();
    long days = static_cast<long>(now / 86400);
    long secs = static_cast<long>(now % 86400);
    // Division cuts toward zero, so local times before 1970 leave a negative remainder: -1 gives
    // days 0 and secs -1, corrected here to day -1 and 86399, which is 23:59:59.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    long y;
    unsigned mo, d;
    civilFromDays(days, y, mo, d);
    StackLine s;
    s.put("[");
    s.putDigits(y, 4);
    s.put("-");
    s.putDigits(mo, 2);
    s.put("-");
    s.putDigits(d, 2);
    s.put(" ");
    s.putDigits(secs / 3600, 2);
    s.put(":");
    s.putDigits(secs / 60 % 60, 2);
    s.put(":");
    s.putDigits(secs % 60, 2);
    s.put("] [");
    s.put(levelWord(lv));
    s.put("] ");
    s.put(message ? message : "");
    // put() and putDigits() stop at 1023 bytes, so a byte is left for the newline even when the
    // message was cut.
    s.buf[s.len++] = '\n';
    return platform::writeLogFile(file, s.buf, s.len);
}

void Logger::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closeFromSignal();
}

void Logger::closeFromSignal() {
    open_ = false;
    platform::closeLogFile(file_.exchange(platform::kNoLogFile));
}

bool Logger::isOpen() {
    return open_.load();
}

std::string Logger::timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tmv{};
    platform::localTime(now, tmv);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
    return std::string("[") + buf + "]";
}

const char* Logger::levelWord(int level) {
    switch (level) {
        case 0: return "DEBUG";
        case 1: return "INFO ";
        case 2: return "ERROR";
        case 3: return "WARN ";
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
