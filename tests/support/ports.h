#pragma once
// Local ports for tests that must find nothing listening.
#include <cstdint>

#include "platform/socket.h"

namespace orvane::test {

// A local port with nothing listening: bound once, then released.
inline std::uint16_t closedPort() {
    net::SocketHandle s = net::listenTcp("127.0.0.1", 0, 1);
    const std::uint16_t port = net::localPort(s);
    net::closeSocket(s);
    return port;
}

}  // namespace orvane::test
