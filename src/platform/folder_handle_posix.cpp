// POSIX variant of the folder handles: one descriptor per folder, opened
// with O_DIRECTORY | O_NOFOLLOW, and every operation relative to it.

#include "platform/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/stored_file_posix.h"

namespace orvane::platform {

struct FolderHandle::State {
    int fd = -1;
    ~State() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Why a folder could not be opened without following a link.
std::string openFailure(int err) {
    if (err == ELOOP) return "a link";
    if (err == ENOTDIR) return "not a folder";
    return std::strerror(err);
}

EntryType typeOf(mode_t mode) {
    if (S_ISLNK(mode)) return EntryType::Link;
    if (S_ISREG(mode)) return EntryType::File;
    if (S_ISDIR(mode)) return EntryType::Folder;
    return EntryType::Other;
}

}  // namespace

FolderHandle::FolderHandle() = default;
FolderHandle::~FolderHandle() = default;
FolderHandle::FolderHandle(FolderHandle&&) noexcept = default;
FolderHandle& FolderHandle::operator=(FolderHandle&&) noexcept = default;

bool FolderHandle::valid() const { return state_ && state_->fd >= 0; }

// A handle holding fd, or an empty one (with the reason) when the open failed.
FolderHandle FolderHandle::adopt(int fd, std::string& error) {
    FolderHandle h;
    if (fd < 0) {
        error = openFailure(errno);
        return h;
    }
    h.state_ = std::make_unique<State>();
    h.state_->fd = fd;
    return h;
}

FolderHandle FolderHandle::open(const std::string& path, std::string& error) {
    return adopt(::open(path.c_str(), kFolderFlags), error);
}

FolderHandle FolderHandle::child(const std::string& name, std::string& error) const {
    if (!valid()) {
        error = "no folder";
        return {};
    }
    return adopt(::openat(state_->fd, name.c_str(), kFolderFlags), error);
}

EntryType FolderHandle::type(const std::string& name, std::string& error) const {
    if (!valid()) {
        error = "no folder";
        return EntryType::Unreadable;
    }
    struct stat st {};
    if (::fstatat(state_->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return EntryType::Missing;
        error = std::strerror(errno);
        return EntryType::Unreadable;
    }
    return typeOf(st.st_mode);
}

bool FolderHandle::makeFolder(const std::string& name, std::string& error) const {
    if (!valid()) {
        error = "no folder";
        return false;
    }
    if (::mkdirat(state_->fd, name.c_str(), 0777) == 0) return true;
    if (errno != EEXIST) {
        error = std::strerror(errno);
        return false;
    }
    // Something of that name exists: fine when it is a folder (a link to one
    // included, as a plain creation would see it); a loop or a file is not.
    struct stat st {};
    if (::fstatat(state_->fd, name.c_str(), &st, 0) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = std::strerror(EEXIST);
        return false;
    }
    return true;
}

bool FolderHandle::list(std::vector<FolderEntry>& out, std::string& error) const {
    out.clear();
    if (!valid()) {
        error = "no folder";
        return false;
    }
    // The listing reads its own descriptor of the same folder: closedir
    // closes it, and the handle's offset is left alone.
    const int fd = ::openat(state_->fd, ".", kFolderFlags);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0) {
                error = std::strerror(errno);
                ok = false;
            }
            break;
        }
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry entry;
        entry.name = name;
        entry.type = type(name, entry.error);
        if (entry.type == EntryType::Missing) continue;  // gone since the listing
        out.push_back(std::move(entry));
    }
    ::closedir(dir);
    return ok;
}

ReadStatus FolderHandle::readFile(const std::string& name, std::string& out, std::string& error,
                                  std::size_t maxBytes) const {
    if (!valid()) {
        error = "no folder";
        return ReadStatus::Failed;
    }
    return posix::readAt(state_->fd, name, out, error, LinkRule::Refuse, maxBytes);
}

bool FolderHandle::replaceFile(const std::string& name, std::string_view text, std::string& error) const {
    if (!valid()) {
        error = "no folder";
        return false;
    }
    return posix::replaceAt(state_->fd, name, text, error);
}

bool FolderHandle::removeFile(const std::string& name, std::string& error) const {
    const EntryType t = type(name, error);
    if (t == EntryType::Missing) return true;
    if (t == EntryType::Unreadable) return false;
    if (t != EntryType::File && t != EntryType::Link) {
        error = "not a regular file";
        return false;
    }
    // Flag 0: unlinkat never removes a folder, even one swapped in since.
    if (::unlinkat(state_->fd, name.c_str(), 0) != 0 && errno != ENOENT) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool FolderHandle::removeEmptyFolder(const std::string& name) const {
    return valid() && ::unlinkat(state_->fd, name.c_str(), AT_REMOVEDIR) == 0;
}

bool FolderHandle::moveTo(const std::string& name, const FolderHandle& to, const std::string& toName,
                          std::string& error) const {
    if (!valid() || !to.valid()) {
        error = "no folder";
        return false;
    }
    if (::renameat2(state_->fd, name.c_str(), to.state_->fd, toName.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) {
        error = "target exists";
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        error = std::strerror(errno);
        return false;
    }
    // A file system without a no-replace rename: a second name first (which
    // fails when the target exists), then the old one goes.
    if (::linkat(state_->fd, name.c_str(), to.state_->fd, toName.c_str(), 0) != 0) {
        error = errno == EEXIST ? std::string("target exists") : std::string(std::strerror(errno));
        return false;
    }
    ::unlinkat(state_->fd, name.c_str(), 0);
    return true;
}

}  // namespace orvane::platform
