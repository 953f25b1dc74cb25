#pragma once
// What the user is told when the tool cannot start, and the process-wide
// timer resolution.
//
// Started from Explorer, the tool's console is its own and closes with the
// process, so start-up failure lines on standard error would flash by
// unread: on Windows they are then also shown in a message box. Started
// from a console, or with standard error sent elsewhere (a test, a pipe),
// nothing waits for a click.
#include <string>

namespace orvane::platform {

// Writes one line to standard error and keeps it for showFailureLines().
void reportFailureLine(const std::string& line);

// Shows the kept lines in a message box titled `title` when the console is
// the tool's alone (Windows); does nothing elsewhere or without lines.
void showFailureLines(const std::string& title);

// A 1 ms system timer while it lives, so the frame limiter's short sleeps
// last about what they ask (Windows rounds them up to 15.6 ms otherwise).
// Nothing to do elsewhere.
class FineTimerResolution {
public:
    FineTimerResolution();
    ~FineTimerResolution();
    FineTimerResolution(const FineTimerResolution&) = delete;
    FineTimerResolution& operator=(const FineTimerResolution&) = delete;

private:
    bool raised_ = false;
};

}  // namespace orvane::platform
