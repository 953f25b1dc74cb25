#include "platform/wide_path.h"

namespace orvane::platform {

std::FILE* openFile(const std::string& utf8Path, const char* mode) { return std::fopen(utf8Path.c_str(), mode); }

}  // namespace orvane::platform
