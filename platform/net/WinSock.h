#pragma once
// WinSock 1.1 as the HTTP transfer uses it, over POSIX sockets. The calls that exist
// in both keep the POSIX names (socket, connect, recv); the WinSock-only ones are
// declared here. Sends never raise SIGPIPE; a non-blocking connect's outcome is read
// from SO_ERROR; readiness is waited for with poll, which has no descriptor limit.

#include <cstdint>
#include <functional>
#include <string>

#include <netinet/in.h>

#include "platform/win32/WinTypes.h"

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
constexpr long FIONBIO_WS = 0x8004667E; // FIONBIO of WinSock
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEINTR = 10004;

struct WSADATA {
  WORD wVersion = 0;
  WORD wHighVersion = 0;
  char szDescription[257] = {};
  char szSystemStatus[129] = {};
};

int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
// The last socket error of this thread in WinSock's numbering.
int WSAGetLastError();
int closesocket(SOCKET s);
// FIONBIO_WS with *arg != 0 makes the socket non-blocking.
int ioctlsocket(SOCKET s, long cmd, unsigned long* arg);

namespace Lumo {

// send with MSG_NOSIGNAL: a closed peer gives SOCKET_ERROR, never a signal.
int SocketSend(SOCKET s, const char* data, int length);
// Waits up to timeoutMs for the socket to be readable (or writable). 1 ready, 0 not
// yet, -1 when the wait failed or the socket reports an error. A hung-up peer counts
// as ready, so the next recv or send reports it.
int SocketWait(SOCKET s, bool forWrite, int timeoutMs);
// The outcome of a non-blocking connect once the socket is writable: 0 when
// connected, else the pending error (errno numbering).
int SocketConnectError(SOCKET s);

// The IPv4 address of a host: a dotted address as it stands, else a name lookup.
// False when nothing is found. Tests may put another lookup in.
bool ResolveHostIPv4(const std::string& host, in_addr& out);
using HostResolver = std::function<bool(const std::string& host, in_addr& out)>;
void SetHostResolver(HostResolver resolver); // empty: the system's lookup

} // namespace Lumo
