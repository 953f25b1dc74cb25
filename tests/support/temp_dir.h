#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::test {

// A fresh directory under the system temporary folder, removed on
// destruction unless ORVANE_KEEP_TEST_DIRS is set in the environment.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "orvane-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Whole file as text; empty when it cannot be read.
std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& text);

// Names of the entries of a folder as UTF-8, read with the system's own
// listing (FindFirstFileW on Windows), so a name written in the wrong code
// page shows as it is on the disk.
std::vector<std::string> entryNames(const std::filesystem::path& folder);

// A path from UTF-8 text and back, made without the tool's own path rule.
std::filesystem::path utf8Path(const std::string& text);
std::string utf8Text(const std::filesystem::path& path);

// Whether a test with names beyond ASCII can show a fault in how a path
// reaches the system. On Linux always: a path is its bytes, passed on as
// they are, so any change to them shows. On Windows only when the ANSI code
// page is not UTF-8 (the Wine prefix runs with a Western-European one):
// with a UTF-8 code page a narrow call would read the UTF-8 bytes correctly
// by chance.
bool nonAsciiNamesShowPathFaults();

}  // namespace orvane::test
