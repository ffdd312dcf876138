/*
 * Fetches an HTTP answer on a worker thread over a non-blocking socket while the owner polls for
 * the result. Start resets the object, splits the configured server address and launches Run,
 * which connects, sends the request and parses the answer into mContent. The two sides share
 * atomic flags and a result code, with a mutex around the content; a final result passed to
 * SetResult also raises mExit, which makes the remaining stages fall through. The demo is
 * consulted from the owner's calls, so a result enters a recording when it is observed, and
 * playback starts no worker.
 */
#include "core/debug/HTTPTransfer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>

#include "core/Common.h"
#include "platform/net/WinSock.h"

namespace Lumo {

namespace {
std::atomic<int> gNextTransferId{1};
std::mutex gAddressMutex;
std::string gReportServerAddress;
// Not owned here. The functions below load it once into a local, so a whole call works with the
// same demo.
std::atomic<HTTPTransferDemo*> gDemo{nullptr};

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool StartsWith(const std::string& s, const char* prefix) {
  // compare clamps the length to what s holds, so a string shorter than the prefix simply compares
  // unequal.
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}
} // namespace

void SetReportServerAddress(const std::string& address) {
  std::lock_guard<std::mutex> lock(gAddressMutex);
  gReportServerAddress = address;
}

std::string GetReportServerAddress() {
  std::lock_guard<std::mutex> lock(gAddressMutex);
  return gReportServerAddress;
}

void SetHTTPTransferDemo(HTTPTransferDemo* demo) { gDemo = demo; }

HTTPTransfer& GetHTTPTransfer() {
  static HTTPTransfer transfer;
  return transfer;
}

// Demo results are matched by this id, so a replay has to draw ids in the recorded order. With a
// single transfer, construction takes 1, the Reset inside the first Start takes 2 and Start itself
// takes 3.
int HTTPTransfer::TakeTransferId() { return gNextTransferId.fetch_add(1); }

HTTPTransfer::HTTPTransfer() { mTransferId = TakeTransferId(); }

HTTPTransfer::~HTTPTransfer() {
  Abort();
  JoinWorker();
}

void HTTPTransfer::JoinWorker() {
  // A thread whose function has returned is still joinable, and destroying it or assigning over it
  // in that state would terminate the process.
  if (mWorker.joinable())
    mWorker.join();
}

HTTPTransfer::Address HTTPTransfer::SplitAddress(const std::string& address) {
  Address a;
  size_t hostStart = 0;
  size_t slashes = address.find("//");
  if (slashes != std::string::npos) {
    a.scheme = slashes > 0 ? address.substr(0, slashes - 1) : std::string();
    hostStart = slashes + 2;
  }
  size_t slash = address.find('/', hostStart);
  std::string hostPart;
  if (slash != std::string::npos) {
    hostPart = address.substr(hostStart, slash - hostStart);
    a.path = address.substr(slash);
  } else {
    hostPart = address.substr(hostStart);
    a.path = "/";
  }
  size_t colon = hostPart.find(':');
  if (colon != std::string::npos) {
    // Text that is not a number gives 0, which Run rejects with its port range check.
    a.port = std::atoi(hostPart.c_str() + colon + 1);
    a.host = hostPart.substr(0, colon);
  } else {
    a.host = hostPart;
  }
  return a;
}

std::string HTTPTransfer::HostHeader(const Address& a) {
  return a.port == 80 ? a.host : a.host + ":" + std::to_string(a.port);
}

void HTTPTransfer::Start(const std::string& request) {
  // Has to come first: it stops and joins an earlier worker, so the plain fields below can be
  // filled without a lock before the new thread exists.
  Reset();
  mTransferId = TakeTransferId();
  mServerAddress = GetReportServerAddress();
  mExit = false;
  mAborted = false;
  mGotOkStatus = false;
  mResult = RESULT_NOT_COMPLETED;
  {
    std::lock_guard<std::mutex> lock(mContentMutex);
    mContent.clear();
  }
  mContentLength = 0;
  mAddress = SplitAddress(mServerAddress);
  mRequest = request;
  mSent = 0;
  mRunning = true;
  HTTPTransferDemo* demo = gDemo.load();
  // mRunning stays true here while mStarted is false. Reset tests mStarted, so it does not wait
  // for a worker that was never launched.
  if (demo && demo->IsPlayingBack())
    return; // the demo supplies the result
  // Set before the thread exists, because Run clears it at its end; set afterwards, it could
  // overwrite that and stay true for a finished worker.
  mStarted = true;
  try {
    mWorker = std::thread([this] { Run(); });
  } catch (...) {
    // The thread could not be created, so the flags are taken back and the poller gets a final
    // result instead of waiting forever.
    mStarted = false;
    mRunning = false;
    mResult = RESULT_SOCKET_ERROR;
  }
}

int HTTPTransfer::GetResult() {
  SyncResultWithDemo();
  return mResult.load(std::memory_order_acquire);
}

// Raises the flags and returns without waiting. mExit alone would not do, since ordinary final
// results raise it too; mAborted is what makes Run finish with RESULT_ABORTED.
void HTTPTransfer::Abort() {
  mExit = true;
  mAborted = true;
}

void HTTPTransfer::Reset() {
  if (mStarted) {
    Abort();
    while (mRunning) {
      // Keeps the recording informed of a result that changes while the worker winds down.
      SyncResultWithDemo();
      SleepMs(20);
    }
  }
  JoinWorker();
  mStarted = false;
  mRunning = false;
  mTransferId = TakeTransferId();
  mResult = RESULT_NOT_STARTED;
  mDemoLastResult = RESULT_NOT_STARTED;
  {
    std::lock_guard<std::mutex> lock(mContentMutex);
    mContent.clear();
  }
  mServerAddress.clear();
  mRequest.clear();
  mSent = 0;
  mAddress.path.clear();
  mExit = false;
  mAborted = false;
}

std::string HTTPTransfer::GetContent() const {
  std::lock_guard<std::mutex> lock(mContentMutex);
  return mContent;
}

void HTTPTransfer::SyncResultWithDemo() {
  HTTPTransferDemo* demo = gDemo.load();
  if (!demo)
    return;
  if (demo->IsRecording()) {
    int result = mResult.load(std::memory_order_acquire);
    // Polling may happen many times per result; comparing with the last one recorded writes a
    // result once per change.
    if (result != mDemoLastResult) {
      demo->RecordResult(mTransferId, result,
                         result == RESULT_NOT_COMPLETED ? std::string() : GetContent());
      mDemoLastResult = result;
    }
  } else if (demo->IsPlayingBack()) {
    int result = 0;
    std::string content;
    if (demo->TakeResult(mTransferId, result, content)) {
      {
        std::lock_guard<std::mutex> lock(mContentMutex);
        mContent = content;
      }
      // The content is stored before the result is published, so whoever sees the new result finds
      // its content in place.
      mResult.store(result, std::memory_order_release);
      mDemoLastResult = result;
    }
  }
}

void HTTPTransfer::SetResult(int result) {
  mResult.store(result, std::memory_order_release);
  if (result != RESULT_NOT_COMPLETED)
    mExit = true;
}

// True means ready or told to exit, so callers test mExit again before touching the socket. The
// wait is cut into slices so that an abort is noticed even when the peer stays silent.
bool HTTPTransfer::WaitSocket(bool forWrite) {
  for (;;) {
    if (mExit)
      return true;
    int r = SocketWait(mSocket, forWrite, 100);
    if (r < 0) {
      SetResult(RESULT_SOCKET_ERROR);
      return false;
    }
    if (r > 0)
      return true;
  }
}

void HTTPTransfer::Run() {
  WSADATA data;
  WSAStartup(0x0101, &data);
  mSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (mSocket == INVALID_SOCKET) {
    SetResult(RESULT_SOCKET_ERROR);
  } else {
    unsigned long on = 1;
    ioctlsocket(mSocket, FIONBIO_WS, &on);
  }

  // Only plain http to the configured host.
  sockaddr_in addr{};
  if (!mExit) {
    std::string scheme = StringToLower(mAddress.scheme);
    // An address without a scheme is accepted as http.
    if (!scheme.empty() && scheme != "http")
      SetResult(RESULT_CONNECT_FAIL);
    else if (mAddress.port <= 0 || mAddress.port > 65535)
      SetResult(RESULT_CONNECT_FAIL);
  }
  if (!mExit) {
    in_addr ip{};
    if (!ResolveHostIPv4(mAddress.host, ip))
      SetResult(RESULT_INVALID_ADDR);
    addr.sin_family = AF_INET;
    addr.sin_addr = ip;
    // The range check above keeps this cast exact; 65616, for instance, would otherwise wrap to
    // port 80.
    addr.sin_port = htons(static_cast<uint16_t>(mAddress.port));
  }
  if (!mExit) {
    // On a non-blocking socket, "would block" means the connection is under way. Its outcome is
    // known once the socket turns writable, and is then read from the socket's pending error.
    if (::connect(mSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK)
      SetResult(RESULT_CONNECT_FAIL);
  }
  if (!mExit) {
    if (!WaitSocket(true))
      SetResult(RESULT_CONNECT_FAIL);
    else if (!mExit && SocketConnectError(mSocket) != 0)
      SetResult(RESULT_CONNECT_FAIL);
  }

  while (!mExit && mSent < mRequest.size()) {
    if (!WaitSocket(true) || mExit)
      break;
    // A send may take just part of the request; mSent remembers how far it got and the loop
    // continues from there.
    int n = SocketSend(mSocket, mRequest.data() + mSent, static_cast<int>(mRequest.size() - mSent));
    if (n > 0)
      mSent += static_cast<size_t>(n);
    else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
      continue;
    else
      SetResult(RESULT_DISCONNECTED);
  }

  // The answer: headers, then a chunked, a counted or a close-delimited body.
  enum class Part { Headers, Chunked, Counted, UntilClose } part = Part::Headers;
  bool chunked = false, done = false, chunkOpen = false, chunkTail = false;
  size_t chunkLeft = 0, headerBytes = 0;
  std::string pending; // received and not parsed yet
  auto append = [&](size_t n) {
    std::lock_guard<std::mutex> lock(mContentMutex);
    // SetResult is called with mContentMutex held, which works because it touches atomics and
    // takes no lock. The step that called append still reports progress, and the raised mExit ends
    // the loop.
    if (mContent.size() + n > kMaxContentBytes) {
      SetResult(RESULT_HTTP_ERROR);
      return false;
    }
    mContent.append(pending, 0, n);
    pending.erase(0, n);
    return true;
  };
  auto contentSize = [&] {
    std::lock_guard<std::mutex> lock(mContentMutex);
    return mContent.size();
  };
  auto step = [&]() -> bool { // true when it made progress
    switch (part) {
    case Part::Headers: {
      size_t e = pending.find("\r\n");
      if (e == std::string::npos) {
        // Counts the unfinished line as well, so a line that never ends cannot grow the buffer
        // without limit.
        if (headerBytes + pending.size() > kMaxHeaderBytes)
          SetResult(RESULT_HTTP_ERROR);
        return false;
      }
      std::string line = pending.substr(0, e);
      pending.erase(0, e + 2);
      headerBytes += e + 2;
      if (headerBytes > kMaxHeaderBytes) {
        SetResult(RESULT_HTTP_ERROR);
        return true;
      }
      if (StartsWith(line, "HTTP/1.")) {
        // In "HTTP/1.1 200 OK" the code starts at index 9, after the 8-character version and a
        // space; a line under 12 characters gives an empty status and so an error.
        std::string status = line.size() >= 12 ? line.substr(9, 3) : std::string();
        if (status == "404")
          SetResult(RESULT_NOT_FOUND);
        else if (status != "200")
          SetResult(RESULT_HTTP_ERROR);
        else
          mGotOkStatus = true;
      } else if (line == "Transfer-Encoding: chunked") {
        chunked = true;
      } else if (StartsWith(line, "Transfer-Encoding: ")) {
        if (line.substr(19) != "identity")
          chunked = true;
      } else if (StartsWith(line, "Content-Length: ")) {
        long long n = std::atoll(line.c_str() + 16);
        if (n > static_cast<long long>(kMaxContentBytes))
          SetResult(RESULT_HTTP_ERROR);
        mContentLength = n > 0 ? static_cast<int>(n) : 0;
      } else if (line.empty()) {
        // The empty line ends the headers. Chunked coding takes precedence over a length when both
        // were given.
        part = chunked ? Part::Chunked : mContentLength > 0 ? Part::Counted : Part::UntilClose;
      }
      return true;
    }
    case Part::Chunked: {
      // Each chunk's data is followed by its own CRLF, which must be dropped before the next size
      // line is looked for.
      if (chunkTail) {
        if (pending.size() < 2)
          return false;
        pending.erase(0, 2);
        chunkTail = false;
        return true;
      }
      if (!chunkOpen) {
        size_t e = pending.find("\r\n");
        if (e == std::string::npos) {
          if (pending.size() > kMaxHeaderBytes)
            SetResult(RESULT_HTTP_ERROR);
          return false;
        }
        std::string sizeLine = pending.substr(0, e);
        pending.erase(0, e + 2);
        char* end = nullptr;
        errno = 0;
        unsigned long long n = std::strtoull(sizeLine.c_str(), &end, 16);
        // Sizes are hexadecimal, so "1A" opens a chunk of 26 bytes. A semicolon may follow because
        // chunk extensions start with one.
        bool valid = !sizeLine.empty() && end != sizeLine.c_str() && errno == 0 &&
                     (*end == 0 || *end == ';' || *end == ' ');
        if (!valid || n == 0) {
          done = true;
          return true;
        }
        if (n > kMaxContentBytes) {
          SetResult(RESULT_HTTP_ERROR);
          return true;
        }
        chunkOpen = true;
        chunkLeft = static_cast<size_t>(n);
        return true;
      }
      if (pending.empty())
        return false;
      // A chunk can span several receives, and one receive can hold the start of the next chunk;
      // the smaller of the two counts keeps them apart.
      size_t n = std::min(chunkLeft, pending.size());
      if (!append(n))
        return true;
      chunkLeft -= n;
      if (chunkLeft == 0) {
        chunkOpen = false;
        chunkTail = true;
      }
      return true;
    }
    case Part::Counted: {
      size_t have = contentSize();
      size_t want = static_cast<size_t>(mContentLength);
      if (have >= want) {
        done = true;
        return true;
      }
      if (pending.empty())
        return false;
      // Takes no more than the announced length: with 100 wanted, 90 stored and 30 pending, 10 are
      // appended and 20 stay behind.
      append(std::min(want - have, pending.size()));
      if (contentSize() >= want)
        done = true;
      return true;
    }
    case Part::UntilClose:
      if (pending.empty())
        return false;
      append(pending.size());
      return true;
    }
    return false;
  };
  while (!mExit && !done) {
    // Whatever is already buffered is parsed until no step can advance; waiting sooner could stall
    // on data that has already arrived.
    if (step())
      continue;
    if (mExit)
      break;
    if (!WaitSocket(false) || mExit)
      break;
    char buf[256];
    ssize_t n = ::recv(mSocket, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
      continue;
    // For a close-delimited body this is the regular end: the result is still RESULT_NOT_COMPLETED
    // and becomes RESULT_DONE below.
    if (n <= 0)
      break;
    pending.append(buf, static_cast<size_t>(n));
  }

  if (mSocket != INVALID_SOCKET)
    closesocket(mSocket);
  mSocket = INVALID_SOCKET;
  WSACleanup();
  // An abort overrides a result set earlier; otherwise an error set on the way is kept.
  if (mAborted)
    mResult.store(RESULT_ABORTED, std::memory_order_release);
  else if (mResult.load() == RESULT_NOT_COMPLETED)
    mResult.store(RESULT_DONE, std::memory_order_release);
  mStarted = false;
  // Cleared last, after the result is stored and the socket closed, because Reset spins on this
  // flag before it joins the thread.
  mRunning = false;
}

} // namespace Lumo
