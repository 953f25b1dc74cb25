#pragma once
// The log's file and clock: a file written with one system call per line,
// so every line reaches the file at once and lines never interleave, and the
// local time the lines are stamped with.
// - POSIX: open(2) with O_APPEND and O_CLOEXEC, write(2), localtime_r.
// - Windows: CreateFileW (not inherited by child processes), WriteFile,
//   localtime_s.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace orvane::platform {

using LogFileHandle = std::intptr_t;
constexpr LogFileHandle kNoLogFile = -1;

// Creates the file, or empties an existing one, for writing (path in UTF-8).
// Only a regular file is opened: a link, FIFO, device, socket or folder in
// its place is left alone, and opening never waits. A second name of a
// hard-linked file is replaced by a new file, never written through nor
// emptied; when that name cannot be removed the file is left alone ("a file
// with another name"). kNoLogFile when it cannot be opened; `why` then says
// why ("a FIFO", or the system's reason).
LogFileHandle openLogFile(const std::string& path, std::string& why);
// The process's standard error, to log to when there is no log file. Never
// closed by closeLogFile.
LogFileHandle standardErrorLog();
// Writes every byte. Async-signal-safe: no lock, no allocation, so a crash
// handler may call it. False on failure.
bool writeLogFile(LogFileHandle file, const char* data, std::size_t size);
// The system's reason for the last failed writeLogFile on this thread.
std::string lastLogFileError();
// Async-signal-safe too. Does nothing for kNoLogFile.
void closeLogFile(LogFileHandle file);

// The local time of t; false when the system cannot convert it.
bool localTime(std::time_t t, std::tm& out);
// The local time's offset from UTC at t, in seconds (east positive).
long utcOffsetSeconds(std::time_t t);

}  // namespace orvane::platform
