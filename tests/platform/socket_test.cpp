// The socket layer over loopback: every wait is bounded, a peer that goes
// away is reported as closed, and a shutdown from another thread wakes a
// blocked receive. The same cases run on every platform.
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace orvane::net {
namespace {

// Long enough never to pass in a test that works; a failing wake-up shows
// as TimedOut instead of Closed.
constexpr int kLongMs = 20000;
constexpr int kShortMs = 50;

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(startSocketLibrary());
        listener_ = listenTcp("127.0.0.1", 0, 4);
        ASSERT_NE(listener_, kInvalidSocket);
        port_ = localPort(listener_);
        ASSERT_NE(port_, 0);
    }
    void TearDown() override {
        for (SocketHandle s : {client_, server_, listener_}) closeSocket(s);
        stopSocketLibrary();
    }
    // One connected pair: client_ to server_.
    void connectPair() {
        client_ = createTcpSocket();
        ASSERT_NE(client_, kInvalidSocket);
        setStreamOptions(client_, true, 65536, 65536);
        ASSERT_TRUE(connectTcp(client_, "127.0.0.1", port_, kLongMs));
        server_ = acceptConnection(listener_, kLongMs);
        ASSERT_NE(server_, kInvalidSocket);
    }

    SocketHandle listener_ = kInvalidSocket;
    SocketHandle client_ = kInvalidSocket;
    SocketHandle server_ = kInvalidSocket;
    std::uint16_t port_ = 0;
};

TEST_F(SocketTest, BytesTravelBothWays) {
    connectPair();
    const std::string hello = "WP_DIMENSION_SERVER_READY\n";
    ASSERT_TRUE(sendAll(server_, hello.data(), hello.size(), kLongMs));
    std::string got;
    while (got.size() < hello.size()) {
        char buf[64];
        IoResult r = receiveSome(client_, buf, sizeof buf, kLongMs);
        ASSERT_EQ(r.status, IoStatus::Ok);
        got.append(buf, r.bytes);
    }
    EXPECT_EQ(got, hello);

    std::vector<unsigned char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7);
    std::thread sender([&] { EXPECT_TRUE(sendAll(client_, block.data(), block.size(), kLongMs)); });
    std::vector<unsigned char> back;
    while (back.size() < block.size()) {
        unsigned char buf[65536];
        IoResult r = receiveSome(server_, buf, sizeof buf, kLongMs);
        ASSERT_EQ(r.status, IoStatus::Ok);
        back.insert(back.end(), buf, buf + r.bytes);
    }
    sender.join();
    EXPECT_EQ(back, block);
    IoResult none = receiveSome(server_, nullptr, 0, kShortMs);
    EXPECT_EQ(none.status, IoStatus::Ok);
    EXPECT_EQ(none.bytes, 0u);
}

TEST_F(SocketTest, SilentPeerTimesOut) {
    connectPair();
    char buf[16];
    EXPECT_EQ(receiveSome(client_, buf, sizeof buf, kShortMs).status, IoStatus::TimedOut);
    EXPECT_EQ(acceptConnection(listener_, kShortMs), kInvalidSocket);
}

// A peer that stops reading fills both buffers; the next send then waits
// only its own time-out instead of blocking until there is room.
TEST_F(SocketTest, SendToAStalledPeerTimesOut) {
    connectPair();
    std::vector<char> chunk(1 << 16, 'x');
    IoStatus last = IoStatus::Ok;
    for (int i = 0; i < 4096 && last == IoStatus::Ok; ++i)
        last = sendSome(client_, chunk.data(), chunk.size(), kShortMs).status;
    EXPECT_EQ(last, IoStatus::TimedOut);
    EXPECT_FALSE(sendAll(client_, chunk.data(), chunk.size(), kShortMs));
}

TEST_F(SocketTest, PeerThatWentAwayIsClosed) {
    connectPair();
    closeSocket(server_);
    server_ = kInvalidSocket;
    char buf[16];
    EXPECT_EQ(receiveSome(client_, buf, sizeof buf, kLongMs).status, IoStatus::Closed);
    // Writing on: the first sends may still be taken, then the reset shows;
    // the process is never ended by a signal.
    IoStatus last = IoStatus::Ok;
    for (int i = 0; i < 1000 && last == IoStatus::Ok; ++i) last = sendSome(client_, "x", 1, kLongMs).status;
    EXPECT_TRUE(last == IoStatus::Closed || last == IoStatus::Error) << static_cast<int>(last);
}

