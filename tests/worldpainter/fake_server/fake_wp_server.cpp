#include "fake_wp_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/socket.h"

namespace orvane::test {
namespace {

constexpr int kSliceMs = 50;          // poll slice: how soon a blocked call sees stop()
constexpr int kStreamTimeoutMs = 10000;  // silence allowed inside an upload stream
// A line may grow to 16 MiB without a newline; beyond that the connection is ended instead of
// buffering on.
constexpr std::size_t kMaxCommandLine = 16u << 20;

// The % operator keeps the sign of its left side, and world coordinates may be negative. For -3
// and 5: -3 % 5 is -3, plus 5 is 2, so the result lies in [0, m). m must be positive.
std::int64_t floorMod(std::int64_t a, std::int64_t m) { return ((a % m) + m) % m; }

// Wire writers of the server side: most significant byte first.
void writeBE(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    // The caller must have sized the buffer to at least at + 4 bytes; the vector is not grown
    // here.
    out[at + 0] = static_cast<std::uint8_t>((v >> 24) & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
    out[at + 2] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    out[at + 3] = static_cast<std::uint8_t>(v & 0xFF);
}
// Reads exactly four bytes without a length check, so callers pass records already read in full.
// Shifting makes the result independent of the host's byte order.
std::uint32_t readBE(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | p[i];
    return v;
}
// Copies the bit pattern instead of converting the value: 1.0f becomes 0x3F800000. bitsFloat() is
// the exact inverse, so heights survive the wire unchanged.
std::uint32_t floatBits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
float bitsFloat(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Empty parts are kept: "A||B" gives "A", "" and "B". Even an empty text yields one part, so
// handleCommand() can read fields[0] without a check.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    for (char ch : s) {
        if (ch == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(ch);
        }
    }
    parts.push_back(cur);
    return parts;
}

// Strict decimal parse for command arguments: the whole text must be a number.
bool parseInt(const std::string& s, long lo, long hi, int& out) {
    // strtol would turn an empty text into 0 and stop right at its end, so this case needs its own
    // test.
    if (s.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would reject
    // a good number.
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    // Text left over, as in "12x", is refused. On failure out keeps its former value.
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

// The shifts run 24, 16, 8, 0, so 0x01020304 becomes the bytes 01 02 03 04 on any host.
std::string beU32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    return s;
}
std::string beF32(float f) { return beU32(floatBits(f)); }

// ---------------------------------------------------------------------------
// World content

float FakeWorld::heightAt(std::int64_t worldX, std::int64_t worldY) {
    // Halves in [-100, 900]: exact in binary32, signed, and different along
    // rows and columns so a transposed grid shows.
    return static_cast<float>(floorMod(worldX * 31 + worldY * 17, 2001)) * 0.5f - 100.0f;
}
// A step in x adds 7 and a step in y adds 3, so swapped axes give other values. The result wraps
// at 256 to fill one byte.
std::uint8_t FakeWorld::terrainAt(std::int64_t worldX, std::int64_t worldY) {
    return static_cast<std::uint8_t>(floorMod(worldX * 7 + worldY * 3, 256));
}
// One cell in five along a row has frost; (1, 2) does, since 1 + 4 is 5, but (2, 1) does not.
bool FakeWorld::frostAt(std::int64_t worldX, std::int64_t worldY) { return floorMod(worldX + 2 * worldY, 5) == 0; }
std::uint8_t FakeWorld::layerAt(std::int64_t worldX, std::int64_t worldY, int maxValue) {
    // With -1 the modulus below would be 0, so values of 0 and less are answered here. Otherwise
    // the result runs from 0 to maxValue inclusive, hence the + 1.
    if (maxValue <= 0) return 0;
    return static_cast<std::uint8_t>(floorMod(worldX * 5 + worldY * 11, maxValue + 1));
}

// ---------------------------------------------------------------------------

struct FakeWpServer::Connection {
    // Set back to -1 under the mutex when serve() closes it, which tells stop() not to touch a
    // number the system may have reused.
    std::int64_t socket = -1;
    // Bytes received but not yet consumed. Command lines and upload records are both taken from
    // here, so tile data that arrives together with a command line is not lost.
    std::string inbuf;
    // Bytes sent since the connection opened, greeting included. The close and stall limits are
    // compared with this total, not with a single reply.
    std::size_t sent = 0;
    // Pause after every single byte of the reply being sent (0: none).
    int trickleMs = 0;
    // Makes the stall happen once per connection.
    bool stalled = false;
    // Set when sending failed or the byte limit was reached. It ends the command loop even if the
    // last reply went out whole.
    bool closed = false;
    // The command being served opens the other map once its reply is
    // complete but for its last piece (see sendReplyEnd).
    bool switchMapWithReply = false;
};

FakeWpServer::FakeWpServer() : readyLine_("WP_DIMENSION_SERVER_READY\n") {}

// The threads use this object's members, so they must be joined before it goes.
FakeWpServer::~FakeWpServer() { stop(); }

bool FakeWpServer::start(std::uint16_t port) {
    // A server that is already listening refuses a second start.
    if (listener_ != -1) return false;
    // Counted by the platform, so the server's start and stop pair up with
    // those of the clients in the same process.
    if (!net::startSocketLibrary()) return false;
    listener_ = net::listenTcp("127.0.0.1", port, 16);
    if (listener_ == net::kInvalidSocket) {
        // Back to the value that means "not started", so that start() may be tried again; the
        // library start is undone for the same reason.
        listener_ = -1;
        net::stopSocketLibrary();
        return false;
    }
    libraryStarted_ = true;
    // Read back from the socket, so port_ names the port really bound.
    port_ = net::localPort(listener_);
    // Cleared before the thread starts: acceptLoop() would otherwise leave at once after an
    // earlier stop().
    stopping_ = false;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void FakeWpServer::stop() {
    // exchange() returns the old value, so one caller alone does the full shutdown below.
    if (stopping_.exchange(true)) {
        // Already stopping or stopped; threads were joined by the first call.
        if (acceptThread_.joinable()) acceptThread_.join();
        return;
    }
    {
        // Under the lock, so a sleeper between its test and its wait still
        // sees the notification.
        std::lock_guard<std::mutex> lock(mutex_);
        changed_.notify_all();
    }
    // The accept thread goes first. After that no connection can be added, and the list walked
    // below is complete.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The shutdown wakes threads blocked on their sockets; closing is left to serve(), which
        // owns the descriptor.
        for (auto& c : connections_)
            if (c->socket != -1) net::shutdownSocket(c->socket);
        // Moved out so the joins run without the lock. Each connection thread needs the lock to
        // close its socket, and joining while holding it would deadlock.
        threads.swap(connThreads_);
    }
    for (auto& t : threads) t.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.clear();
    }
    // Closed after the accept thread has ended, because that thread polls this socket.
    if (listener_ != -1) net::closeSocket(listener_);
    listener_ = -1;
    if (libraryStarted_) net::stopSocketLibrary();
    libraryStarted_ = false;
}

void FakeWpServer::acceptLoop() {
    while (!stopping_) {
        // Waits one slice at most, so the loop looks at stopping_ again about every 50 ms.
        std::int64_t s = net::acceptConnection(listener_, kSliceMs);
        if (s == net::kInvalidSocket) continue;
        auto conn = std::make_shared<Connection>();
        conn->socket = s;
        ++accepted_;
        std::lock_guard<std::mutex> lock(mutex_);
        // A stop may have come while the connection was being accepted; no thread is started for
        // it then.
        if (stopping_) {
            net::closeSocket(s);
            break;
        }
        connections_.push_back(conn);
        // The thread holds its own shared pointer, so the Connection lives as long as it is being
        // served.
        connThreads_.emplace_back([this, conn] { serve(conn); });
    }
}

bool FakeWpServer::sleepBounded(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // True if the whole time passed, false if the server is stopping. Other notifications on
    // changed_ do not end the sleep early, because the predicate is tested again.
    return !changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

bool FakeWpServer::sendRaw(Connection& conn, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Settings are read again before each piece, so a fault set halfway through a transfer still
    // takes effect. They are copied out under the lock, which is released before the send that may
    // block.
    while (size > 0) {
        std::size_t closeAfter, chunk, stallAfter;
        int pause, stallMs;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closeAfter = closeAfterBytes_;
            // A trickled command sends single bytes and overrides the general chunk size and
            // pause.
            chunk = conn.trickleMs > 0 ? 1 : chunkBytes_;
            pause = conn.trickleMs > 0 ? conn.trickleMs : chunkPauseMs_;
            stallAfter = stallAfterBytes_;
            stallMs = stallAfterMs_;
        }
        // The limit may have been reached already, for instance when a test lowers it between two
        // replies. This check also keeps the subtraction below from going under zero.
        if (closeAfter > 0 && conn.sent >= closeAfter) {
            net::shutdownSocket(conn.socket);
            conn.closed = true;
            return false;
        }
        std::size_t piece = size;
        if (chunk > 0) piece = std::min(piece, chunk);
        // With a limit of 10, 7 bytes sent and 8 to go, the piece is cut to 3. The connection then
        // shuts down with 5 bytes unsent and the call returns false.
        if (closeAfter > 0) piece = std::min(piece, closeAfter - conn.sent);
        // The piece is cut at the stall point so the silence begins after exactly that many bytes.
        if (stallAfter > 0 && !conn.stalled && conn.sent < stallAfter) piece = std::min(piece, stallAfter - conn.sent);
        if (!net::sendAll(conn.socket, p, piece, kStreamTimeoutMs)) {
            conn.closed = true;
            return false;
        }
        conn.sent += piece;
        p += piece;
        size -= piece;
        if (closeAfter > 0 && conn.sent >= closeAfter) {
            // Close right at the limit, so the peer sees the end of the
            // stream after exactly that many bytes.
            net::shutdownSocket(conn.socket);
            conn.closed = true;
            // True if the data happened to end at the limit; conn.closed still ends the command
            // loop.
            return size == 0;
        }
        if (stallAfter > 0 && !conn.stalled && conn.sent >= stallAfter) {
            conn.stalled = true;
            if (!sleepBounded(stallMs)) return false;
        }
        // No pause asked, none made: even a zero wait costs a scheduler
        // tick on some systems, and hundreds of pieces then outlast the
        // client's time-outs on a loaded machine.
        if (chunk > 0 && size > 0 && pause > 0 && !sleepBounded(pause)) return false;
        // A stop fails the call even after the last piece, so handlers leave without starting
        // another step.
        if (stopping_) return false;
    }
    return true;
}

bool FakeWpServer::sendText(Connection& conn, const std::string& text) { return sendRaw(conn, text.data(), text.size()); }

namespace {

// Receives more bytes into the connection buffer. idleMs < 0 waits until the
// peer closes or the server stops; otherwise at most idleMs of silence.
bool receiveMore(std::int64_t sock, std::string& inbuf, const std::atomic<bool>& stopping, int idleMs) {
    // Silence is counted in whole slices of 50 ms and starts anew with each call: 10000 ms is 200
    // slices without data.
    int waited = 0;
    char buf[65536];
    while (!stopping) {
        net::IoResult r = net::receiveSome(sock, buf, sizeof buf, kSliceMs);
        if (r.status == net::IoStatus::Ok) {
            inbuf.append(buf, r.bytes);
            return true;
        }
        // Anything but a time-out means that the peer closed or the socket failed.
        if (r.status != net::IoStatus::TimedOut) return false;
        waited += kSliceMs;
        if (idleMs >= 0 && waited >= idleMs) return false;
    }
    return false;
}

}  // namespace

// Body of a connection thread. The socket is closed here, on whichever path serveCommands()
// returned.
void FakeWpServer::serve(std::shared_ptr<Connection> conn) {
    serveCommands(*conn);
    // Closed under the lock: stop() shuts down only sockets still open.
    std::lock_guard<std::mutex> lock(mutex_);
    net::closeSocket(conn->socket);
    conn->socket = -1;
}

void FakeWpServer::serveCommands(Connection& connRef) {
    Connection* conn = &connRef;
    std::optional<std::string> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready = readyLine_;
    }
    if (ready) {
        if (!sendText(*conn, *ready)) return;
    }
    // Without a greeting the connection still answers commands, like a
    // server that forgot its line; a client waiting for it gives up first.
    for (;;) {
        std::size_t nl;
        // One receive may bring part of a line or several lines, so the buffer is searched before
        // more is asked for. An idle client is waited for without limit.
        while ((nl = conn->inbuf.find('\n')) == std::string::npos) {
            if (conn->inbuf.size() > kMaxCommandLine) return;
            if (!receiveMore(conn->socket, conn->inbuf, stopping_, -1)) return;
        }
        std::string line = conn->inbuf.substr(0, nl);
        // Removes the line with its newline; what stays may be the next command or the first bytes
        // of an upload.
        conn->inbuf.erase(0, nl + 1);
        // Without a "|", find() returns npos and the whole line is the word.
        std::string word = line.substr(0, line.find('|'));
        if (!word.empty() && word.back() == '\r') word.pop_back();
        // Recorded as received (a stray "\r" must show in the records).
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before it is handled, so waitForCommands() can return while the reply is
            // still pending. Count and switch decision share one lock, so the count includes this
            // very command.
            commands_.push_back(line);
            conn->switchMapWithReply =
                mapSwitch_ && (mapSwitch_->afterCommands > 0 ? commands_.size() >= mapSwitch_->afterCommands
                                                             : word == mapSwitch_->afterCommand);
        }
        changed_.notify_all();
        const bool served = handleCommand(*conn, line);
        // Some paths, such as EXIT, never reach sendReplyEnd(). The flag must not leak into the
        // next command; the pending switch itself stays set.
        conn->switchMapWithReply = false;
        if (!served || conn->closed) return;
    }
}

