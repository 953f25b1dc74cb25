// Stand-in for the Windows file dialogs so the cross build links; the real
// one replaces this file. Dialogs cannot be shown: init reports Error.
#include "platform/file_dialog.h"

#include <cstdlib>

namespace orvane::filedialog {

Result init() { return Result::Error; }
void quit() {}
bool isInitialized() { return false; }
Result openDialog(char** outPath, const Filter&, const std::string&) {
    if (outPath) *outPath = nullptr;
    return Result::Error;
}
Result saveDialog(char** outPath, const Filter&, const std::string&, const std::string&) {
    if (outPath) *outPath = nullptr;
    return Result::Error;
}
void freePath(char* path) { std::free(path); }
std::string lastError() { return "file dialogs are not available on this platform yet"; }
std::vector<std::string> filterPatterns(const std::string&) { return {}; }
void setHandler(Handler) {}

}  // namespace orvane::filedialog
