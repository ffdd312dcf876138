#pragma once
// One ready-made HTTP/1.x request sent to the report server on a worker thread of its
// own, and the body of the answer collected, while the caller polls a result code.
// Results pass through the demo stream, so a replayed run sees the same answers
// without touching the network.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace Lumo {

// The address of the crash report server: empty (the default) means no upload is
// offered. Form: an optional "http:" and "//", a host name or dotted address, an
// optional ":" and port, an optional path.
void SetReportServerAddress(const std::string& address);
std::string GetReportServerAddress();

// What the transfer needs of the demo stream (demo command 17, class 0: the transfer
// id in 32 bits, the result in one byte, the content as a string).
class HTTPTransferDemo {
public:
  virtual ~HTTPTransferDemo() = default;
  virtual bool IsRecording() = 0;
  virtual bool IsPlayingBack() = 0;
  virtual void RecordResult(int transferId, int result, const std::string& content) = 0;
  // Playing back: when the pending command is a due result of this transfer id, it is
  // read into result and content and consumed; otherwise it stays pending.
  virtual bool TakeResult(int transferId, int& result, std::string& content) = 0;
};
// The demo side; null (the default) when there is no demo subsystem.
void SetHTTPTransferDemo(HTTPTransferDemo* demo);

class HTTPTransfer {
public:
  enum Result {
    RESULT_DONE = 0,
    RESULT_NOT_STARTED = 1,
    RESULT_NOT_COMPLETED = 2,
    RESULT_NOT_FOUND = 3,
    RESULT_HTTP_ERROR = 4,
    RESULT_ABORTED = 5,
    RESULT_SOCKET_ERROR = 6,
    RESULT_INVALID_ADDR = 7,
    RESULT_CONNECT_FAIL = 8,
    RESULT_DISCONNECTED = 9,
  };
  // Caps of what an answer may hold; more gives RESULT_HTTP_ERROR.
  static constexpr size_t kMaxHeaderBytes = 16 * 1024;
  static constexpr size_t kMaxContentBytes = 1024 * 1024;

  HTTPTransfer();
  virtual ~HTTPTransfer();
  HTTPTransfer(const HTTPTransfer&) = delete;
  HTTPTransfer& operator=(const HTTPTransfer&) = delete;

  // The whole request text: request line, headers, empty line and body.
  void Start(const std::string& request);
  int GetResult();
  // Returns at once; the worker ends with RESULT_ABORTED within 100 ms.
  void Abort();
  void Reset();
  void SyncResultWithDemo();

  // The body received so far.
  std::string GetContent() const;
  int GetTransferId() const { return mTransferId.load(); }
  // True once a status line "200" has been read in this transfer.
  bool GotOkStatus() const { return mGotOkStatus.load(); }

  // The split of a server address (public for tests).
  struct Address {
    std::string scheme, host, path = "/";
    int port = 80;
  };
  static Address SplitAddress(const std::string& address);
  // "Host: " value for an address: the host, with ":port" when the port is not 80.
  static std::string HostHeader(const Address& a);

private:
  void Run();
  bool WaitSocket(bool forWrite);
  void SetResult(int result);
  void JoinWorker();
  static int TakeTransferId();

  std::atomic<int> mTransferId{0};
  int mSocket = -1;
  std::string mRequest;
  size_t mSent = 0;
  std::string mServerAddress;
  Address mAddress;
  int mContentLength = 0;
  mutable std::mutex mContentMutex;
  std::string mContent;
  std::atomic<bool> mRunning{false}, mStarted{false}, mExit{false}, mAborted{false};
  std::atomic<bool> mGotOkStatus{false};
  std::atomic<int> mResult{RESULT_NOT_STARTED};
  int mDemoLastResult = RESULT_NOT_STARTED;
  std::thread mWorker;
};

// The process-wide transfer the crash reporter uses.
HTTPTransfer& GetHTTPTransfer();

} // namespace Lumo
