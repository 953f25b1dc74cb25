#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <climits>

namespace orvane::net {
namespace {

// Every socket is non-blocking for its whole life: each receive and send
// waits for readiness first, bounded by its time-out, and a blocking send
// could otherwise wait past it for room for the whole buffer.
SOCKET sock(SocketHandle s) { return static_cast<SOCKET>(s); }

bool validHandle(SocketHandle s) { return s >= 0 && static_cast<SOCKET>(s) != INVALID_SOCKET; }

SocketHandle toHandle(SOCKET s) { return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s); }

bool setNonBlocking(SOCKET s) {
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(int timeoutMs) {
    return Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
}

long msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<long>(left);
}

enum class Wait { Read, Write, Connect };

// One select on the socket. 1 ready, 0 timed out, -1 error. select rather
// than WSAPoll: WSAPoll does not report a refused connect on older systems,
// while select names it in the except set.
int selectOnce(SocketHandle s, Wait what, long ms) {
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(sock(s), &fds);
    fd_set except;
    FD_ZERO(&except);
    FD_SET(sock(s), &except);
    timeval tv;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    // The first argument is ignored by Winsock.
    int rc = ::select(0, what == Wait::Read ? &fds : nullptr, what == Wait::Read ? nullptr : &fds,
                      what == Wait::Connect ? &except : nullptr, &tv);
    if (rc > 0) return 1;
    if (rc == 0) return 0;
    return -1;
}

// Whether this side shut the socket down. A select already waiting is not
// always woken by shutdown() (Wine's is not), so waits look in slices.
bool shutDownHere(SocketHandle s, Wait what) {
    char c;
    const int n = what == Wait::Read ? ::recv(sock(s), &c, 1, MSG_PEEK) : ::send(sock(s), &c, 0, 0);
    return n < 0 && ::WSAGetLastError() == WSAESHUTDOWN;
}

constexpr long kSliceMs = 50;

// Waits for the socket to become readable or writable (or connected), at
// most timeoutMs; a local shutdown ends the wait within one slice. 1 ready
// (or shut down: the next call on the socket reports it), 0 timed out, -1
// error.
int waitFor(SocketHandle s, Wait what, int timeoutMs) {
    const auto deadline = deadlineAfter(timeoutMs);
    for (;;) {
        const long left = msLeft(deadline);
        const int rc = selectOnce(s, what, left < kSliceMs ? left : kSliceMs);
        if (rc != 0) return rc;
        if (what != Wait::Connect && shutDownHere(s, what)) return 1;
        if (left <= kSliceMs) return 0;
    }
}

bool parseAddress(const std::string& host, std::uint16_t port, sockaddr_in& addr) {
    addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    return ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) == 1;
}

// A peer that went away, or a socket this side shut down.
bool isClosedError(int err) {
    return err == WSAECONNRESET || err == WSAECONNABORTED || err == WSAESHUTDOWN || err == WSAENETRESET;
}

}  // namespace

bool startSocketLibrary() {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
        ::WSACleanup();
        return false;
    }
    return true;
}

void stopSocketLibrary() { ::WSACleanup(); }

SocketHandle createTcpSocket() {
    // WSA_FLAG_NO_HANDLE_INHERIT: a child process does not keep the socket.
    SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                            WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return kInvalidSocket;
    if (!setNonBlocking(s)) {
        ::closesocket(s);
        return kInvalidSocket;
    }
    return toHandle(s);
}

void closeSocket(SocketHandle s) {
    if (validHandle(s)) ::closesocket(sock(s));
}

void shutdownSocket(SocketHandle s) {
    if (validHandle(s)) ::shutdown(sock(s), SD_BOTH);
}

void setStreamOptions(SocketHandle s, bool noDelay, int recvBufferBytes, int sendBufferBytes) {
    if (!validHandle(s)) return;
    BOOL one = noDelay ? TRUE : FALSE;
    ::setsockopt(sock(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    ::setsockopt(sock(s), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&recvBufferBytes),
                 sizeof recvBufferBytes);
    ::setsockopt(sock(s), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&sendBufferBytes),
                 sizeof sendBufferBytes);
}

