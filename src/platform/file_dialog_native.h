#pragma once
// The native half of the file dialogs, one per platform (GTK 3 on Linux, the
// shell's IFileOpenDialog / IFileSaveDialog on Windows). file_dialog.cpp
// holds the shared half: the handler seam and the path hand-over.
#include <string>

#include "platform/file_dialog.h"

namespace orvane::filedialog::native {

// Starts the toolkit for the calling thread; false (with *error set) when it
// cannot. Called again after stop() it starts a new session.
bool start(std::string& error);
// Ends what start() began; does nothing when it was not started.
void stop();
// Shows one modal dialog. On Okay *path holds the chosen file's path in
// UTF-8; on Error *error says why.
Result run(const Request& request, std::string& path, std::string& error);

}  // namespace orvane::filedialog::native
