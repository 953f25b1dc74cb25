/*
 * These tests check the file dialog module without showing a dialog. Two tables pin how an
 * extension list becomes case-blind patterns and a shell filter string. Then the session is
 * started without a handler, where the outcome depends on the platform, and with one, where the
 * handler answers in place of the native dialog. In each case init comes first and quit last, and
 * a path handed back on success is given to freePath.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_dialog.h"

namespace fd = orvane::filedialog;

// Letters become two-case brackets while a digit stays bare, so "j2k" gives "*.[jJ]2[kK]". Blanks
// and a leading dot are dropped, and empty pieces yield no pattern.
TEST(FileDialog, FilterPatternsIgnoreCase) {
    struct Case {
        std::string extensions;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"png", {"*.[pP][nN][gG]"}},
        {"png,jpg", {"*.[pP][nN][gG]", "*.[jJ][pP][gG]"}},
        {" .PNG , j2k", {"*.[pP][nN][gG]", "*.[jJ]2[kK]"}},
        {"", {}},
        {",,", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(fd::filterPatterns(c.extensions), c.want) << c.extensions;
}

// The shell matches its filter without regard to case, so the pattern list keeps
// the extensions as given.
TEST(FileDialog, FilterSpecJoinsExtensions) {
    const std::pair<const char*, const char*> cases[] = {
        {"png", "*.png"}, {"png,jpg", "*.png;*.jpg"}, {" .PNG , j2k", "*.PNG;*.j2k"}, {"", ""}, {",,", ""}};
    for (const auto& [extensions, spec] : cases) EXPECT_EQ(fd::filterSpec(extensions), spec) << extensions;
}

#ifdef _WIN32
// The native session starts and ends COM on this thread, and may be begun
// again; no dialog is shown.
TEST(FileDialog, NativeSessionStartsAndEnds) {
    fd::setHandler({});
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(fd::init(), fd::Result::Okay) << fd::lastError();
        EXPECT_TRUE(fd::isInitialized());
        fd::quit();
        EXPECT_FALSE(fd::isInitialized());
    }
    // A non-null start value is needed here: only then does the nullptr check prove that a failed
    // call resets the pointer.
    char* path = reinterpret_cast<char*>(1);
    EXPECT_EQ(fd::openDialog(&path, {"PNG Images", "png"}), fd::Result::Error);
    EXPECT_EQ(path, nullptr);
}
#else
// Without a display the toolkit cannot start: init reports it and the
// dialogs fail cleanly instead of aborting the process.
TEST(FileDialog, InitFailsCleanlyWithoutDisplay) {
    fd::setHandler({});
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(fd::init(), fd::Result::Error);
    EXPECT_FALSE(fd::isInitialized());
    EXPECT_FALSE(fd::lastError().empty());
    char* path = reinterpret_cast<char*>(1);
    EXPECT_EQ(fd::openDialog(&path, {"PNG Images", "png"}), fd::Result::Error);
    EXPECT_EQ(path, nullptr);
    fd::quit();
}
#endif

TEST(FileDialog, HandlerAnswersDialogs) {
    std::vector<fd::Request> seen;
    fd::Result answer = fd::Result::Okay;
    fd::setHandler([&](const fd::Request& r, std::string& path) {
        seen.push_back(r);
        path = r.save ? "/tmp/out/" + r.defaultName : "/maps/height.png";
        return answer;
    });
    ASSERT_EQ(fd::init(), fd::Result::Okay);

    char* path = nullptr;
    ASSERT_EQ(fd::openDialog(&path, {"PNG Images", "png"}), fd::Result::Okay);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, "/maps/height.png");
    fd::freePath(path);

    ASSERT_EQ(fd::saveDialog(&path, {"PNG Images", "png"}, "", "brush.png"), fd::Result::Okay);
    EXPECT_STREQ(path, "/tmp/out/brush.png");
    fd::freePath(path);

    // The handler holds this variable by reference, so the next call is cancelled. It still fills
    // in a path, which must not reach the caller.
    answer = fd::Result::Cancel;
    EXPECT_EQ(fd::openDialog(&path, {"PNG Images", "png"}), fd::Result::Cancel);
    EXPECT_EQ(path, nullptr);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].save);
    EXPECT_EQ(seen[0].filter.name, "PNG Images");
    EXPECT_EQ(seen[0].filter.extensions, "png");
    EXPECT_TRUE(seen[1].save);
    EXPECT_EQ(seen[1].defaultName, "brush.png");

    fd::quit();
    EXPECT_EQ(fd::openDialog(&path, {"PNG Images", "png"}), fd::Result::Error);
    // The handler refers to locals of this test, so it has to go before they do.
    fd::setHandler({});
}
