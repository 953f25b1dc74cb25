// The shell's own save and open dialogs, answered by a second thread the way
// a user would: it reads what the dialog shows, types a name and presses a
// button, and answers the overwrite question.
#include <gtest/gtest.h>
#include <windows.h>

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

// Types `name` into the dialog and presses its default button; answers an
// overwrite question with `overwrite`.
Seen typeAndAccept(const std::string& name, bool overwrite) {
    Seen seen;
    HWND dialog = waitForDialog();
    if (!dialog) return seen;
    seen = readDialog(dialog);
    SendMessageA(GetDlgItem(dialog, kNameField), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    press(dialog, IDOK);
    if (overwrite) {
        HWND question = waitForDialog(dialog);
        seen.askedToOverwrite = question != nullptr;
        if (question) press(question, IDYES);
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
    static std::string windowsPath(const std::filesystem::path& p) { return p.lexically_normal().make_preferred().string(); }

    orvane::test::TempDir dir_{"orvane-dialog"};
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
// caller writes is the one the dialog checked.
TEST_F(NativeFileDialog, SaveAddsTheExtensionAndAsksBeforeOverwriting) {
    const std::string typed = windowsPath(dir_ / "brush");
    const std::string chosen = windowsPath(dir_ / "brush.png");

    Answerer fresh([typed] { return typeAndAccept(typed, false); });
    char* path = nullptr;
    ASSERT_EQ(fd::saveDialog(&path, {"PNG Images", "png"}, "", "heightmap.png"), fd::Result::Okay);
    fresh.finish();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(windowsPath(path), chosen);
    fd::freePath(path);

    orvane::test::writeFile(dir_ / "brush.png", "old");
    Answerer again([typed] { return typeAndAccept(typed, true); });
    ASSERT_EQ(fd::saveDialog(&path, {"PNG Images", "png"}, "", "heightmap.png"), fd::Result::Okay);
    EXPECT_TRUE(again.finish().askedToOverwrite);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(windowsPath(path), chosen);
    fd::freePath(path);
}

TEST_F(NativeFileDialog, OpenReturnsTheChosenFile) {
    orvane::test::writeFile(dir_ / "height.png", "png");
    const std::string file = windowsPath(dir_ / "height.png");
    Answerer answer([file] { return typeAndAccept(file, false); });
    char* path = nullptr;
    ASSERT_EQ(fd::openDialog(&path, {"PNG Images", "png"}), fd::Result::Okay);
    const Seen seen = answer.finish();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(windowsPath(path), file);
    fd::freePath(path);
    ASSERT_EQ(seen.types.size(), 1u);
    EXPECT_NE(seen.types[0].find("PNG Images"), std::string::npos) << seen.types[0];
}

}  // namespace
