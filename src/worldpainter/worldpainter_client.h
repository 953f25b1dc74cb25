#pragma once
// Client end of the line-and-binary TCP protocol spoken with the server that
// runs inside WorldPainter: text command lines with "|"-separated fields,
// text replies, and big-endian binary tile streams ending in 0xFFFFFFFF.
//
// Everything read from the server is checked before it sizes a buffer or
// indexes one, every receive and send is bounded by a time-out and every
// reply, stream and confirmation as a whole by a deadline, and interrupt()
// wakes a call blocked on the socket from another thread.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "worldpainter/wp_types.h"

namespace orvane {

// Stops the socket library when a client's constructor started it. Called
// once at shutdown, after every client's last use.
void cleanupNetworking();

// Number texts of the timing logs: milliseconds with one decimal, and
// mebibytes (2^20 bytes) with two decimals.
std::string formatMillis(std::int64_t nanoseconds);
std::string formatMebibytes(std::int64_t bytes);

// The value text of `key` in a flat JSON text; empty when the key is missing
// or its value cannot be cut out. Quoted values end at the next double quote
// (no escapes); others at the first comma, "}" or blank.
std::string findJsonValue(const std::string& json, const std::string& key);

// A layer name is echoed into command lines as it is, so it must not hold a
// line feed, a carriage return or a NUL, which would break the line framing.
// "|" is fine: the server takes everything between the first "|" and the
// fields after the name as the name.
bool isSafeLayerName(const std::string& name);
// What isSafeLayerName refuses, as log lines name it.
inline constexpr const char* kUnsafeLayerNameText = "a carriage return, line feed or NUL";

// A reply line as a log line may quote it: cut to a few hundred characters,
// bytes outside printable ASCII written as \xNN, so a binary stream taken for
// a reply can neither flood the log nor write binary into it.
std::string quoteReply(const std::string& line);

class WorldPainterClient {
public:
    using TileConsumer = std::function<bool(TileData&&, int index, int count)>;
    using Progress = std::function<void(int current, int total)>;
    // Called while the client waits on the server, at least every
    // kWaitSliceMs, so the caller can keep its window drawing.
    using WaitHook = std::function<void()>;

    static constexpr std::size_t kRecvBufferSize = 262144;
    // Longest reply line accepted; the custom terrain definitions are the
    // largest text the server sends and stay far below this.
    static constexpr std::size_t kMaxLineBytes = 16u << 20;
    // Tile sizes accepted from the server; n * n must also be a multiple of 8
    // so that the frost bits fill whole bytes.
    static constexpr int kMinTileSize = 1;
    static constexpr int kMaxTileSize = 4096;
    // Largest world side accepted from a scan header unless the caller sets
    // its own cap (the GPU's largest texture side).
    static constexpr int kDefaultMaxWorldSide = 16384;
    static constexpr int kDefaultLineTimeoutMs = 10000;
    static constexpr int kDefaultStreamTimeoutMs = 60000;
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kWaitSliceMs = 50;
    // The reply to "EXIT" is only a courtesy: the quit waits no longer.
    static constexpr int kExitReplyMs = 1000;
    // A binary stream as a whole gets the stream time-out once for every
    // this many bytes it announces (and once more), so a server that keeps
    // sending a byte now and then cannot hold a command without end.
    static constexpr std::uint64_t kStreamBytesPerTimeout = 64ull << 20;

    WorldPainterClient();
    ~WorldPainterClient();
    WorldPainterClient(const WorldPainterClient&) = delete;
    WorldPainterClient& operator=(const WorldPainterClient&) = delete;

    // Opens the connection and waits for the server's ready line;
    // `whileWaiting`, when given, stands in for the wait hook meanwhile.
    bool connect(const std::string& host, std::uint16_t port, const WaitHook& whileWaiting = {});
    // Runs during every later wait on the server (connect, reply lines,
    // streams, uploads, "EXIT"); empty for none.
    void setWaitHook(WaitHook hook) { waitHook_ = std::move(hook); }
    void close();
    // Sends "EXIT" when connected, reads and drops one reply line (waiting
    // at most kExitReplyMs), closes.
    bool disconnect();
    // Whether the handshake succeeded and no failure has closed the client
    // since (every failure that may leave the stream out of step closes it).
    bool isConnected() const { return connected_; }
    // Whether the connection is still usable between two commands: connected,
    // nothing unread buffered or waiting, and the server has not ended the
    // stream (it may have restarted). Closes the client when not. Never blocks.
    bool checkConnection();

    // Callable from another thread: shuts the socket down so a receive or
    // send blocked in this client returns at once (and fails). The owning
    // thread still calls close() afterwards. Sticky: an interrupt that comes
    // before the socket exists stops the next connect, and every later wait
    // ends at once, until the owner calls clearInterrupt().
    void interrupt();
    void clearInterrupt() { interrupted_.store(false); }

    // Time-outs: lineMs bounds a whole reply line and the sending of a
    // command line; streamMs each wait inside a binary stream (blocks
    // received, upload records sent) and an upload's confirmation as a
    // whole. A stream as a whole has a deadline derived from streamMs and
    // its announced size (kStreamBytesPerTimeout). A time-out closes the
    // client.
    void setTimeouts(int lineMs, int streamMs);
    // Cap on each side of the world announced by a scan.
    void setMaxWorldSide(int cells);

    // Text queries.
    bool getDimensionInfo(DimensionInfo& out);
    bool getScriptInfo(ScriptInfo& out);
    bool getTerrains(std::vector<TerrainTypeInfo>& out);
    bool getCustomTerrainDefs(std::string& out);
    bool getAnnotationColors(std::vector<AnnotationColor>& out);
    bool getLayers(std::vector<LayerInfo>& out);

