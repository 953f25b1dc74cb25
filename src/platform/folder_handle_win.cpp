// Windows variant of the folder handles, on paths: each handle keeps the
// folder's path (built from UTF-8 by the platform's path rule) and checks a folder's kind, without
// following a link, when it is opened.

#include "platform/folder_handle.h"

#include "platform/wide_path.h"

#include <filesystem>
#include <system_error>

namespace orvane::platform {

namespace fs = std::filesystem;

namespace {

// Expects a status from symlink_status, which describes a link itself, so a link to a folder comes
// out as Link, not Folder. What matches no test, such as a device, becomes Other.
EntryType typeOf(const fs::file_status& st) {
    if (st.type() == fs::file_type::not_found) return EntryType::Missing;
    if (fs::is_symlink(st)) return EntryType::Link;
    if (fs::is_regular_file(st)) return EntryType::File;
    if (fs::is_directory(st)) return EntryType::Folder;
    return EntryType::Other;
}

}  // namespace

// Holds a path and no open system handle, so each operation looks the name up again. A handle
// without a State is the invalid one.
struct FolderHandle::State {
    fs::path path;
};

FolderHandle::FolderHandle() = default;
FolderHandle::~FolderHandle() = default;
// Moving empties the source's state_, so a moved-from handle is no longer valid.
FolderHandle::FolderHandle(FolderHandle&&) noexcept = default;
FolderHandle& FolderHandle::operator=(FolderHandle&&) noexcept = default;

bool FolderHandle::valid() const { return static_cast<bool>(state_); }

FolderHandle FolderHandle::open(const std::string& path, std::string& error) {
    FolderHandle h;
    std::error_code ec;
    const fs::path p = pathFromUtf8(path);
    const fs::file_status st = fs::symlink_status(p, ec);
    // A failed lookup gives an unknown status, while a missing path is a known one and needs its
    // own test. The fallback text covers a missing path reported without an error code.
    if (!fs::status_known(st) || st.type() == fs::file_type::not_found) {
        error = ec ? ec.message() : std::string("missing");
        return h;
    }
    // Gives links their own message; is_directory below would refuse them too, as the status is
    // the link's own.
    if (fs::is_symlink(st)) {
        error = "a link";
        return h;
    }
    if (!fs::is_directory(st)) {
        error = "not a folder";
        return h;
    }
    // Set only after every check has passed, so each earlier return hands back an invalid handle.
    h.state_ = std::make_unique<State>();
    h.state_->path = p;
    return h;
}

FolderHandle FolderHandle::child(const std::string& name, std::string& error) const {
    if (!valid()) {
        error = "no folder";
        return {};
    }
    // Goes back through UTF-8 because open takes it, and so a child passes the same link and kind
    // checks as any opened folder.
    return open(utf8FromPath(state_->path / pathFromUtf8(name)), error);
}

// Missing is an ordinary answer and leaves error alone; Unreadable is the one that comes with an
// error text. removeFile relies on this split.
EntryType FolderHandle::type(const std::string& name, std::string& error) const {
    if (!valid()) {
        error = "no folder";
        return EntryType::Unreadable;
    }
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(state_->path / pathFromUtf8(name), ec);
    if (!fs::status_known(st)) {
        error = ec.message();
        return EntryType::Unreadable;
    }
    return typeOf(st);
}

bool FolderHandle::makeFolder(const std::string& name, std::string& error) const {
    if (!valid()) {
        error = "no folder";
        return false;
    }
    std::error_code ec;
    // Missing parents are created too, and a folder that already exists is no error. The returned
    // bool is ignored because it is false in that case; only ec tells failure.
    fs::create_directories(state_->path / pathFromUtf8(name), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

// Entries read before a failure stay in out, so only a true result means the list is complete.
bool FolderHandle::list(std::vector<FolderEntry>& out, std::string& error) const {
    out.clear();
    if (!valid()) {
        error = "no folder";
        return false;
    }
    std::error_code ec;
    fs::directory_iterator it(state_->path, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    // The loop header has no step because ++ would throw on an error; increment(ec) below reports
    // it instead.
    for (const fs::directory_iterator end; it != end;) {
        FolderEntry entry;
        entry.name = utf8FromPath(it->path().filename());
        std::error_code kindError;
        const fs::file_status st = it->symlink_status(kindError);
        // An entry whose kind cannot be read is still listed, with its own error, and does not
        // fail the whole listing.
        if (!fs::status_known(st)) {
            entry.type = EntryType::Unreadable;
            entry.error = kindError.message();
        } else {
            entry.type = typeOf(st);
        }
        // Leaves out an entry that was deleted between reading the folder and looking at its kind.
        if (entry.type != EntryType::Missing) out.push_back(std::move(entry));
        it.increment(ec);
        // A failed step turns the iterator into the end one, so without this test a cut-off
        // listing would pass for a full one.
        if (ec) {
            error = ec.message();
            return false;
        }
    }
    return true;
}

ReadStatus FolderHandle::readFile(const std::string& name, std::string& out, std::string& error,
                                  std::size_t maxBytes) const {
    if (!valid()) {
        error = "no folder";
        return ReadStatus::Failed;
    }
    return readRegularFile(utf8FromPath(state_->path / pathFromUtf8(name)), out, error, LinkRule::Refuse, maxBytes);
}

bool FolderHandle::replaceFile(const std::string& name, std::string_view text, std::string& error) const {
    if (!valid()) {
        error = "no folder";
        return false;
    }
    // The qualifier picks the free function; the bare name would find this member, which accepts
    // the same arguments, and recurse.
    return platform::replaceFile(utf8FromPath(state_->path / pathFromUtf8(name)), text, error);
}

bool FolderHandle::removeFile(const std::string& name, std::string& error) const {
    // Also covers an invalid handle: type then returns Unreadable with the error set, so state_ is
    // not read below.
    const EntryType t = type(name, error);
    if (t == EntryType::Missing) return true;
    if (t == EntryType::Unreadable) return false;
    // Folders are refused here because fs::remove would delete an empty one. For a link it deletes
    // the link and leaves the target.
    if (t != EntryType::File && t != EntryType::Link) {
        error = "not a regular file";
        return false;
    }
    std::error_code ec;
    fs::remove(state_->path / pathFromUtf8(name), ec);
    // A name that vanished since the look above makes remove return false without an error, which
    // counts as success.
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

bool FolderHandle::removeEmptyFolder(const std::string& name) const {
    if (!valid()) return false;
    std::error_code ec;
    const fs::path p = state_->path / pathFromUtf8(name);
    // The link's own status is used, so a link to a folder is refused. If something appears in the
    // folder after is_empty, fs::remove still fails, as it does not delete contents.
    if (!fs::is_directory(fs::symlink_status(p, ec)) || !fs::is_empty(p, ec) || ec) return false;
    return fs::remove(p, ec) && !ec;
}

bool FolderHandle::moveTo(const std::string& name, const FolderHandle& to, const std::string& toName,
                          std::string& error) const {
    if (!valid() || !to.valid()) {
        error = "no folder";
        return false;
    }
    std::error_code ec;
    const fs::path target = to.state_->path / pathFromUtf8(toName);
    // Needed because rename can replace an existing file. Looking at the link itself makes a link
    // with no target count as existing too.
    if (fs::exists(fs::symlink_status(target, ec))) {
        error = "target exists";
        return false;
    }
    fs::rename(state_->path / pathFromUtf8(name), target, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

}  // namespace orvane::platform
