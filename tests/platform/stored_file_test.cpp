// Stored files: a replacement is complete or absent, never written through
// a link, and a failed one leaves the old file as it was.
#include "platform/stored_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/process_runner.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "support/child_run.h"
#else
#include <windows.h>

#include <thread>
#endif

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Entries of a folder other than the ones named: a temporary file left over.
std::vector<std::string> strayEntries(const fs::path& folder, const std::vector<std::string>& known) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
    }
    return out;
}

TEST(StoredFile, ReplaceCreatesAndReplacesWholeFiles) {
    test::TempDir dir("orvane-stored");
    const std::string path = (dir / "a.json").string();
    std::string error;
    ASSERT_TRUE(platform::replaceFile(path, "first", error)) << error;
    EXPECT_EQ(test::readFile(path), "first");
    ASSERT_TRUE(platform::replaceFile(path, "", error)) << error;
    EXPECT_EQ(test::readFile(path), "");
    ASSERT_TRUE(platform::replaceFile(path, std::string(100000, 'x'), error)) << error;
    EXPECT_EQ(test::readFile(path).size(), 100000u);
    EXPECT_TRUE(strayEntries(dir.path(), {"a.json"}).empty());

    std::string text;
    EXPECT_EQ(platform::readRegularFile(path, text, error), platform::ReadStatus::Ok);
    EXPECT_EQ(text.size(), 100000u);
    EXPECT_EQ(platform::readRegularFile((dir / "none").string(), text, error), platform::ReadStatus::Missing);
    EXPECT_EQ(platform::readRegularFile(dir.path().string(), text, error), platform::ReadStatus::NotRegular);

    // A folder in the target's place, or no folder to write into: refused.
    fs::create_directory(dir / "sub");
    EXPECT_FALSE(platform::replaceFile((dir / "sub").string(), "x", error));
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_FALSE(platform::replaceFile((dir / "missing" / "a.json").string(), "x", error));
    EXPECT_FALSE(error.empty());
}

// The text one writer process puts into the shared file: long enough that a
// mix of two writers' bytes cannot pass for either.
std::string writerText(char who) { return std::string(1, who) + std::string(64 * 1024, who) + "\n"; }

// Two processes replacing one file at once: every replacement succeeds and
// the file always holds one writer's whole text (a temporary name shared by
// the two would mix their bytes or lose a rename). In a writer process (the
// test binary started again) the body replaces the file 300 times.
TEST(StoredFile, TwoProcessesReplacingOneFile) {
    constexpr int kRounds = 300;
    if (const char* role = std::getenv("ORVANE_TEST_REPLACE_WRITER")) {
        const std::string path = std::getenv("ORVANE_TEST_REPLACE_FILE");
        const std::string mine = writerText(role[0]);
        const std::string other = writerText(role[0] == 'A' ? 'B' : 'A');
        for (int i = 0; i < kRounds; ++i) {
            std::string error, text;
            ASSERT_TRUE(platform::replaceFile(path, mine, error)) << "round " << i << ": " << error;
            ASSERT_EQ(platform::readRegularFile(path, text, error), platform::ReadStatus::Ok) << error;
            ASSERT_TRUE(text == mine || text == other) << "round " << i << ": a mixed file of " << text.size();
        }
        return;
    }
    test::TempDir dir("orvane-stored");
    const std::string path = test::utf8Text(dir / "shared.json");
    std::string error;
    ASSERT_TRUE(platform::replaceFile(path, writerText('A'), error)) << error;
    test::ToolProcess writers[2];
    for (int i = 0; i < 2; ++i) {
        const std::filesystem::path work = dir / (i == 0 ? "a" : "b");
        std::filesystem::create_directory(work);
        ASSERT_TRUE(writers[i].start(test::thisBinary(), work, {"--gtest_filter=StoredFile.TwoProcessesReplacingOneFile"},
                                     {std::string("ORVANE_TEST_REPLACE_WRITER=") + (i == 0 ? "A" : "B"),
                                      "ORVANE_TEST_REPLACE_FILE=" + path}));
    }
    for (auto& w : writers) {
        const test::ProcessResult r = w.wait(std::chrono::seconds(120));
        EXPECT_FALSE(r.timedOut);
        EXPECT_TRUE(r.exited && r.exitCode == 0) << r.stdoutText;
    }
    std::string text;
    ASSERT_EQ(platform::readRegularFile(path, text, error), platform::ReadStatus::Ok) << error;
    EXPECT_TRUE(text == writerText('A') || text == writerText('B'));
    EXPECT_TRUE(strayEntries(dir.path(), {"shared.json", "a", "b"}).empty());
}

