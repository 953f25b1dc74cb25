/*
 * Talks to a WorldPainter server over one TCP connection: commands go out as text lines, and
 * either a reply line or a big-endian tile stream comes back. connect() has to succeed first;
 * after that textQuery() carries the info and list queries, scanMapData() and getLayerBinary()
 * read tile streams, and the upload methods share uploadStream(). Reply lines and tile data pass
 * through recvBuffer_, whose unread part lies between readPos_ and readLen_, so a stream may start
 * right behind its header line. Wire grids are column-major and records row-major, hence the
 * reordering in the bulk transfers. When the stream can no longer be matched to the next command
 * the socket is closed, and commands fail until connect() is called again.
 */
#include "worldpainter/worldpainter_client.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "app/core/logger.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace orvane {
namespace {

// Shared by the clients of the process: the constructor sets it once the library has started, and
// cleanupNetworking() clears it.
std::atomic<bool> gSocketLibraryStarted{false};

// Looked for anywhere in the first line the server sends, so text before or after it does not
// matter.
constexpr const char* kReadyMarker = "WP_DIMENSION_SERVER_READY";
// Ends a tile stream in both directions. Read as a signed number it is -1, which is the form the
// error messages use.
constexpr std::uint32_t kEndMarker = 0xFFFFFFFFu;
// Room of the receive buffer while a binary stream is read: several tile
// records, so the stream comes in large receives.
constexpr std::size_t kStreamBufferBytes = 1u << 20;

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time cannot make a duration jump or turn
// negative.
std::int64_t nanosSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// Callers cut the prefix off by a literal length, 3 for "OK|" and 10 for "OK_BINARY|", so a
// changed prefix needs that number changed as well.
bool startsWith(const std::string& s, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return s.size() >= n && s.compare(0, n, prefix) == 0;
}

// The standard text-to-number conversions: leading blanks and a sign are
// accepted, trailing text is ignored; no leading number or a value out of
// the type's range throws std::invalid_argument / std::out_of_range.
std::int32_t toI32(const std::string& s) { return std::stoi(s); }

float toF32(const std::string& s) { return std::stof(s); }

// 32-bit unsigned as strtoul treats it on a 32-bit "unsigned long": a minus
// sign negates modulo 2^32; magnitudes beyond 32 bits are out of range.
std::uint32_t toU32(const std::string& s) {
    // Blanks are skipped by hand so that the sign can be seen before std::stoull consumes it.
    // "-16777216" gives the magnitude 0x01000000 and, negated modulo 2^32, the result 0xFF000000.
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    const bool negative = i < s.size() && s[i] == '-';
    // std::stoull accepts a sign of its own, so once the minus is cut off, "-+5" would otherwise
    // pass as -5.
    if (negative && i + 1 < s.size() && (s[i + 1] == '-' || s[i + 1] == '+'))
        throw std::invalid_argument("toU32");
    // The minus must not reach std::stoull, which would negate in 64 bits: "-1" would become 2^64
    // - 1 and fail the range test below.
    const unsigned long long magnitude = std::stoull(negative ? s.substr(i + 1) : s.substr(i));
    // 4294967295 still passes, 4294967296 does not.
    if (magnitude > 0xFFFFFFFFull) throw std::out_of_range("toU32");
    auto v = static_cast<std::uint32_t>(magnitude);
    return negative ? static_cast<std::uint32_t>(0u - v) : v;
}

// Empty fields are kept so that positions stay meaningful: "a||b" gives three fields with an empty
// one in the middle, and an empty string gives one empty field.
std::vector<std::string> splitFields(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = s.find('|', start);
        out.push_back(s.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

// Flat objects of a list reply: from each "{" through the next "}".
std::vector<std::string> flatObjects(const std::string& content) {
    // Braces are matched without regard to quotes or nesting, so the objects must hold neither
    // inner objects nor braces in their texts. getLayers() does its own search instead.
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t open = content.find('{', pos);
        if (open == std::string::npos) break;
        std::size_t close = content.find('}', open);
        // An object that is opened but not closed is dropped; those found before it are kept.
        if (close == std::string::npos) break;
        out.push_back(content.substr(open, close - open + 1));
        pos = close + 1;
    }
    return out;
}

void malformed(const char* word) { logError(std::string(word) + ": malformed reply"); }

// Shifts make the byte order independent of the processor: 0x01020304 is stored as 01 02 03 04.
void putU32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Each byte is widened to 32 unsigned bits before the shift; as a plain int, a first byte of 0x80
// or more would be shifted into the sign bit.
std::uint32_t getU32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// The test for the layer fetch and the uploads, which carry whole bytes or words per cell and
// therefore need no divisibility.
bool inTileRange(int n) {
    return n >= WorldPainterClient::kMinTileSize && n <= WorldPainterClient::kMaxTileSize;
}

// Tile sizes of the map scan: n * n must also fill whole frost bytes.
bool validTileSize(int n) {
    // The range is tested before n is converted to an unsigned size and squared.
    if (n < WorldPainterClient::kMinTileSize || n > WorldPainterClient::kMaxTileSize) return false;
    const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    // n * n is a multiple of 8 exactly when n is a multiple of 4: a side of 12 has 144 cells in 18
    // bytes, while a side of 10 has 100 cells and would leave 4 bits over.
    return cells % 8 == 0;
}

// dst[r * n + c] = element (c * n + r) of the column-major wire grid, as
// `load(k)` gives element k: the grid into the row-major record. Walked in
// square blocks so both sides stay in cache (a plain loop writes with a
// stride of a whole row).
template <typename T, typename Load>
void columnsToRowsFrom(Load load, T* dst, std::size_t n) {
    constexpr std::size_t kBlock = 16;
    for (std::size_t r0 = 0; r0 < n; r0 += kBlock) {
        // The last block may be smaller: for n = 20 the blocks cover 0 to 15 and 16 to 19.
        const std::size_t r1 = std::min(n, r0 + kBlock);
        for (std::size_t c0 = 0; c0 < n; c0 += kBlock) {
            const std::size_t c1 = std::min(n, c0 + kBlock);
            for (std::size_t r = r0; r < r1; ++r)
                for (std::size_t c = c0; c < c1; ++c) dst[r * n + c] = load(c * n + r);
        }
    }
}

// src and dst must not overlap, because cells are written while others are still to be read.
template <typename T>
void columnsToRows(const T* src, T* dst, std::size_t n) {
    columnsToRowsFrom([src](std::size_t k) { return src[k]; }, dst, n);
}

// The heights block: big-endian words of the column-major grid into the
// row-major floats of the record. With SSE2 (every x86-64 processor) four
// columns of four rows are swapped and transposed in registers; otherwise
// the whole block is byte-swapped in place first and then reordered.
#if defined(__SSE2__) || defined(_M_X64)
__m128i swapBytes32(__m128i v) {
    // Bytes A B C D of a word become B A D C when the two bytes of each half are swapped; the two
    // shuffles then swap the halves, giving D C B A. The low and the high four 16-bit lanes need a
    // shuffle of their own.
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}

// Returns false with dst untouched when the side is not a multiple of 4, which sends the caller to
// its plain loop. src is only read here.
bool heightsInRegisters(unsigned char* src, float* dst, std::size_t n) {
    if (n % 4 != 0) return false;
    for (std::size_t c0 = 0; c0 < n; c0 += 4)
        for (std::size_t r0 = 0; r0 < n; r0 += 4) {
            __m128 col[4];
            for (std::size_t i = 0; i < 4; ++i) {
                // Takes rows r0 to r0 + 3 of column c0 + i, which lie side by side on the wire.
                // Loads and stores are the unaligned kind because a block may begin at an
                // arbitrary byte of the receive buffer.
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * ((c0 + i) * n + r0)));
                col[i] = _mm_castsi128_ps(swapBytes32(v));
            }
            // Before this col[i] is a column of four rows; after it col[j] is row r0 + j across
            // columns c0 to c0 + 3 and can be stored in one piece.
            _MM_TRANSPOSE4_PS(col[0], col[1], col[2], col[3]);
            for (std::size_t j = 0; j < 4; ++j) _mm_storeu_ps(dst + (r0 + j) * n + c0, col[j]);
        }
    return true;
}
#else
// Without SSE2 the answer is false for every side, so heightColumnsToRows() takes its plain path.
bool heightsInRegisters(unsigned char*, float*, std::size_t) { return false; }
#endif

