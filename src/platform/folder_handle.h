#pragma once
// A folder of the tool's own stored tree (the preset folders), held open so
// that every create, rename, read and remove inside it names an entry of
// that very folder. A folder is opened only when it is a real folder, never
// through a link, from a first folder down one name at a time; swapping a
// folder of the tree for a link after it was checked cannot lead an
// operation out of the tree.
//
// POSIX (folder_handle_posix.cpp): descriptors opened with O_DIRECTORY |
// O_NOFOLLOW and the *at calls. Windows (folder_handle_win.cpp): the same
// checks on paths, as the tool's other stored files are handled there.
//
// Names are single entries (no separators). Nothing throws; a failure
// returns false or an empty handle with the reason in `error`.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stored_file.h"

namespace orvane::platform {

// An entry's own kind (a link is Link, whatever it points to).
enum class EntryType { Missing, File, Folder, Link, Other, Unreadable };

struct FolderEntry {
    std::string name;
    EntryType type = EntryType::Unreadable;
    std::string error;  // why the kind could not be read (Unreadable)
};

class FolderHandle {
public:
    FolderHandle();
    ~FolderHandle();
    FolderHandle(FolderHandle&&) noexcept;
    FolderHandle& operator=(FolderHandle&&) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // The folder at `path`; empty when it is missing, not a folder or a
    // link (error says which). Folders above the last name are the caller's.
    static FolderHandle open(const std::string& path, std::string& error);
    // The folder `name` inside this one, on the same terms.
    FolderHandle child(const std::string& name, std::string& error) const;

    bool valid() const;
    explicit operator bool() const { return valid(); }

    // The kind of the entry `name` itself; Unreadable leaves the reason in error.
    EntryType type(const std::string& name, std::string& error) const;
    // Creates the folder `name`; true when it exists afterwards as a folder,
    // or as a link to one (which child() still refuses).
    bool makeFolder(const std::string& name, std::string& error) const;
    // Every entry but "." and "..", in listing order; false when the listing
    // could not be read to its end (the entries before that are kept).
    bool list(std::vector<FolderEntry>& out, std::string& error) const;

    // readRegularFile / replaceFile on the entry `name` (no link followed).
    ReadStatus readFile(const std::string& name, std::string& out, std::string& error,
                        std::size_t maxBytes = kMaxStoredFileBytes) const;
    bool replaceFile(const std::string& name, std::string_view text, std::string& error) const;
    // Removes the regular file or link `name`; a missing entry counts as
    // removed; a folder or special file is refused.
    bool removeFile(const std::string& name, std::string& error) const;
    // Removes the folder `name` when it is empty; false otherwise.
    bool removeEmptyFolder(const std::string& name) const;
    // Moves the entry `name` to `toName` in the folder `to`, never replacing
    // an entry there (error "target exists").
    bool moveTo(const std::string& name, const FolderHandle& to, const std::string& toName,
                std::string& error) const;

private:
    static FolderHandle adopt(int fd, std::string& error);  // POSIX: the descriptor of a just opened folder
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvane::platform
