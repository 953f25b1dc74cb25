/*
 * Gives the platform's crash handlers a plain function that logs one line, then closes the log.
 */
#include "app/core/crash_log.h"

#include "app/core/logger.h"
#include "platform/signals.h"

namespace orvane {

namespace {

void logCrashLine(const char* line) {
    Logger::instance().tryLog(LogLevel::Error, line);
    Logger::instance().closeFromSignal();
}

}  // namespace

void installCrashLogging() {
    platform::installCrashHandlers(&logCrashLine);
}

}  // namespace orvane