// src may be overwritten, so the caller has to be done with the raw bytes. The scan passes a block
// of the receive buffer that has already been counted as read, and its size check admits multiples
// of 4, so with SSE2 the register path serves it.
void heightColumnsToRows(unsigned char* src, float* dst, std::size_t n) {
    if (heightsInRegisters(src, dst, n)) return;
    for (std::size_t k = 0; k < n * n; ++k) {
        // getU32() yields the value in the processor's own order, and copying it back leaves the
        // bits of the float in place. memcpy is used because src has no guaranteed alignment for a
        // word.
        const std::uint32_t v = getU32(src + 4 * k);
        std::memcpy(src + 4 * k, &v, sizeof v);
    }
    columnsToRowsFrom(
        [src](std::size_t k) {
            float v;
            std::memcpy(&v, src + 4 * k, sizeof v);
            return v;
        },
        dst, n);
}

// Byte grids whose side is a multiple of 8 go in square blocks held in
// registers, one register per column: 16 x 16 with SSE2, else 8 x 8 in
// 64-bit words.
bool wholeByteBlocks(std::size_t n) { return n % 8 == 0 && std::endian::native == std::endian::little; }

// Byte b of a frost block as eight cells of 0 or 1, the most significant bit
// in the lowest byte (the first cell).
struct FrostBytes {
    // Indexed by the packed byte: 0x80 gives 1 (the first cell set), 0xC0 gives 0x0101 (the first
    // two), and 0x01 gives 1 shifted left by 56 (the last cell).
    std::uint64_t cells[256];
    constexpr FrostBytes() : cells() {
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned j = 0; j < 8; ++j) cells[b] |= std::uint64_t((b >> (7 - j)) & 1u) << (8 * j);
    }
};
// Built at compile time, so there is no start-up cost and no order of initialization to observe.
constexpr FrostBytes kFrostBytes;

// Rows r0 .. r0 + 7 (word) or r0 .. r0 + 15 (vector) of column c of a byte
// grid, row r0 in the lowest byte: the terrain block as it is, the frost
// block expanded from its bits.
struct TerrainColumns {
    // Not owned: it points into the receive buffer and is good until the next receive moves or
    // refills that buffer.
    const unsigned char* block;
    std::size_t n;
    // Reads eight bytes in a row, so r0 + 8 must not pass n or the word would run into the next
    // column. The lowest byte is row r0 on a little-endian processor, which wholeByteBlocks() has
    // checked.
    std::uint64_t word(std::size_t c, std::size_t r0) const {
        std::uint64_t v;
        std::memcpy(&v, block + c * n + r0, sizeof v);
        return v;
    }
#if defined(__SSE2__) || defined(_M_X64)
    // Sixteen rows at once, used when n is a multiple of 16, so that a load stays within its
    // column.
    __m128i vector(std::size_t c, std::size_t r0) const {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + c * n + r0));
    }
#endif
};

// The same interface as TerrainColumns, so byteColumnsToRows() serves both. c * n + r0 must be a
// multiple of 8, which holds when n and r0 both are: for n = 16, column 1, row 8 is cell 24, the
// start of byte 3.
struct FrostColumns {
    const unsigned char* block;
    std::size_t n;
    std::uint64_t word(std::size_t c, std::size_t r0) const { return kFrostBytes.cells[block[(c * n + r0) / 8]]; }
#if defined(__SSE2__) || defined(_M_X64)
    __m128i vector(std::size_t c, std::size_t r0) const {
        // Rows r0 to r0 + 7 come from byte b and the next eight from byte b + 1. _mm_set_epi64x
        // takes the high half first, so b + 1 is named before b.
        const std::size_t b = (c * n + r0) / 8;
        return _mm_set_epi64x(static_cast<long long>(kFrostBytes.cells[block[b + 1]]),
                              static_cast<long long>(kFrostBytes.cells[block[b]]));
    }
#endif
};

// dst[r * n + c] = row r of column c, for n a multiple of 8.
template <typename Columns>
void byteColumnsToRows(const Columns& columns, unsigned char* dst, std::size_t n) {
#if defined(__SSE2__) || defined(_M_X64)
    // A side such as 24 is a multiple of 8 but not of 16 and goes through the 8 x 8 path below,
    // even with SSE2.
    if (n % 16 == 0) {
        for (std::size_t c0 = 0; c0 < n; c0 += 16)
            for (std::size_t r0 = 0; r0 < n; r0 += 16) {
                __m128i a[16], b[16];
                // a[i] is column c0 + i, with row r0 in its lowest byte.
                for (std::size_t i = 0; i < 16; ++i) a[i] = columns.vector(c0 + i, r0);
                // Four perfect shuffles of the 16 registers transpose them.
                for (int round = 0; round < 4; ++round) {
                    // Number each byte by its register (4 bits) followed by its position (4 bits).
                    // Interleaving a[k] with a[k + 8] rotates that 8-bit number left by one, so
                    // four rounds exchange the two halves, and the byte at register i, position p
                    // ends at register p, position i.
                    for (std::size_t k = 0; k < 8; ++k) {
                        b[2 * k] = _mm_unpacklo_epi8(a[k], a[k + 8]);
                        b[2 * k + 1] = _mm_unpackhi_epi8(a[k], a[k + 8]);
                    }
                    // The next round needs the complete result of this one, so b is copied back
                    // only after it has been filled.
                    for (std::size_t i = 0; i < 16; ++i) a[i] = b[i];
                }
                // a[j] is now row r0 + j across columns c0 to c0 + 15.
                for (std::size_t j = 0; j < 16; ++j)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + (r0 + j) * n + c0), a[j]);
            }
        return;
    }
#endif
    for (std::size_t c0 = 0; c0 < n; c0 += 8)
        for (std::size_t r0 = 0; r0 < n; r0 += 8) {
            std::uint64_t w[8];
            // Word i is column c0 + i; its byte k, counted from the lowest, is row r0 + k.
            for (std::size_t i = 0; i < 8; ++i) w[i] = columns.word(c0 + i, r0);
            // Swap the off-diagonal 4 x 4, then 2 x 2, then 1 x 1 blocks.
            for (std::size_t i = 0; i < 4; ++i) {
                // t marks the bits in which the high half of word i differs from the low half of
                // word i + 4. Flipping them in both words exchanges the two halves without a
                // further copy.
                const std::uint64_t t = ((w[i] >> 32) ^ w[i + 4]) & 0x00000000FFFFFFFFull;
                w[i] ^= t << 32;
                w[i + 4] ^= t;
            }
            // The pairs two words apart are 0-2, 1-3, 4-6 and 5-7; the listed indices are the
            // lower ones of each pair.
            for (std::size_t i : {0, 1, 4, 5}) {
                const std::uint64_t t = ((w[i] >> 16) ^ w[i + 2]) & 0x0000FFFF0000FFFFull;
                w[i] ^= t << 16;
                w[i + 2] ^= t;
            }
            // After the neighbouring words have exchanged bytes the transposition is complete. The
            // cell of column c0, row r0 + 7 shows the way: word 0 byte 7, then word 4 byte 3, then
            // word 6 byte 1, then word 7 byte 0.
            for (std::size_t i : {0, 2, 4, 6}) {
                const std::uint64_t t = ((w[i] >> 8) ^ w[i + 1]) & 0x00FF00FF00FF00FFull;
                w[i] ^= t << 8;
                w[i + 1] ^= t;
            }
            // Writes the lowest byte first, as column c0, which again relies on the little-endian
            // order.
            for (std::size_t j = 0; j < 8; ++j) std::memcpy(dst + (r0 + j) * n + c0, &w[j], 8);
        }
}

// snprintf keeps the text within buf and terminates it; a longer number would be cut off.
std::string fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

}  // namespace

void cleanupNetworking() {
    // The exchange lets a single caller stop the library even when several threads arrive
    // together, and a repeated call does nothing. A client constructed afterwards starts the
    // library again.
    if (gSocketLibraryStarted.exchange(false)) net::stopSocketLibrary();
}

// One decimal: 1500000 ns is written as "1.5".
std::string formatMillis(std::int64_t nanoseconds) { return fixed(static_cast<double>(nanoseconds) / 1e6, 1); }

// Units of 1048576 bytes with two decimals: 1572864 is written as "1.50". The log lines label this
// unit MB.
std::string formatMebibytes(std::int64_t bytes) {
    return fixed(static_cast<double>(bytes) * (1.0 / 1048576.0), 2);
}

