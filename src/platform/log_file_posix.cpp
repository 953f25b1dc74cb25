#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvane::platform {

LogFileHandle openLogFile(const std::string& path) {
    // Emptying the file in place would write through a link, or change the
    // other name of a hard-linked file: such a name is removed (the link, not
    // what it points at) and the log starts as a new file.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1)))
        ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    return fd < 0 ? kNoLogFile : static_cast<LogFileHandle>(fd);
}

bool writeLogFile(LogFileHandle file, const char* data, std::size_t size) {
    if (file < 0) return false;
    const int fd = static_cast<int>(file);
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

void closeLogFile(LogFileHandle file) {
    if (file >= 0) ::close(static_cast<int>(file));
}

bool localTime(std::time_t t, std::tm& out) { return localtime_r(&t, &out) != nullptr; }

long utcOffsetSeconds(std::time_t t) {
    std::tm tmv{};
    return localtime_r(&t, &tmv) ? tmv.tm_gmtoff : 0;
}

}  // namespace orvane::platform
