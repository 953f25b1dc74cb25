#include "platform/file_dialog.h"

#include <gtk/gtk.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace orvane::filedialog {

namespace {

Handler g_handler;
bool g_initialized = false;
bool g_gtkStarted = false;
std::string g_error;

char* copyPath(const std::string& path) {
    char* out = static_cast<char*>(std::malloc(path.size() + 1));
    if (out) std::memcpy(out, path.c_str(), path.size() + 1);
    return out;
}

// Lets GTK finish destroying a dialog window before control returns to the
// caller's own event loop.
void drainEvents() {
    while (gtk_events_pending()) gtk_main_iteration();
}

Result runNative(const Request& req, char** outPath) {
    const bool save = req.save;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        save ? "Save File" : "Open File", nullptr,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
        save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    if (!dialog) {
        g_error = "could not create the file chooser";
        return Result::Error;
    }
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);

    const std::vector<std::string> patterns = filterPatterns(req.filter.extensions);
    if (!patterns.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        std::string label = req.filter.name.empty() ? std::string("Files") : req.filter.name;
        gtk_file_filter_set_name(filter, label.c_str());
        for (const std::string& p : patterns) gtk_file_filter_add_pattern(filter, p.c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the reference
    }
    if (!req.defaultPath.empty()) gtk_file_chooser_set_current_folder(chooser, req.defaultPath.c_str());
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!req.defaultName.empty()) gtk_file_chooser_set_current_name(chooser, req.defaultName.c_str());
    }

    Result result = Result::Cancel;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        gchar* name = gtk_file_chooser_get_filename(chooser);
        if (name) {
            *outPath = copyPath(name);
            g_free(name);
            result = *outPath ? Result::Okay : Result::Error;
            if (!*outPath) g_error = "out of memory";
        } else {
            g_error = "the chosen file has no local path";
            result = Result::Error;
        }
    }
    gtk_widget_destroy(dialog);
    drainEvents();
    return result;
}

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
    if (g_handler) {
        std::string path;
        const Result r = g_handler(req, path);
        if (r != Result::Okay) {
            if (r == Result::Error) g_error = "the dialog handler failed";
            return r;
        }
        *outPath = copyPath(path);
        return *outPath ? Result::Okay : Result::Error;
    }
    return runNative(req, outPath);
}

}  // namespace

Result init() {
    g_error.clear();
    if (g_handler) {
        g_initialized = true;
        return Result::Okay;
    }
    if (!g_gtkStarted) {
        // GTK must not switch the process locale: number formatting in the
        // interface and in the files the tool writes relies on the C locale.
        gtk_disable_setlocale();
        if (!gtk_init_check(nullptr, nullptr)) {
            g_error = "GTK could not be initialised (no display?)";
            return Result::Error;
        }
        g_gtkStarted = true;
    }
    g_initialized = true;
    return Result::Okay;
}

void quit() {
    if (!g_initialized) return;
    g_initialized = false;
    // GTK cannot be shut down inside a process; pending events are drained
    // so no dialog window outlives the session.
    if (g_gtkStarted) drainEvents();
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
    size_t start = 0;
    while (start <= extensions.size()) {
        size_t end = extensions.find(',', start);
        if (end == std::string::npos) end = extensions.size();
        std::string ext = extensions.substr(start, end - start);
        // Trim blanks and a leading dot.
        while (!ext.empty() && std::isspace(static_cast<unsigned char>(ext.front()))) ext.erase(ext.begin());
        while (!ext.empty() && std::isspace(static_cast<unsigned char>(ext.back()))) ext.pop_back();
        if (!ext.empty() && ext.front() == '.') ext.erase(ext.begin());
        if (!ext.empty()) {
            std::string pattern = "*.";
            for (char c : ext) {
                const unsigned char u = static_cast<unsigned char>(c);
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
        start = end + 1;
    }
    return out;
}

void setHandler(Handler handler) { g_handler = std::move(handler); }

}  // namespace orvane::filedialog