// A plain text search, not a parser: it takes the first place where the quoted key is followed
// directly by a colon. In {"minX":-5,"maxX":7} the key maxX gives "7". Since the quotes belong to
// the pattern, a key cannot match the tail of a longer one. A missing key, an unfinished value and
// an empty text all return an empty string, so callers cannot tell them apart.
std::string findJsonValue(const std::string& json, const std::string& key) {
    const std::string pattern = "\"" + key + "\":";
    std::size_t pos = json.find(pattern);
    if (pos == std::string::npos) return {};
    pos += pattern.size();
    while (pos < json.size() && (json[pos] == ' ' || json[pos] == '\t')) ++pos;
    if (pos >= json.size()) return {};
    // A text is returned without its quotes and ends at the next quote character; escape sequences
    // are not interpreted.
    if (json[pos] == '"') {
        std::size_t close = json.find('"', pos + 1);
        if (close == std::string::npos) return {};
        return json.substr(pos + 1, close - pos - 1);
    }
    // A number or bare word ends at a comma, a closing brace or a space, or else at the end of the
    // text.
    std::size_t end = json.find_first_of(",} ", pos);
    return json.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

bool isSafeLayerName(const std::string& name) {
    // The explicit length 3 is needed because the set contains a zero byte, at which a plain C
    // string would end. A line break inside a name would split the command line it is put into.
    return name.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

// Makes server text fit for one log line: bytes outside printable ASCII appear as \xNN, so a reply
// cannot break the line or send control codes to a terminal.
std::string quoteReply(const std::string& line) {
    constexpr std::size_t kMaxQuoted = 240;
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Tested before a character is added, so an escape may carry the text a few characters
        // past the limit. A line of exactly 240 printable characters ends the loop first and gets
        // no suffix. The suffix gives the length of the whole line, not of the quoted part.
        if (out.size() >= kMaxQuoted) {
            out += "... (" + std::to_string(line.size()) + " bytes)";
            break;
        }
        const auto ch = static_cast<unsigned char>(line[i]);
        if (ch >= 0x20 && ch < 0x7F) {
            out += static_cast<char>(ch);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(ch));
            out += hex;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Connection and framing

WorldPainterClient::WorldPainterClient() {
    // A failed start leaves the flag false, so the next client constructed tries again.
    if (!gSocketLibraryStarted.load() && net::startSocketLibrary()) gSocketLibraryStarted.store(true);
}

WorldPainterClient::~WorldPainterClient() {
    close();
    recvBuffer_.clear();
    recvBuffer_.shrink_to_fit();
}

void WorldPainterClient::setTimeouts(int lineMs, int streamMs) {
    lineTimeoutMs_ = std::max(1, lineMs);
    // At least 1, because beginStream() divides by this value.
    streamTimeoutMs_ = std::max(1, streamMs);
}

// Limits the world size that scanMapData() accepts and the number of tiles getLayerBinary()
// reserves room for.
void WorldPainterClient::setMaxWorldSide(int cells) { maxWorldSide_ = std::max(1, cells); }

// Keeps the budget beside the point in time so that a time-out message can name it. A negative
// budget counts as 0, for which transferUntil() still makes one attempt without waiting.
WorldPainterClient::Deadline WorldPainterClient::deadlineIn(std::int64_t ms) {
    Deadline d;
    d.budgetMs = std::max<std::int64_t>(0, ms);
    d.at = Clock::now() + std::chrono::milliseconds(d.budgetMs);
    return d;
}

// Opens the socket, connects and waits for the ready line; connected_ becomes true only after that
// line. A connection from before is dropped first. interrupted_ is read but not reset here, so an
// interrupt that is still set makes the attempt fail. Each failing path leaves the client without
// a socket.
bool WorldPainterClient::connect(const std::string& host, std::uint16_t port, const WaitHook& whileWaiting) {
    close();
    // The caller's hook stands in for the client's own during the handshake.
    struct HookSwap {
        // Bound to waitHook_ itself, so the destructor puts the old hook back on each way out of
        // connect(). Without a caller's hook, saved is a mere copy and the client's own hook stays
        // in use meanwhile.
        WaitHook& slot;
        WaitHook saved;
        ~HookSwap() { slot = std::move(saved); }
    } swap{waitHook_, whileWaiting ? std::exchange(waitHook_, whileWaiting) : waitHook_};
    net::SocketHandle s = net::createTcpSocket();
    if (s == net::kInvalidSocket) {
        logError("Failed to create socket");
        return false;
    }
    {
        // The socket is published and the flag tested under the lock interrupt() takes. An
        // interrupt therefore either set the flag before, and is seen here, or comes later and
        // finds a socket to shut down.
        std::lock_guard<std::mutex> lock(socketMutex_);
        socket_ = s;
        // An interrupt that came before the socket existed had nothing to
        // shut down: it still stops this attempt.
        if (interrupted_.load()) {
            // Withdrawn before the handle is closed and under the same lock, so interrupt() cannot
            // get hold of a closed handle.
            socket_ = net::kInvalidSocket;
            net::closeSocket(s);
            return false;
        }
    }
    net::setStreamOptions(s, true, 65536, 65536);
    auto keepWaiting = [this] {
        if (interrupted_.load()) return false;
        if (waitHook_) waitHook_();
        return true;
    };
    if (!net::connectTcp(s, host, port, kConnectTimeoutMs, keepWaiting)) {
        // An attempt stopped by interrupt() is intended and is not logged as an error.
        if (!interrupted_.load()) logError("Failed to connect to " + host + ":" + std::to_string(port));
        close();
        return false;
    }
    // An interrupt while the connection was being made found nothing to
    // shut down yet; one from now on wakes the wait below.
    if (interrupted_.load()) {
        close();
        return false;
    }
    recvBuffer_.resize(kRecvBufferSize, 0);
    readPos_ = 0;
    readLen_ = 0;
    std::string line;
    // A read that failed has already closed the socket; the close() below covers the other case, a
    // line that arrived without the marker.
    if (readLineWithin(line, lineTimeoutMs_) && line.find(kReadyMarker) != std::string::npos) {
        connected_ = true;
        logInfo("Connected to WorldPainter server");
        return true;
    }
    if (!interrupted_.load()) logError("Server did not send ready message");
    close();
    return false;
}

// May be called repeatedly and on a client that never connected. Unread bytes are discarded, while
// the buffer keeps its memory.
void WorldPainterClient::close() {
    net::SocketHandle s;
    {
        std::lock_guard<std::mutex> lock(socketMutex_);
        // The handle is taken out of socket_ under the lock and closed afterwards, so interrupt()
        // on another thread cannot shut down a handle whose number the system may have given to a
        // new socket.
        s = socket_;
        socket_ = -1;
    }
    if (s != net::kInvalidSocket) net::closeSocket(s);
    connected_ = false;
    readPos_ = 0;
    readLen_ = 0;
}

// To be called between commands, when no reply is outstanding: any byte that turns up is then
// proof that the two sides are out of step. Returns false for a client that is not connected, and
// closes a connection it finds unusable.
bool WorldPainterClient::checkConnection() {
    if (!connected_) return false;
    if (readPos_ != readLen_) {
        // Left over from an earlier reply: the stream is out of step.
        logError("Unread bytes from the server; closing the connection");
        close();
        return false;
    }
    unsigned char probe = 0;
    const net::IoResult r = net::receiveSome(socket_, &probe, 1, 0);
    // With no waiting time, a time-out is the good case: the connection is open and nothing has
    // arrived.
    if (r.status == net::IoStatus::TimedOut) return true;
    if (r.status == net::IoStatus::Ok) logError("Unrequested bytes from the server; closing the connection");
    else logInfo("The WorldPainter server closed the connection");
    close();
    return false;
}

// Meant for another thread than the one transferring. The socket is shut down but not closed,
// because the transferring thread still uses the handle and closes it itself when its call fails.
void WorldPainterClient::interrupt() {
    std::lock_guard<std::mutex> lock(socketMutex_);
    // Set before the shutdown, so a transfer that wakes from it finds the reason in place and
    // connect() does not report a failure.
    interrupted_.store(true);
    if (socket_ != net::kInvalidSocket) net::shutdownSocket(socket_);
}

// The result tells whether there was a connection to end, not whether the server answered EXIT.
bool WorldPainterClient::disconnect() {
    if (connected_) {
        if (sendLine("EXIT")) {
            // Only a courtesy: a server that does not answer must not hold
            // the quit.
            std::string ignored;
            readLineWithin(ignored, std::min(lineTimeoutMs_, kExitReplyMs));
        }
        close();
        return true;
    }
    close();
    return false;
}

// One send or receive with a time limit, and the one place where the wait hook runs during
// transfers. It may move fewer bytes than asked for; sendBytes() and the receiving methods loop
// around it. A limit already in the past still allows one attempt with a wait of 0.
net::IoResult WorldPainterClient::transferUntil(bool sending, void* data, std::size_t size, Clock::time_point until) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        // With a hook the wait is cut into slices so that the hook gets its turn; without one the
        // bound merely keeps the value within an int.
        const long long cap = waitHook_ ? kWaitSliceMs : INT_MAX;
        const int wait = static_cast<int>(std::clamp<long long>(left, 0, cap));
        const net::IoResult r = sending ? net::sendSome(socket_, data, size, wait)
                                        : net::receiveSome(socket_, data, size, wait);
        if (r.status != net::IoStatus::TimedOut) return r;
        // An interrupt is reported as a closed connection, so callers close the socket without
        // logging a time-out.
        if (interrupted_.load()) return {net::IoStatus::Closed, 0};
        // left was taken before the wait, so once a wait has covered it the limit is reached.
        // Otherwise just a slice has passed, and the loop goes on.
        if (left <= wait) return r;
        if (waitHook_) waitHook_();
    }
}

// Sets the limit for a whole stream according to its size: one stream time-out, plus one for each
// full kStreamBytesPerTimeout bytes. With a time-out of 1000 ms, a stream two and a half times
// that size gets 1 + 2 slots, or 3000 ms. It must follow sendLine(), which clears the deadline.
void WorldPainterClient::beginStream(std::uint64_t bytes) {
    const std::uint64_t slots = 1 + bytes / kStreamBytesPerTimeout;
    const std::uint64_t cap = static_cast<std::uint64_t>(INT_MAX);
    const std::uint64_t per = static_cast<std::uint64_t>(streamTimeoutMs_);
    // Comparing with cap / per before multiplying rules out an overflow; a huge stream gets
    // INT_MAX milliseconds.
    streamDeadline_ = deadlineIn(static_cast<std::int64_t>(slots > cap / per ? cap : slots * per));
}

void WorldPainterClient::releaseStreamBuffer() {
    if (recvBuffer_.size() <= kRecvBufferSize) return;
    // When nothing is unread, both positions may stay beyond the reduced size. That does no harm:
    // the next read sees them equal and starts again at 0.
    const std::size_t kept = static_cast<std::size_t>(readLen_ - readPos_);
    if (kept > kRecvBufferSize) {
        // More unread than the normal buffer holds: out of step anyway.
        close();
    } else if (kept > 0 && readPos_ > 0) {
        // The unread bytes must move to the front before the resize, which cuts off the end of the
        // buffer. memmove, because the two ranges may overlap.
        std::memmove(recvBuffer_.data(), recvBuffer_.data() + readPos_, kept);
        readPos_ = 0;
        readLen_ = kept;
    }
    recvBuffer_.resize(kRecvBufferSize);
    recvBuffer_.shrink_to_fit();
}

// Sends the whole block under two limits: the deadline for the overall transfer, and silenceMs,
// which starts anew after each part that went out. The earlier one applies, and the message names
// it. On failure the connection is closed.
bool WorldPainterClient::sendBytes(const void* data, std::size_t size, const Deadline& deadline,
                                   std::int64_t silenceMs) {
    // The cast serves transferUntil(), which takes one pointer type for both directions.
    auto* p = static_cast<unsigned char*>(const_cast<void*>(data));
    while (size > 0) {
        const auto silence = Clock::now() + std::chrono::milliseconds(silenceMs);
        const bool byDeadline = deadline.at < silence;
        net::IoResult r = transferUntil(true, p, size, byDeadline ? deadline.at : silence);
        // A transfer of 0 bytes counts as a failure too; otherwise the loop could turn without
        // progress.
        if (r.status != net::IoStatus::Ok || r.bytes == 0) {
            if (r.status == net::IoStatus::TimedOut)
                logError("Timed out after " + std::to_string(byDeadline ? deadline.budgetMs : silenceMs) +
                         " ms sending to the server");
            // Part of a line or record may have gone out: the stream is out
            // of step (or the connection gone), so no later command may use it.
            close();
            return false;
        }
        p += r.bytes;
        size -= r.bytes;
    }
    return true;
}

// The newline added here ends the command, so the command itself must not contain one; layer names
// are tested for that before they are put into a command.
bool WorldPainterClient::sendLine(const std::string& command) {
    if (socket_ == net::kInvalidSocket) return false;
    // A new command: no stream deadline is left from the last one.
    streamDeadline_ = Deadline{};
    const std::string line = command + "\n";
    return sendBytes(line.data(), line.size(), deadlineIn(lineTimeoutMs_), lineTimeoutMs_);
}

// Used for the marker that ends an upload. It still falls under the deadline of the stream, but a
// silence is allowed the line time-out only.
bool WorldPainterClient::sendU32(std::uint32_t value) {
    if (socket_ == net::kInvalidSocket) return false;
    unsigned char b[4];
    putU32(b, value);
    return sendBytes(b, sizeof b, streamDeadline_, lineTimeoutMs_);
}

// Discards what the buffer holds, so it may be called only when everything has been read.
// receiveMore() is the variant that keeps the unread bytes.
bool WorldPainterClient::fillBuffer(const Deadline& deadline, std::int64_t silenceMs, bool timed) {
    readPos_ = 0;
    readLen_ = 0;
    if (recvBuffer_.size() < kRecvBufferSize) recvBuffer_.resize(kRecvBufferSize, 0);
    return receiveMore(deadline, silenceMs, timed);
}

// Appends behind readLen_, so the buffer must have room left there. One call brings whatever has
// arrived, which may be less or more than the caller needs.
bool WorldPainterClient::receiveMore(const Deadline& deadline, std::int64_t silenceMs, bool timed) {
    const auto t0 = Clock::now();
    unsigned char* dst = recvBuffer_.data() + readLen_;
    const std::size_t room = recvBuffer_.size() - static_cast<std::size_t>(readLen_);
    const auto silence = t0 + std::chrono::milliseconds(silenceMs);
    const bool byDeadline = deadline.at < silence;
    const net::IoResult r = transferUntil(false, dst, room, byDeadline ? deadline.at : silence);
    // Only stream reads are timed; reply lines pass false. The wait and the call are counted even
    // when the receive fails, the bytes only when it succeeds.
    if (timed) {
        recvWaitNs_ += nanosSince(t0);
        recvCalls_ += 1;
    }
    if (r.status != net::IoStatus::Ok || r.bytes == 0) {
        if (r.status == net::IoStatus::TimedOut)
            logError("Timed out after " + std::to_string(byDeadline ? deadline.budgetMs : silenceMs) +
                     " ms waiting for the server");
        // A late reply would arrive as the answer to the next command, and a
        // broken connection stays broken: close, so later commands fail and
        // the next export or layer fetch connects anew.
        close();
        return false;
    }
    if (timed) recvBytes_ += static_cast<std::int64_t>(r.bytes);
    readLen_ += r.bytes;
    return true;
}

// Gives count consecutive bytes without copying them out. The pointer leads into recvBuffer_ and
// is good only until the next call that receives, which may move the contents or reallocate. Null
// means the connection is closed.
unsigned char* WorldPainterClient::receiveBlock(std::size_t count) {
    if (readLen_ - readPos_ < count) {
        if (socket_ == net::kInvalidSocket) return nullptr;
        // Keep the unread bytes at the front and receive behind them.
        const std::size_t kept = static_cast<std::size_t>(readLen_ - readPos_);
        if (kept > 0 && readPos_ > 0) std::memmove(recvBuffer_.data(), recvBuffer_.data() + readPos_, kept);
        readPos_ = 0;
        readLen_ = kept;
        // With 3 unread bytes and a count of 8, the 3 move to the front and receiving goes on
        // until at least 8 are there. Room beyond count lets one receive bring in following blocks
        // as well, and these are then served without waiting.
        const std::size_t capacity = std::max(count, kStreamBufferBytes);
        if (recvBuffer_.size() < capacity) recvBuffer_.resize(capacity, 0);
        while (readLen_ < count)
            if (!receiveMore(streamDeadline_, streamTimeoutMs_, true)) return nullptr;
    }
    // Taken after the loop, because the resize above may have moved the buffer.
    unsigned char* block = recvBuffer_.data() + readPos_;
    readPos_ += count;
    bufServeBytes_ += static_cast<std::int64_t>(count);
    return block;
}

// Copies count bytes across as many refills as it takes, without enlarging the buffer. On failure
// the destination may be partly written.
bool WorldPainterClient::readExact(void* destination, std::uint64_t count) {
    auto* dst = static_cast<unsigned char*>(destination);
    while (count > 0) {
        if (readPos_ == readLen_) {
            if (socket_ == net::kInvalidSocket || !fillBuffer(streamDeadline_, streamTimeoutMs_, true)) return false;
            continue;
        }
        const std::uint64_t k = std::min<std::uint64_t>(readLen_ - readPos_, count);
        const auto t0 = Clock::now();
        std::memcpy(dst, recvBuffer_.data() + readPos_, static_cast<std::size_t>(k));
        bufServeNs_ += nanosSince(t0);
        bufServeBytes_ += static_cast<std::int64_t>(k);
        readPos_ += k;
        dst += k;
        count -= k;
    }
    return true;
}

// value stays unchanged when the four bytes cannot be read.
bool WorldPainterClient::readU32(std::uint32_t& value) {
    unsigned char b[4];
    if (!readExact(b, sizeof b)) return false;
    value = getU32(b);
    return true;
}

bool WorldPainterClient::readLine(std::string& line) { return readLineWithin(line, lineTimeoutMs_); }

// Collects a line that may arrive in several pieces. Bytes after the newline stay unread in the
// buffer, where the stream methods find the start of the tile data. On failure line may hold a
// part of the text, and the connection is closed.
bool WorldPainterClient::readLineWithin(std::string& line, int timeoutMs) {
    line.clear();
    if (socket_ == net::kInvalidSocket) return false;
    // The whole line within the time-out: a server that trickles its reply
    // a byte at a time is cut off like a silent one.
    const Deadline deadline = deadlineIn(timeoutMs);
    for (;;) {
        if (readPos_ == readLen_) {
            if (!fillBuffer(deadline, timeoutMs, false)) return false;
            continue;
        }
        const unsigned char* begin = recvBuffer_.data() + readPos_;
        const std::size_t avail = static_cast<std::size_t>(readLen_ - readPos_);
        const void* nl = std::memchr(begin, '\n', avail);
        // The bytes before the newline, or everything at hand when the line goes on in the next
        // receive.
        const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const unsigned char*>(nl) - begin) : avail;
        // Tested before the piece is appended, so the string does not grow past the limit even
        // briefly.
        if (line.size() + take > kMaxLineBytes) {
            // A server that never ends its line must not grow it without bound.
            logError("Reply line longer than " + std::to_string(kMaxLineBytes) + " bytes");
            line.clear();
            // The rest of that line is still coming: the stream is out of step.
            close();
            return false;
        }
        line.append(reinterpret_cast<const char*>(begin), take);
        if (!nl) {
            readPos_ = readLen_;
            continue;
        }
        // Done on the assembled line, so it also works when the carriage return and the newline
        // came in different receives.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The extra 1 skips the newline itself.
        readPos_ += take + 1;
        return true;
    }
}

