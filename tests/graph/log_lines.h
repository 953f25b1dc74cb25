#pragma once
// Reads back the lines the Logger wrote to "orvane.log" (in the test's
// working directory) since construction, with DEBUG enabled.
#include <fstream>
#include <string>
#include <vector>

#include "app/core/logger.h"

namespace orvane::test {

// Message parts ("[LEVEL] message") of the log lines written since construction.
class LogLines {
public:
    LogLines() {
        Logger::instance().init(".");
        Logger::instance().setMinLevel(LogLevel::Debug);
        std::ifstream f("orvane.log", std::ios::binary | std::ios::ate);
        start_ = f ? static_cast<std::streamoff>(f.tellg()) : 0;
    }
    std::vector<std::string> lines() const {
        std::ifstream f("orvane.log", std::ios::binary);
        f.seekg(start_);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(f, line)) {
            auto pos = line.find("] [");
            out.push_back(pos == std::string::npos ? line : line.substr(pos + 2));
        }
        return out;
    }
    int count(const std::string& text) const {
        int n = 0;
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }
    std::string last() const {
        auto l = lines();
        return l.empty() ? std::string() : l.back();
    }

private:
    std::streamoff start_ = 0;
};

}  // namespace orvane::test
