/*
 * Keeps the latest shutdown keys under a mutex and merges them into the settings file on request,
 * from whichever thread asks; publish must come first.
 */
#include "app/core/shutdown_keys.h"

#include "app/core/logger.h"

namespace orvane {

void ShutdownKeysCopy::publish(const ShutdownKeys& keys) {
    const std::lock_guard<std::mutex> lock(mutex_);
    keys_ = keys;
}

bool ShutdownKeysCopy::write(const std::string& path, const char* reason) {
    // Taken before the writer mutex inside writeKeys and held until the write ends, so publish and
    // clear wait for a write in progress.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!keys_) return false;
    const ShutdownKeys k = *keys_;
    const bool written = settings::writeKeys(path, [&k](nlohmann::json& doc) {
        settings::setShutdownKeys(doc, k.cameraSpeed, k.windows, k.exportHeightmap, k.exportTextures, k.exportFrost);
    });
    if (written && reason) logInfo(std::string("Application: ") + reason + ": settings written");
    return written;
}

void ShutdownKeysCopy::clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    keys_.reset();
}

ShutdownKeysCopy& processShutdownKeys() {
    // Allocated once and not freed, so no static destructor can run under a late caller.
    static ShutdownKeysCopy* const copy = new ShutdownKeysCopy;
    return *copy;
}

void writeProcessShutdownKeys(const char* reason) { processShutdownKeys().write(settings::kFileName, reason); }

}  // namespace orvane