// The counters are sums since scanMapData() last set them to 0. Layer fetches add to them as well,
// since their bytes pass through readExact().
void WorldPainterClient::logTiming(const std::string& tag) {
    logInfo(tag + " recv : wait=" + formatMillis(recvWaitNs_) + " ms calls=" + std::to_string(recvCalls_) +
            " bytes=" + formatMebibytes(recvBytes_) + " MB");
    logInfo(tag + " buf  : serve=" + formatMillis(bufServeNs_) + " ms bytes=" + formatMebibytes(bufServeBytes_) +
            " MB");
}

// ---------------------------------------------------------------------------
// Text queries

bool WorldPainterClient::textQuery(const char* word, std::string& content) {
    if (!sendLine(word)) return false;
    std::string line;
    if (!readLine(line)) return false;
    // A refusal is a complete line, so the connection stays in step and open, and the next command
    // can follow.
    if (!startsWith(line, "OK|")) {
        logError(std::string(word) + " failed: " + quoteReply(line));
        return false;
    }
    content = line.substr(3);
    return true;
}

// All the fields listed are required: one that is missing or not a number fails the call, and out
// may then already hold the fields read before it.
bool WorldPainterClient::getDimensionInfo(DimensionInfo& out) {
    std::string content;
    if (!textQuery("GET_DIMENSION_INFO", content)) return false;
    struct Field {
        const char* key;
        std::int32_t DimensionInfo::*member;
    };
    static const Field kFields[] = {
        {"minX", &DimensionInfo::minX},          {"minY", &DimensionInfo::minY},
        {"maxX", &DimensionInfo::maxX},          {"maxY", &DimensionInfo::maxY},
        {"width", &DimensionInfo::width},        {"length", &DimensionInfo::length},
        {"minHeight", &DimensionInfo::minHeight}, {"maxHeight", &DimensionInfo::maxHeight},
        {"SeaLevel", &DimensionInfo::seaLevel},  {"shiftX", &DimensionInfo::shiftX},
        {"shiftY", &DimensionInfo::shiftY},
    };
    // std::invalid_argument and std::out_of_range, which the conversions throw, both derive from
    // std::logic_error.
    try {
        for (const Field& f : kFields) {
            const std::string v = findJsonValue(content, f.key);
            if (v.empty()) {
                logError(std::string("GET_DIMENSION_INFO: missing ") + f.key);
                return false;
            }
            out.*(f.member) = toI32(v);
        }
    } catch (const std::logic_error&) {
        malformed("GET_DIMENSION_INFO");
        return false;
    }
    return true;
}

