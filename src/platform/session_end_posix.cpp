/*
 * Watches nothing: both arguments are ignored and the handler is never called.
 */
#include "platform/session_end.h"

namespace orvane::platform {

void watchSessionEnd(void*, std::function<void()>) {}

}  // namespace orvane::platform