TEST_F(SocketTest, ShutdownFromAnotherThreadWakesABlockedReceive) {
    connectPair();
    IoResult r;
    std::thread reader([&] {
        char buf[16];
        r = receiveSome(client_, buf, sizeof buf, kLongMs);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    shutdownSocket(client_);
    reader.join();
    EXPECT_EQ(r.status, IoStatus::Closed);
}

TEST_F(SocketTest, FailedConnectsAndBadHandles) {
    // A port nobody listens on any more.
    SocketHandle spare = listenTcp("127.0.0.1", 0, 1);
    ASSERT_NE(spare, kInvalidSocket);
    const std::uint16_t freePort = localPort(spare);
    closeSocket(spare);
    const std::pair<const char*, std::uint16_t> cases[] = {
        {"127.0.0.1", freePort}, {"localhost", port_}, {"127.0.0", port_}, {"", port_}};
    for (const auto& [host, port] : cases) {
        SocketHandle s = createTcpSocket();
        ASSERT_NE(s, kInvalidSocket);
        EXPECT_FALSE(connectTcp(s, host, port, kLongMs)) << host << ":" << port;
        closeSocket(s);
    }
    EXPECT_EQ(listenTcp("not an address", 0, 1), kInvalidSocket);
    char buf[4];
    EXPECT_EQ(receiveSome(kInvalidSocket, buf, sizeof buf, kShortMs).status, IoStatus::Error);
    EXPECT_EQ(sendSome(kInvalidSocket, buf, sizeof buf, kShortMs).status, IoStatus::Error);
    EXPECT_FALSE(connectTcp(kInvalidSocket, "127.0.0.1", port_, kShortMs));
    EXPECT_EQ(localPort(kInvalidSocket), 0);
    EXPECT_EQ(acceptConnection(kInvalidSocket, kShortMs), kInvalidSocket);
    shutdownSocket(kInvalidSocket);
    closeSocket(kInvalidSocket);
}

// A connect the peer does not complete (a listener whose queue is full
// drops the handshake) asks the caller between short waits whether to go on,
// and ends at once when the caller says no.
TEST_F(SocketTest, APendingConnectAsksTheCallerBetweenShortWaits) {
    SocketHandle full = listenTcp("127.0.0.1", 0, 0);
    ASSERT_NE(full, kInvalidSocket);
    const std::uint16_t port = localPort(full);
    std::vector<SocketHandle> queued;
    SocketHandle pending = kInvalidSocket;
    int calls = 0;
    const int timeoutMs = 600;
    for (int i = 0; i < 16 && pending == kInvalidSocket; ++i) {
        SocketHandle s = createTcpSocket();
        ASSERT_NE(s, kInvalidSocket);
        calls = 0;
        const auto t0 = std::chrono::steady_clock::now();
        if (connectTcp(s, "127.0.0.1", port, timeoutMs, [&] { return ++calls, true; })) queued.push_back(s);
        else if (std::chrono::steady_clock::now() - t0 >= std::chrono::milliseconds(timeoutMs / 2)) pending = s;
        else closeSocket(s);
    }
    for (SocketHandle s : queued) closeSocket(s);
    if (pending == kInvalidSocket) {
        closeSocket(full);
        GTEST_SKIP() << "this system refuses connects to a full listener at once";
    }
    closeSocket(pending);
    // Asked every slice of the wait, not only at its end.
    EXPECT_GE(calls, timeoutMs / kConnectSliceMs / 2) << calls;

    SocketHandle again = createTcpSocket();
    ASSERT_NE(again, kInvalidSocket);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(connectTcp(again, "127.0.0.1", port, kLongMs, [] { return false; }));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(5000));
    closeSocket(again);
    closeSocket(full);
}

}  // namespace
}  // namespace orvane::net
