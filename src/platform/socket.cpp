// What the socket layers of every platform share.
#include "platform/socket.h"

namespace orvane::net {

bool sendAll(SocketHandle s, const void* data, std::size_t size, int timeoutMs) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        IoResult r = sendSome(s, p, size, timeoutMs);
        if (r.status != IoStatus::Ok || r.bytes == 0) return false;
        p += r.bytes;
        size -= r.bytes;
    }
    return true;
}

}  // namespace orvane::net
