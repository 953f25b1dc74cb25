#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/stored_file_posix.h"

namespace orvane::platform {

LogFileHandle openLogFile(const std::string& path, std::string& why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        why = posix::kindName(st.st_mode);
        return kNoLogFile;
    }
    // Opened without truncation: emptying it is decided on the opened file,
    // whose kind and names an entry swapped in since the look above cannot
    // hide. O_NOFOLLOW and O_NONBLOCK: such an entry is neither followed nor
    // waited on.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
        if (fd < 0) {
            why = errno == ELOOP ? "a link" : std::strerror(errno);
            return kNoLogFile;
        }
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            why = posix::kindName(st.st_mode);
            ::close(fd);
            return kNoLogFile;
        }
        if (st.st_nlink <= 1) {
            if (::ftruncate(fd, 0) != 0) {
                why = std::strerror(errno);
                ::close(fd);
                return kNoLogFile;
            }
            return static_cast<LogFileHandle>(fd);
        }
        // A second name of a file that lives on elsewhere: emptying it would
        // empty the other name too. This name is removed (not the file) and
        // the log starts as a new file; when it cannot be removed, the file
        // is left as it is.
        ::close(fd);
        if (::unlink(path.c_str()) != 0) break;
    }
    why = "a file with another name";
    return kNoLogFile;
}

LogFileHandle standardErrorLog() { return STDERR_FILENO; }

std::string lastLogFileError() { return std::strerror(errno); }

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
    if (file >= 0 && file != STDERR_FILENO) ::close(static_cast<int>(file));
}

bool localTime(std::time_t t, std::tm& out) { return localtime_r(&t, &out) != nullptr; }

long utcOffsetSeconds(std::time_t t) {
    std::tm tmv{};
    return localtime_r(&t, &tmv) ? tmv.tm_gmtoff : 0;
}

}  // namespace orvane::platform