// Unlike in getDimensionInfo(), a field may be absent: it then gets the value of a freshly
// constructed ScriptInfo, whatever out held before. A value that is present but not a number still
// fails the call.
bool WorldPainterClient::getScriptInfo(ScriptInfo& out) {
    std::string content;
    if (!textQuery("GET_SCRIPT_INFO", content)) return false;
    const ScriptInfo defaults;
    try {
        auto readFloat = [&](const char* key, float ScriptInfo::*m) {
            const std::string v = findJsonValue(content, key);
            out.*m = v.empty() ? defaults.*m : toF32(v);
        };
        auto readInt = [&](const char* key, std::int32_t ScriptInfo::*m) {
            const std::string v = findJsonValue(content, key);
            out.*m = v.empty() ? defaults.*m : toI32(v);
        };
        readFloat("peakHeight", &ScriptInfo::peakHeight);
        readFloat("minHeight", &ScriptInfo::minHeight);
        readFloat("falloffRate", &ScriptInfo::falloffRate);
        readInt("octaves", &ScriptInfo::octaves);
        readFloat("lacunarity", &ScriptInfo::lacunarity);
        readFloat("persistence", &ScriptInfo::persistence);
        readFloat("noiseScale", &ScriptInfo::noiseScale);
        readFloat("noiseStrength", &ScriptInfo::noiseStrength);
        readInt("seed", &ScriptInfo::seed);
        readFloat("slopeAngle", &ScriptInfo::slopeAngle);
        readFloat("pathNoiseAmplitude", &ScriptInfo::pathNoiseAmplitude);
        readFloat("pathNoiseScale", &ScriptInfo::pathNoiseScale);
        readInt("pathNoiseOctaves", &ScriptInfo::pathNoiseOctaves);
    } catch (const std::logic_error&) {
        malformed("GET_SCRIPT_INFO");
        return false;
    }
    return true;
}

// An entry without name, enumName or ordinal is skipped, but a number that cannot be converted
// discards the whole list. An empty list is a success.
bool WorldPainterClient::getTerrains(std::vector<TerrainTypeInfo>& out) {
    out.clear();
    std::string content;
    if (!textQuery("GET_TERRAINS", content)) return false;
    try {
        for (const std::string& obj : flatObjects(content)) {
            TerrainTypeInfo t;
            t.name = findJsonValue(obj, "name");
            t.enumName = findJsonValue(obj, "enumName");
            const std::string ordinal = findJsonValue(obj, "ordinal");
            const std::string rgb = findJsonValue(obj, "rgb");
            if (t.name.empty() || t.enumName.empty() || ordinal.empty()) continue;
            t.ordinal = toI32(ordinal);
            // An entry without a colour is kept, with 0 in its place. toU32() also accepts colours
            // sent as negative numbers.
            t.rgb = rgb.empty() ? 0u : toU32(rgb);
            out.push_back(std::move(t));
        }
    } catch (const std::logic_error&) {
        out.clear();
        malformed("GET_TERRAINS");
        return false;
    }
    // Byte-wise order by name, so capital letters come before small ones; the order of the server
    // is not kept.
    std::sort(out.begin(), out.end(),
              [](const TerrainTypeInfo& a, const TerrainTypeInfo& b) { return a.name < b.name; });
    logInfo("Received " + std::to_string(out.size()) + " terrain types from WorldPainter");
    return true;
}

