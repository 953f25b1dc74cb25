#pragma once
// Crash reporting into the log: installs the platform's crash handlers with
// a sink that writes the crash line at ERROR and closes the log, both
// without waiting for the Logger's lock.
namespace orvane {

void installCrashLogging();

}  // namespace orvane
