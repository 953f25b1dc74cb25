// The native file dialogs on Windows: the shell's IFileOpenDialog and
// IFileSaveDialog, shown modally over the calling thread's active window.
#include <windows.h>
#include <shobjidl.h>

#include "platform/file_dialog_native.h"
#include "platform/wide_path.h"

namespace orvane::filedialog::native {

namespace {

// Whether this session's CoInitializeEx must be balanced by stop().
bool g_comStarted = false;

// Releases a COM pointer when the scope ends.
template <class T>
struct ComRef {
    T* p = nullptr;
    ~ComRef() {
        if (p) p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

// Filter, start folder, proposed name and options of one dialog.
HRESULT prepare(IFileDialog* dialog, const Request& req, std::string& error) {
    const std::wstring spec = platform::toWide(filterSpec(req.filter.extensions));
    const std::wstring name = platform::toWide(req.filter.name.empty() ? std::string("Files") : req.filter.name);
    if (!spec.empty()) {
        const COMDLG_FILTERSPEC filter{name.c_str(), spec.c_str()};
        HRESULT hr = dialog->SetFileTypes(1, &filter);
        if (SUCCEEDED(hr)) hr = dialog->SetFileTypeIndex(1);
        if (FAILED(hr)) {
            error = "the file dialog did not take the filter";
            return hr;
        }
        // A name typed without an extension gets the filter's first one, so
        // the overwrite question is asked about the file that is written.
        const std::size_t end = spec.find(L';');
        dialog->SetDefaultExtension(spec.substr(2, end == std::wstring::npos ? std::wstring::npos : end - 2).c_str());
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // FOS_NOCHANGEDIR: the tool keeps its settings and presets in the
    // working directory, which a dialog must not move.
    options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
    options |= req.save ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST;
    dialog->SetOptions(options);
    if (!req.defaultPath.empty()) {
        ComRef<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(platform::toWide(req.defaultPath).c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(folder.out()))))
            dialog->SetFolder(folder.p);
    }
    if (req.save && !req.defaultName.empty()) dialog->SetFileName(platform::toWide(req.defaultName).c_str());
    return S_OK;
}

}  // namespace

bool start(std::string& error) {
    if (g_comStarted) return true;
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Another part of the process set up COM on this thread in the other
    // mode: the dialogs still work, and that owner ends COM itself.
    if (hr == RPC_E_CHANGED_MODE) return true;
    if (FAILED(hr)) {
        error = "COM could not be initialised";
        return false;
    }
    g_comStarted = true;
    return true;
}

void stop() {
    if (!g_comStarted) return;
    g_comStarted = false;
    CoUninitialize();
}

Result run(const Request& req, std::string& path, std::string& error) {
    ComRef<IFileDialog> dialog;
    HRESULT hr = req.save ? CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IFileSaveDialog, reinterpret_cast<void**>(dialog.out()))
                          : CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.out()));
    if (FAILED(hr) || !dialog.p) {
        error = "could not create the file dialog";
        return Result::Error;
    }
    if (FAILED(prepare(dialog.p, req, error))) return Result::Error;

    hr = dialog->Show(GetActiveWindow());
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return Result::Cancel;
    if (FAILED(hr)) {
        error = "the file dialog could not be shown";
        return Result::Error;
    }
    ComRef<IShellItem> item;
    if (FAILED(dialog->GetResult(item.out())) || !item.p) {
        error = "the file dialog returned no file";
        return Result::Error;
    }
    wchar_t* chosen = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &chosen)) || !chosen) {
        error = "the chosen file has no local path";
        return Result::Error;
    }
    path = platform::fromWide(chosen);
    CoTaskMemFree(chosen);
    if (path.empty()) {
        error = "the chosen path could not be converted";
        return Result::Error;
    }
    return Result::Okay;
}

}  // namespace orvane::filedialog::native