// The text after "OK|" is handed on as it came, without being parsed.
bool WorldPainterClient::getCustomTerrainDefs(std::string& out) {
    out.clear();
    std::string content;
    if (!textQuery("GET_CUSTOM_TERRAIN_DEFS", content)) return false;
    out = std::move(content);
    logInfo("Received custom terrain definitions (" + std::to_string(out.size()) + " bytes)");
    return true;
}

// Works like getTerrains(), except that the entries stay in the order of the server. An entry
// needs a value and a name; the colour may be missing.
bool WorldPainterClient::getAnnotationColors(std::vector<AnnotationColor>& out) {
    out.clear();
    std::string content;
    if (!textQuery("GET_ANNOTATION_COLORS", content)) return false;
    try {
        for (const std::string& obj : flatObjects(content)) {
            const std::string value = findJsonValue(obj, "value");
            if (value.empty()) continue;
            AnnotationColor c;
            c.value = toI32(value);
            c.name = findJsonValue(obj, "name");
            if (c.name.empty()) continue;
            const std::string rgb = findJsonValue(obj, "rgb");
            c.rgb = rgb.empty() ? 0u : toU32(rgb);
            out.push_back(std::move(c));
        }
    } catch (const std::logic_error&) {
        out.clear();
        malformed("GET_ANNOTATION_COLORS");
        return false;
    }
    logInfo("Received " + std::to_string(out.size()) + " annotation colors from WorldPainter");
    return true;
}

// Walks through the text from one name to the maxValue after it rather than through objects, so a
// brace inside a layer name does no harm. This requires the name to come before its maxValue.
// Where a part is missing the walk ends, and the layers found so far are returned as a success.
bool WorldPainterClient::getLayers(std::vector<LayerInfo>& out) {
    out.clear();
    std::string content;
    if (!textQuery("GET_LAYERS", content)) return false;
    const std::string nameKey = "\"name\"";
    const std::string maxKey = "\"maxValue\"";
    const std::size_t npos = std::string::npos;
    std::size_t pos = 0;
    try {
        for (;;) {
            std::size_t key = content.find(nameKey, pos);
            if (key == npos) break;
            std::size_t colon = content.find(':', key + nameKey.size());
            if (colon == npos) break;
            std::size_t q1 = content.find('"', colon + 1);
            if (q1 == npos) break;
            std::size_t q2 = content.find('"', q1 + 1);
            if (q2 == npos) break;
            std::string name = content.substr(q1 + 1, q2 - q1 - 1);
            std::size_t mk = content.find(maxKey, q2);
            if (mk == npos) break;
            std::size_t mcolon = content.find(':', mk + maxKey.size());
            if (mcolon == npos) break;
            std::size_t d = mcolon + 1;
            while (d < content.size() && (content[d] == ' ' || content[d] == '\t')) ++d;
            if (d >= content.size()) break;
            std::size_t e = d;
            while (e < content.size() && content[e] >= '0' && content[e] <= '9') ++e;
            // Only plain digits are taken: a value that starts with a sign or a quote ends the
            // walk.
            if (e == d) break;
            const std::int32_t maxValue = toI32(content.substr(d, e - d));
            // Moved past the entry before the name is judged; otherwise the continue below would
            // find the same entry again without end.
            pos = e;
            if (!isSafeLayerName(name)) {
                // The name would be echoed into command lines later.
                logError(std::string("GET_LAYERS: skipping a layer whose name holds ") + kUnsafeLayerNameText);
                continue;
            }
            out.push_back(LayerInfo{std::move(name), maxValue});
        }
    } catch (const std::logic_error&) {
        out.clear();
        malformed("GET_LAYERS");
        return false;
    }
    logInfo("Received " + std::to_string(out.size()) + " layers from WorldPainter");
    return true;
}

// ---------------------------------------------------------------------------
// Bulk transfers