#ifdef _WIN32
// A virus scanner or an indexer that keeps the file open for a while (here
// 300 ms, far longer than a read) holds up the rename, whether it lets
// others delete the file or not: the replacement waits for it instead of
// refusing the save.
TEST(StoredFile, ReplaceWaitsForAProgramHoldingTheFile) {
    test::TempDir dir("orvane-stored");
    const std::string path = test::utf8Text(dir / "held.json");
    for (const DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        SCOPED_TRACE(share);
        std::string error;
        ASSERT_TRUE(platform::replaceFile(path, "old", error)) << error;
        HANDLE held = CreateFileW(test::utf8Path(path).wstring().c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::thread release([held] {
            Sleep(300);
            CloseHandle(held);
        });
        const bool replaced = platform::replaceFile(path, "new", error);
        release.join();
        EXPECT_TRUE(replaced) << error;
        EXPECT_EQ(test::readFile(path), replaced ? "new" : "old");
        EXPECT_TRUE(strayEntries(dir.path(), {"held.json"}).empty());
    }
}
#endif

#ifndef _WIN32

TEST(StoredFile, LinksAndSpecialFilesAreNeverWrittenThrough) {
    test::TempDir dir("orvane-stored");
    const fs::path outside = dir / "outside.json";
    test::writeFile(outside, "outside");
    std::string error;

    // A link is replaced by a file of its own; its target stays.
    fs::create_symlink(outside, dir / "link.json");
    ASSERT_TRUE(platform::replaceFile((dir / "link.json").string(), "mine", error)) << error;
    EXPECT_FALSE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(test::readFile(dir / "link.json"), "mine");
    EXPECT_EQ(test::readFile(outside), "outside");

    // A second hard link keeps the old content under its other name.
    fs::create_hard_link(outside, dir / "hard.json");
    ASSERT_TRUE(platform::replaceFile((dir / "hard.json").string(), "new", error)) << error;
    EXPECT_EQ(test::readFile(outside), "outside");
    EXPECT_EQ(fs::hard_link_count(outside), 1u);

    // Permissions of the replaced file are kept; a read-only file is left alone.
    fs::permissions(dir / "hard.json", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(platform::replaceFile((dir / "hard.json").string(), "again", error)) << error;
    EXPECT_EQ(fs::status(dir / "hard.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir / "hard.json", fs::perms::owner_read);
    EXPECT_FALSE(platform::replaceFile((dir / "hard.json").string(), "lost", error));
    EXPECT_EQ(error, "target is read-only");
    EXPECT_EQ(test::readFile(dir / "hard.json"), "again");

    // A FIFO is neither replaced nor opened (opening it would wait for a writer).
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.json");
    const int code = test::runInChild([&] {
        std::string text, why;
        if (platform::replaceFile((dir / "fifo.json").string(), "x", why)) return 2;
        const bool fifoRefused =
            platform::readRegularFile((dir / "fifo.json").string(), text, why) == platform::ReadStatus::NotRegular;
        const bool zeroRefused =
            platform::readRegularFile((dir / "zero.json").string(), text, why) == platform::ReadStatus::NotRegular;
        const bool filesRead =
            platform::readRegularFile(outside.string(), text, why) == platform::ReadStatus::Ok &&
            platform::readRegularFile((dir / "link.json").string(), text, why) == platform::ReadStatus::Ok;
        return fifoRefused && zeroRefused && filesRead ? 0 : 1;
    }, std::chrono::seconds(10));
    EXPECT_EQ(code, 0) << "non-zero: a wrong result; negative: a hang on the FIFO or the device";
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.json"));
    fs::create_symlink(outside, dir / "link2.json");
    std::string text;
    EXPECT_EQ(platform::readRegularFile((dir / "link2.json").string(), text, error),
              platform::ReadStatus::NotRegular);
    // A socket stands for every special file: it is neither replaced nor
    // taken away, and stays a socket.
    const fs::path socketPath = dir / "s.json";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.string().size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(sock);
    EXPECT_FALSE(platform::replaceFile(socketPath.string(), "x", error)) << "a special file is never replaced";
    EXPECT_EQ(error, "target is not a regular file");
    EXPECT_EQ(fs::symlink_status(socketPath).type(), fs::file_type::socket);
    EXPECT_EQ(platform::readRegularFile(socketPath.string(), text, error), platform::ReadStatus::NotRegular);
    EXPECT_EQ(error, "a socket");
}

// Names as long as the file system takes (255 bytes) are replaced too: the
// temporary name does not grow with the target's.
TEST(StoredFile, LongestNamesAreReplaced) {
    test::TempDir dir("orvane-stored");
    for (std::size_t length : {240u, 250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string path = (dir / std::string(length, 'n')).string();
        std::string error;
        ASSERT_TRUE(platform::replaceFile(path, "first", error)) << error;
        ASSERT_TRUE(platform::replaceFile(path, "second", error)) << error;
        EXPECT_EQ(test::readFile(path), "second");
    }
    EXPECT_EQ(strayEntries(dir.path(), {std::string(240, 'n'), std::string(250, 'n'), std::string(255, 'n')}).size(),
              0u);
}

// A write that fails part-way (full disk, quota; here a file-size limit,
// which binds root too) leaves the old file byte for byte and no temporary
// file behind.
TEST(StoredFile, FailedWriteKeepsTheOldFile) {
    test::TempDir dir("orvane-stored");
    const std::string old = "{\"old\": true}";
    test::writeFile(dir / "a.json", old);
    fs::create_directory(dir / "log");
    const int code = test::runInChild([&] {
        if (!test::limitFileSize(4096, (dir / "log").string())) return 2;
        std::string error;
        if (platform::replaceFile((dir / "a.json").string(), std::string(10000, 'x'), error)) return 3;
        return error.find("write failed") == 0 ? 0 : 4;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(test::readFile(dir / "a.json"), old);
    EXPECT_TRUE(strayEntries(dir.path(), {"a.json", "log"}).empty());
}

#endif  // !_WIN32

// A read never holds more than its limit: a file over it is refused with
// its size named and leaves the output as it was; a sparse file of gigabytes
// fails at once, before anything is read (the default limit applies to
// every read that names none).
TEST(StoredFile, ReadRefusesFilesOverTheLimit) {
    test::TempDir dir("orvane-stored");
    const std::string path = (dir / "a.json").string();
    test::writeFile(path, std::string(1000, 'x'));
    std::string text = "before", error;
    EXPECT_EQ(platform::readRegularFile(path, text, error, platform::LinkRule::Refuse, 1000), platform::ReadStatus::Ok);
    EXPECT_EQ(text.size(), 1000u);
    text = "before";
    EXPECT_EQ(platform::readRegularFile(path, text, error, platform::LinkRule::Refuse, 999),
              platform::ReadStatus::TooLarge);
    EXPECT_EQ(error, "1000 bytes, over the limit of 999");
    EXPECT_EQ(text, "before");

    const std::string big = (dir / "big.json").string();
    test::writeFile(big, "");
    fs::resize_file(big, std::uintmax_t{6} << 30);
    EXPECT_EQ(platform::readRegularFile(big, text, error), platform::ReadStatus::TooLarge);
    EXPECT_EQ(error, std::to_string(std::uintmax_t{6} << 30) + " bytes, over the limit of " +
                         std::to_string(platform::kMaxStoredFileBytes));
    EXPECT_EQ(text, "before");
}

}  // namespace
}  // namespace orvane
