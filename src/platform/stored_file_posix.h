#pragma once
// POSIX only: the stored-file services on a name inside an open folder
// descriptor, shared by the path-based calls and the folder handles.
#include <string>
#include <string_view>

#include "platform/stored_file.h"

namespace orvane::platform::posix {

// replaceFile for `name` in the folder `dirFd` (AT_FDCWD: the working
// folder). The temporary file, the rename and a failure's clean-up all
// happen in that same folder.
bool replaceAt(int dirFd, const std::string& name, std::string_view text, std::string& error);

// readRegularFile for `name` in the folder `dirFd`.
ReadStatus readAt(int dirFd, const std::string& name, std::string& out, std::string& error, LinkRule links,
                  std::size_t maxBytes);

// "a folder", "a FIFO", ... for a file mode that is not a regular file.
const char* kindName(unsigned mode);

}  // namespace orvane::platform::posix
