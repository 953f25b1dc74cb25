#pragma once
// Entry kinds of the preset code, read without throwing: a preset folder
// the user damaged (a vanished disk) must fail one operation, not end the
// program. The walks themselves go through platform::FolderHandle.
//
// Kinds are read without following links: the preset code never goes
// through a symbolic link (it may lead out of the preset tree, or to a FIFO
// that would block), and opens nothing but regular files and folders.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/core/logger.h"
#include "platform/folder_handle.h"
#include "platform/wide_path.h"

namespace orvane::presetio {

enum class EntryKind { Missing, Other, File, Folder, Link, Unreadable };

// The kind of an entry read through a folder handle.
inline EntryKind kindOf(platform::EntryType type) {
    switch (type) {
        case platform::EntryType::Missing: return EntryKind::Missing;
        case platform::EntryType::File: return EntryKind::File;
        case platform::EntryType::Folder: return EntryKind::Folder;
        case platform::EntryType::Link: return EntryKind::Link;
        case platform::EntryType::Other: return EntryKind::Other;
        case platform::EntryType::Unreadable: break;
    }
    return EntryKind::Unreadable;
}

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

// The kind of the entry at the path (UTF-8) itself.
inline EntryKind pathKind(const std::string& path, std::error_code& ec) {
    ec.clear();
    return classify(std::filesystem::symlink_status(platform::pathFromUtf8(path), ec), ec);
}

// Whether the preset code may open an entry of this kind. A link or a
// special file (FIFO, socket, device) is passed over unopened, with one
// line naming it: "<owner>: skipped (link) <path>" or
// "<owner>: skipped (not a regular file) <path>".
inline bool opensEntry(const char* owner, const std::string& path, EntryKind kind) {
    const char* why = kind == EntryKind::Link ? "link" : kind == EntryKind::Other ? "not a regular file" : nullptr;
    if (!why) return true;
    logInfo(std::string(owner) + ": skipped (" + why + ") " + path);
    return false;
}

// Whether the file name (UTF-8) is a preset's: the extension ".json", exactly.
inline bool hasPresetExtension(const std::string& name) {
    return platform::pathFromUtf8(name).extension() == ".json";
}

}  // namespace orvane::presetio