bool WorldPainterClient::scanMapData(int& width, int& height, int& tileSize, bool& hasFrost,
                                     const TileConsumer& onTile) {
    // Counters are per scan. lockWaitNs_ and workNs_ are not measured in this method, only reset
    // here and reported at the end.
    recvWaitNs_ = recvCalls_ = recvBytes_ = bufServeNs_ = bufServeBytes_ = lockWaitNs_ = workNs_ = 0;
    const auto start = Clock::now();
    // The blocks of a large tile size grow the receive buffer: it goes back
    // to its normal size however the scan ends.
    struct Release {
        WorldPainterClient& c;
        ~Release() { c.releaseStreamBuffer(); }
    } release{*this};
    // Tested before the command goes out, so that no tile stream is started that nobody would
    // take.
    if (!onTile) {
        logError("GET_OV_DATA: no tile consumer");
        return false;
    }

    if (!sendLine("GET_OV_DATA")) return false;
    std::string line;
    if (!readLine(line)) return false;
    if (!startsWith(line, "OK_BINARY|")) {
        logError("GET_OV_DATA failed: " + quoteReply(line));
        return false;
    }
    int tileCount = 0;
    try {
        // "OK_BINARY|512|256|128|8|1" announces a world of 512 x 256 cells in 8 tiles of side 128,
        // with frost. at() throws std::out_of_range for a missing field, which lands in the same
        // handler as a bad number.
        const std::vector<std::string> f = splitFields(line.substr(10));
        width = toI32(f.at(0));
        height = toI32(f.at(1));
        tileSize = toI32(f.at(2));
        tileCount = toI32(f.at(3));
        // The fifth field is optional. It is only reported to the caller: the frost block of each
        // tile is read whatever it says.
        hasFrost = f.size() > 4 ? toI32(f[4]) != 0 : false;
    } catch (const std::logic_error&) {
        malformed("GET_OV_DATA");
        close();  // the tile stream that follows is never read
        return false;
    }
    // The header sizes the world and the scratch blocks: only sane values.
    if (width <= 0 || height <= 0 || width > maxWorldSide_ || height > maxWorldSide_) {
        logError("GET_OV_DATA: invalid world size " + std::to_string(width) + "x" + std::to_string(height));
        close();
        return false;
    }
    // Besides limiting the block sizes, this guarantees that cells / 8 below comes out even.
    if (!validTileSize(tileSize)) {
        logError("GET_OV_DATA: invalid tile size " + std::to_string(tileSize));
        close();
        return false;
    }
    const std::int64_t cmdNs = nanosSince(start);

    logInfo("OV combined scan: " + std::to_string(tileCount) + " tiles (" + std::to_string(width) + "x" +
            std::to_string(height) + "), frost=" + (hasFrost ? "yes" : "no"));

    // Each block is decoded straight from the receive buffer, which takes
    // the stream in large receives; only the frost bits of a tile side that
    // is not a multiple of 8 need a scratch block.
    const std::size_t n = static_cast<std::size_t>(tileSize);
    const std::size_t cells = n * n;
    const bool byteBlocks = wholeByteBlocks(n);
    // Per tile 8 bytes of coordinates, 4 per height, 1 per terrain cell and 1 bit per frost cell,
    // then 4 for the end marker. A side of 128 has 16384 cells and so takes 83976 bytes per tile.
    // A count of 0 or less leaves just the marker to read.
    beginStream(tileCount > 0 ? static_cast<std::uint64_t>(tileCount) * (8 + cells * 4 + cells + cells / 8) + 4 : 4);
    std::vector<std::uint8_t> frostBits(byteBlocks ? 0 : cells);

    std::int64_t metaNs = 0, heightsIoNs = 0, heightsXposeNs = 0, terrainIoNs = 0, terrainXposeNs = 0,
                 frostIoNs = 0, frostUnpackNs = 0, callbackNs = 0;

    for (int i = 0; i < tileCount; ++i) {
        TileData tile;
        auto t = Clock::now();
        // The coordinates are taken out at once, because the next receiveBlock() may move the
        // bytes meta points to.
        const unsigned char* meta = receiveBlock(8);
        if (!meta) return false;
        tile.x = static_cast<std::int32_t>(getU32(meta));
        tile.y = static_cast<std::int32_t>(getU32(meta + 4));
        metaNs += nanosSince(t);

        t = Clock::now();
        // For the same reason each block is decoded before the next one is requested; fetching all
        // three first would leave the earlier pointers dangling.
        unsigned char* heightBlock = receiveBlock(cells * 4);
        if (!heightBlock) return false;
        heightsIoNs += nanosSince(t);

        t = Clock::now();
        // The byte swap of the big-endian words is done as they are reordered.
        tile.heights.resize(cells);
        heightColumnsToRows(heightBlock, tile.heights.data(), n);
        heightsXposeNs += nanosSince(t);

        t = Clock::now();
        const unsigned char* terrainBlock = receiveBlock(cells);
        if (!terrainBlock) return false;
        terrainIoNs += nanosSince(t);

        t = Clock::now();
        tile.terrain.resize(cells);
        if (byteBlocks)
            byteColumnsToRows(TerrainColumns{terrainBlock, n}, tile.terrain.data(), n);
        else
            columnsToRows(terrainBlock, tile.terrain.data(), n);
        terrainXposeNs += nanosSince(t);

        t = Clock::now();
        const unsigned char* frostBlock = receiveBlock(cells / 8);
        if (!frostBlock) return false;
        frostIoNs += nanosSince(t);

        t = Clock::now();
        // Cell k of the column-major sequence is bit 7 - (k mod 8) of byte
        // k / 8, most significant first.
        tile.frost.resize(cells);
        if (byteBlocks) {
            // Eight rows of a column are one whole byte.
            byteColumnsToRows(FrostColumns{frostBlock, n}, tile.frost.data(), n);
        } else {
            // Bits are unpacked in wire order first and reordered afterwards, since with a side
            // such as 12 a byte may hold the end of one column and the start of the next.
            for (std::size_t b = 0; b < cells / 8; ++b)
                for (std::size_t bit = 0; bit < 8; ++bit)
                    frostBits[b * 8 + bit] = static_cast<std::uint8_t>((frostBlock[b] >> (7 - bit)) & 1u);
            columnsToRows(frostBits.data(), tile.frost.data(), n);
        }
        frostUnpackNs += nanosSince(t);

        if ((i + 1) % 100 == 0 || i == tileCount - 1)
            logInfo("OV scan: downloaded " + std::to_string(i + 1) + "/" + std::to_string(tileCount) + " tiles");

        t = Clock::now();
        // The consumer is handed the tile's arrays by move, so tile must not be used after this. A
        // false result ends the scan.
        const bool more = onTile(std::move(tile), i, tileCount);
        callbackNs += nanosSince(t);
        if (!more) {
            logInfo("OV scan aborted by caller");
            close();  // the rest of the stream stays unread
            return false;
        }
    }

    auto t = Clock::now();
    std::uint32_t marker = 0;
    // Must be read even after the last tile, or its four bytes would be taken for the start of the
    // next reply.
    if (!readU32(marker)) return false;
    const std::int64_t sentinelNs = nanosSince(t);
    // Another value means that the announced count or tile size did not fit the stream.
    if (marker != kEndMarker) {
        logError("Warning: OV scan sentinel expected -1, got " + std::to_string(static_cast<std::int32_t>(marker)));
        close();
        return false;
    }

    const std::int64_t totalNs = nanosSince(start);
    const std::string tag = "OV timing";
    logTiming(tag);
    logInfo(tag + " phase: cmd=" + formatMillis(cmdNs) + " meta=" + formatMillis(metaNs) +
            " heights_io=" + formatMillis(heightsIoNs) + " heights_xpose=" + formatMillis(heightsXposeNs) +
            " terrain_io=" + formatMillis(terrainIoNs) + " terrain_xpose=" + formatMillis(terrainXposeNs) +
            " frost_io=" + formatMillis(frostIoNs) + " frost_unpack=" + formatMillis(frostUnpackNs) +
            " callback=" + formatMillis(callbackNs) + " (lockwait=" + formatMillis(lockWaitNs_) +
            " work=" + formatMillis(workNs_) + ") sentinel=" + formatMillis(sentinelNs) + " (ms)");
    // The guard avoids a division by zero when the clock shows no time passed.
    const double pct = totalNs >= 1 ? 100.0 * static_cast<double>(recvWaitNs_) / static_cast<double>(totalNs) : 0.0;
    logInfo(tag + " total: " + fixed(static_cast<double>(totalNs) / 1e6, 1) + " ms (recv_wait=" + fixed(pct, 1) +
            "%)");
    return true;
}

// Reads one layer into tiles. The reply names only the tile count and the largest value, so the
// side has to come from the caller and must be the one the server uses; a wrong one shifts all
// records after the first. On a failure in mid-stream, tiles keeps those already read.
bool WorldPainterClient::getLayerBinary(const std::string& layerName, int& maxValue, std::vector<LayerTile>& tiles,
                                        int tileSize, const Progress& progress) {
    tiles.clear();
    if (!isSafeLayerName(layerName)) {
        logError(std::string("GET_LAYER_BINARY: refused a layer name holding ") + kUnsafeLayerNameText);
        return false;
    }
    if (!inTileRange(tileSize)) {
        logError("GET_LAYER_BINARY: invalid tile size " + std::to_string(tileSize));
        return false;
    }
    if (!sendLine("GET_LAYER_BINARY|" + layerName)) return false;
    std::string line;
    if (!readLine(line)) return false;
    if (!startsWith(line, "OK_BINARY|")) {
        logError("GET_LAYER_BINARY failed: " + quoteReply(line));
        return false;
    }
    // A header that cannot be read leaves its tile stream unread on the
    // connection: close, so no later command takes it for its reply.
    const std::size_t bar = line.find('|', 10);
    if (bar == std::string::npos) {
        logError("GET_LAYER_BINARY: malformed response");
        close();
        return false;
    }
    int tileCount = 0;
    try {
        // In "OK_BINARY|12|15" the second bar is at position 12, so two characters from position
        // 10 give the count 12 and the rest gives the value 15.
        tileCount = toI32(line.substr(10, bar - 10));
        maxValue = toI32(line.substr(bar + 1));
    } catch (const std::logic_error&) {
        logError("GET_LAYER_BINARY: malformed response");
        close();
        return false;
    }
    // As an unsigned number a negative count would become enormous in the reservation and in the
    // stream size below.
    if (tileCount < 0) {
        logError("GET_LAYER_BINARY: invalid tile count " + std::to_string(tileCount));
        close();
        return false;
    }
    logInfo("Downloading layer '" + quoteReply(layerName) + "' (" + std::to_string(tileCount) +
            " tiles, maxValue=" + std::to_string(maxValue) + ")");
    // The count comes from the server: reserve no more than the largest
    // world can hold; further tiles still arrive, each paid for in bytes.
    const std::size_t n = static_cast<std::size_t>(tileSize);
    // Rounded up: a limit of 1000 cells with tiles of 128 gives 8 tiles per side, so at most 64
    // are reserved.
    const std::size_t side = (static_cast<std::size_t>(maxWorldSide_) + n - 1) / n;
    tiles.reserve(std::min(static_cast<std::size_t>(tileCount), side * side));

    const std::size_t cells = n * n;
    beginStream(static_cast<std::uint64_t>(tileCount) * (8 + cells) + 4);
    // Reused for every tile. readExact() copies into it through the receive buffer at its present
    // size, so nothing has to be shrunk afterwards as in scanMapData().
    std::vector<unsigned char> block(cells);
    for (int i = 0; i < tileCount; ++i) {
        std::uint32_t ux = 0, uy = 0;
        if (!readU32(ux) || !readU32(uy)) return false;
        if (!readExact(block.data(), block.size())) return false;
        LayerTile tile;
        tile.tileX = static_cast<std::int32_t>(ux);
        tile.tileY = static_cast<std::int32_t>(uy);
        tile.cells.resize(cells);
        // From column-major to row-major: for n = 2, the block 1 2 3 4 becomes 1 3 2 4.
        for (std::size_t c = 0; c < n; ++c)
            for (std::size_t r = 0; r < n; ++r) tile.cells[r * n + c] = block[c * n + r];
        tiles.push_back(std::move(tile));
        if ((i + 1) % 50 == 0 || i == tileCount - 1)
            logInfo("Layer read: " + std::to_string(i + 1) + "/" + std::to_string(tileCount) + " tiles");
        // Called after the first tile, every sixteenth and the last, so a small layer reports at
        // least once.
        if (progress && (i == 0 || (i + 1) % 16 == 0 || i + 1 == tileCount)) progress(i + 1, tileCount);
    }
    std::uint32_t marker = 0;
    if (!readU32(marker)) return false;
    if (marker != kEndMarker) {
        logError("Warning: layer read sentinel expected -1, got " +
                 std::to_string(static_cast<std::int32_t>(marker)));
        // More tiles than announced, or a broken stream: out of step.
        close();
        return false;
    }
    logInfo("Layer read complete");
    return true;
}

