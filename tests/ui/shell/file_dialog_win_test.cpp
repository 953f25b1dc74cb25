// The shell's own save and open dialogs, answered by a second thread the way
// a user would: it reads what the dialog shows, types a name and presses a
// button, and answers the overwrite question.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_dialog.h"
#include "support/temp_dir.h"

namespace fd = orvane::filedialog;

namespace {

// Control ids of the shell dialog's name field and file-type box.
constexpr int kNameField = 1152;
constexpr int kTypeBox = 1136;
constexpr auto kPatience = std::chrono::seconds(30);

std::string textOf(HWND h) {
    char buf[512] = {};
    GetWindowTextA(h, buf, sizeof buf - 1);
    return buf;
}

// A visible dialog window of this process, owned by `owner` when it is given.
HWND findDialog(HWND owner, HWND except) {
    struct Search {
        HWND owner, except, found;
    } search{owner, except, nullptr};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            char cls[16] = {};
            GetClassNameA(h, cls, sizeof cls);
            if (pid != GetCurrentProcessId() || !IsWindowVisible(h) || h == s->except ||
                std::string(cls) != "#32770")
                return TRUE;
            if (s->owner && GetWindow(h, GW_OWNER) != s->owner) return TRUE;
            s->found = h;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND waitForDialog(HWND owner = nullptr, HWND except = nullptr) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
        if (HWND h = findDialog(owner, except)) return h;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

void press(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// What the answering thread saw.
struct Seen {
    std::string name;
    std::vector<std::string> types;
    bool askedToOverwrite = false;
    bool refused = false;  // the dialog kept the name and was cancelled
};

Seen readDialog(HWND dialog) {
    Seen seen;
    seen.name = textOf(GetDlgItem(dialog, kNameField));
    HWND box = GetDlgItem(dialog, kTypeBox);
    const int n = static_cast<int>(SendMessageA(box, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char item[256] = {};
        if (SendMessageA(box, CB_GETLBTEXTLEN, i, 0) < static_cast<LRESULT>(sizeof item))
            SendMessageA(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        seen.types.push_back(item);
    }
    return seen;
}

// Runs `answer` on its own thread while the calling thread shows a dialog.
class Answerer {
public:
    template <class F>
    explicit Answerer(F answer) : thread_([this, answer] { seen_ = answer(); }) {}
    Seen finish() {
        thread_.join();
        return seen_;
    }

private:
    Seen seen_;
    std::thread thread_;
};

// Types `name` (UTF-8, typed as the keyboard would, in UTF-16) into the
// dialog and presses its default button; answers an overwrite question with
// `overwrite`. A dialog that does not take the name (it cannot find the
// file, say) is cancelled, message box and all, so the test fails instead
// of waiting.
Seen typeAndAccept(const std::string& name, bool overwrite) {
    Seen seen;
    HWND dialog = waitForDialog();
    if (!dialog) return seen;
    seen = readDialog(dialog);
    const std::wstring wide = orvane::test::utf8Path(name).wstring();
    SendMessageW(GetDlgItem(dialog, kNameField), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    press(dialog, IDOK);
    if (overwrite) {
        HWND question = waitForDialog(dialog);
        seen.askedToOverwrite = question != nullptr;
        if (question) press(question, IDYES);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (IsWindow(dialog) && IsWindowVisible(dialog) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (IsWindow(dialog) && IsWindowVisible(dialog)) {
        seen.refused = true;
        if (HWND box = findDialog(dialog, nullptr)) press(box, IDOK);
        press(dialog, IDCANCEL);
    }
    return seen;
}

class NativeFileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        fd::setHandler({});
        ASSERT_EQ(fd::init(), fd::Result::Okay) << fd::lastError();
    }
    void TearDown() override { fd::quit(); }
    // The path in the shell's own spelling, as UTF-8.
    static std::string windowsPath(const std::filesystem::path& p) {
        return orvane::test::utf8Text(p.lexically_normal().make_preferred());
    }
    // A path the dialogs returned, byte for byte (no conversion that could
    // take other bytes for UTF-8), with the shell's separators.
    static std::string returned(const char* path) {
        std::string text = path;
        std::replace(text.begin(), text.end(), '/', '\\');
        return text;
    }

    void makeFolder() {
        ASSERT_TRUE(orvane::test::nonAsciiNamesShowPathFaults())
            << "the ANSI code page is UTF-8: these names prove nothing";
        std::filesystem::create_directory(folder_);
    }

    orvane::test::TempDir dir_{"orvane-dialog"};
    // Letters beyond ASCII that a Western-European code page holds in other
    // bytes than UTF-8's: a path converted with that code page differs.
    const std::filesystem::path folder_ = dir_.path() / orvane::test::utf8Path("Gr\u00f6\u00dfe");
};

TEST_F(NativeFileDialog, SaveProposesTheNameUnderThePngFilterAndCanBeCancelled) {
    Answerer answer([] {
        Seen seen;
        if (HWND dialog = waitForDialog()) {
            seen = readDialog(dialog);
            press(dialog, IDCANCEL);
        }
        return seen;
    });
    char* path = reinterpret_cast<char*>(1);
    EXPECT_EQ(fd::saveDialog(&path, {"PNG Images", "png"}, "", "heightmap.png"), fd::Result::Cancel);
    EXPECT_EQ(path, nullptr);
    const Seen seen = answer.finish();
    EXPECT_EQ(seen.name, "heightmap.png");
    ASSERT_EQ(seen.types.size(), 1u);
    EXPECT_NE(seen.types[0].find("PNG Images"), std::string::npos) << seen.types[0];
}

// A name typed without an extension gets the filter's, so the file the
// caller writes is the one the dialog checked; in a folder and under a name
// with letters beyond ASCII, handed over in UTF-8.
TEST_F(NativeFileDialog, SaveAddsTheExtensionAndAsksBeforeOverwriting) {
    ASSERT_NO_FATAL_FAILURE(makeFolder());
    const std::string typed = windowsPath(folder_ / orvane::test::utf8Path("h\u00f6he"));
    const std::string chosen = windowsPath(folder_ / orvane::test::utf8Path("h\u00f6he.png"));

    Answerer fresh([typed] { return typeAndAccept(typed, false); });
    char* path = nullptr;
    ASSERT_EQ(fd::saveDialog(&path, {"PNG Images", "png"}, "", "heightmap.png"), fd::Result::Okay);
    EXPECT_FALSE(fresh.finish().refused);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(returned(path), chosen);
    fd::freePath(path);

    orvane::test::writeFile(folder_ / orvane::test::utf8Path("h\u00f6he.png"), "old");
    Answerer again([typed] { return typeAndAccept(typed, true); });
    ASSERT_EQ(fd::saveDialog(&path, {"PNG Images", "png"}, "", "heightmap.png"), fd::Result::Okay);
    EXPECT_TRUE(again.finish().askedToOverwrite);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(returned(path), chosen);
    fd::freePath(path);
}

// The chosen file comes back in UTF-8, whether its whole path was typed or
// only its name in the folder the dialog was asked to start in.
TEST_F(NativeFileDialog, OpenReturnsTheChosenFile) {
    ASSERT_NO_FATAL_FAILURE(makeFolder());
    const std::filesystem::path file = folder_ / orvane::test::utf8Path("h\u00f6he.png");
    orvane::test::writeFile(file, "png");
    const struct {
        const char* what;
        std::string typed, startFolder;
    } cases[] = {
        {"whole path", windowsPath(file), ""},
        {"name in the start folder", "h\u00f6he.png", windowsPath(folder_)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string typed = c.typed;
        Answerer answer([typed] { return typeAndAccept(typed, false); });
        char* path = nullptr;
        const fd::Result result = fd::openDialog(&path, {"PNG Images", "png"}, c.startFolder);
        const Seen seen = answer.finish();
        EXPECT_FALSE(seen.refused);
        ASSERT_EQ(result, fd::Result::Okay);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(returned(path), windowsPath(file));
        fd::freePath(path);
        ASSERT_EQ(seen.types.size(), 1u);
        EXPECT_NE(seen.types[0].find("PNG Images"), std::string::npos) << seen.types[0];
    }
}

}  // namespace
