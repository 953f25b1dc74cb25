// What the stored-file services share on every platform.

#include "platform/stored_file.h"

namespace orvane::platform {

std::string tooLargeReason(unsigned long long size, std::size_t maxBytes) {
    return std::to_string(size) + " bytes, over the limit of " + std::to_string(maxBytes);
}

}  // namespace orvane::platform