// Sends the last piece of a reply. A due map switch happens just before it, so a client that holds
// the full reply is certain to meet the new map with its next command, while the reply itself
// describes the old one.
bool FakeWpServer::sendReplyEnd(Connection& conn, const std::string& text) {
    if (conn.switchMapWithReply) {
        conn.switchMapWithReply = false;
        switchMap();
    }
    return sendText(conn, text);
}

void FakeWpServer::switchMap() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Another connection may have made the switch since the flag was set; it happens once.
    if (!mapSwitch_) return;
    world_ = mapSwitch_->to;
    // The cached stream describes the old map. Layers are kept as they were set, since they are
    // stored apart from the world.
    scanCache_.reset();
    // Includes the command now being served. From here on, new uploads are marked afterMapSwitch.
    switchedAt_ = commands_.size();
    mapSwitch_.reset();
}

bool FakeWpServer::handleCommand(Connection& conn, const std::string& line) {
    std::string clean = line;
    if (!clean.empty() && clean.back() == '\r') clean.pop_back();
    const std::vector<std::string> fields = split(clean, '|');
    const std::string& word = fields[0];
    std::optional<std::string> override;
    int stall = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An override for the full line beats one for the bare word, so a test can fault one layer
        // and leave the others alone.
        auto o = overrides_.find(clean);
        if (o == overrides_.end()) o = overrides_.find(word);
        if (o != overrides_.end()) override = o->second;
        auto s = stallBefore_.find(word);
        if (s != stallBefore_.end()) stall = s->second;
        auto t = trickle_.find(word);
        // Set anew for each command, so a trickle does not carry over to the next reply.
        conn.trickleMs = t != trickle_.end() ? t->second : 0;
    }
    // The delay comes before overrides and normal handling alike.
    if (stall > 0 && !sleepBounded(stall)) return false;
    // An override replaces the whole exchange: the bytes go out as given, with no newline added,
    // and an upload command answered here reads no tiles and adds no upload record.
    if (override) return sendReplyEnd(conn, *override);

    if (word == "EXIT") {
        sendText(conn, "OK|Goodbye\n");
        return false;
    }
    if (word == "GET_DIMENSION_INFO" || word == "GET_SCRIPT_INFO" || word == "GET_TERRAINS" ||
        word == "GET_CUSTOM_TERRAIN_DEFS" || word == "GET_ANNOTATION_COLORS" || word == "GET_LAYERS") {
        std::string content;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = queryContent_.find(word);
            if (it != queryContent_.end()) content = it->second;
        }
        // Content set to an empty text gives the default as well; to send an empty answer a test
        // needs a reply override.
        if (content.empty()) content = defaultQueryContent(word);
        return sendReplyEnd(conn, "OK|" + content + "\n");
    }
    if (word == "GET_OV_DATA") return serveScan(conn);
    if (word == "GET_LAYER_BINARY") {
        // The name is everything after the first "|".
        const std::size_t bar = clean.find('|');
        // Cut from the line and not taken from the fields, because a layer name may hold "|"
        // itself.
        return serveLayer(conn, bar == std::string::npos ? std::string() : clean.substr(bar + 1));
    }
    if (word == "SET_HEIGHTMAP_BINARY") return receiveHeightUpload(conn, fields);
    if (word == "SET_LAYER_BINARY") return receiveLayerUpload(conn, fields);
    if (word == "SET_TERRAIN_MAP_BINARY") return receiveTerrainUpload(conn, fields);
    return sendReplyEnd(conn, "ERROR|Unknown command: " + word + "\n");
}

