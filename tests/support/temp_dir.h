#pragma once
#include <filesystem>
#include <string>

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

}  // namespace orvane::test
