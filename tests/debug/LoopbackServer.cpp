/*
 * Serves one scripted exchange on a background thread. The constructor opens the listening socket
 * before the thread starts, so a client can connect at once; the thread then reads one request and
 * answers or stalls. The stop flag ends its waits, and joining the thread makes the request
 * readable without a lock.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LumoTest {

namespace {
int Listen(int& port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0)
    std::abort();
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return s;
}

// Gives npos until the blank line has arrived, which keeps the caller reading. With the headers
// ending at 34 and Content-Length: 5, the whole request is 34 + 4 + 5 = 43 bytes.
size_t ExpectedSize(const std::string& req) {
  size_t end = req.find("\r\n\r\n");
  if (end == std::string::npos)
    return std::string::npos;
  size_t cl = req.find("Content-Length: ");
  size_t body = cl == std::string::npos || cl > end ? 0 : std::strtoul(req.c_str() + cl + 16, nullptr, 10);
  return end + 4 + body;
}
} // namespace

LoopbackServer::LoopbackServer(std::string answer, bool stall)
    : mAnswer(std::move(answer)), mStall(stall) {
  mListen = Listen(mPort);
  mThread = std::thread([this] { Serve(); });
}

// Joins before closing, so the thread never polls a closed descriptor.
LoopbackServer::~LoopbackServer() {
  mStop = true;
  if (mThread.joinable())
    mThread.join();
  close(mListen);
}

// Waits for the whole exchange; on a stalling server it would not return, as only the destructor
// sets mStop.
std::string LoopbackServer::Request() {
  if (mThread.joinable())
    mThread.join();
  return mRequest;
}

void LoopbackServer::Serve() {
  int c = -1;
  while (!mStop && c < 0) {
    pollfd p{mListen, POLLIN, 0};
    if (poll(&p, 1, 20) > 0)
      c = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
  }
  if (c < 0)
    return;
  char buf[65536];
  while (!mStop && mRequest.size() < ExpectedSize(mRequest)) {
    pollfd p{c, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0)
      continue;
    ssize_t n = recv(c, buf, sizeof buf, 0);
    if (n <= 0)
      break;
    mRequest.append(buf, static_cast<size_t>(n));
  }
  if (mStall) {
    while (!mStop)
      usleep(10000);
  } else {
    // In small pieces, so the reader has to put the answer together.
    for (size_t i = 0; i < mAnswer.size(); i += 7) {
      // A 20-byte answer goes out as 7, 7 and 6. MSG_NOSIGNAL keeps a client that hung up from
      // killing the tests with SIGPIPE.
      send(c, mAnswer.data() + i, std::min<size_t>(7, mAnswer.size() - i), MSG_NOSIGNAL);
      usleep(200);
    }
  }
  close(c);
}

int ClosedLoopbackPort() {
  int port = 0;
  int s = Listen(port);
  close(s);
  return port;
}

} // namespace LumoTest
