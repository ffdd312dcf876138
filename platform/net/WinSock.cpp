/*
 * Carries out WinSock-style calls on POSIX sockets and resolves host names to IPv4 addresses.
 * Failures stay in errno and are translated only when WSAGetLastError asks, so it must be called
 * before anything else changes errno. For a non-blocking connect, SocketWait reports when the
 * socket is ready and SocketConnectError then tells how it ended.
 */
#include "platform/net/WinSock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
std::mutex gResolverMutex;
Lumo::HostResolver gResolver;

int ToWinSockError(int e) {
  switch (e) {
  case EWOULDBLOCK: return WSAEWOULDBLOCK;
  case EINPROGRESS: return WSAEWOULDBLOCK; // a connect under way, as WinSock reports it
  case ECONNREFUSED: return WSAECONNREFUSED;
  case EINTR: return WSAEINTR;
  default: return e == 0 ? 0 : 10000 + e;
  }
}
} // namespace

int WSAStartup(WORD version, WSADATA* data) {
  if (data) {
    *data = WSADATA{};
    data->wVersion = version;
    data->wHighVersion = 0x0202;
  }
  return 0;
}

int WSACleanup() { return 0; }

int WSAGetLastError() { return ToWinSockError(errno); }

int closesocket(SOCKET s) { return close(s) == 0 ? 0 : SOCKET_ERROR; }

int ioctlsocket(SOCKET s, long cmd, unsigned long* arg) {
  if (cmd != FIONBIO_WS || !arg) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0)
    return SOCKET_ERROR;
  // Only the non-blocking bit changes; the other flags read above are written back.
  flags = *arg ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(s, F_SETFL, flags) == 0 ? 0 : SOCKET_ERROR;
}

namespace Lumo {

int SocketSend(SOCKET s, const char* data, int length) {
  ssize_t n = ::send(s, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  return n < 0 ? SOCKET_ERROR : static_cast<int>(n);
}

int SocketWait(SOCKET s, bool forWrite, int timeoutMs) {
  pollfd p{};
  p.fd = s;
  p.events = forWrite ? POLLOUT : POLLIN;
  int r = ::poll(&p, 1, timeoutMs);
  // An interrupted wait counts as not ready yet, so 0 can come back before timeoutMs has passed.
  if (r < 0)
    return errno == EINTR ? 0 : -1;
  if (r == 0)
    return 0;
  if (p.revents & POLLNVAL)
    return -1;
  // Tested before the error case, so POLLERR together with one of these still counts as ready.
  if (p.revents & (POLLIN | POLLOUT | POLLHUP))
    return 1;
  return -1; // POLLERR alone
}

// Reading SO_ERROR also clears it, so the outcome should be fetched once and kept.
int SocketConnectError(SOCKET s) {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
    return errno ? errno : EINVAL;
  return err;
}

bool ResolveHostIPv4(const std::string& host, in_addr& out) {
  {
    // An installed resolver runs under this lock and must not call SetHostResolver. The system
    // lookup below runs after the lock is released.
    std::lock_guard<std::mutex> lock(gResolverMutex);
    if (gResolver)
      return gResolver(host, out);
  }
  if (host.empty())
    return false;
  if (inet_pton(AF_INET, host.c_str(), &out) == 1)
    return true;
  // Asking for AF_INET alone makes the sockaddr_in cast below valid; the first address listed is
  // taken.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list)
    return false;
  out = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr;
  freeaddrinfo(list);
  return true;
}

void SetHostResolver(HostResolver resolver) {
  std::lock_guard<std::mutex> lock(gResolverMutex);
  gResolver = std::move(resolver);
}

} // namespace Lumo
