#pragma once
// Native file dialogs: open one file, or choose where to save one, each with
// a single named filter, run modally on the calling (main) thread. On Linux
// they are GTK 3 file choosers; on Windows the shell's IFileOpenDialog and
// IFileSaveDialog (COM is started for the calling thread by init).
//
// The calls follow the usual C shape: init once, ask, free the returned
// path, quit at shutdown. Paths are UTF-8. A handler can stand in for the
// native dialogs so tests answer them with a fixed path, without a toolkit
// or a display.
#include <functional>
#include <string>
#include <vector>

namespace orvane::filedialog {

enum class Result {
    Error,   // the dialog could not be shown (see lastError)
    Okay,    // a path was chosen
    Cancel,  // the user closed the dialog without choosing
};

// A filter: a display name ("PNG Images") and a comma-separated extension
// list without dots ("png" or "png,jpg"); matching ignores letter case.
struct Filter {
    std::string name;
    std::string extensions;
};

// Starts the dialog toolkit. Error when there is no display to show dialogs
// on (or COM cannot start); the process is otherwise unaffected and later
// dialogs report Error.
Result init();
// Ends the session begun by init; later calls do nothing.
void quit();
bool isInitialized();

// Asks for an existing file. On Okay *outPath holds a path the caller
// releases with freePath; otherwise it is null. defaultPath may be empty.
Result openDialog(char** outPath, const Filter& filter, const std::string& defaultPath = {});
// Asks for a file to write, proposing defaultName; an existing file must be
// confirmed before the dialog returns it.
Result saveDialog(char** outPath, const Filter& filter, const std::string& defaultPath,
                  const std::string& defaultName);
void freePath(char* path);

// Why the last call returned Error.
std::string lastError();

// The glob patterns a filter matches, one per extension, with each letter
// matching either case: "png" -> "*.[pP][nN][gG]".
std::vector<std::string> filterPatterns(const std::string& extensions);
// The shell dialog's pattern list for an extension list, matched without
// regard to case by the shell: "png, .jpg" -> "*.png;*.jpg".
std::string filterSpec(const std::string& extensions);

// --- Test seam ---
struct Request {
    bool save = false;
    Filter filter;
    std::string defaultPath;
    std::string defaultName;
};
// Answers a dialog: returns the result and, for Okay, sets path.
using Handler = std::function<Result(const Request& request, std::string& path)>;
// While a handler is set, init succeeds without the toolkit and every dialog is
// answered by it. An empty handler restores the native dialogs.
void setHandler(Handler handler);

}  // namespace orvane::filedialog
