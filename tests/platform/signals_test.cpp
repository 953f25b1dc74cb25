// The crash lines every platform writes: names, numbers and the cut at the
// buffer's end.
#include "platform/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

namespace orvane::platform {
namespace {

// Checks the text that the crash line formatters write into a caller's buffer, and the length they
// return. One pair of tests covers signal numbers, the other exception codes. Each pair first
// compares complete lines in a roomy buffer, then passes sizes too small for the text and looks at
// the bytes around the cut.
TEST(CrashLine, NamesSignalsBySymbolicConstant) {
    const std::pair<int, const char*> cases[] = {
        {SIGSEGV, "SIGSEGV (segmentation fault)"}, {SIGABRT, "SIGABRT (abort)"},
        {SIGFPE, "SIGFPE (floating-point exception)"}, {SIGILL, "SIGILL (illegal instruction)"},
        {0, "UNKNOWN"},                             {-4, "UNKNOWN"}};
    for (const auto& [sig, name] : cases) {
        char buf[128];
        std::size_t n = formatCrashLine(sig, buf, sizeof buf);
        std::string expected = "CRASH: Caught signal " + std::to_string(sig) + " (" + name + ")";
        EXPECT_EQ(std::string(buf), expected);
        // The returned length leaves out the terminating zero.
        EXPECT_EQ(n, expected.size());
    }
}

TEST(CrashLine, LongTextIsCutNeverOverflowed) {
    char buf[32];
    std::memset(buf, 'X', sizeof buf);
    // The size passed is smaller than the real array, so a write past it lands in bytes the test
    // can inspect.
    std::size_t n = formatCrashLine(SIGSEGV, buf, 24);
    EXPECT_EQ(n, 23u);
    // Size 24 leaves 23 characters and the terminator, which cuts the line right after "signal
    // 11".
    EXPECT_EQ(std::string(buf), std::string("CRASH: Caught signal 11 (SIGSEGV").substr(0, 23));
    EXPECT_EQ(buf[24], 'X');
    // Size 0 has no room even for a terminator, and the result must be 0 rather than a wrapped
    // size - 1.
    EXPECT_EQ(formatCrashLine(SIGSEGV, buf, 0), 0u);
    formatCrashLine(SIGSEGV, buf, 1);
    EXPECT_EQ(buf[0], '\0');
}

TEST(ExceptionLine, NamesTheStandardStatusCodes) {
    const std::pair<unsigned long, const char*> cases[] = {
        {0xC0000005ul, "CRASH: Unhandled exception 0xC0000005 (ACCESS_VIOLATION)"},
        {0xC0000006ul, "CRASH: Unhandled exception 0xC0000006 (IN_PAGE_ERROR)"},
        {0xC000001Dul, "CRASH: Unhandled exception 0xC000001D (ILLEGAL_INSTRUCTION)"},
        {0xC0000025ul, "CRASH: Unhandled exception 0xC0000025 (NONCONTINUABLE_EXCEPTION)"},
        {0xC000008Cul, "CRASH: Unhandled exception 0xC000008C (ARRAY_BOUNDS_EXCEEDED)"},
        {0xC000008Eul, "CRASH: Unhandled exception 0xC000008E (FLT_DIVIDE_BY_ZERO)"},
        {0xC0000094ul, "CRASH: Unhandled exception 0xC0000094 (INT_DIVIDE_BY_ZERO)"},
        {0xC00000FDul, "CRASH: Unhandled exception 0xC00000FD (STACK_OVERFLOW)"},
        // No record: code 0, padded to eight digits as "%08lX" does.
        {0ul, "CRASH: Unhandled exception 0x00000000 (UNKNOWN)"},
        {0x80000003ul, "CRASH: Unhandled exception 0x80000003 (UNKNOWN)"},
        {0xABCul, "CRASH: Unhandled exception 0x00000ABC (UNKNOWN)"},
    };
    for (const auto& [code, line] : cases) {
        char buf[256];
        std::size_t n = formatExceptionLine(code, buf, sizeof buf);
        EXPECT_EQ(std::string(buf), line);
        EXPECT_EQ(n, std::strlen(line));
    }
}

TEST(ExceptionLine, LongTextIsCutNeverOverflowed) {
    char buf[48];
    std::memset(buf, 'X', sizeof buf);
    const std::string full = "CRASH: Unhandled exception 0xC0000005 (ACCESS_VIOLATION)";
    // The cuts fall at an empty string, right after "0x", inside the hex digits and after the
    // opening bracket. Sizes must rise: a larger one run earlier would overwrite the 'X' that a
    // smaller one checks at buf[size].
    for (std::size_t size : {1u, 30u, 33u, 40u}) {
        std::size_t n = formatExceptionLine(0xC0000005ul, buf, size);
        EXPECT_EQ(n, size - 1);
        EXPECT_EQ(std::string(buf), full.substr(0, size - 1));
        EXPECT_EQ(buf[size], 'X') << size;
    }
    EXPECT_EQ(formatExceptionLine(0xC0000005ul, buf, 0), 0u);
}

}  // namespace
}  // namespace orvane::platform
