// The crash lines shared by every platform: formatted without the C library
// so the handlers that write them stay async-signal-safe.
#include "platform/signals.h"

#include <csignal>

namespace orvane::platform {

namespace {

// Bounded append into a caller's buffer; the text is cut at size - 1.
struct LineWriter {
    char* buf;
    std::size_t size;
    // Stays at most size - 1, which keeps a byte for finish to terminate the text. This needs a
    // size of at least 1, which both format functions check first.
    std::size_t len = 0;

    void put(const char* s) {
        while (*s && len + 1 < size) buf[len++] = *s++;
    }
    void putDecimal(int value) {
        char digits[16];
        int nd = 0;
        // Negated as unsigned, because the lowest int has no positive counterpart and negating it
        // directly would overflow.
        unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        // Runs at least once, so 0 gives "0". Digits come out lowest first: 15 is stored as '5',
        // '1' and copied backwards below.
        do {
            digits[nd++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && nd < 15);
        if (value < 0) put("-");
        while (nd > 0 && len + 1 < size) buf[len++] = digits[--nd];
    }
    // At least eight upper-case hex digits, as "%08lX" prints them.
    void putHex8(unsigned long value) {
        // Two digits for each byte, so at least eight places even where unsigned long has four
        // bytes.
        char digits[2 * sizeof(unsigned long)];
        int nd = 0;
        // For 0x94 this stores '4', '9'; six zeros are then added, and reading backwards gives
        // "00000094".
        do {
            digits[nd++] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        } while (value && nd < static_cast<int>(sizeof digits));
        while (nd < 8) digits[nd++] = '0';
        while (nd > 0 && len + 1 < size) buf[len++] = digits[--nd];
    }
    std::size_t finish() {
        buf[len] = '\0';
        return len;
    }
};

}  // namespace

// Returns string literals, so a handler can use the name without allocating or freeing.
const char* crashSignalName(int sig) {
    switch (sig) {
        case SIGFPE: return "SIGFPE (floating-point exception)";
        case SIGSEGV: return "SIGSEGV (segmentation fault)";
        case SIGABRT: return "SIGABRT (abort)";
#ifdef SIGBUS
        case SIGBUS: return "SIGBUS (bus error)";
#endif
        case SIGILL: return "SIGILL (illegal instruction)";
        default: return "UNKNOWN";
    }
}

std::size_t formatCrashLine(int sig, char* buf, std::size_t size) {
    // With no room even for the terminator, nothing is written.
    if (!buf || size == 0) return 0;
    LineWriter w{buf, size};
    w.put("CRASH: Caught signal ");
    w.putDecimal(sig);
    w.put(" (");
    w.put(crashSignalName(sig));
    w.put(")");
    return w.finish();
}

const char* crashExceptionName(unsigned long code) {
    switch (code) {
        // Codes are spelled as numbers so this builds on platforms without the Windows headers.
        case 0xC0000005ul: return "ACCESS_VIOLATION";
        case 0xC0000006ul: return "IN_PAGE_ERROR";
        case 0xC000001Dul: return "ILLEGAL_INSTRUCTION";
        case 0xC0000025ul: return "NONCONTINUABLE_EXCEPTION";
        case 0xC000008Cul: return "ARRAY_BOUNDS_EXCEEDED";
        case 0xC000008Eul: return "FLT_DIVIDE_BY_ZERO";
        case 0xC0000094ul: return "INT_DIVIDE_BY_ZERO";
        case 0xC00000FDul: return "STACK_OVERFLOW";
        default: return "UNKNOWN";
    }
}

// 0xC0000005 gives "CRASH: Unhandled exception 0xC0000005 (ACCESS_VIOLATION)". An unlisted code is
// named UNKNOWN, but its number still shows.
std::size_t formatExceptionLine(unsigned long code, char* buf, std::size_t size) {
    if (!buf || size == 0) return 0;
    LineWriter w{buf, size};
    w.put("CRASH: Unhandled exception 0x");
    w.putHex8(code);
    w.put(" (");
    w.put(crashExceptionName(code));
    w.put(")");
    return w.finish();
}

}  // namespace orvane::platform
