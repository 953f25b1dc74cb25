// POSIX variant of the stored-file services.

#include "platform/stored_file.h"
#include "platform/stored_file_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace orvane::platform {

namespace {

std::string reason(const char* step, int err) { return std::string(step) + ": " + std::strerror(err); }

// Folder part of path ("." when it has none), and the file name.
void splitPath(const std::string& path, std::string& folder, std::string& name) {
    const auto slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new temporary file in the folder; never opens an existing
// entry, so a link planted under the temporary name is not followed. The
// name is short and fixed in form, so a target whose name is as long as the
// file system allows can still be replaced; it starts with a dot and ends
// in ".tmp", so no listing takes it for a stored file.
int createTemporary(int dirFd, std::string& tempName, std::string& error) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = ".orvane-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
        const int fd = ::openat(dirFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            error = reason("cannot create temporary file", errno);
            return -1;
        }
    }
    error = "cannot create temporary file: no free name";
    return -1;
}

bool writeAll(int fd, std::string_view text, std::string& error) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = reason("write failed", errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

namespace posix {

const char* kindName(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISLNK(mode)) return "a link";
    return "not a regular file";
}

bool replaceAt(int dirFd, const std::string& name, std::string_view text, std::string& error) {
    struct stat old {};
    old.st_mode = 0;
    if (::fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
            error = "target is not a regular file";
            return false;
        }
        // A file its owner marked read-only stays as it is, and so does one
        // this process may not write: another account's file in a shared
        // folder stays that account's (a rename would hand it over).
        if (S_ISREG(old.st_mode) && (old.st_mode & S_IWUSR) == 0) {
            error = "target is read-only";
            return false;
        }
        if (S_ISREG(old.st_mode) && ::faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) != 0) {
            if (errno != EACCES && errno != EROFS && errno != EPERM) {
                error = reason("cannot inspect target", errno);
                return false;
            }
            error = "target is read-only";
            return false;
        }
    } else if (errno != ENOENT) {
        error = reason("cannot inspect target", errno);
        return false;
    }

    const bool hadFile = S_ISREG(old.st_mode);

    std::string tempName;
    const int fd = createTemporary(dirFd, tempName, error);
    if (fd < 0) return false;

    // The new file keeps the permissions of the one it replaces.
    bool ok = !hadFile || ::fchmod(fd, old.st_mode & 07777) == 0;
    if (!ok) error = reason("cannot copy permissions", errno);
    ok = ok && writeAll(fd, text, error);
    if (ok && ::fsync(fd) != 0) {
        error = reason("flush failed", errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = reason("close failed", errno);
        ok = false;
    }
    if (ok && ::renameat(dirFd, tempName.c_str(), dirFd, name.c_str()) != 0) {
        error = reason("rename failed", errno);
        ok = false;
    }
    if (!ok) {
        ::unlinkat(dirFd, tempName.c_str(), 0);
        return false;
    }
    // The new name is made durable with its folder; a failure here leaves
    // the new file in place, so it is not reported.
    ::fsync(dirFd);
    return true;
}

ReadStatus readAt(int dirFd, const std::string& name, std::string& out, std::string& error, LinkRule links,
                  std::size_t maxBytes) {
    // A followed link is looked at before it is opened: opening a device
    // can have effects of its own.
    if (links == LinkRule::Follow) {
        struct stat target {};
        if (::fstatat(dirFd, name.c_str(), &target, 0) != 0) {
            const int err = errno;
            if (err == ENOENT) {
                struct stat self {};
                if (::fstatat(dirFd, name.c_str(), &self, AT_SYMLINK_NOFOLLOW) != 0) return ReadStatus::Missing;
                error = "a link that leads nowhere";
                return ReadStatus::NotRegular;
            }
            error = reason("cannot inspect", err);
            return ReadStatus::Failed;
        }
        if (!S_ISREG(target.st_mode)) {
            error = kindName(target.st_mode);
            return ReadStatus::NotRegular;
        }
    }
    // O_NONBLOCK: opening a FIFO must not wait for a writer. The kind is
    // checked on the opened file, so a swap after a listing cannot fool it.
    const int noFollow = links == LinkRule::Follow ? 0 : O_NOFOLLOW;
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | noFollow | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return ReadStatus::Missing;
        if (err == ELOOP) {
            error = "a link";
            return ReadStatus::NotRegular;
        }
        // A socket cannot be opened at all (ENXIO): say what it is.
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, links == LinkRule::Follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(st.st_mode)) {
            error = kindName(st.st_mode);
            return ReadStatus::NotRegular;
        }
        error = reason("cannot open", err);
        return ReadStatus::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = reason("cannot inspect", errno);
        ::close(fd);
        return ReadStatus::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        error = kindName(st.st_mode);
        ::close(fd);
        return ReadStatus::NotRegular;
    }
    // The size is checked before anything is held in memory; a file that
    // grows while it is read stops at the limit too.
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        error = tooLargeReason(static_cast<unsigned long long>(st.st_size), maxBytes);
        ::close(fd);
        return ReadStatus::TooLarge;
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = reason("read failed", errno);
            ::close(fd);
            return ReadStatus::Failed;
        }
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
            error = tooLargeReason(text.size() + static_cast<std::size_t>(n), maxBytes);
            ::close(fd);
            return ReadStatus::TooLarge;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    out = std::move(text);
    return ReadStatus::Ok;
}

}  // namespace posix

bool replaceFile(const std::string& path, std::string_view text, std::string& error) {
    std::string folder, name;
    splitPath(path, folder, name);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        error = reason("cannot create temporary file", errno);
        return false;
    }
    const bool ok = posix::replaceAt(dirFd, name, text, error);
    ::close(dirFd);
    return ok;
}

ReadStatus readRegularFile(const std::string& path, std::string& out, std::string& error, LinkRule links,
                           std::size_t maxBytes) {
    return posix::readAt(AT_FDCWD, path, out, error, links, maxBytes);
}

}  // namespace orvane::platform