// The sequence common to the uploads: command, "OK_READY|" line, tileCount records of equal size,
// end marker, "OK|" line. The records are not acknowledged one by one, so progress counts what was
// sent, not what was stored. An empty list still sends the command and the marker.
bool WorldPainterClient::uploadStream(const char* word, const std::string& commandLine, const std::string& startText,
                                      const char* progressText, const char* doneText, const char* confirmFailText,
                                      std::size_t recordSize, std::size_t tileCount,
                                      const std::function<void(std::size_t, unsigned char*)>& writeRecord,
                                      const Progress& progress) {
    if (!sendLine(commandLine)) return false;
    std::string line;
    if (!readLine(line)) return false;
    // Refused before the first record was sent, so the connection remains usable.
    if (!startsWith(line, "OK_READY|")) {
        logError(std::string(word) + " failed: " + quoteReply(line));
        return false;
    }
    logInfo(startText);
    // One buffer for all records: writeRecord has to fill every byte of it, or data of the
    // previous tile would be sent again.
    std::vector<unsigned char> record(recordSize);
    const int total = static_cast<int>(tileCount);
    // Started after the ready line, so the time the server took to answer does not count against
    // the stream.
    beginStream(static_cast<std::uint64_t>(tileCount) * recordSize + 4);
    for (std::size_t i = 0; i < tileCount; ++i) {
        writeRecord(i, record.data());
        // The server may pause to store tiles: records get the stream time-out.
        if (!sendBytes(record.data(), record.size(), streamDeadline_, streamTimeoutMs_)) return false;
        const int done = static_cast<int>(i + 1);
        if (progress) progress(done, total);
        if (done % 10 == 0 || i + 1 == tileCount)
            logInfo(std::string(progressText) + std::to_string(done) + "/" + std::to_string(total) + " tiles");
    }
    if (!sendU32(kEndMarker)) return false;
    // The server stores the tiles before it confirms: a large map may take
    // longer than a reply line is given.
    if (!readLineWithin(line, streamTimeoutMs_)) return false;
    // A refusal at this point still leaves the connection open, because the whole stream was sent
    // and the reply is a complete line.
    if (!startsWith(line, "OK|")) {
        logError(std::string(confirmFailText) + quoteReply(line));
        return false;
    }
    logInfo(doneText);
    return true;
}

// Sends row-major height tiles as big-endian floats in column-major order. A tile of the wrong
// size refuses the whole upload.
bool WorldPainterClient::uploadHeightmap(const std::vector<HeightTile>& tiles, int width, int height, int tileSize,
                                         const Progress& progress) {
    if (!inTileRange(tileSize)) {
        logError("SET_HEIGHTMAP_BINARY: invalid tile size " + std::to_string(tileSize));
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(tileSize), cells = n * n;
    // A short grid would be read past its end: refuse before anything is sent.
    for (const HeightTile& t : tiles)
        if (t.heights.size() != cells) {
            logError("SET_HEIGHTMAP_BINARY: tile (" + std::to_string(t.tileX) + ", " + std::to_string(t.tileY) +
                     ") holds " + std::to_string(t.heights.size()) + " heights, expected " + std::to_string(cells));
            return false;
        }
    const std::string count = std::to_string(tiles.size());
    // The fields are width, height, tile side and tile count, as in
    // "SET_HEIGHTMAP_BINARY|512|256|128|8".
    const std::string cmd = "SET_HEIGHTMAP_BINARY|" + std::to_string(width) + "|" + std::to_string(height) + "|" +
                            std::to_string(tileSize) + "|" + count;
    // Captures by reference, which is sound because uploadStream() runs it before this method
    // returns.
    auto write = [&](std::size_t i, unsigned char* rec) {
        const HeightTile& t = tiles[i];
        putU32(rec, static_cast<std::uint32_t>(t.tileX));
        putU32(rec + 4, static_cast<std::uint32_t>(t.tileY));
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c) {
                std::uint32_t bits;
                // Copies the bits of the float unchanged, so 1.0 goes out as 3F 80 00 00. For a
                // side of 128, row 2 of column 1 is element 130 and starts at byte 8 + 4 * 130 =
                // 528.
                std::memcpy(&bits, &t.heights[r * n + c], 4);
                putU32(rec + 8 + 4 * (c * n + r), bits);
            }
    };
    return uploadStream("SET_HEIGHTMAP_BINARY", cmd, "Uploading " + count + " tiles", "Uploaded ", "Upload complete",
                        "Upload confirmation failed: ", 8 + 4 * cells, tiles.size(), write, progress);
}

// Like uploadHeightmap() with one byte per cell. The command carries neither world size nor tile
// side, so tileSize must match the side the server works with.
bool WorldPainterClient::uploadLayer(const std::string& layerName, int maxValue, const std::vector<LayerTile>& tiles,
                                     int tileSize, const Progress& progress) {
    if (!isSafeLayerName(layerName)) {
        logError(std::string("SET_LAYER_BINARY: refused a layer name holding ") + kUnsafeLayerNameText);
        return false;
    }
    if (!inTileRange(tileSize)) {
        logError("SET_LAYER_BINARY: invalid tile size " + std::to_string(tileSize));
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(tileSize), cells = n * n;
    // Tested for all tiles before the command is sent, so a bad one does not leave half an upload
    // behind.
    for (const LayerTile& t : tiles)
        if (t.cells.size() != cells) {
            logError("SET_LAYER_BINARY: tile (" + std::to_string(t.tileX) + ", " + std::to_string(t.tileY) +
                     ") holds " + std::to_string(t.cells.size()) + " values, expected " + std::to_string(cells));
            return false;
        }
    const std::string count = std::to_string(tiles.size());
    const std::string cmd = "SET_LAYER_BINARY|" + layerName + "|" + std::to_string(maxValue) + "|" + count;
    auto write = [&](std::size_t i, unsigned char* rec) {
        const LayerTile& t = tiles[i];
        putU32(rec, static_cast<std::uint32_t>(t.tileX));
        putU32(rec + 4, static_cast<std::uint32_t>(t.tileY));
        // The reverse of the reordering in getLayerBinary(): row r, column c goes to element c * n
        // + r, behind the 8 bytes of coordinates.
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c) rec[8 + c * n + r] = t.cells[r * n + c];
    };
    return uploadStream("SET_LAYER_BINARY", cmd,
                        "Uploading mask to layer '" + quoteReply(layerName) + "' (" + count + " tiles)",
                        "Uploaded mask ", "Layer mask upload complete", "Layer upload confirmation failed: ",
                        8 + cells, tiles.size(), write, progress);
}

// Differs from the other uploads in that a tile of the wrong size does not refuse the whole map.
bool WorldPainterClient::uploadTerrainMap(const std::vector<LayerTile>& tiles, int tileSize,
                                          const Progress& progress) {
    if (!inTileRange(tileSize)) {
        logError("SET_TERRAIN_MAP_BINARY: invalid tile size " + std::to_string(tileSize));
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(tileSize), cells = n * n;
    const std::string count = std::to_string(tiles.size());
    auto write = [&](std::size_t i, unsigned char* rec) {
        const LayerTile& t = tiles[i];
        putU32(rec, static_cast<std::uint32_t>(t.tileX));
        putU32(rec + 4, static_cast<std::uint32_t>(t.tileY));
        // Such a tile is sent with 255 in every cell, the value placeTerrainTiles() uses where no
        // tile lies. The record keeps its full length, so the announced count and the end marker
        // still fit.
        if (t.cells.size() != cells) {
            std::memset(rec + 8, 0xFF, cells);
            return;
        }
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c) rec[8 + c * n + r] = t.cells[r * n + c];
    };
    return uploadStream("SET_TERRAIN_MAP_BINARY", "SET_TERRAIN_MAP_BINARY|" + count,
                        "Uploading terrain map (" + count + " tiles)", "Uploaded terrain map ",
                        "Terrain map upload complete", "Terrain map upload confirmation failed: ", 8 + cells,
                        tiles.size(), write, progress);
}

}  // namespace orvane
