#include "platform/console.h"

namespace orvane::platform {

// A terminal keeps the lines; a desktop start has no console to lose.
void showFailureText(const std::string&, const std::string&) {}

FineTimerResolution::FineTimerResolution() = default;
FineTimerResolution::~FineTimerResolution() = default;

}  // namespace orvane::platform
