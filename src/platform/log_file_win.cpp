#include "platform/log_file.h"

#include <windows.h>

#include "platform/wide_path.h"

namespace orvane::platform {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
long daysFromCivil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

HANDLE handleOf(LogFileHandle file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

LogFileHandle openLogFile(const std::string& path, std::string& why) {
    const std::wstring wide = toWide(path);
    if (wide.empty()) {
        why = "a name that cannot be converted";
        return kNoLogFile;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        why = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "a folder" : "a link";
        return kNoLogFile;
    }
    // Opened without truncation: emptying it is decided on the opened file,
    // whose kind and names an entry swapped in since the look above cannot
    // hide. Shared for reading, so the log can be watched while the tool
    // runs.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            why = "error " + std::to_string(GetLastError());
            return kNoLogFile;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
            why = "a device or pipe";
            CloseHandle(h);
            return kNoLogFile;
        }
        if (info.nNumberOfLinks <= 1) {
            LARGE_INTEGER start{};
            if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
                why = "error " + std::to_string(GetLastError());
                CloseHandle(h);
                return kNoLogFile;
            }
            return reinterpret_cast<LogFileHandle>(h);
        }
        // A second name of a file that lives on elsewhere: emptying it would
        // empty the other name too. This name is removed (not the file) and
        // the log starts as a new file; when it cannot be removed (the
        // folder is read-only to the user, another program holds the file),
        // the file is left as it is.
        CloseHandle(h);
        if (!DeleteFileW(wide.c_str())) break;
    }
    why = "a file with another name";
    return kNoLogFile;
}

LogFileHandle standardErrorLog() {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    return h == nullptr || h == INVALID_HANDLE_VALUE ? kNoLogFile : reinterpret_cast<LogFileHandle>(h);
}

std::string lastLogFileError() { return "error " + std::to_string(GetLastError()); }

bool writeLogFile(LogFileHandle file, const char* data, std::size_t size) {
    if (file == kNoLogFile || file == 0) return false;
    while (size > 0) {
        const DWORD part = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handleOf(file), data, part, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

void closeLogFile(LogFileHandle file) {
    if (file != kNoLogFile && file != 0 && file != standardErrorLog()) CloseHandle(handleOf(file));
}

bool localTime(std::time_t t, std::tm& out) { return localtime_s(&out, &t) == 0; }

long utcOffsetSeconds(std::time_t t) {
    std::tm local{};
    if (localtime_s(&local, &t) != 0) return 0;
    // The local calendar time read as if it were UTC, minus the real instant.
    const long days = daysFromCivil(local.tm_year + 1900L, static_cast<unsigned>(local.tm_mon + 1),
                                    static_cast<unsigned>(local.tm_mday));
    const long long asUtc = days * 86400LL + local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    return static_cast<long>(asUtc - static_cast<long long>(t));
}

}  // namespace orvane::platform
