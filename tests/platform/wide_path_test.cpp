// The one path rule: UTF-8 text inside the tool, the system's own form at
// the system call, both ways, never throwing on a name that is not UTF-8.
#include "platform/wide_path.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace orvane {
namespace {

TEST(WidePath, Utf8TextAndSystemPathsBothWays) {
    for (const std::string text : {"plain/a.png", "C:\\Karten\\Gr\u00f6\u00dfe\\H\u00f6he.png", "pr\u00e9set.json",
                                   "\u5730\u56f3/\U0001F5FA.png"}) {
        const std::filesystem::path p = platform::pathFromUtf8(text);
        EXPECT_EQ(p, test::utf8Path(text)) << text;
        EXPECT_EQ(platform::utf8FromPath(p), text);
    }
#ifdef _WIN32
    EXPECT_EQ(platform::pathFromUtf8("Gr\u00f6\u00dfe").wstring(), L"Gr\u00f6\u00dfe");
    EXPECT_EQ(platform::toWide("H\u00f6he"), L"H\u00f6he");
    EXPECT_EQ(platform::fromWide(L"H\u00f6he"), "H\u00f6he");
#endif
    // A name that is not UTF-8 (an old preset's, a damaged file's) is no
    // reason to end the program.
    EXPECT_NO_THROW(platform::utf8FromPath(platform::pathFromUtf8("bad\xff\xfe name")));
}

TEST(WidePath, OpenFileReachesTheNamedFile) {
    test::TempDir dir("orvane-wide");
    const std::string name = test::utf8Text(dir.path()) + "/Gr\u00f6\u00dfe.bin";
    std::FILE* f = platform::openFile(name, "wb");
    ASSERT_TRUE(f);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_EQ(test::entryNames(dir.path()), std::vector<std::string>{"Gr\u00f6\u00dfe.bin"});
    EXPECT_EQ(test::readFile(test::utf8Path(name)), "x");
    EXPECT_EQ(platform::openFile(test::utf8Text(dir.path()) + "/none", "rb"), nullptr);
}

}  // namespace
}  // namespace orvane
