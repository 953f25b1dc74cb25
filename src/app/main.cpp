// Process entry: prepares the log and crash reporting, runs the Application
// and turns the outcome into the exit code.
#include <cstdio>
#include <exception>
#include <memory>

#include "app/application.h"
#include "app/core/crash_log.h"
#include "app/core/logger.h"
#include "platform/signals.h"

namespace {

int runApplication() {
    int code = 0;
    try {
        auto app = std::make_unique<orvane::Application>();
        if (!app->init()) {
            std::fprintf(stderr, "Failed to initialize application\n");
            app.reset();
            return 1;
        }
        orvane::platform::installQuitHandlers();
        app->run();
        app.reset();
    } catch (const std::exception& e) {
        orvane::logError(std::string("Fatal exception: ") + e.what());
        std::fprintf(stderr, "Fatal exception: %s\n", e.what());
        code = 1;
    } catch (...) {
        orvane::logError("Fatal unknown exception");
        std::fprintf(stderr, "Fatal unknown exception\n");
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
    int code = runApplication();
    orvane::Logger::instance().close();
    return code;
}