    // Bulk transfers.
    bool scanMapData(int& width, int& height, int& tileSize, bool& hasFrost, const TileConsumer& onTile);
    bool getLayerBinary(const std::string& layerName, int& maxValue, std::vector<LayerTile>& tiles,
                        int tileSize, const Progress& progress);
    bool uploadHeightmap(const std::vector<HeightTile>& tiles, int width, int height, int tileSize,
                         const Progress& progress);
    bool uploadLayer(const std::string& layerName, int maxValue, const std::vector<LayerTile>& tiles,
                     int tileSize, const Progress& progress);
    bool uploadTerrainMap(const std::vector<LayerTile>& tiles, int tileSize, const Progress& progress);

    // Framing, used by the commands above.
    bool sendLine(const std::string& command);
    bool sendU32(std::uint32_t value);
    bool readLine(std::string& line);
    bool readExact(void* destination, std::uint64_t count);
    // Big-endian 32-bit value; false (and `value` untouched) when the read
    // failed, so a broken stream can never pass for the end marker.
    bool readU32(std::uint32_t& value);
    void logTiming(const std::string& tag);

    // Written by the scan's tile consumer (it times its own lock and work).
    void addLockWaitNs(std::int64_t ns) { lockWaitNs_ += ns; }
    void addWorkNs(std::int64_t ns) { workNs_ += ns; }

    std::int64_t recvWaitNs() const { return recvWaitNs_; }
    std::int64_t recvCalls() const { return recvCalls_; }
    std::int64_t recvBytes() const { return recvBytes_; }
    std::int64_t bufServeNs() const { return bufServeNs_; }
    std::int64_t bufServeBytes() const { return bufServeBytes_; }
    std::int64_t lockWaitNs() const { return lockWaitNs_; }
    std::int64_t workNs() const { return workNs_; }
    // Bytes the receive buffer holds allocated.
    std::size_t receiveBufferCapacity() const { return recvBuffer_.capacity(); }

private:
    using Clock = std::chrono::steady_clock;
    // The end of a wait for a whole reply, stream or confirmation, and the
    // time it was given (for the log line).
    struct Deadline {
        Clock::time_point at = Clock::time_point::max();
        std::int64_t budgetMs = 0;
    };
    static Deadline deadlineIn(std::int64_t ms);
    // One receive (or send) that waits at most until `until`, in slices with
    // the wait hook between them when there is one; an interrupt ends it.
    net::IoResult transferUntil(bool sending, void* data, std::size_t size, Clock::time_point until);
    // A binary stream of `bytes` begins: its deadline.
    void beginStream(std::uint64_t bytes);
    // Back to the receive buffer's normal size after a scan grew it.
    void releaseStreamBuffer();
    // Receives once into the empty buffer, waiting at most silenceMs and
    // never past `deadline`; false on a closed, broken or silent connection.
    // Any failure closes the client: after a time-out the late reply would
    // pass for the answer to the next command, and a broken connection is
    // gone anyway.
    bool fillBuffer(const Deadline& deadline, std::int64_t silenceMs, bool timed);
    // One more receive appended after the buffered bytes (the same time-out
    // handling as fillBuffer).
    bool receiveMore(const Deadline& deadline, std::int64_t silenceMs, bool timed);
    // The next `count` bytes of a binary stream in one piece inside the
    // receive buffer (valid until the next read), received in large blocks
    // with each wait bounded by the stream time-out; nullptr when they cannot
    // be read. The buffer grows to hold several tile records, or `count`
    // when that is larger, so the caller bounds it.
    unsigned char* receiveBlock(std::size_t count);
    // A whole reply line within timeoutMs.
    bool readLineWithin(std::string& line, int timeoutMs);
    bool sendBytes(const void* data, std::size_t size, const Deadline& deadline, std::int64_t silenceMs);
    bool uploadStream(const char* word, const std::string& commandLine, const std::string& startText,
                      const char* progressText, const char* doneText, const char* confirmFailText,
                      std::size_t recordSize, std::size_t tileCount,
                      const std::function<void(std::size_t, unsigned char*)>& writeRecord,
                      const Progress& progress);
    // Sends the command word and reads its reply; false (logged) unless the
    // reply begins with "OK|". `content` is the text after that prefix.
    bool textQuery(const char* word, std::string& content);

    // Guards socket_ against interrupt() from another thread.
    mutable std::mutex socketMutex_;
    std::int64_t socket_ = -1;
    bool connected_ = false;
    std::atomic<bool> interrupted_{false};
    WaitHook waitHook_;
    // Deadline of the binary stream under way; none between commands.
    Deadline streamDeadline_;
    std::vector<unsigned char> recvBuffer_;
    std::uint64_t readPos_ = 0;
    std::uint64_t readLen_ = 0;
    std::int64_t recvWaitNs_ = 0;
    std::int64_t recvCalls_ = 0;
    std::int64_t recvBytes_ = 0;
    std::int64_t bufServeNs_ = 0;
    std::int64_t bufServeBytes_ = 0;
    std::int64_t lockWaitNs_ = 0;
    std::int64_t workNs_ = 0;

    int lineTimeoutMs_ = kDefaultLineTimeoutMs;
    int streamTimeoutMs_ = kDefaultStreamTimeoutMs;
    int maxWorldSide_ = kDefaultMaxWorldSide;
};

}  // namespace orvane