// ---------------------------------------------------------------------------
// Downloads

std::shared_ptr<const std::vector<std::uint8_t>> FakeWpServer::scanStream() {
    // The world is copied so the stream can be built without holding the lock.
    FakeWorld w;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (scanCache_) return scanCache_;
        w = world_;
    }
    const std::size_t n = static_cast<std::size_t>(w.tileSize);
    const std::size_t cells = n * n;
    // Per tile: 8 bytes of coordinates, then for each cell 4 bytes of height, 1 of terrain and 1
    // bit of frost. A tile size of 128 has 16384 cells and gives 8 + 81920 + 2048 = 83976 bytes.
    // The division needs a cell count that is a multiple of 8.
    const std::size_t record = 8 + 5 * cells + cells / 8;
    auto out = std::make_shared<std::vector<std::uint8_t>>(record * static_cast<std::size_t>(w.tileCount()), 0);
    std::size_t base = 0;
    for (int ty = w.tileY0; ty < w.tileY0 + w.tilesY; ++ty) {
        for (int tx = w.tileX0; tx < w.tileX0 + w.tilesX; ++tx) {
            // Negative tile coordinates travel as two's complement: -1 is sent as FF FF FF FF.
            writeBE(*out, base, static_cast<std::uint32_t>(tx));
            writeBE(*out, base + 4, static_cast<std::uint32_t>(ty));
            // Wire position of the cell at row r, column c: k = c * n + r.
            for (std::size_t c = 0; c < n; ++c) {
                for (std::size_t r = 0; r < n; ++r) {
                    // Widened before the multiplication, so that far tiles cannot overflow an int.
                    const std::int64_t wx = static_cast<std::int64_t>(tx) * w.tileSize + static_cast<std::int64_t>(c);
                    const std::int64_t wy = static_cast<std::int64_t>(ty) * w.tileSize + static_cast<std::int64_t>(r);
                    const std::size_t k = c * n + r;
                    writeBE(*out, base + 8 + 4 * k, floatBits(FakeWorld::heightAt(wx, wy)));
                    (*out)[base + 8 + 4 * cells + k] = FakeWorld::terrainAt(wx, wy);
                    // Frost bits are packed from the highest bit down: k = 10 sets 0x20 in the
                    // second byte.
                    if (FakeWorld::frostAt(wx, wy))
                        (*out)[base + 8 + 5 * cells + k / 8] |= static_cast<std::uint8_t>(0x80u >> (k % 8));
                }
            }
            base += record;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Another connection may have filled the cache meanwhile; its stream is then kept and shared.
    // The shared pointer keeps a stream alive for a sender even after the cache is reset.
    if (!scanCache_) scanCache_ = out;
    return scanCache_;
}

bool FakeWpServer::serveScan(Connection& conn) {
    FakeWorld w = world();
    std::uint32_t sentinel;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sentinel = sentinel_;
    }
    std::ostringstream header;
    header << "OK_BINARY|" << w.width() << "|" << w.height() << "|" << w.tileSize << "|" << w.tileCount();
    // The sixth header field is present when the world sets one, so tests can cover both forms of
    // the header.
    if (w.frostField) header << "|" << *w.frostField;
    header << "\n";
    if (!sendText(conn, header.str())) return false;
    auto stream = scanStream();
    if (!sendRaw(conn, stream->data(), stream->size())) return false;
    // The end marker is sent as the last piece, so a map switch falls between the tile data and
    // the marker.
    return sendReplyEnd(conn, beU32(sentinel));
}

