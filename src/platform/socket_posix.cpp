#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

namespace orvane::net {
namespace {

int fd(SocketHandle s) { return static_cast<int>(s); }

bool validHandle(SocketHandle s) { return s >= 0 && s <= INT_MAX; }

// Waits for `events` on the socket. 1 ready, 0 timed out, -1 error.
// EINTR restarts the wait with the time that is left.
int waitFor(SocketHandle s, short events, int timeoutMs) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left < 0) left = 0;
        pollfd p{fd(s), events, 0};
        int rc = ::poll(&p, 1, static_cast<int>(left));
        if (rc > 0) return 1;
        if (rc == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

bool parseAddress(const std::string& host, std::uint16_t port, sockaddr_in& addr) {
    addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    return ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) == 1;
}

}  // namespace

bool startSocketLibrary() { return true; }
void stopSocketLibrary() {}

SocketHandle createTcpSocket() {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return s < 0 ? kInvalidSocket : static_cast<SocketHandle>(s);
}

void closeSocket(SocketHandle s) {
    if (validHandle(s)) ::close(fd(s));
}

void shutdownSocket(SocketHandle s) {
    if (validHandle(s)) ::shutdown(fd(s), SHUT_RDWR);
}

void setStreamOptions(SocketHandle s, bool noDelay, int recvBufferBytes, int sendBufferBytes) {
    if (!validHandle(s)) return;
    int one = noDelay ? 1 : 0;
    ::setsockopt(fd(s), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd(s), SOL_SOCKET, SO_RCVBUF, &recvBufferBytes, sizeof recvBufferBytes);
    ::setsockopt(fd(s), SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof sendBufferBytes);
}

bool connectTcp(SocketHandle s, const std::string& host, std::uint16_t port, int timeoutMs,
                const std::function<bool()>& keepWaiting) {
    if (!validHandle(s)) return false;
    sockaddr_in addr;
    if (!parseAddress(host, port, addr)) return false;
    // Non-blocking connect so the wait is bounded, then back to blocking.
    const int flags = ::fcntl(fd(s), F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd(s), F_SETFL, flags | O_NONBLOCK) < 0) return false;
    bool ok = false;
    int rc = ::connect(fd(s), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (rc == 0) {
        ok = true;
    } else if (errno == EINPROGRESS || errno == EINTR) {
        if (detail::waitInSlices(timeoutMs, keepWaiting, [&](int ms) { return waitFor(s, POLLOUT, ms); }) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            ok = ::getsockopt(fd(s), SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    ::fcntl(fd(s), F_SETFL, flags);
    return ok;
}

namespace {

// One bounded wait-and-move loop for both directions: waits for `events`
// until the deadline, then lets `move` (a non-blocking recv or send) take
// its turn; a spurious wake-up waits again.
template <class Move>
IoResult transfer(SocketHandle s, std::size_t size, int timeoutMs, short events, Move move) {
    if (!validHandle(s)) return {IoStatus::Error, 0};
    if (size == 0) return {IoStatus::Ok, 0};
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        int w = waitFor(s, events, static_cast<int>(left < 0 ? 0 : left));
        if (w == 0) return {IoStatus::TimedOut, 0};
        if (w < 0) return {IoStatus::Error, 0};
        ssize_t n = move();
        if (n > 0) return {IoStatus::Ok, static_cast<std::size_t>(n)};
        if (n == 0) return {IoStatus::Closed, 0};
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        if (errno == EPIPE || errno == ECONNRESET) return {IoStatus::Closed, 0};
        return {IoStatus::Error, 0};
    }
}

}  // namespace

IoResult receiveSome(SocketHandle s, void* data, std::size_t size, int timeoutMs) {
    return transfer(s, size, timeoutMs, POLLIN, [&] { return ::recv(fd(s), data, size, MSG_DONTWAIT); });
}

IoResult sendSome(SocketHandle s, const void* data, std::size_t size, int timeoutMs) {
    // MSG_NOSIGNAL: a peer that closed must not raise SIGPIPE.
    return transfer(s, size, timeoutMs, POLLOUT,
                    [&] { return ::send(fd(s), data, size, MSG_NOSIGNAL | MSG_DONTWAIT); });
}

SocketHandle listenTcp(const std::string& host, std::uint16_t port, int backlog) {
    sockaddr_in addr;
    if (!parseAddress(host, port, addr)) return kInvalidSocket;
    SocketHandle s = createTcpSocket();
    if (s == kInvalidSocket) return s;
    int one = 1;
    ::setsockopt(fd(s), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd(s), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd(s), backlog) != 0) {
        closeSocket(s);
        return kInvalidSocket;
    }
    return s;
}

std::uint16_t localPort(SocketHandle s) {
    if (!validHandle(s)) return 0;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd(s), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

SocketHandle acceptConnection(SocketHandle listener, int timeoutMs) {
    if (!validHandle(listener)) return kInvalidSocket;
    if (waitFor(listener, POLLIN, timeoutMs) != 1) return kInvalidSocket;
    int c = ::accept4(fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
    return c < 0 ? kInvalidSocket : static_cast<SocketHandle>(c);
}

}  // namespace orvane::net
