// Windows variant of the stored-file services, on the wide Win32 calls.

#include "platform/stored_file.h"

#include <windows.h>

#include <atomic>
#include <climits>

#include "platform/wide_path.h"

namespace orvane::platform {

namespace {

std::string reason(const char* step, DWORD code) { return std::string(step) + ": error " + std::to_string(code); }

// Folder part of path ("." when it has none, the root kept), and the name.
void splitPath(const std::string& path, std::string& folder, std::string& name) {
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
        return;
    }
    const bool root = slash == 0 || (slash == 2 && path[1] == ':');
    folder = path.substr(0, root ? slash + 1 : slash);
    name = path.substr(slash + 1);
}

// Creates a new temporary file beside the target. CREATE_NEW never opens an
// existing entry, and the process id in the name keeps two processes that
// replace the same file from ever sharing a temporary. The name is short and
// ends in ".tmp", so no listing takes it for a stored file.
HANDLE createTemporary(const std::string& folder, std::wstring& tempPath, std::string& error) {
    static std::atomic<unsigned> counter{0};
    const std::string base = folder + (folder.back() == '/' || folder.back() == '\\' ? "" : "\\") + ".orvane-" +
                             std::to_string(GetCurrentProcessId()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = toWide(base + std::to_string(counter.fetch_add(1)) + ".tmp");
        HANDLE h = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            error = reason("cannot create temporary file", code);
            return INVALID_HANDLE_VALUE;
        }
    }
    error = "cannot create temporary file: no free name";
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE h, std::string_view text, std::string& error) {
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t rest = text.size() - done;
        const DWORD part = rest > 0x40000000u ? 0x40000000u : static_cast<DWORD>(rest);
        DWORD written = 0;
        if (!WriteFile(h, text.data() + done, part, &written, nullptr) || written == 0) {
            error = reason("write failed", GetLastError());
            return false;
        }
        done += written;
    }
    return true;
}

// A virus scanner, an indexer or another process reading the file holds the
// target open for a moment and makes the rename fail with one of these. The
// rename is tried again, after waits that grow from 1 ms to 100 ms, until
// about 2 s have passed: a short hold costs little, and a scanner that
// takes its time still does not refuse the save.
bool isPassingHold(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

bool renameOver(const std::wstring& from, const std::wstring& to, std::string& error) {
    constexpr ULONGLONG kGiveUpMs = 2000;
    constexpr DWORD kLongestWaitMs = 100;
    const ULONGLONG start = GetTickCount64();
    DWORD waitMs = 1;
    for (;;) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD code = GetLastError();
        const ULONGLONG spent = GetTickCount64() - start;
        if (!isPassingHold(code) || spent >= kGiveUpMs) {
            error = reason("rename failed", code);
            return false;
        }
        // The last wait ends at the deadline, so the final try is made then.
        const ULONGLONG left = kGiveUpMs - spent;
        Sleep(static_cast<DWORD>(left < waitMs ? left : waitMs));
        waitMs = waitMs * 2 > kLongestWaitMs ? kLongestWaitMs : waitMs * 2;
    }
}

}  // namespace

bool replaceFile(const std::string& path, std::string_view text, std::string& error) {
    const std::wstring target = toWide(path);
    if (target.empty()) {
        error = "invalid path";
        return false;
    }
    const DWORD old = GetFileAttributesW(target.c_str());
    if (old != INVALID_FILE_ATTRIBUTES) {
        // A link (reparse point) is replaced by a file of its own; a folder,
        // whatever a link points at, is left alone.
        if ((old & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            error = "target is not a regular file";
            return false;
        }
        if ((old & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && (old & FILE_ATTRIBUTE_READONLY) != 0) {
            error = "target is read-only";
            return false;
        }
    } else {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
            error = reason("cannot inspect target", code);
            return false;
        }
    }

    std::string folder, name;
    splitPath(path, folder, name);
    std::wstring temp;
    HANDLE h = createTemporary(folder, temp, error);
    if (h == INVALID_HANDLE_VALUE) return false;

    bool ok = writeAll(h, text, error);
    // The data reaches the disk before the new name does: after a power cut
    // the target holds the old text or the new one, never an empty file.
    if (ok && !FlushFileBuffers(h)) {
        error = reason("flush failed", GetLastError());
        ok = false;
    }
    if (!CloseHandle(h) && ok) {
        error = reason("close failed", GetLastError());
        ok = false;
    }
    ok = ok && renameOver(temp, target, error);
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

ReadStatus readRegularFile(const std::string& path, std::string& out, std::string& error, LinkRule links,
                           std::size_t maxBytes) {
    const std::wstring wide = toWide(path);
    if (wide.empty()) return ReadStatus::Missing;
    // Shared for writing and deleting, so a reader never makes another
    // process's replacement fail; a link is opened as itself unless it is
    // to be followed.
    const DWORD linkFlag = links == LinkRule::Follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, linkFlag | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return ReadStatus::Missing;
        error = reason("cannot open", code);
        return ReadStatus::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK) {
        error = "a device or pipe";
        CloseHandle(h);
        return ReadStatus::NotRegular;
    }
    if (!GetFileInformationByHandle(h, &info)) {
        error = reason("cannot inspect", GetLastError());
        CloseHandle(h);
        return ReadStatus::Failed;
    }
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        error = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "a folder" : "a link";
        CloseHandle(h);
        return ReadStatus::NotRegular;
    }
    // The size is checked before anything is held in memory; a file that
    // grows while it is read stops at the limit too.
    const unsigned long long size =
        (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxBytes) {
        error = tooLargeReason(size, maxBytes);
        CloseHandle(h);
        return ReadStatus::TooLarge;
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    char buf[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
            error = reason("read failed", GetLastError());
            CloseHandle(h);
            return ReadStatus::Failed;
        }
        if (got == 0) break;
        if (text.size() + got > maxBytes) {
            error = tooLargeReason(text.size() + got, maxBytes);
            CloseHandle(h);
            return ReadStatus::TooLarge;
        }
        text.append(buf, got);
    }
    CloseHandle(h);
    out = std::move(text);
    return ReadStatus::Ok;
}

}  // namespace orvane::platform