bool FakeWpServer::serveLayer(Connection& conn, const std::string& name) {
    FakeLayer layer;
    int n;
    std::uint32_t sentinel;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = layers_.find(name);
        if (it == layers_.end()) {
            // Unlock before sending.
            n = -1;
        } else {
            // The layer is copied so the tiles can be sent without the lock, which sendRaw() takes
            // itself.
            layer = it->second;
            n = world_.tileSize;
        }
        sentinel = sentinel_;
        // Each download of a known layer uses up one broken stream and ends with a wrong marker;
        // asking for an unknown layer uses up none.
        if (n >= 0 && brokenLayerStreams_ > 0) {
            --brokenLayerStreams_;
            sentinel = 0xDEADBEEFu;
        }
    }
    if (n < 0) return sendReplyEnd(conn, "ERROR|Layer not found: " + name + "\n");
    const std::size_t nn = static_cast<std::size_t>(n);
    std::ostringstream header;
    header << "OK_BINARY|" << layer.tiles.size() << "|" << layer.maxValue << "\n";
    if (!sendText(conn, header.str())) return false;
    // Reused for all tiles. Each pass writes every byte, so nothing remains from the tile before.
    std::vector<std::uint8_t> rec(8 + nn * nn);
    for (const FakeByteTile& t : layer.tiles) {
        writeBE(rec, 0, static_cast<std::uint32_t>(t.x));
        writeBE(rec, 4, static_cast<std::uint32_t>(t.y));
        // Cells are kept row by row but sent column by column. With nn = 4, row 1, column 2 is
        // cell 6 and goes to byte 8 + 9 = 17. A tile with too few cells is filled up with 0.
        for (std::size_t c = 0; c < nn; ++c)
            for (std::size_t r = 0; r < nn; ++r)
                rec[8 + c * nn + r] = (r * nn + c < t.cells.size()) ? t.cells[r * nn + c] : 0;
        if (!sendRaw(conn, rec.data(), rec.size())) return false;
    }
    return sendReplyEnd(conn, beU32(sentinel));
}

