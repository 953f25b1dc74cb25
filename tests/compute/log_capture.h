/*
 * Remembers the length of the log at construction and re-reads the file from that offset on each
 * query. The searches and text() go through lines(), so they see what has reached the file by the
 * time of the call. Tests build it before the action whose messages they check.
 */
#pragma once
// Reads the lines the Logger wrote to "orvane.log" since the capture began.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/logger.h"

namespace orvane::test {

class LogCapture {
public:
    LogCapture() {
        Logger::instance().init(".");
        Logger::instance().setMinLevel(LogLevel::Debug);
        start_ = size();
    }
    // Message parts ("[LEVEL] message") of every line since construction.
    std::vector<std::string> lines() const {
        std::ifstream in("orvane.log", std::ios::binary);
        in.seekg(static_cast<std::streamoff>(start_));
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line)) {
            // Cuts after the first "] ": "[t] [INFO] m" becomes "[INFO] m". A line without the
            // pattern is kept whole.
            auto pos = line.find("] [");
            out.push_back(pos == std::string::npos ? line : line.substr(pos + 2));
        }
        return out;
    }
    bool contains(const std::string& text) const {
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    int count(const std::string& text) const {
        int n = 0;
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }
    std::string text() const {
        std::ostringstream s;
        for (const auto& l : lines()) s << l << "\n";
        return s.str();
    }

private:
    static size_t size() {
        std::error_code ec;
        auto n = std::filesystem::file_size("orvane.log", ec);
        // A missing file counts as length 0, so the capture then starts at the first byte.
        return ec ? 0 : static_cast<size_t>(n);
    }
    size_t start_ = 0;
};

}  // namespace orvane::test
