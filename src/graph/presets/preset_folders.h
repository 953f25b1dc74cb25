#pragma once
// Folder walks of the preset code that never throw. The file-system
// library raises exceptions when a listing cannot be advanced or an entry's
// kind cannot be read; a preset folder the user damaged (a vanished disk)
// must fail one operation, not end the program.
//
// Kinds are read without following links: the preset code never goes
// through a symbolic link (it may lead out of the preset tree, or to a FIFO
// that would block), and opens nothing but regular files and folders.
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "app/core/logger.h"
#include "platform/wide_path.h"

namespace orvane::presetio {

enum class EntryKind { Missing, Other, File, Folder, Link, Unreadable };

// Sorts a status result. The library reports a missing file through ec as
// well; only a test that failed for another reason is Unreadable.
inline EntryKind classify(const std::filesystem::file_status& st, std::error_code& ec) {
    if (!std::filesystem::status_known(st)) return EntryKind::Unreadable;
    ec.clear();
    if (st.type() == std::filesystem::file_type::not_found) return EntryKind::Missing;
    if (std::filesystem::is_symlink(st)) return EntryKind::Link;
    if (std::filesystem::is_regular_file(st)) return EntryKind::File;
    if (std::filesystem::is_directory(st)) return EntryKind::Folder;
    return EntryKind::Other;
}

// The kind of a listed entry itself (a link is Link, whatever it points
// to). Unreadable leaves the reason in ec.
inline EntryKind entryKind(const std::filesystem::directory_entry& entry, std::error_code& ec) {
    ec.clear();
    return classify(entry.symlink_status(ec), ec);
}

// The kind of the entry at p itself.
inline EntryKind pathKind(const std::filesystem::path& p, std::error_code& ec) {
    ec.clear();
    return classify(std::filesystem::symlink_status(p, ec), ec);
}
// The same for a path held as UTF-8 text, as the preset code holds them.
inline EntryKind pathKind(const std::string& utf8, std::error_code& ec) {
    return pathKind(platform::pathFromUtf8(utf8), ec);
}

// Whether the preset code may open an entry of this kind. A link or a
// special file (FIFO, socket, device) is passed over unopened, with one
// line naming it: "<owner>: skipped (link) <path>" or
// "<owner>: skipped (not a regular file) <path>".
inline bool opensEntry(const char* owner, const std::string& utf8Path, EntryKind kind) {
    const char* why = kind == EntryKind::Link ? "link" : kind == EntryKind::Other ? "not a regular file" : nullptr;
    if (!why) return true;
    logInfo(std::string(owner) + ": skipped (" + why + ") " + utf8Path);
    return false;
}
inline bool opensEntry(const char* owner, const std::filesystem::path& path, EntryKind kind) {
    return opensEntry(owner, platform::utf8FromPath(path), kind);
}

// Calls fn for every entry of dir, one level deep. A folder that cannot be
// opened yields nothing. Returns false, with the reason in ec, when the
// listing broke off part-way; the entries before that were visited.
inline bool listFolder(const std::filesystem::path& dir,
                       const std::function<void(const std::filesystem::directory_entry&)>& fn,
                       std::error_code& ec) {
    ec.clear();
    std::error_code openError;
    std::filesystem::directory_iterator it(dir, openError);
    if (openError) return true;
    const std::filesystem::directory_iterator end;
    while (it != end) {
        fn(*it);
        it.increment(ec);
        if (ec) return false;
    }
    return true;
}
inline bool listFolder(const std::string& utf8Dir,
                       const std::function<void(const std::filesystem::directory_entry&)>& fn,
                       std::error_code& ec) {
    return listFolder(platform::pathFromUtf8(utf8Dir), fn, ec);
}

// Whether p is a preset file name: the extension ".json", exactly.
inline bool hasPresetExtension(const std::filesystem::path& p) { return p.extension() == ".json"; }

}  // namespace orvane::presetio
