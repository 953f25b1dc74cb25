#pragma once
// For tests that start the Application against a (fake) server.
#include <chrono>
#include <thread>

#include "app/application.h"

namespace orvane::test {

// Frames until the state leaves Connecting and Loading (bounded by a frame
// count, never by a clock).
inline void loadUntilSettled(Application& app) {
    for (int i = 0; i < 4000; ++i) {
        app.frame();
        if (app.state() != AppState::Connecting && app.state() != AppState::Loading) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace orvane::test
