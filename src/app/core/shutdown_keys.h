#pragma once
// The keys only the shutdown writes into "settings.json" (the camera speed,
// which tool windows are open, the export choices), and a copy of them that
// the main thread keeps current, so that another thread can write them when
// the process is about to be ended while the main thread waits: Windows ends
// a process a few seconds after its console closes or its session ends,
// whether its main thread is in a file dialog, a graph run or an export.
//
// Every write of the copy goes through settings::writeKeys, one writer at a
// time, and the main thread's own shutdown writes through the copy too, so
// the two never mix their read-modify-write.
#include <mutex>
#include <optional>
#include <string>

#include "app/core/settings.h"

namespace orvane {

struct ShutdownKeys {
    std::optional<float> cameraSpeed;  // absent: the key is left as it is
    WindowVisibility windows;
    bool exportHeightmap = true;
    bool exportTextures = true;
    bool exportFrost = true;
};

class ShutdownKeysCopy {
public:
    // Main thread: the keys as they are now. Nothing is written before the
    // first call (the start-up read has not finished).
    void publish(const ShutdownKeys& keys);
    // Any thread: writes the last published keys into the file at `path`,
    // keeping its other keys; false when nothing is published or the write
    // failed (logged). `reason`, when given, is logged with the write
    // ("Application: <reason>: settings written").
    bool write(const std::string& path, const char* reason = nullptr);
    // The keys are no longer the process's (the application ended): later
    // writes do nothing until the next publish.
    void clear();

private:
    std::mutex mutex_;  // held across a whole write
    std::optional<ShutdownKeys> keys_;
};

// The process's copy. Never destroyed: a console handler may still use it
// while the process exits.
ShutdownKeysCopy& processShutdownKeys();

// Writes the process's copy into "settings.json", with `reason` in its log
// line; for the console handler (platform::setSessionEndWriter).
void writeProcessShutdownKeys(const char* reason);

}  // namespace orvane
