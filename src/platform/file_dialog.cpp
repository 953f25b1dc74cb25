// What the file dialogs of every platform share: the handler seam the tests
// answer dialogs through, the init/quit session and the hand-over of the
// chosen path as a C string.
#include "platform/file_dialog.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/file_dialog_native.h"

namespace orvane::filedialog {

namespace {

// Looked up at each init() and each dialog, so a change made by setHandler() takes effect from the
// next call.
Handler g_handler;
bool g_initialized = false;
// Cleared only by init(): after a dialog that ends in Okay or Cancel it can still hold the reason
// of an earlier Error.
std::string g_error;

// Allocated with malloc because freePath() releases it with free. The extra byte carries the
// terminating null; the result is null when memory runs out.
char* copyPath(const std::string& path) {
    char* out = static_cast<char*>(std::malloc(path.size() + 1));
    if (out) std::memcpy(out, path.c_str(), path.size() + 1);
    return out;
}

// Both dialogs end here. *outPath is nulled before anything else can fail, so on Error or Cancel
// the caller holds no stale pointer.
Result ask(const Request& req, char** outPath) {
    if (!outPath) {
        g_error = "no place for the path";
        return Result::Error;
    }
    *outPath = nullptr;
    if (!g_initialized) {
        g_error = "file dialogs are not initialised";
        return Result::Error;
    }
    std::string path;
    Result r;
    if (g_handler) {
        r = g_handler(req, path);
        // A handler has no way to pass a reason, so a general one is set; native::run writes its
        // own into g_error.
        if (r == Result::Error) g_error = "the dialog handler failed";
    } else {
        r = native::run(req, path, g_error);
    }
    if (r != Result::Okay) return r;
    *outPath = copyPath(path);
    if (!*outPath) {
        g_error = "out of memory";
        return Result::Error;
    }
    return Result::Okay;
}

// The extensions of a filter list: blanks and a leading dot removed, empty
// entries dropped.
std::vector<std::string> splitExtensions(const std::string& extensions) {
    std::vector<std::string> out;
    size_t start = 0;
    // With "png," the last round starts at size() and yields an empty entry, which is dropped;
    // start then becomes size() + 1 and ends the loop.
    while (start <= extensions.size()) {
        size_t end = extensions.find(',', start);
        if (end == std::string::npos) end = extensions.size();
        std::string ext = extensions.substr(start, end - start);
        while (!ext.empty() && std::isspace(static_cast<unsigned char>(ext.front()))) ext.erase(ext.begin());
        while (!ext.empty() && std::isspace(static_cast<unsigned char>(ext.back()))) ext.pop_back();
        // Only one leading dot goes, after the blanks, so " .jpg" gives "jpg" while the inner dot
        // of "tar.gz" stays.
        if (!ext.empty() && ext.front() == '.') ext.erase(ext.begin());
        if (!ext.empty()) out.push_back(ext);
        start = end + 1;
    }
    return out;
}

}  // namespace

Result init() {
    g_error.clear();
    // With a handler set the toolkit is never started, so no display is needed.
    if (!g_handler && !native::start(g_error)) return Result::Error;
    g_initialized = true;
    return Result::Okay;
}

void quit() {
    if (!g_initialized) return;
    g_initialized = false;
    native::stop();
}

bool isInitialized() { return g_initialized; }

Result openDialog(char** outPath, const Filter& filter, const std::string& defaultPath) {
    Request req;
    req.save = false;
    req.filter = filter;
    req.defaultPath = defaultPath;
    return ask(req, outPath);
}

Result saveDialog(char** outPath, const Filter& filter, const std::string& defaultPath,
                  const std::string& defaultName) {
    Request req;
    req.save = true;
    req.filter = filter;
    req.defaultPath = defaultPath;
    req.defaultName = defaultName;
    return ask(req, outPath);
}

void freePath(char* path) { std::free(path); }

std::string lastError() { return g_error; }

std::vector<std::string> filterPatterns(const std::string& extensions) {
    std::vector<std::string> out;
    for (const std::string& ext : splitExtensions(extensions)) {
        std::string pattern = "*.";
        for (char c : ext) {
            // The <cctype> functions are undefined for negative values, which a plain char can
            // hold for UTF-8 bytes.
            const unsigned char u = static_cast<unsigned char>(c);
            // Digits and other characters have no case and stay as they are: "mp3" becomes
            // "*.[mM][pP]3".
            if (std::isalpha(u)) {
                pattern += '[';
                pattern += static_cast<char>(std::tolower(u));
                pattern += static_cast<char>(std::toupper(u));
                pattern += ']';
            } else {
                pattern += c;
            }
        }
        out.push_back(pattern);
    }
    return out;
}

std::string filterSpec(const std::string& extensions) {
    std::string spec;
    for (const std::string& ext : splitExtensions(extensions)) {
        if (!spec.empty()) spec += ';';
        // The Windows dialog cuts the first pattern after its two-character "*." to get the
        // default extension, so this prefix and the list order matter.
        spec += "*." + ext;
    }
    return spec;
}

void setHandler(Handler handler) { g_handler = std::move(handler); }

}  // namespace orvane::filedialog
