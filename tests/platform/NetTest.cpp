/*
 * Runs the socket layer against real loopback connections and checks how failures reach the
 * caller: a refused connect, a send to a closed peer and a bad request. A listener supplies the
 * address each connecting test uses, and address parsing is tried with no resolver installed.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/WinSock.h"

using namespace Lumo;

namespace {
// The port is left at 0 so the system picks a free one, and getsockname writes it back into a for
// the caller to connect to. The caller closes the returned socket.
int ListenOnLoopback(sockaddr_in& a) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  a = sockaddr_in{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(listen(s, 1), 0);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  return s;
}

SOCKET NonBlockingSocket() {
  SOCKET s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  unsigned long on = 1;
  EXPECT_EQ(ioctlsocket(s, FIONBIO_WS, &on), 0);
  return s;
}
} // namespace

TEST(NetTest, RefusedConnectIsReadFromTheSocketError) {
  sockaddr_in a;
  int l = ListenOnLoopback(a);
  close(l); // nothing listens there now
  SOCKET s = NonBlockingSocket();
  int r = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // A non-blocking connect may still be pending here, so the test waits for the outcome, at most
  // 50 times, before reading the error.
  if (r != 0) {
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    int w = 0;
    for (int i = 0; i < 50 && w == 0; ++i)
      w = SocketWait(s, true, 100);
    EXPECT_EQ(w, 1); // a refusal shows as ready, not as a wait failure
  }
  EXPECT_EQ(SocketConnectError(s), ECONNREFUSED);
  EXPECT_EQ(closesocket(s), 0);
}

TEST(NetTest, SendingToAClosedPeerFailsWithoutASignal) {
  sockaddr_in a;
  int l = ListenOnLoopback(a);
  SOCKET s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int peer = accept(l, nullptr, nullptr);
  close(peer);
  close(l);
  // The default action of SIGPIPE would end the test program here.
  std::string data(65536, 'x');
  // The first sends can succeed, since the data is only buffered until the peer's reset arrives;
  // hence the loop.
  int result = 0;
  for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i)
    result = SocketSend(s, data.data(), static_cast<int>(data.size()));
  EXPECT_EQ(result, SOCKET_ERROR);
  closesocket(s);
}

TEST(NetTest, DottedAddressesNeedNoLookup) {
  in_addr out{};
  // With no resolver set, a dotted address can only succeed by being parsed directly.
  SetHostResolver(nullptr);
  ASSERT_TRUE(ResolveHostIPv4("127.0.0.1", out));
  EXPECT_EQ(ntohl(out.s_addr), 0x7F000001u);
  EXPECT_FALSE(ResolveHostIPv4("", out));
  EXPECT_EQ(ioctlsocket(-1, 0x1234, nullptr), SOCKET_ERROR);
}
