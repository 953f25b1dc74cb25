#pragma once
// Reading and replacing the files the tool writes (presets, settings,
// brushes) without ever going through a link and without a half-written file.
//
// replaceFile writes the whole text to a new temporary file beside the
// target, flushes it to the disk, closes it and renames it over the target.
// Every step is checked; on any failure the temporary file is removed and
// the target is exactly as it was. The rename replaces a symbolic link or a
// hard-linked name by a new file, so whatever the old name pointed to is
// never written.
//
// readRegularFile opens only a regular file, refusing a symbolic link as the
// last path component (unless asked to follow one to a regular file) and
// never waiting on a FIFO or a device. It reads no more than the caller's
// size limit: a larger file is not read at all, so no file in the working
// folder can make a read exhaust the memory.
//
// The POSIX variant lives in stored_file_posix.cpp, the Windows variant in
// stored_file_win.cpp (CreateFileW with CREATE_NEW and the process id in the
// temporary's name, FlushFileBuffers, MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, a rename held up by
// another program that has the target open tried again, with growing waits,
// for about 2 s). Paths are UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::platform {

// Writes `text` as the new content of `path`. False, with the reason in
// `error`, when anything failed; the old file is then untouched. Only a
// regular file or a link is replaced: a folder, FIFO, socket or device is
// left alone, and so is a regular file without its owner's write
// permission (the user marked it read-only) or that this process may not
// write (it belongs to another account). The temporary name is short and does not depend on
// the target's, so every name the file system takes can be replaced.
bool replaceFile(const std::string& path, std::string_view text, std::string& error);

enum class ReadStatus {
    Ok,
    Missing,     // nothing of that name
    NotRegular,  // a link, folder, FIFO, socket or device: not read; error says which
    Failed,      // a regular file that could not be read; see error
    TooLarge,    // a regular file over the caller's size limit: not read; error says its size
};

// What a link in the last component of a read path means.
enum class LinkRule {
    Refuse,  // a link is NotRegular, whatever it points to
    Follow,  // a link to a regular file is read; to anything else NotRegular
};

// The largest stored file read when the caller names no limit of its own.
constexpr std::size_t kMaxStoredFileBytes = 32u << 20;

// The whole content of the regular file at `path`. A file larger than
// `maxBytes` is TooLarge ("N bytes, over the limit of M"), its content not read.
ReadStatus readRegularFile(const std::string& path, std::string& out, std::string& error,
                           LinkRule links = LinkRule::Refuse, std::size_t maxBytes = kMaxStoredFileBytes);

// The error text of a file over its limit.
std::string tooLargeReason(unsigned long long size, std::size_t maxBytes);

}  // namespace orvane::platform