// ---------------------------------------------------------------------------
// Uploads

namespace {

bool readExactly(std::int64_t sock, std::string& inbuf, const std::atomic<bool>& stopping, std::size_t n,
                 std::vector<std::uint8_t>& out) {
    // Fails on a close, a stop or 10 s without data. The limit is on silence, not on the total
    // time, so a slow but steady upload passes.
    while (inbuf.size() < n)
        if (!receiveMore(sock, inbuf, stopping, kStreamTimeoutMs)) return false;
    out.assign(inbuf.begin(), inbuf.begin() + static_cast<std::ptrdiff_t>(n));
    // Surplus bytes stay in the buffer for the next record or command.
    inbuf.erase(0, n);
    return true;
}

}  // namespace

bool FakeWpServer::sendConfirmation(Connection& conn, const char* text) {
    std::optional<std::string> confirm;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        confirm = uploadConfirmation_;
    }
    // A custom confirmation is sent as given; only the standard text gets the "OK|" and the
    // newline.
    return sendReplyEnd(conn, confirm ? *confirm : std::string("OK|") + text + "\n");
}

bool FakeWpServer::receiveHeightUpload(Connection& conn, const std::vector<std::string>& fields) {
    // The upload goes through a handshake: arguments are checked, the ready line is sent, then
    // come the tiles, the end marker and the confirmation. Bad arguments are refused before the
    // ready line, so no tile data is asked for.
    HeightUpload up;
    if (fields.size() != 5 || !parseInt(fields[1], 0, 1 << 20, up.width) ||
        !parseInt(fields[2], 0, 1 << 20, up.height) || !parseInt(fields[3], 1, 4096, up.tileSize) ||
        !parseInt(fields[4], 0, 1 << 20, up.tileCount))
        return sendReplyEnd(conn, "ERROR|Bad SET_HEIGHTMAP_BINARY arguments\n");
    std::size_t index;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        up.afterMapSwitch = switchedAt_.has_value();
        // Recorded before any tile arrives, so an upload that breaks off can still be seen with
        // the tiles that came through.
        heightUploads_.push_back(up);
        // An index and not a reference, because another connection may append to the vector and
        // move its elements.
        index = heightUploads_.size() - 1;
    }
    if (!sendText(conn, "OK_READY|Send heightmap tiles\n")) return false;
    const std::size_t n = static_cast<std::size_t>(up.tileSize);
    std::vector<std::uint8_t> rec;
    for (int i = 0; i < up.tileCount; ++i) {
        // Each record holds two coordinates and n * n floats; for n = 128 that is 8 + 65536 bytes.
        // The blocking read is done before the lock is taken.
        if (!readExactly(conn.socket, conn.inbuf, stopping_, 8 + 4 * n * n, rec)) return false;
        FakeHeightTile t;
        t.x = static_cast<std::int32_t>(readBE(rec.data()));
        t.y = static_cast<std::int32_t>(readBE(rec.data() + 4));
        t.heights.resize(n * n);
        // Turns the wire's column order back into rows, the reverse of what scanStream() writes.
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c) t.heights[r * n + c] = bitsFloat(readBE(rec.data() + 8 + 4 * (c * n + r)));
        std::lock_guard<std::mutex> lock(mutex_);
        // The first record is also kept as raw bytes, so a test can check byte order and layout
        // without relying on the decoding here.
        if (i == 0) heightUploads_[index].firstRecord.assign(rec.begin(), rec.end());
        heightUploads_[index].tiles.push_back(std::move(t));
    }
    if (!readExactly(conn.socket, conn.inbuf, stopping_, 4, rec)) return false;
    const std::uint32_t marker = readBE(rec.data());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        heightUploads_[index].endMarker = marker;
        // The marker is stored even when it is wrong, but only all ones completes the upload.
        heightUploads_[index].complete = marker == 0xFFFFFFFFu;
    }
    changed_.notify_all();
    if (marker != 0xFFFFFFFFu) return sendReplyEnd(conn, "ERROR|Bad end marker\n");
    return sendConfirmation(conn, "Heightmap updated");
}

