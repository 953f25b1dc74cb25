// Stand-in for the Winsock sockets so the cross build links; the real one
// replaces this file. No socket can be made, so every connection fails.
#include "platform/socket.h"

namespace orvane::net {

bool startSocketLibrary() { return false; }
void stopSocketLibrary() {}
SocketHandle createTcpSocket() { return kInvalidSocket; }
void closeSocket(SocketHandle) {}
void shutdownSocket(SocketHandle) {}
void setStreamOptions(SocketHandle, bool, int, int) {}
bool connectTcp(SocketHandle, const std::string&, std::uint16_t, int) { return false; }
IoResult receiveSome(SocketHandle, void*, std::size_t, int) { return {IoStatus::Error, 0}; }
IoResult sendSome(SocketHandle, const void*, std::size_t, int) { return {IoStatus::Error, 0}; }
bool sendAll(SocketHandle, const void*, std::size_t, int) { return false; }
SocketHandle listenTcp(const std::string&, std::uint16_t, int) { return kInvalidSocket; }
std::uint16_t localPort(SocketHandle) { return 0; }
SocketHandle acceptConnection(SocketHandle, int) { return kInvalidSocket; }

}  // namespace orvane::net
