#include "app/core/logger.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cerrno>
#include <cstring>
#include <ctime>

namespace orvane {

namespace {

// The log is not handed to child processes; on Windows it is also opened in
// binary mode, so a line ends in "\n" there as well.
#ifdef _WIN32
constexpr int kLogOpenFlags = O_BINARY | O_NOINHERIT;
#else
constexpr int kLogOpenFlags = O_CLOEXEC;
#endif

#ifdef _WIN32
// The Windows C runtime has localtime_s instead of localtime_r, and no
// tm_gmtoff.
std::tm* localtime_r(const std::time_t* t, std::tm* out) { return localtime_s(out, t) == 0 ? out : nullptr; }
// UTC read as local time lies behind `now` by the offset.
long utcOffsetOf(std::time_t now, const std::tm& local) {
    std::tm utc{};
    if (gmtime_s(&utc, &now) != 0) return 0;
    utc.tm_isdst = local.tm_isdst;
    const std::time_t asLocal = std::mktime(&utc);
    return asLocal == static_cast<std::time_t>(-1) ? 0 : static_cast<long>(now - asLocal);
}
#else
long utcOffsetOf(std::time_t, const std::tm& local) { return local.tm_gmtoff; }
#endif

// Writes all of [data, data + size) to fd; async-signal-safe.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Bounded append into a fixed buffer; the text is cut at the end.
struct StackLine {
    char buf[1024];
    std::size_t len = 0;
    void put(const char* s) {
        while (*s && len < sizeof buf - 1) buf[len++] = *s++;
    }
    void putDigits(long value, int width) {
        char tmp[24];
        int n = 0;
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

Logger::~Logger() {
    int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

void Logger::init(const std::string& directory) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_) return;
    std::string path = directory + "/orvane.log";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | kLogOpenFlags, 0644);
    refreshUtcOffset();
    fd_ = fd;
    open_ = fd >= 0;
}

void Logger::setMinLevel(LogLevel level) {
    std::lock_guard<std::mutex> lock(mutex_);
    minLevel_ = static_cast<int>(level);
}

void Logger::refreshUtcOffset() {
    std::time_t now = std::time(nullptr);
    std::tm tmv{};
    if (localtime_r(&now, &tmv)) utcOffset_ = utcOffsetOf(now, tmv);
}

void Logger::log(LogLevel level, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    int lv = static_cast<int>(level);
    if (!open_ || lv < minLevel_) return;
    refreshUtcOffset();
    std::string line = formatLine(timestamp(), lv, message);
    line += '\n';
    writeAll(fd_, line.data(), line.size());
}

bool Logger::tryLog(LogLevel level, const char* message) {
    int lv = static_cast<int>(level);
    int fd = fd_.load();
    if (!open_.load() || fd < 0 || lv < minLevel_.load()) return false;
    std::time_t now = std::time(nullptr) + utcOffset_.load();
    long days = static_cast<long>(now / 86400);
    long secs = static_cast<long>(now % 86400);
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
    s.buf[s.len++] = '\n';
    return writeAll(fd, s.buf, s.len);
}

void Logger::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closeFromSignal();
}

void Logger::closeFromSignal() {
    open_ = false;
    int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

bool Logger::isOpen() {
    return open_.load();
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