bool connectTcp(SocketHandle s, const std::string& host, std::uint16_t port, int timeoutMs,
                const std::function<bool()>& keepWaiting) {
    if (!validHandle(s)) return false;
    sockaddr_in addr;
    if (!parseAddress(host, port, addr)) return false;
    if (::connect(sock(s), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return false;
    if (detail::waitInSlices(timeoutMs, keepWaiting, [&](int ms) { return waitFor(s, Wait::Connect, ms); }) != 1)
        return false;
    int err = 0;
    int len = sizeof err;
    return ::getsockopt(sock(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) == 0 && err == 0;
}

namespace {

// One receive or send: waits for readiness, then moves what it can; a wait
// that found nothing to move after all (another reader, a spurious wake)
// waits again for the time that is left.
template <class Move>
IoResult transfer(SocketHandle s, std::size_t size, int timeoutMs, Wait what, Move move) {
    if (!validHandle(s)) return {IoStatus::Error, 0};
    if (size == 0) return {IoStatus::Ok, 0};
    const int chunk = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    const auto deadline = deadlineAfter(timeoutMs);
    for (;;) {
        int w = waitFor(s, what, static_cast<int>(msLeft(deadline)));
        if (w == 0) return {IoStatus::TimedOut, 0};
        if (w < 0) return {IoStatus::Error, 0};
        int n = move(chunk);
        if (n > 0) return {IoStatus::Ok, static_cast<std::size_t>(n)};
        if (n == 0) return {IoStatus::Closed, 0};
        const int err = ::WSAGetLastError();
        if (err == WSAEWOULDBLOCK || err == WSAEINTR) continue;
        if (isClosedError(err)) return {IoStatus::Closed, 0};
        return {IoStatus::Error, 0};
    }
}

}  // namespace

IoResult receiveSome(SocketHandle s, void* data, std::size_t size, int timeoutMs) {
    return transfer(s, size, timeoutMs, Wait::Read,
                    [&](int chunk) { return ::recv(sock(s), static_cast<char*>(data), chunk, 0); });
}

IoResult sendSome(SocketHandle s, const void* data, std::size_t size, int timeoutMs) {
    return transfer(s, size, timeoutMs, Wait::Write,
                    [&](int chunk) { return ::send(sock(s), static_cast<const char*>(data), chunk, 0); });
}

SocketHandle listenTcp(const std::string& host, std::uint16_t port, int backlog) {
    sockaddr_in addr;
    if (!parseAddress(host, port, addr)) return kInvalidSocket;
    SocketHandle s = createTcpSocket();
    if (s == kInvalidSocket) return s;
    // SO_REUSEADDR would let another process bind the same port here;
    // exclusive use is the Windows way to hold a listening port.
    BOOL one = TRUE;
    ::setsockopt(sock(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
    if (::bind(sock(s), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(sock(s), backlog) != 0) {
        closeSocket(s);
        return kInvalidSocket;
    }
    return s;
}

std::uint16_t localPort(SocketHandle s) {
    if (!validHandle(s)) return 0;
    sockaddr_in addr{};
    int len = sizeof addr;
    if (::getsockname(sock(s), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

SocketHandle acceptConnection(SocketHandle listener, int timeoutMs) {
    if (!validHandle(listener)) return kInvalidSocket;
    if (waitFor(listener, Wait::Read, timeoutMs) != 1) return kInvalidSocket;
    SOCKET c = ::accept(sock(listener), nullptr, nullptr);
    if (c == INVALID_SOCKET) return kInvalidSocket;
    SetHandleInformation(reinterpret_cast<HANDLE>(c), HANDLE_FLAG_INHERIT, 0);
    // An accepted socket takes the listener's mode; it is set again so the
    // rule above holds whatever the listener was.
    if (!setNonBlocking(c)) {
        ::closesocket(c);
        return kInvalidSocket;
    }
    return toHandle(c);
}

}  // namespace orvane::net
