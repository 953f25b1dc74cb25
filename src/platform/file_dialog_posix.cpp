// The native file dialogs on Linux: GTK 3 file choosers run modally on the
// calling (main) thread.
#include <gtk/gtk.h>

#include "platform/file_dialog_native.h"

namespace orvane::filedialog::native {

namespace {

bool g_gtkStarted = false;

// Lets GTK finish destroying a dialog window before control returns to the
// caller's own event loop.
void drainEvents() {
    while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace

bool start(std::string& error) {
    if (g_gtkStarted) return true;
    // GTK must not switch the process locale: number formatting in the
    // interface and in the files the tool writes relies on the C locale.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) {
        error = "GTK could not be initialised (no display?)";
        return false;
    }
    g_gtkStarted = true;
    return true;
}

void stop() {
    // GTK cannot be shut down inside a process; pending events are drained
    // so no dialog window outlives the session.
    if (g_gtkStarted) drainEvents();
}

Result run(const Request& req, std::string& path, std::string& error) {
    const bool save = req.save;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        save ? "Save File" : "Open File", nullptr,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
        save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    if (!dialog) {
        error = "could not create the file chooser";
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
            path = name;
            g_free(name);
            result = Result::Okay;
        } else {
            error = "the chosen file has no local path";
            result = Result::Error;
        }
    }
    gtk_widget_destroy(dialog);
    drainEvents();
    return result;
}

}  // namespace orvane::filedialog::native