bool FakeWpServer::receiveLayerUpload(Connection& conn, const std::vector<std::string>& fields) {
    // The name is everything between the first "|" and the last two fields,
    // so a name may hold "|" itself.
    LayerUpload up;
    const std::size_t n = fields.size();
    // The length is tested first, so that n - 2 and n - 1 are valid indices. The maximum is
    // limited to 255 because a cell is one byte.
    if (n < 4 || !parseInt(fields[n - 2], 0, 255, up.maxValue) || !parseInt(fields[n - 1], 0, 1 << 20, up.tileCount))
        return sendReplyEnd(conn, "ERROR|Bad SET_LAYER_BINARY arguments\n");
    // Puts back the bars that split() removed: "SET_LAYER_BINARY|a|b|15|2" has five fields, and
    // fields 1 and 2 become "a|b".
    for (std::size_t i = 1; i + 2 < n; ++i) up.name += (i > 1 ? "|" : "") + fields[i];
    if (up.name.empty()) return sendReplyEnd(conn, "ERROR|Bad SET_LAYER_BINARY arguments\n");
    std::size_t index;
    std::size_t tileSize;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        up.afterMapSwitch = switchedAt_.has_value();
        layerUploads_.push_back(up);
        index = layerUploads_.size() - 1;
        // The command carries no tile size, so the record length follows the world that is set at
        // this moment, which may already be the switched one.
        tileSize = static_cast<std::size_t>(world_.tileSize);
    }
    return receiveByteTiles(conn, layerUploads_, index, tileSize, up.tileCount, "OK_READY|Send layer tiles\n",
                            "Layer updated");
}

bool FakeWpServer::receiveTerrainUpload(Connection& conn, const std::vector<std::string>& fields) {
    TerrainUpload up;
    // Two fields are expected, the word and the tile count; the tile size comes from the world, as
    // with layers.
    if (fields.size() != 2 || !parseInt(fields[1], 0, 1 << 20, up.tileCount))
        return sendReplyEnd(conn, "ERROR|Bad SET_TERRAIN_MAP_BINARY arguments\n");
    std::size_t index;
    std::size_t n;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        up.afterMapSwitch = switchedAt_.has_value();
        terrainUploads_.push_back(up);
        index = terrainUploads_.size() - 1;
        n = static_cast<std::size_t>(world_.tileSize);
    }
    return receiveByteTiles(conn, terrainUploads_, index, n, up.tileCount, "OK_READY|Send terrain tiles\n",
                            "Terrain map updated");
}

// Common part of the layer and terrain uploads, whose records both have one byte per cell. The
// vector is passed unlocked but is touched only under the mutex.
template <class Upload>
bool FakeWpServer::receiveByteTiles(Connection& conn, std::vector<Upload>& uploads, std::size_t index,
                                    std::size_t n, int count, const char* ready, const char* confirmation) {
    if (!sendText(conn, ready)) return false;
    std::vector<std::uint8_t> rec;
    for (int i = 0; i < count; ++i) {
        // The count was announced in the command line, so exactly that many records are read; the
        // next four bytes are taken as the end marker.
        if (!readExactly(conn.socket, conn.inbuf, stopping_, 8 + n * n, rec)) return false;
        FakeByteTile t;
        t.x = static_cast<std::int32_t>(readBE(rec.data()));
        t.y = static_cast<std::int32_t>(readBE(rec.data() + 4));
        t.cells.resize(n * n);
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c) t.cells[r * n + c] = rec[8 + c * n + r];
        std::lock_guard<std::mutex> lock(mutex_);
        if (i == 0) uploads[index].firstRecord.assign(rec.begin(), rec.end());
        uploads[index].tiles.push_back(std::move(t));
    }
    if (!readExactly(conn.socket, conn.inbuf, stopping_, 4, rec)) return false;
    const std::uint32_t marker = readBE(rec.data());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        uploads[index].endMarker = marker;
        // As with heights, a wrong marker leaves the tiles recorded and is answered with an error.
        uploads[index].complete = marker == 0xFFFFFFFFu;
    }
    changed_.notify_all();
    if (marker != 0xFFFFFFFFu) return sendReplyEnd(conn, "ERROR|Bad end marker\n");
    return sendConfirmation(conn, confirmation);
}

