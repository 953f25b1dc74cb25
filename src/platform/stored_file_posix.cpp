// POSIX variant of the stored-file services.

#include "platform/stored_file.h"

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

// Creates a new temporary file beside the target; never opens an existing
// entry, so a link planted under the temporary name is not followed.
int createTemporary(const std::string& folder, const std::string& name, std::string& tempPath, std::string& error) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + "/." + name + ".tmp" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter.fetch_add(1));
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

bool replaceFile(const std::string& path, std::string_view text, std::string& error) {
    struct stat old {};
    old.st_mode = 0;
    if (::lstat(path.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
            error = "target is not a regular file";
            return false;
        }
        if (S_ISREG(old.st_mode) && (old.st_mode & S_IWUSR) == 0) {
            error = "target is read-only";
            return false;
        }
    } else if (errno != ENOENT) {
        error = reason("cannot inspect target", errno);
        return false;
    }

    const bool hadFile = S_ISREG(old.st_mode);

    std::string folder, name, tempPath;
    splitPath(path, folder, name);
    const int fd = createTemporary(folder, name, tempPath, error);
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
    if (ok && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        error = reason("rename failed", errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }
    // The new name is made durable with its folder; a failure here leaves
    // the new file in place, so it is not reported.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

ReadStatus readRegularFile(const std::string& path, std::string& out, std::string& error) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer. The kind is
    // checked on the opened file, so a swap after a listing cannot fool it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return ReadStatus::Missing;
        if (err == ELOOP) return ReadStatus::NotRegular;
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
        ::close(fd);
        return ReadStatus::NotRegular;
    }
    std::string text;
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
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    out = std::move(text);
    return ReadStatus::Ok;
}

}  // namespace orvane::platform
