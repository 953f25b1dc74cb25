// Process entry: prepares the log and crash reporting, runs the Application
// and turns the outcome into the exit code.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/application.h"
#include "app/core/crash_log.h"
#include "app/core/logger.h"
#include "platform/console.h"
#include "platform/signals.h"

// On laptops with two GPUs the drivers run a program on the fast one when
// it exports these; otherwise the integrated GPU is picked, which may lack
// OpenGL 4.3.
#ifdef _WIN32
extern "C" {
__declspec(dllexport) unsigned long NvOptimusEnablement = 1;
__declspec(dllexport) int AmdPowerXpressRequestHighPerformance = 1;
}
#endif

namespace {

int runApplication() {
    int code = 0;
    try {
        auto app = std::make_unique<orvane::Application>();
        if (!app->init()) {
            orvane::platform::reportFailureLine("Failed to initialize application");
            app.reset();
            return 1;
        }
        orvane::platform::installQuitHandlers();
        app->run();
        app.reset();
    } catch (const std::exception& e) {
        orvane::logError(std::string("Fatal exception: ") + e.what());
        orvane::platform::reportFailureLine(std::string("Fatal exception: ") + e.what());
        code = 1;
    } catch (...) {
        orvane::logError("Fatal unknown exception");
        orvane::platform::reportFailureLine("Fatal unknown exception");
        code = 1;
    }
    return code;
}

}  // namespace

int main(int, char**) {
    orvane::Logger::instance().init(".");
    orvane::Logger::instance().setMinLevel(orvane::LogLevel::Debug);
    orvane::installCrashLogging();
    orvane::platform::ignoreSigpipe();
    int code = 0;
    {
        const orvane::platform::FineTimerResolution fineTimer;
        code = runApplication();
    }
    orvane::Logger::instance().close();
    // Started from Explorer the console closes with the process.
    if (code != 0) orvane::platform::showFailureLines("Orvane");
    // A console handler holding the process for its shutdown may let go.
    orvane::platform::quitFinished();
    return code;
}
