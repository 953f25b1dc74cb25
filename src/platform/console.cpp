#include "platform/console.h"

#include <cstdio>
#include <mutex>

namespace orvane::platform {

namespace {
std::mutex gLinesMutex;
std::string gLines;
}  // namespace

// Shared by the variants: the platform's own part only shows the lines.
void showFailureText(const std::string& title, const std::string& text);

void reportFailureLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::lock_guard<std::mutex> lock(gLinesMutex);
    gLines += line + "\n";
}

void showFailureLines(const std::string& title) {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(gLinesMutex);
        text = gLines;
    }
    if (!text.empty()) showFailureText(title, text);
}

}  // namespace orvane::platform
