#pragma once
// TCP sockets behind a small interface (POSIX here). Every blocking call
// takes a time-out in milliseconds, so a silent peer cannot freeze a caller,
// and shutdownSocket() wakes a call blocked on the socket from another thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace orvane::net {

using SocketHandle = std::int64_t;
constexpr SocketHandle kInvalidSocket = -1;

// Start and stop of the platform's socket library. POSIX needs neither:
// start always succeeds and stop does nothing.
bool startSocketLibrary();
void stopSocketLibrary();

// An IPv4 TCP stream socket, or kInvalidSocket.
SocketHandle createTcpSocket();
void closeSocket(SocketHandle s);
// Ends both directions: a receive or send blocked on the socket in another
// thread returns at once. Safe on a closed handle value (does nothing).
void shutdownSocket(SocketHandle s);

// TCP_NODELAY and the two buffer sizes; failures are ignored.
void setStreamOptions(SocketHandle s, bool noDelay, int recvBufferBytes, int sendBufferBytes);

// Connects to a dotted-decimal IPv4 address (no name lookup). False when the
// address is not valid, the peer refuses, or the time-out passes. While the
// connection is pending, `keepWaiting` (when given) is asked every
// kConnectSliceMs; false gives up at once.
constexpr int kConnectSliceMs = 50;
bool connectTcp(SocketHandle s, const std::string& host, std::uint16_t port, int timeoutMs,
                const std::function<bool()>& keepWaiting = {});

namespace detail {
// Shared by the platform variants: `wait(ms)` (1 ready, 0 timed out, -1
// error) repeated until it is ready or fails or timeoutMs passed, in slices
// of kConnectSliceMs with `keepWaiting` asked between them when it is given
// (false ends the wait as timed out).
int waitInSlices(int timeoutMs, const std::function<bool()>& keepWaiting, const std::function<int(int)>& wait);
}  // namespace detail

// Outcome of one send or receive: bytes > 0 on progress; otherwise the
// reason nothing moved.
enum class IoStatus { Ok, Closed, TimedOut, Error };
struct IoResult {
    IoStatus status = IoStatus::Error;
    std::size_t bytes = 0;
};

// One receive of up to `size` bytes, waiting at most timeoutMs for data.
// Closed when the peer ended the stream (or the socket was shut down).
IoResult receiveSome(SocketHandle s, void* data, std::size_t size, int timeoutMs);
// One send of up to `size` bytes, waiting at most timeoutMs for room. Never
// raises SIGPIPE; a peer that went away gives Closed or Error.
IoResult sendSome(SocketHandle s, const void* data, std::size_t size, int timeoutMs);
// Sends every byte, each wait bounded by timeoutMs; false on any failure.
bool sendAll(SocketHandle s, const void* data, std::size_t size, int timeoutMs);

// Server side (used by test servers and tools): a listening socket on an
// IPv4 address; port 0 picks a free port, see localPort().
SocketHandle listenTcp(const std::string& host, std::uint16_t port, int backlog);
std::uint16_t localPort(SocketHandle s);
// Waits at most timeoutMs for a connection; kInvalidSocket when none came.
SocketHandle acceptConnection(SocketHandle listener, int timeoutMs);

}  // namespace orvane::net
