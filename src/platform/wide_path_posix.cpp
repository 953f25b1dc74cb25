#include "platform/wide_path.h"

namespace orvane::platform {

// Paths are bytes here: UTF-8 passes unchanged.
std::filesystem::path pathFromUtf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string utf8FromPath(const std::filesystem::path& path) { return path.string(); }

std::FILE* openFile(const std::string& utf8Path, const char* mode) { return std::fopen(utf8Path.c_str(), mode); }

}  // namespace orvane::platform
