/*
 * Gives tests a folder of their own and small helpers to read, write and list files in it. TempDir
 * makes the folder in its constructor, or throws, and deletes it with its contents in its
 * destructor. The helpers report no errors: a file that cannot be read comes back as empty text, a
 * folder that cannot be opened as an empty list. Names and paths cross between UTF-8 text and the
 * system's form here.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <random>
#endif
#include <sstream>
#include <stdexcept>
#include <vector>

namespace orvane::test {

#ifdef _WIN32
// No mkdtemp here: random names until create_directory makes a new one
// (it fails on a name that exists, so two runs never share a folder).
TempDir::TempDir(const std::string& prefix) {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    // random_device yields 32 bits a call, so two draws fill the 64-bit seed.
    std::mt19937_64 rng(seed() ^ (static_cast<std::uint64_t>(seed()) << 32));
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + "-";
        // The 1 taken off leaves out the terminating NUL: 37 bytes, 36 usable characters.
        for (int i = 0; i < 6; ++i) name += kChars[rng() % (sizeof kChars - 1)];
        std::error_code ec;
        if (std::filesystem::create_directory(base / name, ec)) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made under " + base.string());
}
#else
TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp() writes the chosen name over the X characters, so it needs a writable,
    // NUL-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = buf.data();
}
#endif

TempDir::~TempDir() {
    if (std::getenv("ORVANE_KEEP_TEST_DIRS")) return;
    // With an error code remove_all() reports a failed delete without throwing, which a destructor
    // must not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A missing file reads as empty, so a caller may poll for one that the child has not created
    // yet.
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

std::filesystem::path utf8Path(const std::string& text) {
    // From a u8string the path knows that the bytes are UTF-8; on Windows a plain string would be
    // read in the ANSI code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32
std::vector<std::string> entryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW((folder / "*").wstring().c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        // In a do-while loop "continue" goes to the condition, so FindNextFileW still moves on.
        if (name == L"." || name == L"..") continue;
        // The first call only measures. The length is passed, so n counts no terminator.
        const int n = WideCharToMultiByte(CP_UTF8, 0, name.c_str(), static_cast<int>(name.size()), nullptr, 0,
                                          nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, name.c_str(), static_cast<int>(name.size()), utf8.data(), n, nullptr,
                            nullptr);
        names.push_back(utf8);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

bool nonAsciiNamesShowPathFaults() { return GetACP() != CP_UTF8; }
#else
std::vector<std::string> entryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // If the folder cannot be opened, ec makes the iterator equal to the end and the loop does not
    // run.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    return names;
}

// Linux paths are bytes: there is no code page that could read them right
// by chance.
bool nonAsciiNamesShowPathFaults() { return true; }
#endif

}  // namespace orvane::test
