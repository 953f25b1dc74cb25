/*
 * Sends each address to the handler that is set, or to the system's opener when there is none.
 */
#include "platform/open_url.h"

#include <mutex>

namespace orvane::platform {

// The platform's own part.
bool openUrlWithSystem(const std::string& url);

namespace {
std::mutex gHandlerMutex;
UrlHandler gHandler;
}  // namespace

void setUrlHandler(UrlHandler handler) {
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    gHandler = std::move(handler);
}

bool openUrl(const std::string& url) {
    UrlHandler handler;
    {
        std::lock_guard<std::mutex> lock(gHandlerMutex);
        // Copied under the lock but called after its release, so a handler may call setUrlHandler
        // without deadlock.
        handler = gHandler;
    }
    return handler ? handler(url) : openUrlWithSystem(url);
}

}  // namespace orvane::platform
