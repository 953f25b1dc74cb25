// What the socket layers of every platform share.
#include "platform/socket.h"

#include <algorithm>
#include <chrono>

namespace orvane::net {

namespace detail {
int waitInSlices(int timeoutMs, const std::function<bool()>& keepWaiting, const std::function<int(int)>& wait) {
    if (!keepWaiting) return wait(timeoutMs);
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        const int slice = static_cast<int>(std::clamp<long long>(left, 0, kConnectSliceMs));
        const int w = wait(slice);
        if (w != 0 || left <= kConnectSliceMs) return w;
        if (!keepWaiting()) return 0;
    }
}
}  // namespace detail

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