// ---------------------------------------------------------------------------
// Configuration and records

void FakeWpServer::setWorld(const FakeWorld& world) {
    std::lock_guard<std::mutex> lock(mutex_);
    world_ = world;
    // The cached stream must go together with the world it was built from, or scans would keep
    // showing the old map.
    scanCache_.reset();
}

FakeWorld FakeWpServer::world() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return world_;
}

// Fills a layer for every tile of the present world. It is a snapshot: a later setWorld() does not
// generate it again.
void FakeWpServer::addGeneratedLayer(const std::string& name, int maxValue) {
    FakeWorld w = world();
    FakeLayer layer;
    layer.maxValue = maxValue;
    const int n = w.tileSize;
    for (int ty = w.tileY0; ty < w.tileY0 + w.tilesY; ++ty)
        for (int tx = w.tileX0; tx < w.tileX0 + w.tilesX; ++tx) {
            FakeByteTile t;
            t.x = tx;
            t.y = ty;
            t.cells.resize(static_cast<std::size_t>(n) * n);
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c)
                    t.cells[static_cast<std::size_t>(r) * n + c] =
                        FakeWorld::layerAt(std::int64_t(tx) * n + c, std::int64_t(ty) * n + r, maxValue);
            layer.tiles.push_back(std::move(t));
        }
    // setLayer() takes the mutex itself, as world() does above, so this method must not hold it.
    setLayer(name, std::move(layer));
}

void FakeWpServer::setLayer(const std::string& name, FakeLayer layer) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A name is listed once, so replacing a layer keeps its place in GET_LAYERS. Each listed name
    // must exist in layers_, as defaultQueryContent() looks it up with at().
    if (!layers_.count(name)) layerOrder_.push_back(name);
    layers_[name] = std::move(layer);
}

void FakeWpServer::setQueryContent(const std::string& command, const std::string& content) {
    std::lock_guard<std::mutex> lock(mutex_);
    queryContent_[command] = content;
}

// Returns the sending side to normal replies. World, layers, query content, records and a pending
// map switch are kept. The chunk pause may stay too, since it has no effect while the chunk size
// is 0.
void FakeWpServer::clearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_.clear();
    stallBefore_.clear();
    trickle_.clear();
    readyLine_ = "WP_DIMENSION_SERVER_READY\n";
    uploadConfirmation_.reset();
    closeAfterBytes_ = 0;
    sentinel_ = 0xFFFFFFFFu;
    brokenLayerStreams_ = 0;
    chunkBytes_ = 0;
    stallAfterBytes_ = 0;
    stallAfterMs_ = 0;
}

void FakeWpServer::setReplyOverride(const std::string& command, const std::string& rawBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The key is a bare word or a full line without its "\r"; the bytes must include any newline
    // the client expects.
    overrides_[command] = rawBytes;
}

void FakeWpServer::clearReplyOverride(const std::string& command) {
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_.erase(command);
}

void FakeWpServer::setReadyLine(std::optional<std::string> rawBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // No value means no greeting at all. The setting is read when a connection begins, so open
    // connections are not affected.
    readyLine_ = std::move(rawBytes);
}

void FakeWpServer::setCloseAfterBytes(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted per connection from its first byte. The standard greeting has 26 bytes, so a limit
    // of 30 cuts the first reply after 4. 0 turns the limit off.
    closeAfterBytes_ = bytes;
}

void FakeWpServer::setDownloadSentinel(std::uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Used by scans and layer downloads; a broken layer stream takes precedence over it.
    sentinel_ = value;
}

void FakeWpServer::setBrokenLayerStreams(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    brokenLayerStreams_ = count;
}

void FakeWpServer::setUploadConfirmation(std::optional<std::string> rawBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    uploadConfirmation_ = std::move(rawBytes);
}

void FakeWpServer::setChunkedSends(std::size_t bytes, int pauseMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    chunkBytes_ = bytes;
    // A negative pause becomes 0, which sendRaw() treats as no pause. A chunk size of 0 turns the
    // splitting off.
    chunkPauseMs_ = std::max(0, pauseMs);
}

void FakeWpServer::setStallBeforeReply(const std::string& command, int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Looked up by command word only, so a full line with arguments would not match.
    stallBefore_[command] = ms;
}

