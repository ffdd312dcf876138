#pragma once
// A one-connection HTTP server on 127.0.0.1 for the transfer tests: it takes one
// request (headers and a Content-Length body), then sends its scripted answer and
// closes, or holds the connection open until stopped.

#include <atomic>
#include <string>
#include <thread>

namespace LumoTest {

class LoopbackServer {
public:
  // answer: what is sent back; stall: send nothing and keep the connection open.
  explicit LoopbackServer(std::string answer, bool stall = false);
  ~LoopbackServer();

  int Port() const { return mPort; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(mPort); }
  // The request as received (after the server thread is done).
  std::string Request();

private:
  void Serve();
  int mListen = -1;
  int mPort = 0;
  std::string mAnswer;
  bool mStall;
  std::atomic<bool> mStop{false};
  std::string mRequest;
  std::thread mThread;
};

// A port on loopback where nothing listens.
int ClosedLoopbackPort();

} // namespace LumoTest