void FakeWpServer::setTrickledReply(const std::string& command, int pauseMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The pause follows single bytes, so it adds up: a reply of 100 bytes at 20 ms takes about 2
    // s.
    trickle_[command] = pauseMs;
}

void FakeWpServer::setStallAfterBytes(std::size_t afterBytes, int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count covers the whole connection and the stall happens once on it; 0 turns it off.
    stallAfterBytes_ = afterBytes;
    stallAfterMs_ = ms;
}

void FakeWpServer::setMapSwitchAfterCommands(const FakeWorld& other, std::size_t afterCommands) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Raised to at least 1, because 0 tells serveCommands() to go by the command word instead.
    // Commands recorded before this call count as well.
    mapSwitch_ = MapSwitch{other, std::max<std::size_t>(afterCommands, 1), {}};
}

void FakeWpServer::setMapSwitchAfterReply(const FakeWorld& other, const std::string& command) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count of 0 selects the match by word; the first such command from now on makes the
    // switch.
    mapSwitch_ = MapSwitch{other, 0, command};
}

std::optional<std::size_t> FakeWpServer::mapSwitchedAt() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Empty until the switch has happened, then the number of commands received up to and
    // including the one that caused it.
    return switchedAt_;
}

std::vector<std::string> FakeWpServer::commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returned as a copy, like the upload records below, so a test can read it while connections
    // go on adding.
    return commands_;
}
std::vector<HeightUpload> FakeWpServer::heightUploads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heightUploads_;
}
std::vector<LayerUpload> FakeWpServer::layerUploads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return layerUploads_;
}
std::vector<TerrainUpload> FakeWpServer::terrainUploads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return terrainUploads_;
}

bool FakeWpServer::waitForCommands(std::size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // A stop also ends the wait, so the count is tested once more, still under the lock: true
    // means that the commands really arrived.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return commands_.size() >= count || stopping_.load(); }) &&
           commands_.size() >= count;
}

std::string FakeWpServer::defaultQueryContent(const std::string& command) const {
    // Held for the whole method since the world and the layers are read directly; handleCommand()
    // has released it before calling.
    std::lock_guard<std::mutex> lock(mutex_);
    const FakeWorld& w = world_;
    std::ostringstream o;
    if (command == "GET_DIMENSION_INFO") {
        // The maxima are inclusive: tile -1 of size 128 with a width of 256 gives minX -128 and
        // maxX 127.
        const long minX = long(w.tileX0) * w.tileSize, minY = long(w.tileY0) * w.tileSize;
        o << "{\"minX\":" << minX << ",\"minY\":" << minY << ",\"maxX\":" << minX + w.width() - 1
          << ",\"maxY\":" << minY + w.height() - 1 << ",\"width\":" << w.width() << ",\"length\":" << w.height()
          << ",\"minHeight\":-64,\"maxHeight\":320,\"SeaLevel\":62,\"shiftX\":0,\"shiftY\":0}";
    } else if (command == "GET_SCRIPT_INFO") {
        o << "{\"peakHeight\":200.0,\"minHeight\":60.0,\"octaves\":5,\"seed\":4242}";
    } else if (command == "GET_TERRAINS") {
        // The ordinals have gaps and are out of order (0, 1, 5, 21, 9), so a client that takes the
        // list position for the ordinal gets wrong colours.
        o << "[{\"name\":\"Grass\",\"enumName\":\"GRASS\",\"ordinal\":0,\"rgb\":5938984},"
             "{\"name\":\"Bare Grass\",\"enumName\":\"BARE_GRASS\",\"ordinal\":1,\"rgb\":8368696},"
             "{\"name\":\"Sand\",\"enumName\":\"SAND\",\"ordinal\":5,\"rgb\":14406560},"
             "{\"name\":\"Deep Snow\",\"enumName\":\"DEEP_SNOW\",\"ordinal\":21,\"rgb\":16777215},"
             "{\"name\":\"Stone\",\"enumName\":\"STONE\",\"ordinal\":9,\"rgb\":8421504}]";
    } else if (command == "GET_CUSTOM_TERRAIN_DEFS") {
        o << "[{\"customIndex\":0,\"ordinal\":47,\"mode\":\"SIMPLE\",\"colour\":11141290,\"rows\":[]}]";
    } else if (command == "GET_ANNOTATION_COLORS") {
        o << "[{\"value\":1,\"name\":\"White\",\"rgb\":16777215},{\"value\":2,\"name\":\"Orange\",\"rgb\":14188339},"
             "{\"value\":3,\"name\":\"Magenta\",\"rgb\":11685080}]";
    } else if (command == "GET_LAYERS") {
        o << "[";
        // Lists the layers in the order they were first added, not in the order of the map's keys.
        for (std::size_t i = 0; i < layerOrder_.size(); ++i) {
            if (i) o << ",";
            o << "{\"name\":\"" << layerOrder_[i] << "\",\"maxValue\":" << layers_.at(layerOrder_[i]).maxValue << "}";
        }
        o << "]";
    }
    // A word that matches no branch gives an empty text.
    return o.str();
}

}  // namespace orvane::test
